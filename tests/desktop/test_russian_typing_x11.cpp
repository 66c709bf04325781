// Russian typing on a real X server (tests/support/xorg/with-xorg.sh): the main window in this process
// on Qt's xcb platform, under keymaps with and without a Russian group; physical keys pressed by key
// code through XTEST on a connection of the test's own (xdotool's key and type would pick each
// character's own group and so prove nothing). The box, the list and the locked group read back.

#include "TypingChecks.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using State = tk::ProgramKeyboardLayout::State;
Q_DECLARE_METATYPE(State)

class TestRussianTypingX11 : public QObject {
    Q_OBJECT
    xprobe::Connection probe_;
    QTemporaryDir folder_, forgiving_;
    std::unique_ptr<windowtest::TestApplication> app_;

    static void setKeymap(const QString& layouts) {
        QProcess setxkbmap;
        setxkbmap.start(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts});
        QVERIFY(setxkbmap.waitForFinished(10000));
        QCOMPARE(setxkbmap.exitCode(), 0);
    }
    // Starts the main window with `keymap` set and its first group locked, and waits for it to decide
    // how it types Russian.
    void start(const QString& keymap, const QString& folder = {}) {
        setKeymap(keymap);
        xprobe::lockGroup(probe_.display(), 0);
        QVERIFY(QDir::setCurrent(folder.isEmpty() ? folder_.path() : folder));
        app_ = std::make_unique<windowtest::TestApplication>(QStringLiteral("Dazediv Izovoruviz"));
        app_->application.CreateForm(Form1);
        QVERIFY(Form1);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        Form1->activateWindow(); // no window manager: Qt gives its window the X focus itself
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTRY_VERIFY_WITH_TIMEOUT(Form1->KeyboardLayout->GetState() != State::Pending, 5000);
    }
    void focusOurWindow() { xprobe::focus(probe_.display(), Form1->winId()); }

private Q_SLOTS:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(probe_.display(), "no X display: run under tests/support/xorg/with-xorg.sh");
        QVERIFY(folder_.isValid());
        windowtest::writeDictionary(folder_.filePath(QStringLiteral("db1.mdb")), keyboard::russianDictionary());
        QVERIFY(forgiving_.isValid());
        windowtest::writeDictionary(
            forgiving_.filePath(QStringLiteral("db1.mdb")),
            {{"a", {{"абажур", "Колпак."}, {"абрикос", "Плод."}}},
             {"d", {{"дом", "Здание."}, {"дома", "Не в гостях."}, {"домовой", "Дух."}}},
             {"e", {{"ежевика", "Ягода."}, {"ель", "Дерево."}}},
             {"yo", {{"ёж", "Зверёк."}, {"ёжик", "Маленький ёж."}}},
             {"m", {{"молоко", "Напиток."}, {"Москва", "Город."}}},
             {"o", {{"окно", "Проём."}, {"окунь", "Рыба."}}},
             {"p", {{"писатель", "Автор."}, {"писать", "Выводить буквы."}}},
             {"s", {{"север", "Сторона света."}, {"северо-запад", "Между."}, {"сёмга", "Рыба."}, {"сено", "Трава."}}}});
    }
    void cleanup() {
        app_.reset();
        Form1 = nullptr;
    }

    // Under every keymap the physical keys of the words give those words, as the Russian layout types
    // them: by the locked group where the keymap has one, by the box's own table elsewhere. Ctrl+A then
    // typing replaces the text; a Latin paste stays Latin; the desktop's group is back once the window
    // is gone.
    void wordsTypedUnderKeymap_data() {
        QTest::addColumn<QString>("keymap");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("russianGroup"); // locked while the window has the focus; -1: none
        const QString bySystem = QString::fromUtf8(kTypingBySystem), byKeys = QString::fromUtf8(kTypingByKeys);
        QTest::newRow("us,ru: the Russian group is locked") << "us,ru" << State::Active << bySystem << 1;
        QTest::newRow("ru,us: the Russian group is the first") << "ru,us" << State::Active << bySystem << 0;
        QTest::newRow("us: no Russian group, by keys") << "us" << State::Unavailable << byKeys << -1;
        QTest::newRow("de: QWERTZ, dead key left of 1") << "de" << State::Unavailable << byKeys << -1;
        QTest::newRow("fr: AZERTY, dead key on х") << "fr" << State::Unavailable << byKeys << -1;
        QTest::newRow("us(dvorak): letters on the full stop key") << "us(dvorak)" << State::Unavailable << byKeys << -1;
    }
    void wordsTypedUnderKeymap() {
        QFETCH(QString, keymap);
        QFETCH(State, state);
        QFETCH(QString, description);
        QFETCH(int, russianGroup);
        start(keymap);
        QCOMPARE(Form1->KeyboardLayout->GetState(), state);
        QCOMPARE(Form1->EFam->accessibleDescription(), description);
        if (russianGroup >= 0)
            QCOMPARE(xprobe::lockedGroup(probe_.display()), russianGroup);

        typing::typeWords(probe_.display());
        QGuiApplication::clipboard()->setText(QStringLiteral("ghbdtn"));
        typing::pressControl(probe_.display(), "a");
        typing::pressControl(probe_.display(), "v");
        QTRY_COMPARE(Form1->EFam->text(), QStringLiteral("ghbdtn"));
        QCOMPARE(app_->errors.texts, QStringList());

        cleanup();
        QCOMPARE(xprobe::lockedGroup(probe_.display()), 0);
    }

    // The Russian group is the program's only: another window with the focus gets the desktop's group,
    // and a group the user switches to, inside the program or outside, stays where it was chosen.
    void groupFollowsTheFocus() {
        start(QStringLiteral("us,ru"));
        QCOMPARE(Form1->KeyboardLayout->GetState(), State::Active);
        QCOMPARE(xprobe::lockedGroup(probe_.display()), 1);
        const xprobe::Window other = xprobe::createWindow(probe_.display(), QStringLiteral("another program"));
        QVERIFY(other);

        xprobe::focus(probe_.display(), other);
        QTRY_COMPARE(xprobe::lockedGroup(probe_.display()), 0);
        focusOurWindow();
        QTRY_COMPARE(xprobe::lockedGroup(probe_.display()), 1);
        typing::typeKeys(probe_.display(), QStringLiteral("эхо"));
        QTRY_COMPARE(Form1->EFam->text(), QStringLiteral("эхо"));

        // The user switches to English inside the program: its keys type Latin there, and it stays so.
        xprobe::lockGroup(probe_.display(), 0);
        xprobe::pressKeyCode(probe_.display(), 24); // q
        QTRY_COMPARE(Form1->EFam->text(), QStringLiteral("эхоq"));
        xprobe::focus(probe_.display(), other);
        QTRY_VERIFY(QGuiApplication::applicationState() != Qt::ApplicationActive);
        // ... and to Russian in the other program, which keeps it.
        xprobe::lockGroup(probe_.display(), 1);
        focusOurWindow();
        QTRY_COMPARE(xprobe::lockedGroup(probe_.display()), 0);
        xprobe::focus(probe_.display(), other);
        QTRY_COMPARE(xprobe::lockedGroup(probe_.display()), 1);

        // The window goes while the other program has the focus: its group stays.
        cleanup();
        QCOMPARE(xprobe::lockedGroup(probe_.display()), 1);
        xprobe::destroyWindow(probe_.display(), other);
    }

    // Caps Lock gives capitals by keys too, on the keys that are punctuation or dead keys on the keymap
    // (the server's Lock bit), and Shift under Caps Lock small letters.
    void capsLock_data() {
        QTest::addColumn<QString>("keymap");
        QTest::newRow("us: ъ and ж on ] and ;") << "us";
        QTest::newRow("fr: х and ё on a dead key and ²") << "fr";
        QTest::newRow("de: ё on a dead key, ж on ö") << "de";
    }
    void capsLock() {
        QFETCH(QString, keymap);
        start(keymap);
        QCOMPARE(Form1->EFam->GetTypingLayout(), tk::TEdit::TypingLayout::RussianByPosition);
        const int capsLock = xprobe::keyCodeOf(probe_.display(), "Caps_Lock");
        QVERIFY(capsLock);
        xprobe::pressKeyCode(probe_.display(), capsLock);
        typing::typeKeys(probe_.display(), QStringLiteral("съёжхЖ"));
        xprobe::pressKeyCode(probe_.display(), capsLock);
        QTRY_COMPARE(Form1->EFam->text(), QStringLiteral("СЪЁЖХж"));
    }

    // The forgiving look-up as a person meets it on a us keyboard: each text typed by its keys reaches
    // its headword with at most Down and Enter after it (the offers under the box), and a miss shows.
    void forgivingLookUpByKeys_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("miss");
        QTest::addColumn<bool>("downAndEnter");
        QTest::addColumn<QString>("headword");
        QTest::newRow("еж: ёж offered first") << "еж" << false << true << "ёж";
        QTest::newRow("семга: сёмга at once") << "семга" << false << false << "сёмга";
        QTest::newRow("домами: a miss, дом offered") << "домами" << true << true << "дом";
        QTest::newRow("окнами: a miss, окно offered") << "окнами" << true << true << "окно";
        QTest::newRow("писал: a miss, писать offered") << "писал" << true << true << "писать";
        QTest::newRow("абрекос: a miss, абрикос offered") << "абрекос" << true << true << "абрикос";
        QTest::newRow("a space before молоко") << " молоко" << false << false << "молоко";
    }
    void forgivingLookUpByKeys() {
        QFETCH(QString, text);
        QFETCH(bool, miss);
        QFETCH(bool, downAndEnter);
        QFETCH(QString, headword);
        start(QStringLiteral("us"), forgiving_.path());
        QCOMPARE(Form1->EFam->GetTypingLayout(), tk::TEdit::TypingLayout::RussianByPosition);
        typing::typeKeys(probe_.display(), text);
        QTRY_COMPARE(Form1->EFam->text(), text);
        QCOMPARE(Form1->EFam->accessibleDescription() == QString::fromUtf8(kNotInDictionary), miss);
        if (downAndEnter) {
            QTRY_VERIFY_WITH_TIMEOUT(Form1->Offers->isVisible() && Form1->Offers->count() > 0 &&
                                         Form1->Offers->item(0)->text() == headword,
                                     10000);
            const QString tag = QString(QTest::currentDataTag()).section(u':', 0, 0);
            Form1->grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/offers-%1.png").arg(tag));
            xprobe::pressKeyCode(probe_.display(), xprobe::keyCodeOf(probe_.display(), "Down"));
            xprobe::pressKeyCode(probe_.display(), xprobe::keyCodeOf(probe_.display(), "Return"));
            QTRY_COMPARE(Form1->EFam->text(), headword);
        }
        QTRY_COMPARE(windowtest::highlighted(Form1->DBGridEh1), headword);
        QCOMPARE(Form1->ADOTable1ogl->AsString(), headword);
        QVERIFY(Form1->EFam->accessibleDescription() != QString::fromUtf8(kNotInDictionary));
        QCOMPARE(app_->errors.texts, QStringList());
    }

    // A key pressed in the list goes on in the box, through the same table.
    void keyInTheListTypesInTheBox() {
        start(QStringLiteral("de"));
        Form1->DBGridEh1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), Form1->DBGridEh1);
        xprobe::pressKeyCode(probe_.display(), 49); // de's dead circumflex, ё on the Russian layout
        typing::typeKeys(probe_.display(), QStringLiteral("жик"));
        QTRY_COMPARE(Form1->EFam->text(), QStringLiteral("ёжик"));
        QCOMPARE(QApplication::focusWidget(), Form1->EFam);
        QCOMPARE(windowtest::highlighted(Form1->DBGridEh1), QStringLiteral("ёжик"));
    }
};

QTEST_MAIN(TestRussianTypingX11)
#include "test_russian_typing_x11.moc"
