// Russian typing as a native Wayland client: the main window in this process on Qt's wayland platform,
// in a weston nested in the test X server (tests/support/weston/with-weston.sh). Physical keys are
// pressed by key code through XTEST on the outer server, whose keymap is weston's; weston hands them
// to its focused client, the main window. Nothing can switch a Wayland compositor's layout from a
// client, so the box types the Russian letter of each key itself.

#include "TypingChecks.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestRussianTypingWayland : public QObject {
    Q_OBJECT
    xprobe::Connection outer_; // the X server weston is nested in: its keyboard is weston's
    QTemporaryDir folder_;
    std::unique_ptr<windowtest::TestApplication> app_;

private Q_SLOTS:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QVERIFY2(outer_.display(), "no outer X display: run under with-xorg.sh and with-weston.sh");
        xprobe::Window weston = 0;
        QTRY_VERIFY((weston = xprobe::findWindowOfClass(outer_.display(), QStringLiteral("Weston Compositor"))) != 0);
        xprobe::focus(outer_.display(), weston);
        QVERIFY(folder_.isValid());
        windowtest::writeDictionary(folder_.filePath(QStringLiteral("db1.mdb")), keyboard::russianDictionary());
        QVERIFY(QDir::setCurrent(folder_.path()));
        app_ = std::make_unique<windowtest::TestApplication>(QStringLiteral("Dazediv Izovoruviz"));
        app_->application.CreateForm(Form1);
        QVERIFY(Form1);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        // weston gives a new window the keyboard (Qt cannot ask for it on Wayland)
        QTRY_COMPARE(QGuiApplication::focusWindow(), Form1->windowHandle());
    }
    void cleanupTestCase() {
        app_.reset();
        Form1 = nullptr;
    }

    void typesByKeys() {
        QCOMPARE(Form1->KeyboardLayout->GetState(), tk::ProgramKeyboardLayout::State::Unavailable);
        QCOMPARE(Form1->EFam->accessibleDescription(), QString::fromUtf8(kTypingByKeys));
    }

    void words() {
        QVERIFY(Form1);
        typing::typeWords(outer_.display());
        QCOMPARE(app_->errors.texts, QStringList());
    }

    // Caps Lock as the compositor reports it (xkbcommon's Lock bit): capitals on the dead key (ё) and on
    // a letter of the keymap (ж on ö), small letters with Shift.
    void capsLock() {
        const int capsLock = xprobe::keyCodeOf(outer_.display(), "Caps_Lock");
        QVERIFY(capsLock);
        typing::pressControl(outer_.display(), "a");
        xprobe::pressKeyCode(outer_.display(), capsLock);
        typing::typeKeys(outer_.display(), QStringLiteral("ёжХ"));
        xprobe::pressKeyCode(outer_.display(), capsLock);
        QTRY_COMPARE(Form1->EFam->text(), QStringLiteral("ЁЖх"));
    }

    void latinPasteStaysLatin() {
        QGuiApplication::clipboard()->setText(QStringLiteral("ghbdtn"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ghbdtn"));
        typing::pressControl(outer_.display(), "a");
        typing::pressControl(outer_.display(), "v");
        QTRY_COMPARE(Form1->EFam->text(), QStringLiteral("ghbdtn"));
    }
};

QTEST_MAIN(TestRussianTypingWayland)
#include "test_russian_typing_wayland.moc"
