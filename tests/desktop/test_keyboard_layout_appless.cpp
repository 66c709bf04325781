// The keyboard layout from a process without an application object (a tool, a test): the call opens a
// connection of its own to $DISPLAY, on the test X server (tests/support/xorg/with-xorg.sh, us,ru).

#include "Desktop.h"
#include "XProbe.h"

#include <QTest>

class TestKeyboardLayoutAppless : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void locksThroughOwnConnection_data() {
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("group");
        QTest::newRow("display of the test server") << qgetenv("DISPLAY") << true << 1;
        QTest::newRow("no display set") << QByteArray() << false << 0;
        QTest::newRow("display without a server") << QByteArray(":4095") << false << 0;
    }
    void locksThroughOwnConnection() {
        QFETCH(QByteArray, display);
        QFETCH(bool, locked);
        QFETCH(int, group);
        xprobe::Connection probe;
        QVERIFY2(probe.display(), "no X display: run under tests/support/xorg/with-xorg.sh");
        xprobe::lockGroup(probe.display(), 0);

        const QByteArray saved = qgetenv("DISPLAY");
        if (display.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", display);
        const bool result = tk::LoadKeyboardLayout(QStringLiteral("00000419"), tk::KLF_ACTIVATE);
        qputenv("DISPLAY", saved);

        QCOMPARE(result, locked);
        QCOMPARE(xprobe::lockedGroup(probe.display()), group);
    }
};

QTEST_APPLESS_MAIN(TestKeyboardLayoutAppless)
#include "test_keyboard_layout_appless.moc"
