// Files written by the jet4 writer (and placed by mkdict) read back, row for row, by two
// independent readers: mdbtools' mdb-export and mdb-reader.
//
// What the readers give back where they differ from the written text:
// - mdb-export (libmdb) prints NULL and the empty string alike, as an empty field;
// - mdb-export turns a character outside the BMP into "??" (libmdb converts from UCS-2);
// - mdb-export 1.0 cuts a memo at its 200,000-byte bind size, so memos longer than that are
//   compared in full through mdb-reader only, and through mdb-export as a prefix;
// - neither sees a leading U+FEFF: the writer drops it (see Jet4Writer.h).

#include "tests/mkdict/Readers.h"
#include "tools/jet/JetWriter.h"
#include "tools/mkdict/Dictionary.h"

#include "lookup/VolumeName.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

using jet4::Column;
using jet4::ColumnType;
using jet4::Row;
using jet4::Table;
using Value = std::optional<QString>;

namespace {

// Deterministic text of `units` UTF-16 units: Cyrillic with Latin, digits, punctuation and line
// breaks, the pattern shifting with the position so that chunks out of order would show.
QString sampleText(int units, int seed) {
    static const QString alphabet = QString::fromUtf8(
        "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯabcxyzQ0179 ,.;:-—«»\"'\n");
    QString s;
    s.reserve(units);
    quint32 x = quint32(seed) * 2654435761u + 12345u;
    for (int i = 0; i < units; ++i) {
        x = x * 1103515245u + 12345u;
        s.append(alphabet[int((x >> 16) % quint32(alphabet.size()))]);
    }
    return s;
}

Value v(const char* utf8) {
    return QString::fromUtf8(utf8);
}

Table volume(const char* name, std::vector<Row> rows) {
    return {QString::fromLatin1(name), jet4::dictionaryColumns(), std::move(rows)};
}

struct Case {
    std::function<std::vector<Table>()> write;
    // What the readers should give back, when that is not exactly what was written.
    std::function<std::vector<Table>(std::vector<Table>)> expected = [](std::vector<Table> t) { return t; };
    std::function<void(const jet4::Summary&)> checkSummary = [](const jet4::Summary&) {};
};

const jet4::TableSummary& summaryOf(const jet4::Summary& s, const QString& name) {
    for (const jet4::TableSummary& t : s.tables)
        if (t.name == name)
            return t;
    qFatal("no table %s in the summary", qPrintable(name));
}

// Memo sizes around every storage boundary, in UTF-16 units (2 bytes each).
constexpr int kInlineUnits = jet4::kInlineMemoMaxBytes / 2;
constexpr int kSingleUnits = jet4::kSingleLvalMaxBytes / 2;
constexpr int kChunkUnits = jet4::kLvalChunkBytes / 2;
const std::vector<int> kBoundaryMemoUnits = {0,
                                             1,
                                             kInlineUnits,
                                             kInlineUnits + 1,
                                             kChunkUnits,
                                             kSingleUnits,
                                             kSingleUnits + 1,
                                             2 * kChunkUnits,
                                             2 * kChunkUnits + 1,
                                             32 * 1024,
                                             512 * 1024};

std::map<QString, Case> cases() {
    std::map<QString, Case> c;
    c["NULL and empty text and memo"] = {[] {
        return std::vector<Table>{volume("a", {{std::nullopt, std::nullopt},
                                               {v(""), v("")},
                                               {v("абак"), std::nullopt},
                                               {std::nullopt, v("статья без заголовка")},
                                               {v(""), v("x")},
                                               {v("абзац"), v("")}})};
    }};
    c["50-unit headwords, Cyrillic and Latin"] = {[] {
        return std::vector<Table>{volume("a", {{QString(50, QChar(u'ж')), v("пятьдесят знаков")},
                                               {QString(50, QChar(u'w')), v("fifty")},
                                               {QString(49, QChar(u'ю')) + u'Я', v("")}})};
    }};
    c["memo at each storage boundary, up to 1 MiB"] = {
        [] {
            std::vector<Row> rows;
            int seed = 0;
            for (int units : kBoundaryMemoUnits)
                rows.push_back({QString::number(units), sampleText(units, ++seed)});
            return std::vector<Table>{volume("b", std::move(rows))};
        },
        [](std::vector<Table> t) { return t; },
        [](const jet4::Summary& s) {
            const jet4::TableSummary& b = summaryOf(s, "b");
            QCOMPARE(b.inlineMemos, 3);     // 0, 1 and 32 units
            QCOMPARE(b.singleLvalMemos, 3); // 33, 2038, 2040
            QCOMPARE(b.chainedMemos, 5);    // 2041 and longer
        }};
    c["Latin, Cyrillic, quotes, commas, tabs and line breaks mixed"] = {[] {
        return std::vector<Table>{volume(
            "k", {{v("Кафе \"Café\", №1"), v("Строка один,\r\nстрока \"два\"\tтабуляция\nлатиница: naïve façade")},
                  {v("ключ\\слэш"), v("обратный \\ слэш, запятая, \"\"кавычки\"\"")},
                  {v("КОТ кот Kot"), sampleText(500, 7)}})};
    }};
    c["leading U+FEFF dropped, inner U+FEFF kept"] = {
        [] {
            return std::vector<Table>{volume("e", {{v("\uFEFFель"), v("\uFEFFдерево")},
                                                   {v("\uFEFF\uFEFFеда"), QChar(0xFEFF) + sampleText(3000, 3)},
                                                   {v("ер\uFEFFш"), v("рыба\uFEFF")},
                                                   {v("\uFEFF"), v("\uFEFF")}})};
        },
        [](std::vector<Table> t) {
            for (Row& r : t[0].rows)
                for (Value& value : r)
                    while (value && value->startsWith(QChar(0xFEFF)))
                        value->remove(0, 1);
            return t;
        }};
    c["characters with a zero low byte: U+0400, U+0100, U+2000"] = {[] {
        return std::vector<Table>{
            volume("e", {{v("\u0400\u0400"), v("\u0400 Ѐ в начале")},
                         {v("\u0100\u0200\u2000"), QString(QChar(0x0400)) + sampleText(100, 4) + QChar(0x0500)},
                         {v("е\u0400"), QString(kChunkUnits + 5, QChar(0x0400))}})};
    }};
    c["characters outside the BMP"] = {[] {
        return std::vector<Table>{
            volume("s", {{v("с😀"), v("смайлик 😀 и 𝔸, 𐍈")}, {v("символ 𝔸"), QString::fromUtf8("🙂").repeated(600)}})};
    }};
    c["more than 255 rows in a volume, tiny rows and memos of mixed sizes"] = {
        [] {
            std::vector<Row> rows;
            for (int i = 0; i < 700; ++i) // rows small enough that 255 per page is the limit
                rows.push_back({v("м"), Value()});
            for (int i = 0; i < 1000; ++i)
                rows.push_back(
                    {QStringLiteral("м%1").arg(999 - i), i % 10 == 9 ? Value() : sampleText(i * 37 % 5000, i)});
            return std::vector<Table>{volume("m", std::move(rows))};
        },
        [](std::vector<Table> t) { return t; },
        [](const jet4::Summary& s) {
            const jet4::TableSummary& m = summaryOf(s, "m");
            QVERIFY(m.dataPages >= 700 / jet4::kMaxRowsPerPage + 1);
            QVERIFY(m.inlineMemos > 0 && m.singleLvalMemos > 0 && m.chainedMemos > 0);
        }};
    c["more than 512 data pages in a volume"] = {
        [] {
            std::vector<Row> rows;
            for (int i = 0; i < 20000; ++i)
                rows.push_back({QStringLiteral("о%1").arg(i, 9, 10, QChar(u'0')), sampleText(kInlineUnits, i)});
            return std::vector<Table>{volume("a", {{v("а"), v("раньше")}}), volume("o", std::move(rows)),
                                      volume("ya", {{v("я"), v("позже")}})};
        },
        [](std::vector<Table> t) { return t; },
        [](const jet4::Summary& s) {
            const jet4::TableSummary& o = summaryOf(s, "o");
            QVERIFY(o.dataPages > jet4::kSmallUsageMapPages);
            QCOMPARE(o.usageMapType, 1);
            QCOMPARE(summaryOf(s, "a").usageMapType, 0);
        }};
    c["all 33 volumes from mkdict input, rows unsorted"] = {[] {
        const QByteArray tsv = QStringLiteral("яблоко\tплод\nарбуз\tягода\\nбахчевая\nабажур\tколпак\n"
                                              "Аист\tптица\nп\tбуква П\nС\tбуква С\nпо\tпредлог\nсо\tпредлог\n")
                                   .toUtf8();
        return mkdict::parseDictionary(tsv, QStringLiteral("inline.tsv"));
    }};
    c["sample dictionary shipped with the program"] = {[] {
        QFile f(QStringLiteral(SOURCE_DIR "/resources/sample.tsv"));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(f.fileName()));
        return mkdict::parseDictionary(f.readAll(), f.fileName());
    }};
    c["other column layouts: Long, wide Text, fields missing or of another type"] = {[] {
        return std::vector<Table>{
            {QStringLiteral("numbers"),
             {{QStringLiteral("id"), ColumnType::Long},
              {QStringLiteral("name"), ColumnType::Text, 255},
              {QStringLiteral("note"), ColumnType::Memo},
              {QStringLiteral("code"), ColumnType::Long},
              {QStringLiteral("short"), ColumnType::Text, 1}},
             {{v("0"), QString(255, QChar(u'щ')), sampleText(1000, 9), v("-2147483648"), v("я")},
              {v("2147483647"), v(""), std::nullopt, std::nullopt, std::nullopt},
              {std::nullopt, v("x"), v("y"), v("-1"), v("")}}},
            {QStringLiteral("a"), {{QStringLiteral("ogl"), ColumnType::Text, 50}}, {{v("абак")}, {std::nullopt}}},
            {QStringLiteral("b"),
             {{QStringLiteral("ogl"), ColumnType::Long}, {QStringLiteral("baza"), ColumnType::Text, 100}},
             {{v("42"), v("не мемо")}}}};
    }};
    return c;
}

} // namespace

class RoundTripTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readBackByBothReaders_data();
    void readBackByBothReaders();

private:
    QTemporaryDir dir_;
};

void RoundTripTest::readBackByBothReaders_data() {
    QTest::addColumn<QString>("name");
    for (const auto& [name, c] : cases())
        QTest::newRow(qPrintable(name)) << name;
}

void RoundTripTest::readBackByBothReaders() {
    QFETCH(QString, name);
    QVERIFY(dir_.isValid());
    const Case c = cases().at(name);
    const std::vector<Table> written = c.write();
    const QString file = dir_.filePath(QStringLiteral("case.mdb"));
    const jet4::Summary summary = jet4::writeDatabase(file, written);
    c.checkSummary(summary);
    if (QTest::currentTestFailed())
        return;
    readers::verifyPages(file);
    if (QTest::currentTestFailed())
        return;
    readers::verifyReadBack(file, c.expected(written));
}

QTEST_GUILESS_MAIN(RoundTripTest)
#include "test_roundtrip.moc"
