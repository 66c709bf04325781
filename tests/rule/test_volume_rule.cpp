// The volume rule and the code page it is defined on.

#include "VolumeName.h"
#include "Win1251.h"

#include <QTest>

using lookup::VolumeNameFor;

namespace {
// Takes int codes because values above 0x7F inside braces would be a narrowing error for a signed
// char. Each code is appended as one byte, so a zero is kept: bytes({Pe, 0}) has size 2 and does
// not end at the NUL.
QByteArray bytes(std::initializer_list<int> codes) {
    QByteArray b;
    for (int c : codes)
        b.append(char(c));
    return b;
}
// The answer as text: the volume name, or empty for none.
QString answer(std::optional<std::string_view> volume) {
    // The null QString for "no volume" compares equal to the empty string in the data tables, so a
    // row with "" means that no volume is expected.
    return volume ? lookup::VolumeTableName(*volume) : QString();
}
// Windows-1251 codes of п, П, с and С. In this alphabet block a capital lies 0x20 below its small
// letter.
constexpr int Pe = 0xEF, PeCap = 0xCF, Es = 0xF1, EsCap = 0xD1;
} // namespace

// Qt Test runs each _data slot first and then calls the slot of the same name once per row. The
// column names and types declared there must match the QFETCH lines.
class VolumeRuleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromText_data();
    void fromText();
    void fromBytes_data();
    void fromBytes();
    void everyVolumeIsReachable();
    void headwordPlacement_data();
    void headwordPlacement();
    void win1251_data();
    void win1251();
    void lowerCaseFollowsLocale();
};

// Search texts as a user types them (Unicode, converted to Windows-1251 by the rule).
void VolumeRuleTest::fromText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("volume"); // empty: no volume

    // The literals are UTF-8 and stay plain pointers until the loop below decodes them; name
    // becomes the row's tag in the test output.
    struct Case {
        const char* name;
        const char* text;
        const char* volume;
    };
    const Case cases[] = {
        {"single а", "а", "a"},
        {"capitalised word", "Абажур", "a"},
        {"small word", "абв", "a"},
        {"Ё capital", "Ёж", "yo"},
        {"ё small", "ёж", "yo"},
        {"е is not ё", "е", "e"},
        {"п alone: sentinel", "п", ""},
        {"с alone: sentinel", "с", ""},
        {"П alone: sentinel", "П", ""},
        {"п space", "п ", "p"},
        {"с space", "с ", "s"},
        {"па", "па", "p"},
        {"пн", "пн", "p"},
        {"пё low range", "пё", "p"},
        {"ПА capitals", "ПА", "p"},
        {"по", "по", "p1"},
        {"ПО capitals", "ПО", "p1"},
        {"пО mixed", "пО", "p1"},
        {"пп", "пп", "p2"},
        {"пр", "пр", "p2"},
        {"Пр", "Пр", "p2"},
        {"пя", "пя", "p2"},
        {"сам", "сам", "s"},
        {"см", "см", "s"},
        {"сё low range", "сё", "s"},
        {"сн", "сн", "s1"},
        {"со", "со", "s1"},
        {"ст", "ст", "s1"},
        {"ся", "ся", "s1"},
        {"СТ capitals", "СТ", "s1"},
        {"п digit", "п1", ""},
        {"п Latin a", "пa", ""},
        {"с hyphen", "с-", ""},
        {"с hash", "с#", ""},
        {"hard sign", "ъ", ""},
        {"Ы capital", "Ы", ""},
        {"soft sign", "ь", ""},
        {"digit", "1", ""},
        {"Latin a", "a", ""},
        {"leading space", " а", ""},
        {"Ж", "Ж", "zh"},
        {"щука", "щука", "shch"},
        {"я", "Я", "ya"},
        {"э", "эхо", "ee"},
        // Characters outside the code page become "?": none as first letter, none as П's second.
        {"Greek first", "αβ", ""},
        {"п then Greek", "пα", ""},
        {"п then emoji", "п\U0001F600", ""},
        {"Ukrainian і second of п: upper half, low range", "пі", "p"},
        {"п then NBSP", "п\u00A0", "p"},
    };
    for (const Case& c : cases)
        QTest::newRow(c.name) << QString::fromUtf8(c.text) << QString::fromLatin1(c.volume);
}

// The text goes in as UTF-16, so these rows cover the conversion to Windows-1251 together with the
// rule. fromBytes skips the conversion and can therefore reach codes such as 127 or NUL directly.
void VolumeRuleTest::fromText() {
    QFETCH(QString, text);
    QFETCH(QString, volume);
    QCOMPARE(answer(VolumeNameFor(QStringView(text))), volume);
}

// Windows-1251 bytes at the edges of the second-letter ranges.
void VolumeRuleTest::fromBytes_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("volume");

    // The second byte must be in the upper half: 127 gives no volume, 128 is the first that does.
    QTest::newRow("п 127") << bytes({Pe, 127}) << "";
    QTest::newRow("п 128") << bytes({Pe, 0x80}) << "p";
    QTest::newRow("п 0xED н") << bytes({Pe, 0xED}) << "p";
    // After п the ranges meet here: 0x80 to 0xED is p, 0xEE alone is p1, and 0xEF to 0xFF is p2.
    QTest::newRow("п 0xEE о") << bytes({Pe, 0xEE}) << "p1";
    QTest::newRow("п 0xEF п") << bytes({Pe, 0xEF}) << "p2";
    QTest::newRow("п 0xFF я") << bytes({Pe, 0xFF}) << "p2";
    QTest::newRow("п 0xB8 ё") << bytes({Pe, 0xB8}) << "p";
    // Shows that the second byte is lowered before its range is chosen: 0xCE as it stands would
    // fall in the p range, but lowered it is 0xEE, which gives p1.
    QTest::newRow("П 0xCE О, lowered to о") << bytes({PeCap, 0xCE}) << "p1";
    QTest::newRow("П 0xCD Н, lowered to н") << bytes({PeCap, 0xCD}) << "p";
    QTest::newRow("п 0xA8 Ё, lowered to ё") << bytes({Pe, 0xA8}) << "p";
    QTest::newRow("п 31 control") << bytes({Pe, 31}) << "";
    QTest::newRow("п #") << bytes({Pe, '#'}) << "";
    QTest::newRow("п NUL") << bytes({Pe, 0}) << "";
    QTest::newRow("с 127") << bytes({Es, 127}) << "";
    QTest::newRow("с 128") << bytes({Es, 0x80}) << "s";
    QTest::newRow("с 0xEC м") << bytes({Es, 0xEC}) << "s";
    // After с there are only two ranges, and the split is one letter earlier than for п: 0xEC is
    // still s, 0xED already s1.
    QTest::newRow("с 0xED н") << bytes({Es, 0xED}) << "s1";
    QTest::newRow("с 0xFF я") << bytes({Es, 0xFF}) << "s1";
    QTest::newRow("С 0xCC М, lowered to м") << bytes({EsCap, 0xCC}) << "s";
    // Unlowered, 0xCD would lie below the split and give s; lowered to 0xED it gives s1.
    QTest::newRow("С 0xCD Н, lowered to н") << bytes({EsCap, 0xCD}) << "s1";
    QTest::newRow("С alone") << bytes({EsCap}) << "";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("0xDF Я capital") << bytes({0xDF}) << "ya";
    QTest::newRow("0xC0 А capital") << bytes({0xC0}) << "a";
    QTest::newRow("0xA8 Ё capital") << bytes({0xA8}) << "yo";
    QTest::newRow("0xDA Ъ capital") << bytes({0xDA}) << "";
    QTest::newRow("0xBF ї small, not Cyrillic of Russian") << bytes({0xBF}) << "";
    QTest::newRow("0x80 Ђ") << bytes({0x80}) << "";
}

void VolumeRuleTest::fromBytes() {
    QFETCH(QByteArray, text);
    QFETCH(QString, volume);
    QCOMPARE(answer(VolumeNameFor(QByteArrayView(text))), volume);
}

// Every one of the 33 names is the answer for some text, and nothing else is ever answered.
void VolumeRuleTest::everyVolumeIsReachable() {
    // Tries all 65536 two-byte texts. Two bytes suffice, because п and с need a second letter and
    // the other volumes are found from the first.
    QSet<QString> reached;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            if (const auto v = VolumeNameFor(QByteArrayView(bytes({a, b}))))
                reached.insert(answer(v));
    QSet<QString> all;
    for (auto n : lookup::kVolumeNames)
        all.insert(answer(n));
    // A set drops duplicates, so a size of 33 also proves that the table names differ from one
    // another. The comparison after it fails both for a name no text reaches and for an answer
    // outside the list.
    QCOMPARE(all.size(), 33);
    QCOMPARE(reached, all);
}

// Where a headword is stored: the rule, except that one-letter П and С have volumes of their own.
void VolumeRuleTest::headwordPlacement_data() {
    QTest::addColumn<QString>("headword");
    QTest::addColumn<QString>("volume");
    // Here the placement departs from the search rule, for which fromText expects no volume for
    // the same single letter.
    QTest::newRow("п alone goes to p") << QString::fromUtf8("п") << "p";
    QTest::newRow("С alone goes to s") << QString::fromUtf8("С") << "s";
    QTest::newRow("two letters follow the rule") << QString::fromUtf8("пр") << "p2";
    QTest::newRow("one other letter follows the rule") << QString::fromUtf8("я") << "ya";
    QTest::newRow("hard sign has none") << QString::fromUtf8("ъ") << "";
    QTest::newRow("empty has none") << QString() << "";
}

void VolumeRuleTest::headwordPlacement() {
    QFETCH(QString, headword);
    QFETCH(QString, volume);
    const auto got = lookup::VolumeForHeadword(headword);
    QCOMPARE(answer(got), volume);
    // Checks that VolumeIndex gives the position of the name in kVolumeNames. Rows without a
    // volume skip this, as an empty optional must not be dereferenced.
    if (got)
        QCOMPARE(lookup::kVolumeNames[std::size_t(lookup::VolumeIndex(*got))], *got);
}

void VolumeRuleTest::win1251_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("ASCII") << "abc 1#" << QByteArray("abc 1#");
    QTest::newRow("А..я edges") << QString::fromUtf8("АЯая") << bytes({0xC0, 0xDF, 0xE0, 0xFF});
    QTest::newRow("Ё ё") << QString::fromUtf8("Ёё") << bytes({0xA8, 0xB8});
    QTest::newRow("upper half marks") << QString::fromUtf8("№«»—€") << bytes({0xB9, 0xAB, 0xBB, 0x97, 0x88});
    QTest::newRow("unrepresentable") << QString::fromUtf8("äα中") << QByteArray("???");
    // The emoji is two UTF-16 units but must yield one byte, so the encoded text can be shorter
    // than the QString.
    QTest::newRow("surrogate pair is one ?") << QString::fromUtf8("a\U0001F600b") << QByteArray("a?b");
    // Built from a QChar because valid UTF-8 cannot hold half a surrogate pair.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "x" << QByteArray("?x");
}

void VolumeRuleTest::win1251() {
    QFETCH(QString, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(lookup::toWin1251(text), encoded);
    // Only lossless rows are converted back: once a character has become "?", the original cannot
    // be recovered.
    if (!text.contains(QChar(0xD800)) && !encoded.contains('?'))
        QCOMPARE(lookup::fromWin1251(encoded), text);
}

void VolumeRuleTest::lowerCaseFollowsLocale() {
    // Every capital of the code page lowers to its small letter; nothing else changes.
    const QByteArray upper = bytes({'A', 'Z', 0xC0, 0xDF, 0xA8, 0x80, 0x81, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0xA1, 0xA3,
                                    0xA5, 0xAA, 0xAF, 0xB2, 0xBD});
    // Pairs with the array above by position. The distance varies, so adding 0x20 is not enough:
    // 0xC0 goes to 0xE0, but 0xA8 to 0xB8, 0x81 to 0x83 and 0xB2 to 0xB3.
    const QByteArray lower = bytes({'a', 'z', 0xE0, 0xFF, 0xB8, 0x90, 0x83, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F, 0xA2, 0xBC,
                                    0xB4, 0xBA, 0xBF, 0xB3, 0xBE});
    QCOMPARE(lookup::lowerWin1251(upper), lower);
    QCOMPARE(lookup::lowerWin1251(lower), lower);
    // Uses Unicode as the reference: a byte whose character has no other small form must come back
    // unchanged. Capitals are skipped here; the arrays above sample them.
    for (int b = 0; b < 256; ++b) {
        const QChar u = lookup::fromWin1251(bytes({b})).at(0);
        const char l = lookup::lowerWin1251(char(b));
        if (u.toLower() == u)
            QCOMPARE(int(static_cast<unsigned char>(l)), b);
    }
}

// No application object is created, as these tests only call string functions and need neither
// events nor a window.
QTEST_APPLESS_MAIN(VolumeRuleTest)
#include "test_volume_rule.moc"
