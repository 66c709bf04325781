// Russian typing where the desktop's layout cannot be switched (offscreen here): the program's table of
// the Russian layout against the keyboard as printed, then the real main window fed key events as
// four foreign keyboards (US QWERTY, German QWERTZ, French AZERTY, Dvorak) send them for the same physical
// keys, native scan codes and all; the box, the change handler and the list read back.

#include "RussianKeyboard.h"
#include "RussianLayout.h"
#include "RussianWords.h"
#include "Unit1.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using windowtest::highlighted;

namespace {

// What a foreign keymap types on each key of the rows of keyboard::kRussianRows (same key codes):
// without and with Shift. U+0302 and U+0308 stand for the dead circumflex and the dead diaeresis,
// which type nothing themselves.
struct ForeignRow {
    int firstKeyCode;
    const char16_t* lower;
    const char16_t* upper;
};
struct Keymap {
    const char* name;
    ForeignRow rows[5];
};

const Keymap kKeymaps[] = {
    {"us",
     {{49, u"`", u"~"},
      {24, u"qwertyuiop[]", u"QWERTYUIOP{}"},
      {38, u"asdfghjkl;'", u"ASDFGHJKL:\""},
      {52, u"zxcvbnm,./", u"ZXCVBNM<>?"},
      {65, u" ", u" "}}},
    {"de",
     {{49, u"\u0302", u"°"},
      {24, u"qwertzuiopü+", u"QWERTZUIOPÜ*"},
      {38, u"asdfghjklöä", u"ASDFGHJKLÖÄ"},
      {52, u"yxcvbnm,.-", u"YXCVBNM;:_"},
      {65, u" ", u" "}}},
    {"fr",
     {{49, u"²", u"²"},
      {24, u"azertyuiop\u0302$", u"AZERTYUIOP\u0308£"},
      {38, u"qsdfghjklmù", u"QSDFGHJKLM%"},
      {52, u"wxcvbn,;:!", u"WXCVBN?./§"},
      {65, u" ", u" "}}},
    {"dvorak",
     {{49, u"`", u"~"},
      {24, u"',.pyfgcrl/=", u"\"<>PYFGCRL?+"},
      {38, u"aoeuidhtns-", u"AOEUIDHTNS_"},
      {52, u";qjkxbmwvz", u":QJKXBMWVZ"},
      {65, u" ", u" "}}},
};

const Keymap& keymap(const QString& name) {
    for (const Keymap& k : kKeymaps)
        if (name == QLatin1String(k.name))
            return k;
    qFatal("no keymap %s", qPrintable(name));
}

constexpr quint32 kShiftBit = 0x1, kCapsLockBit = 0x2; // X11 core state / xkbcommon modifier mask

// Sends the press and release of one physical key to `window` as the platform would on `map`:
// its scan code, the character the keymap gives (capital letters under Caps Lock) and the modifiers.
void pressKey(QWindow* window, const Keymap& map, int keyCode, bool shift, bool capsLock) {
    QString text;
    for (const ForeignRow& row : map.rows) {
        const QString lower = QString::fromUtf16(row.lower), upper = QString::fromUtf16(row.upper);
        if (keyCode >= row.firstKeyCode && keyCode < row.firstKeyCode + lower.size()) {
            const QChar c = (shift ? upper : lower).at(keyCode - row.firstKeyCode);
            const bool letter = c.isLetter();
            text = QString(letter && capsLock ? (shift ? c.toLower() : c.toUpper()) : c);
        }
    }
    QVERIFY2(!text.isEmpty(), qPrintable(QStringLiteral("key code %1 is not on the keymap").arg(keyCode)));
    int key = text.at(0).toUpper().unicode();
    if (text == QStringLiteral("\u0302") || text == QStringLiteral("\u0308")) {
        key = text == QStringLiteral("\u0302") ? Qt::Key_Dead_Circumflex : Qt::Key_Dead_Diaeresis;
        text.clear();
    }
    const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
    const quint32 native = (shift ? kShiftBit : 0) | (capsLock ? kCapsLockBit : 0);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, quint32(keyCode), 0, native, text);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, quint32(keyCode), 0, native, text);
    QCoreApplication::sendEvent(window, &release);
}

// A key that is no character: Enter, Backspace, arrows, chords with Ctrl.
void pressSpecial(QWindow* window, int keyCode, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, quint32(keyCode), 0, 0, text);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, quint32(keyCode), 0, 0, text);
    QCoreApplication::sendEvent(window, &release);
}

} // namespace

class RussianKeysTest : public QObject {
    Q_OBJECT
    QTemporaryDir folder_;
    std::unique_ptr<windowtest::TestApplication> app_;
    QStringList changes_; // the box's text at every change

    // Types `word` by the keys of the Russian layout; under Caps Lock a letter's capital takes no Shift.
    void typeWord(const QString& keymapName, const QString& word, bool capsLock = false) {
        const QList<keyboard::KeyPress> keys = keyboard::keysOf(word);
        QVERIFY2(!keys.isEmpty(), qPrintable(word + " is not on the Russian layout"));
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const bool shift = keys[i].shift != (capsLock && word.at(i).isLetter());
            pressKey(Form1->windowHandle(), keymap(keymapName), keys[i].keyCode, shift, capsLock);
        }
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        windowtest::writeDictionary(folder_.filePath(QStringLiteral("db1.mdb")), keyboard::russianDictionary());
    }
    void init() {
        QVERIFY(windowtest::startInFolder(folder_.path(), app_, Form1));
        changes_.clear();
        connect(Form1->EFam, &QLineEdit::textChanged, this, [this](const QString& text) { changes_ << text; });
    }
    void cleanup() {
        app_.reset();
        Form1 = nullptr;
    }

    // The program's table is the standard Russian layout: 33 letters, each once, on the keys where
    // the keyboard shows them, capitals with Shift, and the full stop/comma key.
    void tableIsTheStandardRussianLayout() {
        const QString alphabet = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
        QSet<QChar> letters;
        QSet<quint32> codes;
        int punctuation = 0;
        for (const tk::RussianKey& key : tk::RussianKeys()) {
            QVERIFY2(!codes.contains(key.scanCode), qPrintable(QString::number(key.scanCode)));
            codes.insert(key.scanCode);
            const QChar lower(key.lower), upper(key.upper);
            if (key.letter) {
                QVERIFY2(alphabet.contains(lower), qPrintable(QString(lower)));
                QVERIFY2(!letters.contains(lower), qPrintable(QString(lower) + " twice"));
                letters.insert(lower);
                QCOMPARE(upper, lower.toUpper());
            } else {
                ++punctuation;
                QCOMPARE(QString(lower) + upper, QStringLiteral(".,"));
            }
            // where the printed keyboard has it
            QCOMPARE(keyboard::keysOf(QString(lower)).value(0).keyCode, int(key.scanCode));
            QCOMPARE(keyboard::keysOf(QString(upper)).value(0).shift, true);
        }
        QCOMPARE(letters.size(), 33);
        QCOMPARE(punctuation, 1);
        for (const keyboard::Row& row : keyboard::kRussianRows)
            for (int i = 0; row.lower[i] && row.lower[i] != u' '; ++i)
                QVERIFY2(codes.contains(quint32(row.firstKeyCode + i)), qPrintable(QString(QChar(row.lower[i]))));
    }

    // Offscreen nothing can switch the layout: the box types by keys and says so.
    void modeIsVisible() {
        QCOMPARE(Form1->KeyboardLayout->GetState(), tk::ProgramKeyboardLayout::State::Unavailable);
        QCOMPARE(Form1->EFam->GetTypingLayout(), tk::TEdit::TypingLayout::RussianByPosition);
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(Form1->EFam);
        QVERIFY(box);
        QCOMPARE(box->text(QAccessible::Description), QString::fromUtf8(kTypingByKeys));
        QCOMPARE(Form1->EFam->inputMethodQuery(Qt::ImEnabled).toBool(), false);
    }

    void wordsTypedByPosition_data() {
        QTest::addColumn<QString>("keymap");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("capsLock");
        QTest::addColumn<QString>("headword");
        for (const Keymap& map : kKeymaps)
            for (const keyboard::Word& w : keyboard::kRussianWords)
                QTest::addRow("%s: %s", map.name, w.what)
                    << map.name << QString::fromUtf8(w.word) << false << QString::fromUtf8(w.headword);
        struct Row {
            const char* what;
            const char* keymap;
            const char* word;
            bool capsLock;
            const char* headword; // empty: no headword has the prefix
        };
        const Row rows[] = {
            {"us, Caps Lock: capitals, ъ too", "us", "СЪЕЗД", true, "съезд"},
            {"de, Caps Lock: Ё on the dead key", "de", "ЁЖ", true, "ёж"},
            {"fr, Caps Lock: Х on the dead key", "fr", "ХЛЕБ", true, "хлеб"},
            {"us, Caps Lock and Shift: small letters", "us", "хлеб", true, "хлеб"},
            {"us: Shift+full stop key is a comma", "us", "т,", false, ""},
            {"dvorak: Caps Lock leaves the full stop key (z there) alone", "dvorak", "Т.", true, ""},
        };
        for (const Row& r : rows)
            QTest::newRow(r.what) << r.keymap << QString::fromUtf8(r.word) << r.capsLock
                                  << QString::fromUtf8(r.headword);
    }
    void wordsTypedByPosition() {
        QFETCH(QString, keymap);
        QFETCH(QString, word);
        QFETCH(bool, capsLock);
        QFETCH(QString, headword);
        typeWord(keymap, word, capsLock);
        QCOMPARE(Form1->EFam->text(), word);
        QStringList prefixes;
        for (int n = 1; n <= word.size(); ++n)
            prefixes << word.left(n);
        QCOMPARE(changes_, prefixes); // the change handler saw each letter as a Russian layout types it
        if (!headword.isEmpty())
            QCOMPARE(highlighted(Form1->DBGridEh1), headword);
        QCOMPARE(app_->errors.texts, QStringList());
    }

    // Keys that are not characters of the letter block, chords and pastes do what they always do.
    void otherKeysStay_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("text");
        // steps: a Russian word typed by keys (us), or one of the keys in brackets
        QTest::newRow("Ctrl+A then typing replaces the text") << "привет [Ctrl+A] ключ"
                                                              << "ключ";
        QTest::newRow("Backspace deletes a letter") << "привет [Backspace]"
                                                    << "приве";
        QTest::newRow("Left then a letter inserts it") << "прет [Left] [Left] ив"
                                                       << "привет";
        QTest::newRow("Home then Delete") << "эхо [Home] [Delete]"
                                          << "хо";
        QTest::newRow("Ctrl+V pastes Latin as it is") << "[Ctrl+V]"
                                                      << "ghbdtn";
        QTest::newRow("Enter empties the box") << "привет [Enter]"
                                               << "";
        QTest::newRow("digits stay digits") << "[1] [2]"
                                            << "12";
        QTest::newRow("a key the user's Cyrillic layout types stays") << "[і]"
                                                                      << "і";
        QTest::newRow("a key with no native scan code stays") << "[x]"
                                                              << "x";
    }
    void otherKeysStay() {
        QFETCH(QString, steps);
        QFETCH(QString, text);
        QGuiApplication::clipboard()->setText(QStringLiteral("ghbdtn"));
        QWindow* window = Form1->windowHandle();
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            if (step == "[Ctrl+A]")
                pressSpecial(window, 38, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
            else if (step == "[Ctrl+V]")
                pressSpecial(window, 55, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
            else if (step == "[Backspace]")
                pressSpecial(window, 22, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
            else if (step == "[Left]")
                pressSpecial(window, 113, Qt::Key_Left, Qt::NoModifier);
            else if (step == "[Home]")
                pressSpecial(window, 110, Qt::Key_Home, Qt::NoModifier);
            else if (step == "[Delete]")
                pressSpecial(window, 119, Qt::Key_Delete, Qt::NoModifier);
            else if (step == "[Enter]")
                pressSpecial(window, 36, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            else if (step == "[1]")
                pressSpecial(window, 10, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
            else if (step == "[2]")
                pressSpecial(window, 11, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
            else if (step == "[і]") // a Ukrainian layout, on the key of ы
                pressSpecial(window, 39, 0x406, Qt::NoModifier, QStringLiteral("і"));
            else if (step == "[x]")
                QTest::keyClick(Form1->EFam, Qt::Key_X);
            else
                typeWord(QStringLiteral("us"), step);
        }
        QCOMPARE(Form1->EFam->text(), text);
        QCOMPARE(app_->errors.texts, QStringList());
    }
};

QTEST_MAIN(RussianKeysTest)
#include "test_russian_keys.moc"
