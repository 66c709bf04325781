// The program gives the desktop its keyboard group back however it ends: the program itself on the test
// X server (tests/support/xorg/with-xorg.sh, keymap us,ru), started from a folder holding the sample
// dictionary with the first group (us) locked; it locks the Russian group for itself, then is closed
// as a window manager closes it or ended by a signal. The group is read back through a connection of
// the test's own.
//
// DAZEDIV_PROGRAM and DAZEDIV_SAMPLE come from the build: the executable and the sample db1.mdb.

#include "XProbe.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString mainCaption = QStringLiteral("Л. В. Тальмиров и Е. К. Орнескова. Толковый словарь русского языка");
constexpr int desktopGroup = 0, russianGroup = 1; // keymap us,ru

} // namespace

class TestLayoutRestoreX11 : public QObject {
    Q_OBJECT
    xprobe::Connection probe_;
    QTemporaryDir folder_;
    QProcess program_;

    xprobe::Window waitForWindow(const QString& title) {
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && program_.state() == QProcess::Running) {
            if (const xprobe::Window window = xprobe::findWindow(probe_.display(), title))
                return window;
            QTest::qWait(20);
        }
        return 0;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(probe_.display(), "no X display: run under tests/support/xorg/with-xorg.sh");
        QVERIFY(folder_.isValid());
        QVERIFY(QFile::copy(QStringLiteral(DAZEDIV_SAMPLE), folder_.filePath(QStringLiteral("db1.mdb"))));
    }
    void cleanup() {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
    }

    void groupGivenBack_data() {
        QTest::addColumn<int>("signal"); // 0: the window is closed
        QTest::addColumn<bool>("otherHasFocus");
        QTest::addColumn<int>("group"); // locked once the program has ended
        QTest::newRow("window closed") << 0 << false << desktopGroup;
        QTest::newRow("SIGTERM") << SIGTERM << false << desktopGroup;
        QTest::newRow("SIGINT") << SIGINT << false << desktopGroup;
        QTest::newRow("SIGHUP") << SIGHUP << false << desktopGroup;
        // There the user chose Russian in the other program: that stays.
        QTest::newRow("SIGTERM while another program has the focus") << SIGTERM << true << russianGroup;
    }
    void groupGivenBack() {
        QFETCH(int, signal);
        QFETCH(bool, otherHasFocus);
        QFETCH(int, group);
        xprobe::lockGroup(probe_.display(), desktopGroup);
        program_.setWorkingDirectory(folder_.path());
        program_.setProcessChannelMode(QProcess::ForwardedChannels);
        program_.start(QStringLiteral(DAZEDIV_PROGRAM), {});
        QVERIFY2(program_.waitForStarted(10000), qPrintable(program_.errorString()));
        xprobe::Window window = 0;
        QVERIFY((window = waitForWindow(mainCaption)) != 0);
        xprobe::focus(probe_.display(), window);
        QTRY_COMPARE(xprobe::focusedTopLevel(probe_.display()), window);
        QTRY_COMPARE(xprobe::lockedGroup(probe_.display()), russianGroup);

        xprobe::Window other = 0;
        if (otherHasFocus) {
            QVERIFY((other = xprobe::createWindow(probe_.display(), QStringLiteral("another program"))) != 0);
            xprobe::focus(probe_.display(), other);
            QTRY_COMPARE(xprobe::lockedGroup(probe_.display()), desktopGroup);
            xprobe::lockGroup(probe_.display(), russianGroup);
        }
        if (signal) {
            QCOMPARE(::kill(pid_t(program_.processId()), signal), 0);
            QVERIFY2(program_.waitForFinished(10000), "the program did not end on the signal");
            QCOMPARE(program_.exitStatus(), QProcess::CrashExit); // ended by the signal, as without the handler
        } else {
            xprobe::requestClose(probe_.display(), window);
            QVERIFY2(program_.waitForFinished(10000), "the program did not end after its window was closed");
            QCOMPARE(program_.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program_.exitCode(), 0);
        }
        QCOMPARE(xprobe::lockedGroup(probe_.display()), group);
        if (other)
            xprobe::destroyWindow(probe_.display(), other);
    }
};

QTEST_GUILESS_MAIN(TestLayoutRestoreX11)
#include "test_layout_restore_x11.moc"
