// Russian typing under XWayland: the main window in this process on Qt's xcb platform, shown on the
// XWayland server of a weston nested in the test X server (tests/support/weston/with-weston.sh
// --xwayland, keymap us,ru, which weston takes from the outer server and hands to XWayland). Physical
// keys are pressed by key code through XTEST on the outer server.
//
// XWayland's keyboard state is the compositor's: a group locked through XKB does not hold (the first
// test shows how it is lost), so the program types the Russian letter of each key itself.
//
// main() points DISPLAY at XWayland for Qt and keeps the outer server in OUTER_DISPLAY for the probe.

#include "TypingChecks.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestRussianTypingXWayland : public QObject {
    Q_OBJECT
    xprobe::Connection outer_{qgetenv("OUTER_DISPLAY")}; // weston's keyboard
    xprobe::Connection xwayland_;                        // the server the window shows on
    QTemporaryDir folder_;
    std::unique_ptr<windowtest::TestApplication> app_;

private Q_SLOTS:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(outer_.display() && xwayland_.display(), "run under with-xorg.sh and with-weston.sh --xwayland");
        xprobe::Window weston = 0;
        QTRY_VERIFY((weston = xprobe::findWindowOfClass(outer_.display(), QStringLiteral("Weston Compositor"))) != 0);
        xprobe::focus(outer_.display(), weston);
        QVERIFY(folder_.isValid());
        windowtest::writeDictionary(folder_.filePath(QStringLiteral("db1.mdb")), keyboard::russianDictionary());
    }
    void cleanupTestCase() {
        app_.reset();
        Form1 = nullptr;
    }

    // How the lock is lost: the program locked the Russian group as its window was created, and it
    // is gone once the window has the focus (the compositor reports its own group with the focus);
    // locked again, it holds until the compositor next reports the modifiers (here a Shift press).
    void lockDoesNotHold() {
        QCOMPARE(xprobe::lockedGroup(xwayland_.display()), 0);
        QVERIFY(QDir::setCurrent(folder_.path()));
        app_ = std::make_unique<windowtest::TestApplication>(QStringLiteral("Dazediv Izovoruviz"));
        app_->application.CreateForm(Form1);
        QVERIFY(Form1);
        QCOMPARE(Form1->KeyboardLayout->GetState(), tk::ProgramKeyboardLayout::State::Pending);
        QCOMPARE(xprobe::lockedGroup(xwayland_.display()), 1); // locked at start
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTRY_VERIFY(Form1->KeyboardLayout->GetState() != tk::ProgramKeyboardLayout::State::Pending);
        QCOMPARE(xprobe::lockedGroup(xwayland_.display()), 0);

        xprobe::lockGroup(xwayland_.display(), 1);
        QCOMPARE(xprobe::lockedGroup(xwayland_.display()), 1);
        xprobe::pressKeyCode(outer_.display(), xprobe::keyCodeOf(outer_.display(), "Shift_L"));
        QTRY_COMPARE(xprobe::lockedGroup(xwayland_.display()), 0);
    }

    void typesByKeys() {
        QVERIFY(Form1);
        QCOMPARE(Form1->KeyboardLayout->GetState(), tk::ProgramKeyboardLayout::State::Unavailable);
        QCOMPARE(Form1->EFam->accessibleDescription(), QString::fromUtf8(kTypingByKeys));
    }

    void words() {
        QVERIFY(Form1);
        typing::typeWords(outer_.display());
        QCOMPARE(app_->errors.texts, QStringList());
    }
};

int main(int argc, char** argv) {
    const QByteArray xwayland = qgetenv("XWAYLAND_DISPLAY");
    if (xwayland.isEmpty()) {
        qWarning("XWAYLAND_DISPLAY is not set: run under with-weston.sh --xwayland");
        return 2;
    }
    qputenv("OUTER_DISPLAY", qgetenv("DISPLAY"));
    qputenv("DISPLAY", xwayland);
    QApplication application(argc, argv);
    TestRussianTypingXWayland test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_russian_typing_xwayland.moc"
