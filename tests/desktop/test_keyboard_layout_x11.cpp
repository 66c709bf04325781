// The keyboard layout on a real X server (started by tests/support/xorg/with-xorg.sh): each case sets a
// keymap with setxkbmap, locks a starting group, calls LoadKeyboardLayout from a Qt application on the
// xcb platform, and reads the locked group back through a connection of the test's own.

#include "Desktop.h"
#include "XProbe.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

// Checks which keyboard group tk::LoadKeyboardLayout locks for a layout name, and that Qt then
// types in that group. Every test first loads a keymap, then locks a known starting group, then
// makes the call; the order matters because the keymap decides what the group numbers mean. The
// probe connection sets the starting state and reads the result, while the call under test runs
// inside the Qt application. The server's keymap and locked group are shared by all rows, so each
// row sets both anew.
class TestKeyboardLayoutX11 : public QObject {
    Q_OBJECT

private:
    xprobe::Connection probe_;

    // Groups follow the order of the list, counted from 0: "us,de,ru" gives us 0, de 1 and ru 2.
    static void setKeymap(const QString& layouts) {
        QProcess setxkbmap;
        setxkbmap.start(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts});
        // The new keymap has to be in place before a group is locked in it, so the tool is waited
        // for.
        QVERIFY(setxkbmap.waitForFinished(10000));
        QCOMPARE(setxkbmap.exitCode(), 0);
    }

private Q_SLOTS:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(probe_.display(), "no X display: run under tests/support/xorg/with-xorg.sh");
    }

    void locksGroupOfLayout_data() {
        QTest::addColumn<QString>("keymap");
        QTest::addColumn<bool>("withRulesNames");
        QTest::addColumn<int>("startGroup");
        QTest::addColumn<QString>("name");
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("group");
        const unsigned activate = tk::KLF_ACTIVATE;
        QTest::newRow("us,ru: russian is the second group")
            << "us,ru" << true << 0 << "00000419" << activate << true << 1;
        // Starts on group 1 so that the expected 0 can only come from the call.
        QTest::newRow("ru,us: russian is the first group")
            << "ru,us" << true << 1 << "00000419" << activate << true << 0;
        QTest::newRow("us,de,ru: russian is the third group")
            << "us,de,ru" << true << 0 << "00000419" << activate << true << 2;
        QTest::newRow("us,ru: russian already locked stays")
            << "us,ru" << true << 1 << "00000419" << activate << true << 1;
        QTest::newRow("us,ru: us brings the first group back")
            << "us,ru" << true << 1 << "00000409" << activate << true << 0;
        // Flags of 0 make the call return false and leave the group alone, though the keymap has
        // the layout.
        QTest::newRow("us,ru: without activating nothing changes")
            << "us,ru" << true << 0 << "00000419" << 0u << false << 0;
        QTest::newRow("us,ru: unknown layout changes nothing")
            << "us,ru" << true << 0 << "0000040C" << activate << false << 0;
        // Starts on group 1, so a failed call that fell back to the first group would be noticed.
        QTest::newRow("us,de: no russian group") << "us,de" << true << 1 << "00000419" << activate << false << 1;
        QTest::newRow("us: one group only") << "us" << true << 0 << "00000419" << activate << false << 0;
        QTest::newRow("us,ru without rules names: found by the group's name")
            << "us,ru" << false << 0 << "00000419" << activate << true << 1;
        QTest::newRow("us,de without rules names: no russian group")
            << "us,de" << false << 0 << "00000419" << activate << false << 0;
    }
    void locksGroupOfLayout() {
        QFETCH(QString, keymap);
        QFETCH(bool, withRulesNames);
        QFETCH(int, startGroup);
        QFETCH(QString, name);
        QFETCH(unsigned, flags);
        QFETCH(bool, locked);
        QFETCH(int, group);
        setKeymap(keymap);
        // Done after setxkbmap, which writes the rules names afresh; dropped earlier, they would
        // be back.
        if (!withRulesNames)
            xprobe::dropRulesNames(probe_.display());
        xprobe::lockGroup(probe_.display(), startGroup);
        // Confirms the starting group took effect; otherwise a row expecting no change could pass
        // or fail for the wrong reason.
        QCOMPARE(xprobe::lockedGroup(probe_.display()), startGroup);

        QCOMPARE(tk::LoadKeyboardLayout(name, flags), locked);
        QCOMPARE(xprobe::lockedGroup(probe_.display()), group);
    }

    // The point of the lock: Qt's own keyboard state follows it, so the keys of q and w type Cyrillic
    // letters. (xdotool cannot show this: it switches to whichever group holds the letter it types.)
    void keysTypeInLockedGroup_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::newRow("russian locked: keys q w type й ц") << "00000419"
                                                           << "йц";
        QTest::newRow("us locked: keys q w type q w") << "00000409"
                                                      << "qw";
    }
    void keysTypeInLockedGroup() {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        setKeymap(QStringLiteral("us,ru"));
        // Starts on the group opposite to the one requested: us (00000409) from group 1, Russian
        // from group 0. Without a working call the wrong letters would be typed.
        xprobe::lockGroup(probe_.display(), name == QLatin1String("00000409") ? 1 : 0);
        QLineEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.activateWindow();
        // The simulated keys go to whichever window has the keyboard focus, so they must wait
        // until the edit has it.
        QTRY_VERIFY(edit.hasFocus());
        QVERIFY(tk::LoadKeyboardLayout(name, tk::KLF_ACTIVATE));
        // The symbols pick keys by the first group, us, so the same two physical keys are pressed
        // in both rows; only the locked group changes the text.
        xprobe::pressKeys(probe_.display(), {QStringLiteral("q"), QStringLiteral("w")});
        // Polled because the key events reach the edit through Qt's event loop, after pressKeys
        // has returned.
        QTRY_COMPARE(edit.text(), typed);
    }
};

QTEST_MAIN(TestKeyboardLayoutX11)
#include "test_keyboard_layout_x11.moc"
