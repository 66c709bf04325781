// The headword order computed without ICU against ICU's Russian collation, which it stands in for (on every
// unit it covers and on random words of them), and the prefix search against a plain scan that folds case
// with ICU.

#include "Collation.h"
#include "PrefixIndex.h"

#include <QRandomGenerator>
#include <QTest>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

using namespace lookup::detail;

namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

// Every character the order without ICU covers, with the confusable ones more often.
const QString kAlphabet = QString::fromUtf8("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ- ") +
                          QString::fromUtf8("еЕёЁиййь--  ");

// The stress marks: combining acute and grave accents.
const QString kStressMarks = QString::fromUtf8("\u0301\u0300");

// The small letters without ё, of which most headwords are made.
const QString kSmallLetters = QString::fromUtf8("абвгдежзийклмнопрстуфхцчшщъыьэюя");

// Every kind of unit the order without ICU covers besides: what ICU skips (punctuation, spaces,
// controls, format characters), digits, Latin letters and the ASCII symbols, next to Russian letters.
const QString kMixed = kAlphabet + QString::fromUtf8("0129azAZqQ`^+<=>|~$.,;:!?'\"()[]{}«»—–…’‘“”/\\_@#%&*") +
                       QString(QChar(0x00A0)) + QChar(0x00AD) + QChar(0x200B) + QChar(0x2060) + QChar(u'\t') +
                       QChar(0x0001) + QString::fromUtf8("еЁ1aA.,'");

// The units of the ranges the order without ICU takes units from, the stress marks, and all Russian
// letters.
std::vector<char16_t> unitsNearTheTable() {
    std::vector<char16_t> units;
    for (const auto& [from, to] : {std::pair{0x0000, 0x00FF}, {0x0300, 0x0301}, {0x0400, 0x045F}, {0x2000, 0x206F}})
        for (int c = from; c <= to; ++c)
            units.push_back(char16_t(c));
    return units;
}

QString randomWord(QRandomGenerator& r, const QString& from, int maxLength) {
    QString s;
    const int n = int(r.bounded(maxLength + 1));
    for (int i = 0; i < n; ++i)
        s.append(from[int(r.bounded(from.size()))]);
    return s;
}

// ICU's full default case folding, called directly: the reference for the store's own folding.
std::u16string icuFold(QStringView text) {
    std::u16string out(std::size_t(text.size()) * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n =
        u_strFoldCase(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                      reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
    out.resize(U_SUCCESS(status) ? std::size_t(n) : 0);
    return out;
}

// `s` without the stress marks U+0301 and U+0300, which the search leaves out.
std::u16string unstressed(std::u16string s) {
    std::erase_if(s, [](char16_t c) { return c == 0x0301 || c == 0x0300; });
    return s;
}

} // namespace

class CollationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void simpleKeyOrdersAsIcu_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("е before ё") << "еж"
                                    << "ёж";
        QTest::newRow("ё before a longer е word") << "ёж"
                                                  << "ежа";
        QTest::newRow("ё decides last") << "её"
                                        << "ёе";
        QTest::newRow("й is its own letter") << "и"
                                             << "й";
        QTest::newRow("ь before э") << "ь"
                                    << "э";
        QTest::newRow("hyphen skipped") << "кое-где"
                                        << "коего";
        QTest::newRow("space skipped") << "а то"
                                       << "атом";
        QTest::newRow("case ignored") << "Абажур"
                                      << "абажур";
        QTest::newRow("prefix first") << "аб"
                                      << "аба";
        QTest::newRow("empty first") << ""
                                     << "-";
    }
    void simpleKeyOrdersAsIcu() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QVERIFY(isPlain(a) && isPlain(b));
        QCOMPARE(sign(comparePlain(a, b)), sign(compareWithCollator(a, b)));
        QCOMPARE(sign(comparePlain(b, a)), sign(compareWithCollator(b, a)));
    }

    void simpleKeyOrdersAsIcuOnRandomWords_data() {
        QTest::addColumn<QString>("alphabet");
        QTest::newRow("Russian letters, hyphens, spaces") << kAlphabet;
        QTest::newRow("with punctuation, digits, Latin letters, symbols") << kMixed;
    }
    void simpleKeyOrdersAsIcuOnRandomWords() {
        QFETCH(QString, alphabet);
        QRandomGenerator r(1251);
        for (int i = 0; i < 50000; ++i) {
            const QString a = randomWord(r, alphabet, 6);
            // Half the pairs share a start, so that the later letters and ё decide.
            const QString b =
                i % 2 ? randomWord(r, alphabet, 6) : a.left(int(r.bounded(a.size() + 1))) + randomWord(r, alphabet, 3);
            const int icu = sign(compareWithCollator(a, b));
            const int own = sign(comparePlain(a, b));
            if (icu != own)
                QFAIL(qPrintable(QString("«%1» vs «%2»: ICU %3, table %4").arg(a, b).arg(icu).arg(own)));
        }
    }

    void otherCharactersTakeIcu_data() {
        QTest::addColumn<QString>("headword");
        QTest::addColumn<bool>("simple");
        QTest::newRow("Russian word") << "Абажур" << true;
        QTest::newRow("hyphen and space") << "по-моему да" << true;
        QTest::newRow("Latin letter") << "IT-отдел" << true;
        QTest::newRow("digit") << "2-й" << true;
        QTest::newRow("apostrophe") << "д'Артаньян" << true;
        QTest::newRow("abbreviation in guillemets") << "«а. с.»" << true;
        QTest::newRow("interjections, comma, exclamation mark") << "ах, ох!" << true;
        QTest::newRow("ASCII symbols") << "a+b=c $5 ~ | ^ `" << true;
        QTest::newRow("dash, ellipsis, no-break space") << QString::fromUtf8("то — сё…\u00A0") << true;
        QTest::newRow("Latin letter with accent") << "café" << false;
        QTest::newRow("number sign") << "№ 1" << false;
        QTest::newRow("degree sign") << "5°" << false;
        QTest::newRow("fraction slash, a symbol ICU weighs") << QString::fromUtf8("1\u20442") << false;
        QTest::newRow("Ukrainian і") << "і" << false;
        QTest::newRow("stress marks, acute and grave: skipped")
            << QString::fromUtf8("за\u0301мок зама\u0300нчивый") << true;
        QTest::newRow("sixteen small letters") << QString::fromUtf8("абвгдежзиклмнопр") << true;
        QTest::newRow("other unit last of the first eight") << QString::fromUtf8("абвгдеж№ийклмноп") << false;
        QTest::newRow("other unit past the first eight") << QString::fromUtf8("переоборудованіе") << false;
        QTest::newRow("combining accent other than a stress mark") << QString::fromUtf8("за\u0308мок") << false;
    }
    void otherCharactersTakeIcu() {
        QFETCH(QString, headword);
        QFETCH(bool, simple);
        QCOMPARE(isPlain(headword), simple);
    }

    // Every unit the order without ICU covers, alone and next to others, against ICU: skipped where
    // ICU skips it, ordered as ICU orders it, folded as ICU folds it; every other unit goes to ICU.
    void tableAgreesWithIcuOnEveryUnit() {
        std::vector<char16_t> weighed;
        for (const char16_t u : unitsNearTheTable()) {
            const QString unit(QChar{u});
            if (!isPlain(unit))
                continue;
            const std::u16string folded = icuFold(unit);
            QVERIFY2(folded.size() == 1 && folded[0] == foldPlain(u), qPrintable(QString::number(u, 16)));
            if (orderWeight(u) > 0) {
                weighed.push_back(u);
                continue;
            }
            for (const auto& [before, after] : {std::pair{"", ""}, {"а", ""}, {"", "б"}, {"е", "ж"}, {"ё", "1"}}) {
                const QString x = QString::fromUtf8(before), y = QString::fromUtf8(after);
                QVERIFY2(compareWithCollator(x + unit + y, x + y) == 0 && comparePlain(x + unit + y, x + y) == 0,
                         qPrintable("U+" + QString::number(u, 16) + " between «" + x + "» and «" + y + "»"));
            }
        }
        QCOMPARE(weighed.size(), std::size_t(9 + 10 + 26 * 2 + 33 * 2));
        for (const char16_t a : weighed)
            for (const char16_t b : weighed)
                for (const char* context : {"", "а", "zz"}) {
                    const QString x = QString(QChar{a}) + QString::fromUtf8(context), y = QString(QChar{b});
                    const int icu = sign(compareWithCollator(x, y)), own = sign(comparePlain(x, y));
                    QVERIFY2(icu == own, qPrintable("«" + x + "» vs «" + y + "»"));
                }
    }

    // Lists with long shared starts, so that the packed starts of the keys tie and the rest decides.
    void orderAgreesWithSortingByIcu_data() {
        QTest::addColumn<QString>("alphabet");
        QTest::addColumn<bool>("plain");
        QTest::newRow("Russian letters, hyphens, spaces") << kAlphabet << true;
        QTest::newRow("small letters а–я, the words most volumes hold") << kSmallLetters << true;
        QTest::newRow("small letters with now and then another") << kSmallLetters.repeated(20) + kAlphabet << true;
        QTest::newRow("with punctuation, digits, Latin letters, symbols") << kMixed << true;
        QTest::newRow("small letters with now and then a digit or a mark")
            << kSmallLetters.repeated(10) + kMixed << true;
        QTest::newRow("with ß: ICU keys") << kAlphabet + QString::fromUtf8("abcXYZ019'ß") << false;
        QTest::newRow("with stress marks") << kAlphabet + kStressMarks << true;
        QTest::newRow("with stress marks and ß: ICU keys")
            << kAlphabet + kStressMarks + QString::fromUtf8("ß") << false;
    }
    void orderAgreesWithSortingByIcu() {
        QFETCH(QString, alphabet);
        QFETCH(bool, plain);
        QRandomGenerator r(866);
        for (int list = 0; list < 20; ++list) {
            std::vector<QString> words;
            const QString stem = randomWord(r, alphabet, 24);
            for (int i = 0; i < 300; ++i)
                words.push_back(i % 3 ? stem.left(int(r.bounded(stem.size() + 1))) + randomWord(r, alphabet, 8)
                                      : randomWord(r, alphabet, 12));
            std::vector<int> reference(words.size());
            for (std::size_t i = 0; i < words.size(); ++i)
                reference[i] = int(i);
            std::stable_sort(reference.begin(), reference.end(), [&](int a, int b) {
                const int c = compareWithCollator(words[std::size_t(a)], words[std::size_t(b)]);
                return c != 0 ? c < 0 : QStringView(words[std::size_t(a)]).compare(words[std::size_t(b)]) < 0;
            });
            QCOMPARE(lookup::dictionaryOrder(words), reference);
            Headwords all;
            for (const QString& w : words)
                all.append(w);
            QCOMPARE(orderVolume(all).plain, plain);
        }
    }

    // The first rows found without the sort are the sort's first rows, ties (homonyms, capitals, ё,
    // stress marks) included; a volume with a headword ICU orders has none.
    void firstInOrderAgreesWithTheSort_data() {
        QTest::addColumn<QString>("alphabet");
        QTest::addColumn<bool>("plain");
        QTest::newRow("Russian letters, hyphens, spaces") << kAlphabet << true;
        QTest::newRow("with punctuation, digits, Latin letters, symbols") << kMixed << true;
        QTest::newRow("with stress marks") << kAlphabet + kStressMarks << true;
        QTest::newRow("with ß: none") << kAlphabet + QString::fromUtf8("ß") << false;
    }
    void firstInOrderAgreesWithTheSort() {
        QFETCH(QString, alphabet);
        QFETCH(bool, plain);
        QRandomGenerator r(2101);
        for (int list = 0; list < 10; ++list) {
            Headwords all;
            const QString stem = randomWord(r, alphabet, 10);
            for (int i = 0; i < 400; ++i) // a third of them repeated: homonyms
                all.append(i % 3 == 2 ? all.at(std::size_t(r.bounded(i))).toString()
                                      : stem.left(int(r.bounded(stem.size() + 1))) + randomWord(r, alphabet, 4));
            const std::vector<int> order = orderVolume(all).order;
            for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(64), std::size_t(500)}) {
                const std::optional<std::vector<int>> first = firstInOrder(all, count);
                QCOMPARE(first.has_value(), plain);
                if (first)
                    QCOMPARE(*first,
                             std::vector<int>(order.begin(), order.begin() + qsizetype(std::min(count, order.size()))));
            }
        }
    }

    // The search against a scan of the volume in dictionary order that folds with ICU directly. The
    // texts are chosen to fall where the order and the folded text part: ё for е, the units the
    // order skips (hyphens, spaces, punctuation) dropped or added, capitals, characters a plain
    // volume does not hold.
    void prefixIndexAgreesWithAScan_data() {
        QTest::addColumn<QString>("letters");
        QTest::addColumn<bool>("plainList");
        QTest::newRow("plain: Russian letters, hyphens, spaces") << kAlphabet << true;
        QTest::newRow("plain: with punctuation, digits, Latin letters, symbols") << kMixed << true;
        QTest::newRow("through ICU") << kAlphabet + QString::fromUtf8("aßSσςΣ%_*?[\u1C80") << false;
        QTest::newRow("plain: with stress marks") << kAlphabet + kStressMarks.repeated(4) << true;
        QTest::newRow("through ICU: with stress marks")
            << kAlphabet + kStressMarks.repeated(4) + QString::fromUtf8("ß") << false;
    }
    void prefixIndexAgreesWithAScan() {
        QFETCH(QString, letters);
        QFETCH(bool, plainList);
        const QString alphabet = kMixed + QString::fromUtf8("aßSσςΣ%_*?[\u1C80");
        QRandomGenerator r(1252);
        for (int list = 0; list < 15; ++list) {
            const QString stem = randomWord(r, letters, 14);
            Headwords all; // in file order
            for (int i = 0; i < 200; ++i)
                all.append(i % 2 ? stem.left(int(r.bounded(stem.size() + 1))) + randomWord(r, letters, 5)
                                 : randomWord(r, letters, 12));
            const VolumeOrder order = orderVolume(all);
            QCOMPARE(order.plain, plainList);
            PrefixIndex index;
            index.build(all, order);
            for (int probe = 0; probe < 300; ++probe) {
                const QString from = all.at(std::size_t(r.bounded(int(all.size())))).toString();
                QString text = from.left(int(r.bounded(from.size() + 1)));
                switch (probe % 6) {
                case 0:
                    text = randomWord(r, alphabet, 3);
                    break;
                case 1:
                    text = text.toUpper();
                    break;
                case 2:
                    for (QChar& c : text)
                        c = c == u'е' ? u'ё' : c == u'ё' ? u'е' : c == u'Е' ? u'Ё' : c == u'Ё' ? u'Е' : c;
                    break;
                case 3:
                    text.removeIf([](QChar c) { return orderWeight(c.unicode()) == 0; });
                    break;
                case 4:
                    text += QStringView(u"- .'").at(probe / 6 % 4);
                    break;
                }
                const std::u16string folded = unstressed(icuFold(text));
                int expected = -1;
                for (std::size_t p = 0; p < all.size() && expected < 0; ++p)
                    if (unstressed(icuFold(all.at(std::size_t(order.order[p])))).starts_with(folded))
                        expected = int(p);
                QVERIFY2(index.first(text) == expected, qPrintable("«" + text + "»"));
            }
        }
    }

    // A volume of plain headwords: the answers where the dictionary order and the folded text
    // disagree about what belongs together.
    void plainVolumeSearch_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found"); // empty: none
        QTest::newRow("empty text: the first headword") << ""
                                                        << "а то";
        QTest::newRow("е does not match ё") << "ёж"
                                            << "ёж";
        QTest::newRow("ё does not match е") << "еж"
                                            << "еж";
        QTest::newRow("capital Ё folds to ё") << "ЁЖИ"
                                              << "ёжик";
        QTest::newRow("letters skip the hyphenated word") << "коег"
                                                          << "коего";
        QTest::newRow("hyphen typed") << "кое-"
                                      << "кое-где";
        QTest::newRow("space typed") << "а т"
                                     << "а то";
        QTest::newRow("space not typed") << "ат"
                                         << "атом";
        QTest::newRow("a prefix of no headword") << "ежи"
                                                 << "";
        QTest::newRow("longer than every headword") << "ежевикаа"
                                                    << "";
        QTest::newRow("Latin letter") << "x"
                                      << "";
        QTest::newRow("rounded ve folds to в") << QString::fromUtf8("\u1C80о") << "вот";
        QTest::newRow("stress marks of the headwords ignored: the first of them")
            << "замок" << QString::fromUtf8("За\u0301мок");
        QTest::newRow("past the stress mark") << "зама" << QString::fromUtf8("зама\u0300нчивый");
        QTest::newRow("stress mark typed, ignored too")
            << QString::fromUtf8("замо\u0301") << QString::fromUtf8("За\u0301мок");
    }
    void plainVolumeSearch() {
        QFETCH(QString, text);
        QFETCH(QString, found);
        Headwords all;
        for (const char* w : {"ёжик", "кое-где", "атом", "ежевика", "а то", "вот", "ёж", "коего", "еж", "ежа",
                              "замо\u0301к", "За\u0301мок", "зама\u0300нчивый"})
            all.append(QString::fromUtf8(w));
        const VolumeOrder order = orderVolume(all);
        QVERIFY(order.plain);
        PrefixIndex index;
        index.build(all, order);
        const int at = index.first(text);
        QCOMPARE(at < 0 ? QString() : all.at(std::size_t(order.order[std::size_t(at)])).toString(), found);
    }

    // More rows than the sort keeps in 16 bits beside a key, with many ties (homonyms, ё for е,
    // capitals) and most rows of small letters only, up to 31 of them, some apart only from their
    // sixteenth letter on (past the bits of the key the runs of equal starts are sorted by); then the
    // same rows in order, which is found without sorting.
    void orderOfALargeVolume() {
        QRandomGenerator r(1253);
        Headwords all;
        std::vector<QString> words;
        const QString stem = QString::fromUtf8("переобору"), longStem = QString::fromUtf8("переоборудовани");
        for (int i = 0; i < 70000; ++i) {
            const QString& letters = i % 5 < 3 ? kSmallLetters : i % 5 == 3 ? kAlphabet : kMixed;
            QString w = i % 3 == 2 && !words.empty() ? words[std::size_t(r.bounded(int(words.size())))]
                        : i % 3 == 1                 ? (i % 2 ? stem.left(int(r.bounded(stem.size() + 1))) : longStem) +
                                           randomWord(r, letters, 12)
                                     : randomWord(r, letters, 22);
            words.push_back(w);
            all.append(w);
        }
        std::vector<int> reference(words.size());
        for (std::size_t i = 0; i < words.size(); ++i)
            reference[i] = int(i);
        std::stable_sort(reference.begin(), reference.end(), [&](int a, int b) {
            const QString &x = words[std::size_t(a)], &y = words[std::size_t(b)];
            const int c = comparePlain(x, y);
            return c != 0 ? c < 0 : x.compare(y) < 0;
        });
        const VolumeOrder order = orderVolume(all);
        QVERIFY(order.plain);
        QVERIFY(order.order == reference);
        Headwords sorted;
        for (const int i : reference)
            sorted.append(words[std::size_t(i)]);
        const std::vector<int> again = orderVolume(sorted).order;
        for (std::size_t i = 0; i < again.size(); ++i)
            QCOMPARE(again[i], int(i));
    }

    // A volume in order but for two neighbours the wrong way round is still sorted, whatever
    // decides between them.
    void neighboursOutOfOrderAreSorted_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("a small letter decides") << QString::fromUtf8("бак") << QString::fromUtf8("бал");
        QTest::newRow("the first letter decides") << QString::fromUtf8("ар") << QString::fromUtf8("бар");
        QTest::newRow("ё after е") << QString::fromUtf8("еж") << QString::fromUtf8("ёж");
        QTest::newRow("a word before its longer form") << QString::fromUtf8("дом") << QString::fromUtf8("домик");
        QTest::newRow("a skipped hyphen, then code units")
            << QString::fromUtf8("кое-где") << QString::fromUtf8("коегде");
        QTest::newRow("a capital, then code units") << QString::fromUtf8("Еж") << QString::fromUtf8("еж");
        QTest::newRow("a capital against a later letter") << QString::fromUtf8("бак") << QString::fromUtf8("Бал");
        QTest::newRow("digits before letters") << QString::fromUtf8("1а") << QString::fromUtf8("а");
        QTest::newRow("Latin after Russian") << QString::fromUtf8("я") << QString::fromUtf8("a");
    }
    void neighboursOutOfOrderAreSorted() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        const std::vector<QString> words{"0", after, before, "zz"};
        Headwords all;
        for (const QString& w : words)
            all.append(w);
        const VolumeOrder order = orderVolume(all);
        QVERIFY(order.plain);
        QCOMPARE(order.order, (std::vector<int>{0, 2, 1, 3}));
    }

    void orderIsTotalAndStable() {
        // Equal under the collation: code units decide, then the place in the file.
        const std::vector<QString> words{"ёж", "Ёж", "ёж", "еж", "Еж"};
        QCOMPARE(lookup::dictionaryOrder(words), (std::vector<int>{4, 3, 1, 0, 2}));
        const std::vector<QString> mixed{"b", "а", "A", "1"};
        QCOMPARE(lookup::dictionaryOrder(mixed), (std::vector<int>{3, 1, 2, 0})); // digits, Cyrillic, Latin
        // Stress marks left out: the homographs stand together with the unmarked word, apart by code units.
        const std::vector<QString> stressed{"замок", "за\u0301мок", "замо\u0301чек", "зама", "замо\u0301к"};
        QCOMPARE(lookup::dictionaryOrder(stressed), (std::vector<int>{3, 1, 4, 0, 2}));
    }
};

QTEST_GUILESS_MAIN(CollationTest)
#include "test_collation.moc"
