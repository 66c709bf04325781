// Files written by the writer (and placed by mkdict) read back, row for row, by two independent
// readers, mdbtools' mdb-export and mdb-reader, and by the store: Jet 4 as mkdict writes it, the
// layouts Access leaves in edited files (moved and deleted rows, dropped columns, row counts off,
// compressed text, memos in Access's pieces), Jet 3 in a code page and the Access 2007 header.
//
// What the readers give back where they differ from the written text:
// - mdb-export (libmdb) prints NULL and the empty string alike, as an empty field;
// - mdb-export turns a character outside the BMP into "??" (libmdb converts from UCS-2);
// - mdb-export 1.0 cuts a memo at its 200,000-byte bind size, so memos longer than that are
//   compared in full through mdb-reader only, and through mdb-export as a prefix;
// - neither sees a leading U+FEFF: the writer drops it (see JetWriter.h);
// - both list a moved row where its values lie, not at its old slot as Access and the store do;
// - mdb-reader decodes Jet 3 text as Windows-1252: its bytes are compared.

#include "Dictionary.h"
#include "JetWriter.h"
#include "Readers.h"

#include "DictionaryFile.h"
#include "StoreError.h"
#include "VolumeName.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

using jet::Column;
using jet::ColumnType;
using jet::Row;
using jet::Table;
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
    return {QString::fromLatin1(name), jet::dictionaryColumns(), std::move(rows)};
}

struct Case {
    std::function<std::vector<Table>()> write;
    // What the readers should give back, when that is not exactly what was written.
    std::function<std::vector<Table>(std::vector<Table>)> expected = [](std::vector<Table> t) { return t; };
    std::function<void(const jet::Summary&)> checkSummary = [](const jet::Summary&) {};
    jet::Options options = {};
    std::function<void(const QString&)> checkFile = [](const QString&) {};
};

// The length of the row of every memo page that holds just one row.
QList<int> lvalPageRows(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file));
    const QByteArray bytes = f.readAll();
    QList<int> lengths;
    for (qsizetype at = jet::kPageSize; at + jet::kPageSize <= bytes.size(); at += jet::kPageSize) {
        const auto u16 = [&](qsizetype i) { return int(quint8(bytes[at + i]) | quint8(bytes[at + i + 1]) << 8); };
        if (bytes[at] == 0x01 && bytes.mid(at + 4, 4) == "LVAL" && u16(12) == 1)
            lengths << jet::kPageSize - (u16(14) & 0x1FFF);
    }
    return lengths;
}

const auto kSame = [](std::vector<Table> t) { return t; };

const jet::TableSummary& summaryOf(const jet::Summary& s, const QString& name) {
    for (const jet::TableSummary& t : s.tables)
        if (t.name == name)
            return t;
    qFatal("no table %s in the summary", qPrintable(name));
}

// Memo sizes around every storage boundary, in UTF-16 units (2 bytes each).
constexpr int kInlineUnits = jet::kInlineMemoMaxBytes / 2;
constexpr int kSingleUnits = jet::kSingleLvalMaxBytes / 2;
constexpr int kChunkUnits = jet::kLvalChunkBytes / 2;
constexpr int kCompressedMemoChars = jet::kCompressedMemoMaxChars;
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
        [](const jet::Summary& s) {
            const jet::TableSummary& b = summaryOf(s, "b");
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
        [](const jet::Summary& s) {
            const jet::TableSummary& m = summaryOf(s, "m");
            QVERIFY(m.dataPages >= 700 / jet::kMaxRowsPerPage + 1);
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
        [](const jet::Summary& s) {
            const jet::TableSummary& o = summaryOf(s, "o");
            QVERIFY(o.dataPages > jet::kSmallUsageMapPages);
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
    c["Access's edits: moved rows on later, earlier and the same page, deleted rows, row counts off"] = {
        [] {
            std::vector<Row> rows;
            for (int i = 0; i < 300; ++i)
                rows.push_back({QStringLiteral("слово%1").arg(i, 3, 10, QChar(u'0')),
                                sampleText(i % 9 == 0 ? kInlineUnits + 40 : 12, i)});
            Table a = volume("a", rows);
            const Row gone = {v("удалено"), v("старая статья")};
            using jet::MoveTarget;
            a.edits.moved = {{5, MoveTarget::LaterPage, false},     {6, MoveTarget::LaterPage, true},
                             {150, MoveTarget::EarlierPage, false}, {290, MoveTarget::EarlierPage, true},
                             {20, MoveTarget::SamePage, false},     {200, MoveTarget::SamePage, true}};
            a.edits.deleted = {{0, gone, false}, {100, gone, true}, {150, gone, true}, {300, gone, false}};
            a.edits.rowCountError = 7;
            Table b = volume("b", {{v("бык"), v("самец")}, {v("баба"), v("женщина")}, {v("бок"), std::nullopt}});
            b.edits.moved = {{0, MoveTarget::LaterPage, false}};
            b.edits.deleted = {{1, {v("бывшее"), v("")}, false}};
            b.edits.rowCountError = -2;
            return std::vector<Table>{a, b};
        },
        kSame,
        [](const jet::Summary& s) {
            const jet::TableSummary& a = summaryOf(s, "a");
            QCOMPARE(a.movedRows, 6);
            QCOMPARE(a.deletedRows, 4);
            QVERIFY(a.dataPages >= 4);
            QCOMPARE(a.listedOrder.size(), std::size_t(300));
            QVERIFY(!std::is_sorted(a.listedOrder.begin(), a.listedOrder.end()));
            QCOMPARE(a.listedOrder.front(), std::size_t(150)); // the earlier page comes first
            QCOMPARE(summaryOf(s, "b").movedRows, 1);
        }};
    c["a dropped column leaves gaps in column numbers and variable slots, older rows keep its data"] = {[] {
        std::vector<Row> rows;
        for (int i = 0; i < 30; ++i)
            rows.push_back({QStringLiteral("кот%1").arg(i), sampleText(10 + i, i)});
        Table a = volume("a", rows);
        std::vector<Value> old(10, v("старое")), numbers(15, v("77")), notes(5, sampleText(300, 5));
        a.edits.dropped = {{0, {QStringLiteral("old"), ColumnType::Text, 20}, old},
                           {2, {QStringLiteral("num"), ColumnType::Long}, numbers},
                           {3, {QStringLiteral("note"), ColumnType::Memo}, notes}};
        return std::vector<Table>{a};
    }};
    c["Access's storage: compressed Cyrillic and Latin text, memos of every kind in Access's pieces"] = {
        [] {
            return std::vector<Table>{
                volume("k", {{v("cafe"), v("Latin only, compressed")},
                             {v("Кафе «Café» latte"), v("Смешанный текст: Cyrillic и Latin, café au lait.")},
                             {v("ёжик"), v("только кириллица")},
                             {v("ab"), v("ok")},
                             {v("\u0400\u0100x"), v("нулевой младший байт: \u0400")},
                             {v("одиночная"), QStringLiteral("Latin text with кириллица, ").repeated(50)},
                             {v("латиница"), QString(kCompressedMemoChars, QChar(u'q'))},
                             {v("цепочка"), sampleText(5000, 11)},
                             {v("цепочка2"), QString(3000, QChar(u'z'))},
                             {v("пусто"), std::nullopt}})};
        },
        kSame,
        [](const jet::Summary& s) {
            const jet::TableSummary& k = summaryOf(s, "k");
            // cafe, Кафе «Café» latte and four memos: Latin, mixed, mixed on a memo page, 1,700 q
            QCOMPARE(k.compressedValues, 6);
            QVERIFY(k.inlineMemos > 0 && k.singleLvalMemos >= 2);
            QCOMPARE(k.chainedMemos, 2);
        },
        {jet::Format::Jet4, 1251, true},
        [](const QString& file) {
            // 10,000 and 6,000 bytes: pieces of 4,072 bytes (the last shorter), each alone on a page
            const QList<int> pieces = lvalPageRows(file);
            QCOMPARE(pieces.count(4 + jet::kAccessLvalChunkBytes), 3);
            QVERIFY(pieces.contains(4 + 10000 - 2 * jet::kAccessLvalChunkBytes));
            QVERIFY(pieces.contains(4 + 6000 - jet::kAccessLvalChunkBytes));
        }};
    c["Jet 3 (Access 97) in Windows-1251: 2 KB pages, memos of every kind, rows past 256 and 512 bytes"] = {
        [] {
            std::vector<Row> rows = {{v("абажур"), v("Колпак для лампы.")},
                                     {v("Ёлка"), QString(1500, QChar(u'ё'))},
                                     {v("август"), QStringLiteral("Месяц лета. ").repeated(500)},
                                     {v("Ѓ Ќ Џ ђ ќ"), v("буквы, которых нет в 1252: Ѓѓ Ќќ Џџ Ђђ")},
                                     {v(""), v("")},
                                     {v("пусто"), std::nullopt}};
            for (int i = 0; i < 120; ++i)
                rows.push_back({QStringLiteral("слово%1").arg(i), QStringLiteral("статья %1").arg(i)});
            Table a = volume("a", rows);
            a.edits.moved = {{3, jet::MoveTarget::LaterPage, false}, {50, jet::MoveTarget::EarlierPage, true}};
            a.edits.deleted = {{2, {v("удалено"), v("было")}, false}};
            a.edits.rowCountError = 3;
            Table wide{QStringLiteral("w"),
                       {{QStringLiteral("ogl"), ColumnType::Text, 50},
                        {QStringLiteral("note"), ColumnType::Text, 255},
                        {QStringLiteral("more"), ColumnType::Text, 255},
                        {QStringLiteral("baza"), ColumnType::Memo}},
                       {}};
            for (int i = 0; i < 12; ++i)
                wide.rows.push_back({QStringLiteral("широкий%1").arg(i), QString(100 + 13 * i, QChar(u'н')),
                                     i % 3 ? QString(60 + 17 * i, QChar(u'м')) : Value(),
                                     QStringLiteral("длинная строка %1").arg(i)});
            return std::vector<Table>{a, wide};
        },
        kSame,
        [](const jet::Summary& s) {
            const jet::TableSummary& a = summaryOf(s, "a");
            QVERIFY(a.inlineMemos > 0 && a.singleLvalMemos > 0 && a.chainedMemos > 0);
            QCOMPARE(a.movedRows, 2);
            QVERIFY(s.fileBytes % jet::kJet3PageSize == 0 && s.fileBytes % jet::kPageSize != 0);
        },
        {jet::Format::Jet3, 1251, false}};
    c["Jet 3 (Access 97) in Windows-1252"] = {
        [] {
            return std::vector<Table>{volume("a", {{v("café"), v("Straße, naïve, Œuvre — 20 €")},
                                                   {v("Ärger"), QStringLiteral("Ça va? ").repeated(400)}})};
        },
        kSame,
        [](const jet::Summary&) {},
        {jet::Format::Jet3, 1252, false}};
    c["Access 2007 header, pages as Jet 4"] = {[] {
                                                   return std::vector<Table>{
                                                       volume("a", {{v("абак"), v("Счётная доска.")},
                                                                    {v("абзац"), sampleText(1500, 3)},
                                                                    {v("август"), sampleText(6000, 4)}})};
                                               },
                                               kSame,
                                               [](const jet::Summary&) {},
                                               {jet::Format::Ace12, 1251, false}};
    const auto catalogCase = [](jet::Format format) {
        return Case{[] {
                        Table a = volume("a", {{v("абак"), v("Счётная доска.")}, {v("абзац"), v("Отступ.")}});
                        a.edits.realIndexes = 2;
                        Table wide{QStringLiteral("wide"), jet::dictionaryColumns(), {}};
                        for (int c = 0; c < 118; ++c)
                            wide.columns.push_back(
                                {QStringLiteral("column_%1_").arg(c, 3, 10, QChar(u'0')).leftJustified(60, u'x'),
                                 ColumnType::Text, 10});
                        for (int r = 0; r < 5; ++r) {
                            Row row(wide.columns.size());
                            row[0] = QStringLiteral("широкий%1").arg(r);
                            row[1] = QStringLiteral("статья %1").arg(r);
                            row[std::size_t(2 + 23 * r)] = QStringLiteral("v%1").arg(r);
                            wide.rows.push_back(std::move(row));
                        }
                        wide.edits.realIndexes = 1;
                        return std::vector<Table>{a, wide, volume("b", {{v("бык"), v("Самец.")}})};
                    },
                    kSame, [](const jet::Summary&) {}, jet::Options{format, 1251, false, true}};
    };
    c["Access's catalog: system tables, a query, a linked table, a moved row; index entries; definitions over pages"] =
        catalogCase(jet::Format::Jet4);
    c["the same in Jet 3"] = catalogCase(jet::Format::Jet3);
    return c;
}

// The store reads every table that has the dictionary's fields, in the order Access reads its rows
// (the order written: a moved row at its old slot), every headword and entry whole.
void verifyStoreReads(const QString& file, const std::vector<Table>& expected) {
    for (const Table& t : expected) {
        int ogl = -1, baza = -1;
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            if (t.columns[c].name == u"ogl" && t.columns[c].type == ColumnType::Text)
                ogl = int(c);
            if (t.columns[c].name == u"baza" && t.columns[c].type == ColumnType::Memo)
                baza = int(c);
        }
        if (ogl < 0 || baza < 0)
            continue;
        try {
            lookup::detail::DictionaryFile store(file);
            const lookup::detail::VolumeRows rows = store.readVolume(t.name);
            QCOMPARE(rows.headwords.size(), t.rows.size());
            for (std::size_t r = 0; r < t.rows.size(); ++r) {
                const QString headword = t.rows[r][std::size_t(ogl)].value_or(QString());
                QCOMPARE(rows.headwords.at(r), QStringView(headword));
                const std::optional<QString> entry = store.readEntry(rows.locations[r], headword);
                QVERIFY2(entry, "the store took the file for changed");
                QVERIFY2(
                    *entry == t.rows[r][std::size_t(baza)].value_or(QString()),
                    qPrintable(QStringLiteral("%1 row %2: the store gave %3").arg(t.name).arg(r).arg(entry->left(40))));
            }
        } catch (const lookup::StoreError& e) {
            QFAIL(e.what());
        }
    }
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
    const jet::Summary summary = jet::writeDatabase(file, written, c.options);
    c.checkSummary(summary);
    if (QTest::currentTestFailed())
        return;
    c.checkFile(file);
    if (QTest::currentTestFailed())
        return;
    readers::verifyPages(file);
    if (QTest::currentTestFailed())
        return;
    readers::Written how;
    how.jet3CodePage = c.options.format == jet::Format::Jet3 ? c.options.codePage : 0;
    for (const jet::TableSummary& t : summary.tables)
        how.listedOrder.push_back(t.listedOrder);
    if (c.options.accessCatalog) // the first table's catalog row is moved to a later page
        for (std::size_t i = 0; i < summary.tables.size(); ++i)
            how.tableOrder.push_back((i + 1) % summary.tables.size());
    const std::vector<Table> expected = c.expected(written);
    readers::verifyReadBack(file, expected, how);
    if (QTest::currentTestFailed())
        return;
    verifyStoreReads(file, expected);
}

QTEST_GUILESS_MAIN(RoundTripTest)
#include "test_roundtrip.moc"
