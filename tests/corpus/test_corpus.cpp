// The test corpus generator and the dictionary source file format it writes.

#include "Collation.h"
#include "DictionaryFile.h"
#include "Generator.h"
#include "Tsv.h"
#include "VolumeName.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using corpus::Row;

namespace {

// Sets the thresholds below: with 5,000 rows one per mille is 5 rows, so a change here moves the
// row counts behind the bounds.
constexpr int kSize = 5000;

// The volume as a QString, with an empty string for a headword that has none, so that a test can
// compare both outcomes in one step.
QString volumeOf(const QString& headword) {
    const auto v = corpus::volumeForHeadword(headword);
    return v ? QString::fromLatin1(v->data(), qsizetype(v->size())) : QString();
}

// The result is cut, not rounded: 554 of 5,000 is 110.8 and gives 110, so a bound of "<= 110"
// admits up to 554 rows. The double factor comes first, which keeps the product out of int
// arithmetic. `total` must not be zero.
int share(int count, int total) {
    return int(1000.0 * count / total);
} // per mille

} // namespace

// Qt Test runs initTestCase first, then the other slots in the order declared, each once per row
// of its _data slot. The corpus made at the start is shared as the reference: tests compare new
// corpora with rows_ and copy it before sorting, because a change to it would reach the tests that
// follow.
class CorpusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void placement_data();
    void placement();
    void escaping_data();
    void escaping();
    void writerRefuses_data();
    void writerRefuses();
    void malformedLines_data();
    void malformedLines();
    void wordListFile();

    void sameSeedSameBytes();
    void rowsArePlaceableUniqueAndRoundTrip();
    void volumeSpread();
    void headwordsLookReal();
    void entriesHaveRealisticShape();
    void dictionaryOrder();
    void homonyms();
    void headwordsWithSigns();
    void smallWordListSpillsIntoOtherVolumes();
    void tooFewWordsIsAnError();
    void commandLine();
    void commandLineWritesADictionary_data();
    void commandLineWritesADictionary();
    void commandLineErrors_data();
    void commandLineErrors();

private:
    // Filled once in initTestCase and passed to nearly every generateCorpus call, since the same
    // seed gives the same rows only from the same words.
    QStringList words_;
    std::vector<Row> rows_; // seed 1, kSize, shuffled
};

void CorpusTest::initTestCase() {
    words_ = corpus::readWordList();
    // A short list would make the share and shape tests fail for reasons hard to trace. A failure
    // here stops the run, as Qt Test skips the test functions when initTestCase fails.
    QVERIFY2(words_.size() > 100000, "the hunspell-ru word list looks truncated");
    rows_ = corpus::generateCorpus(words_, {1, kSize, corpus::Order::Shuffled});
}

void CorpusTest::placement_data() {
    QTest::addColumn<QString>("headword");
    QTest::addColumn<QString>("volume"); // empty: cannot be placed

    // The volume depends on the first letter and, for п and с, on the second as well: the letter
    // alone goes to p or s, while a second letter can lead to p1, p2 or s1.
    QTest::newRow("ordinary word") << "абажур"
                                   << "a";
    QTest::newRow("capitalised name") << "Москва"
                                      << "m";
    QTest::newRow("one-letter п goes to p") << "п"
                                            << "p";
    QTest::newRow("one-letter П goes to p") << "П"
                                            << "p";
    QTest::newRow("one-letter с goes to s") << "с"
                                            << "s";
    QTest::newRow("one-letter С goes to s") << "С"
                                            << "s";
    QTest::newRow("по goes to p1") << "по-русски"
                                   << "p1";
    QTest::newRow("пр goes to p2") << "привет"
                                   << "p2";
    QTest::newRow("сн goes to s1") << "снег"
                                   << "s1";
    QTest::newRow("ё goes to yo") << "ёлка"
                                  << "yo";
    QTest::newRow("one-letter а") << "а"
                                  << "a";
    QTest::newRow("hard sign first") << "ъер"
                                     << "";
    QTest::newRow("ы first") << "ы"
                             << "";
    QTest::newRow("Latin first") << "abc"
                                 << "";
    QTest::newRow("digit first") << "1-й"
                                 << "";
    // The letter п has a volume when it stands alone, but a hyphen after it is not a second letter
    // that picks one, so the word has no place. The same goes for the digit after с.
    QTest::newRow("п then hyphen") << "п-образный"
                                   << "";
    QTest::newRow("с then digit") << "с2"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
    // The limit is 50 UTF-16 units: one а and 49 б make exactly 50, and the next row adds one
    // more.
    QTest::newRow("50 units fit") << "а" + QString(49, u'б') << "a";
    QTest::newRow("51 units do not") << "а" + QString(50, u'б') << "";
    // Tab, line break and backslash have a meaning in the source format (separator, end of row,
    // escape), so a headword holding one of them is refused rather than escaped.
    QTest::newRow("tab inside") << "аб\tв"
                                << "";
    QTest::newRow("line break inside") << "аб\nв"
                                       << "";
    QTest::newRow("backslash inside") << "аб\\в"
                                      << "";
}

void CorpusTest::placement() {
    QFETCH(QString, headword);
    QFETCH(QString, volume);
    QCOMPARE(volumeOf(headword), volume);
}

// How an entry is written, and that reading gives it back.
void CorpusTest::escaping_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("plain") << "Текст." << QByteArray("дом\tТекст.\n");
    // Mind the two levels of escaping: in C++ the entry holds a real line break, and the expected
    // line holds a backslash followed by the letter n.
    QTest::newRow("line break") << "1. Раз.\n2. Два." << QByteArray("дом\t1. Раз.\\n2. Два.\n");
    QTest::newRow("backslash") << "а\\б" << QByteArray("дом\tа\\\\б\n");
    // The entry is two characters, a backslash and n. The backslash is doubled and the n stays, so
    // the line has two backslashes before n. A reader that looked for backslash-n without pairing
    // backslashes from the left would make a line break of it.
    QTest::newRow("backslash then n is not a break") << "\\n" << QByteArray("дом\t\\\\n\n");
    // A doubled backslash followed by an escaped break gives three backslashes and an n: the first
    // two are one backslash, the third belongs to the n.
    QTest::newRow("backslash before a break") << "а\\\nб" << QByteArray("дом\tа\\\\\\nб\n");
    QTest::newRow("trailing backslash") << "а\\" << QByteArray("дом\tа\\\\\n");
    // An empty entry is valid, and the tab is still written: a line without a tab is an error.
    QTest::newRow("empty entry") << "" << QByteArray("дом\t\n");
    QTest::newRow("breaks only") << "\n\n" << QByteArray("дом\t\\n\\n\n");
}

void CorpusTest::escaping() {
    QFETCH(QString, entry);
    QFETCH(QByteArray, line);
    const Row row{"дом", entry};
    QCOMPARE(corpus::tsvLine(row), line);
    // parseTsvLine takes a line without its end, so the line feed that tsvLine adds is cut off
    // first.
    QCOMPARE(corpus::parseTsvLine(QByteArrayView(line).chopped(1)), row);
}

void CorpusTest::writerRefuses_data() {
    QTest::addColumn<QString>("headword");
    QTest::addColumn<QString>("entry");
    QTest::newRow("tab in the entry") << "дом"
                                      << "а\tб";
    // There is no escape for a carriage return, nor for a tab: the writer refuses the entry
    // instead of changing its text.
    QTest::newRow("carriage return in the entry") << "дом"
                                                  << "а\r\nб";
    QTest::newRow("unplaceable headword") << "ь"
                                          << "статья";
    QTest::newRow("headword of 51 units") << "а" + QString(50, u'б') << "статья";
    QTest::newRow("empty headword") << ""
                                    << "статья";
}

void CorpusTest::writerRefuses() {
    QFETCH(QString, headword);
    QFETCH(QString, entry);
    // The good row comes first, so toTsv has to check the rows after it too and fail as a whole
    // instead of returning the part already written.
    const std::vector<Row> rows{{"кот", "ок"}, {headword, entry}};
    QVERIFY_THROWS_EXCEPTION(corpus::TsvError, corpus::tsvLine(rows[1]));
    QVERIFY_THROWS_EXCEPTION(corpus::TsvError, corpus::toTsv(rows));
}

void CorpusTest::malformedLines_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("mentions"); // a part of the message

    QTest::newRow("no tab") << QByteArray("дом статья\n") << "Строка 1";
    // A tab inside an entry cannot be told from a second separator, so the reader reports it
    // instead of taking it as text.
    QTest::newRow("second tab") << QByteArray("дом\tа\tб\n") << "табуляция";
    QTest::newRow("unknown escape") << QByteArray("дом\tа\\tб\n") << "обратной косой";
    // The C++ literal ends in one backslash and a line feed: the escape has no character after it
    // on its line.
    QTest::newRow("lone trailing backslash") << QByteArray("дом\tа\\\n") << "обратной косой";
    QTest::newRow("carriage return") << QByteArray("дом\tа\r\n") << "возврат каретки";
    // The bytes FF and FE occur in no valid UTF-8 text, so decoding has to report them rather than
    // put replacement characters in the entry.
    QTest::newRow("invalid UTF-8") << QByteArray("дом\t\xff\xfe\n") << "UTF-8";
    QTest::newRow("empty headword") << QByteArray("\tстатья\n") << "пустое";
    QTest::newRow("unplaceable headword") << QByteArray("ъ\tстатья\n") << "том";
    // Lines are counted from 1, and an empty one is an error of its own line: it is neither
    // skipped nor left out of the count.
    QTest::newRow("empty line in the middle") << QByteArray("дом\tа\n\nкот\tб\n") << "Строка 2";
    // The first two lines are valid; the third fails because a Latin first letter has no volume.
    // This shows that the number follows the line being read.
    QTest::newRow("error on the third line") << QByteArray("дом\tа\nкот\tб\nabc\tв\n") << "Строка 3";
}

void CorpusTest::malformedLines() {
    QFETCH(QByteArray, text);
    QFETCH(QString, mentions);
    // The exception is caught by hand because its text matters here, not just its type: the
    // message must name the line or the cause in Russian. QFAIL is reached when parseTsv accepts
    // the text.
    try {
        corpus::parseTsv(text);
        QFAIL("no error");
    } catch (const corpus::TsvError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(mentions), e.what());
    }
}

void CorpusTest::wordListFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("ru.dic");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Each line tests one rule: the leading count is no word, the flags after the slash are cut, a
    // repeated word is kept once, an empty line is skipped, and a tab field, a carriage return or
    // a trailing space does not stay on the word. Four words remain, in file order and with their
    // capitals.
    file.write("5\nабажур/AB\nабажур/CD\nБорис\n\nдом\tpo:noun\r\nкот \n");
    // Closing writes out what QFile still buffers; without it readWordList could find the file
    // empty.
    file.close();
    QCOMPARE(corpus::readWordList(path), QStringList({"абажур", "Борис", "дом", "кот"}));
    QVERIFY_THROWS_EXCEPTION(corpus::CorpusError, corpus::readWordList(dir.filePath("missing.dic")));
}

void CorpusTest::sameSeedSameBytes() {
    // The comparison is made on the written bytes, so it covers headwords, entries, row order and
    // escaping at once.
    const QByteArray first = corpus::toTsv(rows_);
    QCOMPARE(corpus::toTsv(corpus::generateCorpus(words_, {1, kSize, corpus::Order::Shuffled})), first);

    const auto other = corpus::generateCorpus(words_, {2, kSize, corpus::Order::Shuffled});
    QVERIFY(corpus::toTsv(other) != first);
    // Another seed picks other headwords, not only another order.
    QSet<QString> a, b;
    // One index serves both corpora, which relies on generateCorpus returning exactly the size
    // asked for.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        a.insert(rows_[i].headword);
        b.insert(other[i].headword);
    }
    QVERIFY(a != b);
}

void CorpusTest::rowsArePlaceableUniqueAndRoundTrip() {
    QCOMPARE(int(rows_.size()), kSize);
    QSet<QString> folded;
    for (const Row& row : rows_) {
        QVERIFY2(!volumeOf(row.headword).isEmpty(), qPrintable(row.headword));
        // Uniqueness is judged without case: «Коего» and «коего» would count as the same headword
        // here, although as strings they differ.
        QVERIFY2(!folded.contains(row.headword.toCaseFolded()), qPrintable(row.headword));
        folded.insert(row.headword.toCaseFolded());
    }
    const QByteArray text = corpus::toTsv(rows_);
    // One line feed and one tab per row show that breaks inside entries were escaped and that tabs
    // serve as separators and nothing else.
    QCOMPARE(text.count('\n'), kSize);
    QCOMPARE(text.count('\t'), kSize);
    QVERIFY(corpus::parseTsv(text) == rows_);
}

void CorpusTest::volumeSpread() {
    const auto counts = corpus::rowsPerVolume(rows_);
    const auto at = [&](const char* v) { return counts[lookup::VolumeIndex(v)]; };
    // Every volume must have a row, even the smallest ones, so that no volume of a generated
    // dictionary of this size is empty.
    for (std::size_t v = 0; v < counts.size(); ++v)
        QVERIFY2(counts[v] > 0, lookup::kVolumeNames[v].data());
    // The largest volume is ПП–ПЯ with about a tenth of the rows (8,000 of 80,000).
    const int largest = *std::max_element(counts.begin(), counts.end());
    // The counts are compared, not the names, so another volume that ties with p2 would pass as
    // well.
    QCOMPARE(at("p2"), largest);
    QVERIFY2(share(largest, kSize) >= 90 && share(largest, kSize) <= 110, qPrintable(QString::number(largest)));
    // П's volumes and С are big; Ё, Й, Э, Ю small.
    QVERIFY(share(at("p") + at("p1") + at("p2"), kSize) > 200);
    QVERIFY(share(at("s") + at("s1"), kSize) > 90);
    // Because share cuts the fraction, "> 45" means 46 per mille or more, that is at least 230 of
    // the 5,000 rows.
    for (const char* big : {"p", "p1", "s", "s1"})
        QVERIFY2(share(at(big), kSize) > 45, big);
    // Less than 5 per mille is at most 24 rows; with the check above that no volume is empty,
    // these hold 1 to 24.
    for (const char* tiny : {"yo", "j", "yu"})
        QVERIFY2(share(at(tiny), kSize) < 5, tiny);
    QVERIFY(share(at("ee"), kSize) < 15);
}

void CorpusTest::headwordsLookReal() {
    int lower = 0, capitalised = 0, hyphenated = 0;
    for (const Row& row : rows_) {
        // Each comparison adds 0 or 1, and a headword can count in more than one group. front()
        // needs a headword that is not empty, which holds because an empty one cannot be placed.
        lower += row.headword == row.headword.toLower();
        capitalised += row.headword.front().isUpper();
        hyphenated += row.headword.contains(u'-');
    }
    // For 5,000 rows: more than 4,500 in lower case, 25 to 250 capitalised and 10 to 100 with a
    // hyphen.
    QVERIFY2(lower > kSize * 9 / 10, qPrintable(QString::number(lower)));
    QVERIFY2(capitalised >= kSize / 200 && capitalised <= kSize / 20, qPrintable(QString::number(capitalised)));
    QVERIFY2(hyphenated >= kSize / 500 && hyphenated <= kSize / 50, qPrintable(QString::number(hyphenated)));
}

void CorpusTest::entriesHaveRealisticShape() {
    std::vector<qsizetype> lengths;
    int withBreak = 0, withBackslash = 0;
    for (const Row& row : rows_) {
        lengths.push_back(row.entry.size());
        withBreak += row.entry.contains(u'\n');
        withBackslash += row.entry.contains(u'\\');
        QVERIFY(!row.entry.contains(u'\t') && !row.entry.contains(u'\r'));
    }
    std::sort(lengths.begin(), lengths.end());
    // With an even number of rows this is the upper of the two middle values, index 2,500 of
    // 5,000. Both this and `over` need the lengths sorted.
    const qsizetype median = lengths[lengths.size() / 2];
    QVERIFY2(median >= 200 && median <= 600, qPrintable(QString::number(median)));
    // Counts entries strictly longer than n: upper_bound finds the first length above n, and the
    // rest of the sorted list follows it.
    const auto over = [&](qsizetype n) {
        return int(lengths.end() - std::upper_bound(lengths.begin(), lengths.end(), n));
    };
    QVERIFY2(share(over(1500), kSize) >= 20 && share(over(1500), kSize) <= 50, qPrintable(QString::number(over(1500))));
    // An absolute count, not a share: one to three entries must pass 32,768 units, so that very
    // long texts occur in a corpus of this size.
    QVERIFY2(over(32768) >= 1 && over(32768) <= 3, qPrintable(QString::number(over(32768))));
    QVERIFY(lengths.front() > 0);
    QVERIFY2(withBreak > kSize / 20, qPrintable(QString::number(withBreak)));
    QVERIFY2(withBackslash > 0 && withBackslash < kSize / 20, qPrintable(QString::number(withBackslash)));
}

void CorpusTest::dictionaryOrder() {
    auto sorted = corpus::generateCorpus(words_, {1, kSize, corpus::Order::Dictionary});
    // The order the store shows: ICU's Russian collation, case ignored, hyphens and spaces skipped
    // (ICU's own comparison as the reference), ties by code units.
    const auto inOrder = [](const Row& a, const Row& b) {
        const int c = lookup::detail::compareWithCollator(a.headword, b.headword);
        return c < 0 || (c == 0 && a.headword.compare(b.headword) <= 0);
    };
    for (std::size_t i = 1; i < sorted.size(); ++i)
        QVERIFY2(inOrder(sorted[i - 1], sorted[i]), qPrintable(sorted[i - 1].headword + " > " + sorted[i].headword));
    // The same rows as the shuffled file, which is not in order.
    auto shuffled = rows_;
    // std::is_sorted needs a strict "less", which is had by swapping and negating: a is less than
    // b when b may not stand before a. For equal headwords this gives false, as it must.
    QVERIFY(
        !std::is_sorted(shuffled.begin(), shuffled.end(), [&](const Row& a, const Row& b) { return !inOrder(b, a); }));
    corpus::sortInDictionaryOrder(shuffled);
    QVERIFY(shuffled == sorted);

    // Hyphens are skipped («кое-как» sorts as «коекак»), which a collator that weighs them does
    // not do; equal headwords keep their order.
    std::vector<Row> rows{{"кое-как", "1"}, {"коего", "2"}, {"Коего", "3"}, {"коего", "4"}};
    corpus::sortInDictionaryOrder(rows);
    QCOMPARE(rows, (std::vector<Row>{{"Коего", "3"}, {"коего", "2"}, {"коего", "4"}, {"кое-как", "1"}}));
}

void CorpusTest::homonyms() {
    // The size counts rows, not headwords: 3,001 rows at 3 per headword are 1,000 full groups and
    // one row left over, hence 1,001 headwords.
    const auto rows = corpus::generateCorpus(words_, {1, 3001, corpus::Order::Shuffled, 3});
    QCOMPARE(int(rows.size()), 3001);
    QHash<QString, int> copies;
    QSet<QString> entries;
    for (const Row& row : rows) {
        ++copies[row.headword];
        entries.insert(row.entry);
        QVERIFY2(row.entry.startsWith(row.headword.toUpper()), qPrintable(row.headword));
    }
    QCOMPARE(int(copies.size()), 1001); // the last headword has one row
    QCOMPARE(int(std::count(copies.begin(), copies.end(), 3)), 1000);
    QCOMPARE(int(entries.size()), 3001); // every homonym has an entry of its own
    // The distinct headwords are the ones a corpus of that size without homonyms has.
    QSet<QString> plain;
    for (const Row& row : corpus::generateCorpus(words_, {1, 1001, corpus::Order::Shuffled}))
        plain.insert(row.headword);
    QCOMPARE(QSet<QString>(copies.keyBegin(), copies.keyEnd()), plain);
    // One row per headword is the same as leaving the option out, down to the order of rows; zero
    // is refused.
    QVERIFY(corpus::generateCorpus(words_, {1, kSize, corpus::Order::Shuffled, 1}) == rows_);
    QVERIFY_THROWS_EXCEPTION(corpus::CorpusError, corpus::generateCorpus(words_, {1, 10, corpus::Order::Shuffled, 0}));
}

// A share of the headwords in the shapes of headwords with signs, each in its volume, unique and
// placeable; the other headwords and the entries as without signs.
void CorpusTest::headwordsWithSigns() {
    // The last option is the share of headwords with signs in per mille. Seed and size match
    // rows_, so row i here can be compared with row i there.
    const auto rows = corpus::generateCorpus(words_, {1, kSize, corpus::Order::Shuffled, 1, 30});
    QCOMPARE(rows.size(), rows_.size());
    QCOMPARE(corpus::rowsPerVolume(rows), corpus::rowsPerVolume(rows_));
    // Knows lower-case letters only, so callers lower the character first. ё is named separately
    // because its code lies outside the range from а to я.
    const auto russianOrHyphen = [](QChar c) {
        return (c >= u'а' && c <= u'я') || c == u'ё' || c == u'-' || c == u' ';
    };
    // Without this option \w matches ASCII letters, digits and the underscore, and no Russian
    // headword would fit the patterns.
    const auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;
    struct Shape {
        const char* shape;
        QRegularExpression pattern;
        int count = 0;
    } shapes[] = {{"interjection", QRegularExpression("^\\w+!$", kUnicode)},
                  {"two words", QRegularExpression("^[\\w-]+, \\w+$", kUnicode)},
                  {"abbreviation", QRegularExpression("^\\w+\\. \\w\\.$", kUnicode)},
                  {"apostrophe", QRegularExpression("^\\w\\w+['’]\\w+$", kUnicode)},
                  {"number", QRegularExpression("^[\\w-]+[ -][0-9]+$", kUnicode)},
                  {"Latin abbreviation", QRegularExpression("^[\\w-]+-[A-Za-z]+$", kUnicode)},
                  {"parentheses", QRegularExpression("^[\\w-]+ \\(\\w+\\)$", kUnicode)}};
    QSet<QString> folded;
    int rewritten = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QString& h = rows[i].headword;
        QVERIFY2(!folded.contains(h.toCaseFolded()), qPrintable(h));
        folded.insert(h.toCaseFolded());
        QCOMPARE(volumeOf(h), volumeOf(rows_[i].headword));
        if (h == rows_[i].headword)
            continue;
        ++rewritten;
        // A changed headword must hold at least one character beyond Russian letters, hyphen and
        // space; otherwise it was merely replaced by another ordinary word.
        QVERIFY2(!std::all_of(h.begin(), h.end(), [&](QChar c) { return russianOrHyphen(c.toLower()); }),
                 qPrintable(h));
        int matched = 0;
        // All the shapes are tried without stopping at the first, so a headword that fits two
        // counts for both; at least one must fit.
        for (Shape& shape : shapes)
            if (shape.pattern.match(h).hasMatch()) {
                ++shape.count;
                ++matched;
            }
        QVERIFY2(matched > 0, qPrintable(h));
        QVERIFY2(rows[i].entry.startsWith(h.toUpper()), qPrintable(h)); // the entry is written for it
    }
    // About the 30 per mille asked for: the bounds admit 100 to 204 changed headwords of 5,000.
    QVERIFY2(share(rewritten, kSize) >= 20 && share(rewritten, kSize) <= 40, qPrintable(QString::number(rewritten)));
    for (const Shape& shape : shapes)
        QVERIFY2(shape.count > 0, shape.shape);
    QVERIFY(corpus::parseTsv(corpus::toTsv(rows)) == rows);
    QVERIFY(corpus::generateCorpus(words_, {1, kSize, corpus::Order::Shuffled, 1, 30}) == rows);
    QVERIFY(corpus::generateCorpus(words_, {1, kSize, corpus::Order::Shuffled, 1, 0}) == rows_);
    // The share must lie within 0 to 1,000: one step beyond either end is an error, while 0 gives
    // the plain corpus.
    QVERIFY_THROWS_EXCEPTION(corpus::CorpusError,
                             corpus::generateCorpus(words_, {1, 10, corpus::Order::Shuffled, 1, 1001}));
    QVERIFY_THROWS_EXCEPTION(corpus::CorpusError,
                             corpus::generateCorpus(words_, {1, 10, corpus::Order::Shuffled, 1, -1}));
}

// A list too poor for a volume's share fills the size from the other volumes.
void CorpusTest::smallWordListSpillsIntoOtherVolumes() {
    QStringList words{"абажур", "абака", "ъ", "abc"};
    const QString letters = QStringLiteral("абвгдежзик");
    // Ten letters in pairs make 100 words on «пр», all for p2. With two words for volume a, and
    // «ъ» and «abc» fit for none, 102 words can be used.
    for (QChar a : letters)
        for (QChar b : letters)
            words << QStringLiteral("пр") + a + b;
    const auto rows = corpus::generateCorpus(words, {7, 40, corpus::Order::Shuffled});
    QCOMPARE(int(rows.size()), 40);
    const auto counts = corpus::rowsPerVolume(rows);
    // Both words of volume a are taken, and the other 38 of the 40 rows come from p2, far beyond
    // its usual tenth.
    QCOMPARE(counts[lookup::VolumeIndex("a")], 2);
    QCOMPARE(counts[lookup::VolumeIndex("p2")], 38);
}

void CorpusTest::tooFewWordsIsAnError() {
    const QStringList words{"абажур", "абака", "ъ", "abc"};
    // Two of the four words can be placed, so size 2 uses the list up and size 3 has to fail. Size
    // 0 is a valid empty corpus, but a negative size is an error.
    QCOMPARE(corpus::generateCorpus(words, {1, 2, corpus::Order::Shuffled}).size(), std::size_t(2));
    QCOMPARE(corpus::generateCorpus(words, {1, 0, corpus::Order::Shuffled}).size(), std::size_t(0));
    QVERIFY_THROWS_EXCEPTION(corpus::CorpusError, corpus::generateCorpus(words, {1, 3, corpus::Order::Shuffled}));
    QVERIFY_THROWS_EXCEPTION(corpus::CorpusError, corpus::generateCorpus(words, {1, -1, corpus::Order::Shuffled}));
}

// The program writes exactly what the library makes.
void CorpusTest::commandLine() {
    QTemporaryDir dir;
    const struct {
        QStringList args;
        corpus::Options options;
    } runs[] = {
        {{"--seed", "3", "--headwords", "300"}, {3, 300, corpus::Order::Shuffled}},
        {{"--seed", "3", "--headwords", "300", "--sorted"}, {3, 300, corpus::Order::Dictionary}},
        {{"--seed", "3", "--headwords", "300", "--homonyms", "4", "--sorted"}, {3, 300, corpus::Order::Dictionary, 4}},
        {{"--seed", "3", "--headwords", "300", "--signs", "100", "--sorted"},
         {3, 300, corpus::Order::Dictionary, 1, 100}},
    };
    for (const auto& run : runs) {
        // Every run writes to the same path, so a run must replace the whole of the previous
        // output for the bytes to match.
        const QString out = dir.filePath("out.tsv");
        QProcess corpusExe;
        corpusExe.start(CORPUS_EXE, run.args + QStringList{out});
        QVERIFY(corpusExe.waitForFinished(30000));
        QCOMPARE(corpusExe.exitCode(), 0);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // No --words is passed, so the match also depends on the program reading the same default
        // word list as words_.
        QVERIFY(file.readAll() == corpus::toTsv(corpus::generateCorpus(words_, run.options)));
    }
}

// OUT.mdb: the dictionary file itself, every row in its volume in the order the corpus gives it:
// shuffled, or in the store's order with --sorted, so that reading a volume finds it sorted.
void CorpusTest::commandLineWritesADictionary_data() {
    QTest::addColumn<bool>("sorted");
    QTest::newRow("rows shuffled") << false;
    QTest::newRow("rows in the store's order") << true;
}

void CorpusTest::commandLineWritesADictionary() {
    QFETCH(bool, sorted);
    QTemporaryDir dir;
    const QString out = dir.filePath("db1.mdb");
    QStringList args{"--seed", "3", "--headwords", "3000", "--homonyms", "2"};
    if (sorted)
        args << "--sorted";
    QProcess corpusExe;
    corpusExe.start(CORPUS_EXE, args + QStringList{out});
    QVERIFY(corpusExe.waitForFinished(30000));
    QCOMPARE(corpusExe.exitCode(), 0);
    const std::vector<Row> rows =
        corpus::generateCorpus(words_, {3, 3000, sorted ? corpus::Order::Dictionary : corpus::Order::Shuffled, 2});
    lookup::detail::DictionaryFile file(out);
    int volumesInOrder = 0, volumes = 0;
    for (const std::string_view name : lookup::kVolumeNames) {
        const QString volume = lookup::VolumeTableName(name);
        std::vector<QString> expected;
        // Picks this volume's rows without reordering them: the file must hold them in the
        // sequence the corpus has, homonyms included.
        for (const Row& row : rows)
            if (volumeOf(row.headword) == volume)
                expected.push_back(row.headword);
        const lookup::detail::Headwords read = file.readVolume(volume).headwords;
        QCOMPARE(read.size(), expected.size());
        for (std::size_t r = 0; r < read.size(); ++r)
            QCOMPARE(read.at(r).toString(), expected[r]);
        std::vector<int> identity(read.size());
        for (std::size_t r = 0; r < identity.size(); ++r)
            identity[r] = int(r);
        // `order` equal to 0, 1, 2 and so on means that sorting moved nothing. Equal headwords
        // must therefore keep their file order too, or the pairs made by --homonyms 2 would spoil
        // it. A volume with no rows counts as in order.
        volumesInOrder += lookup::detail::orderVolume(read).order == identity;
        volumes += 1;
    }
    // With --sorted every volume must be in order; without it a single volume out of order is
    // enough.
    QCOMPARE(volumesInOrder == volumes, sorted);
}

void CorpusTest::commandLineErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no output file") << QStringList{"--headwords", "10"};
    QTest::newRow("two output files") << QStringList{"a.tsv", "b.tsv"};
    QTest::newRow("size not a number") << QStringList{"--headwords", "много", "out.tsv"};
    QTest::newRow("negative seed") << QStringList{"--seed", "-1", "out.tsv"};
    QTest::newRow("no homonyms") << QStringList{"--homonyms", "0", "out.tsv"};
    // The share is in per mille, so 1,001 would ask for more headwords with signs than there are
    // headwords.
    QTest::newRow("more signs than headwords") << QStringList{"--signs", "1001", "out.tsv"};
    QTest::newRow("missing word list") << QStringList{"--words", "/nonexistent/ru.dic", "out.tsv"};
    QTest::newRow("output folder missing") << QStringList{"--headwords", "10", "/nonexistent/dir/out.tsv"};
}

void CorpusTest::commandLineErrors() {
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    QProcess corpusExe;
    // Relative names such as out.tsv then land in the temporary folder, where the last check would
    // find a file left by a failed run.
    corpusExe.setWorkingDirectory(dir.path());
    corpusExe.start(CORPUS_EXE, args);
    QVERIFY(corpusExe.waitForFinished(30000));
    QVERIFY(corpusExe.exitCode() != 0);
    QVERIFY(!corpusExe.readAllStandardError().isEmpty());
    QVERIFY2(QDir(dir.path()).isEmpty(), "a failed run left a file behind");
}

QTEST_GUILESS_MAIN(CorpusTest)
#include "test_corpus.moc"
