// Files that Microsoft Access itself wrote (tests/data/access, with their origin and licence): every
// user table of each is read through the table reader, and every Text and Memo value is compared
// with what the independent reader mdb-reader gives; a file the reader refuses must be refused with
// the message that says why.

#include "JetFormat.h"
#include "PageSource.h"
#include "Readers.h"
#include "StoreError.h"
#include "TableReader.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>

namespace {

namespace fmt = jet::format;
using Row = std::vector<QString>; // a row's values, "\x01NULL" for NULL
const QString kNull = QStringLiteral("\x01NULL");

// What the reader must say of the files it refuses, by file name (it reads every file kept here).
const std::map<QString, QString>& refusals() {
    static const std::map<QString, QString> m = {};
    return m;
}

// mdb-reader gives U+FFFD for the five bytes Windows-1252 leaves unassigned; the reader gives the C1
// control of the same number, as Windows does.
QString asMdbReaderGivesJet3(QString s) {
    for (QChar& c : s)
        if (c == QChar(0x81) || c == QChar(0x8D) || c == QChar(0x8F) || c == QChar(0x90) || c == QChar(0x9D))
            c = QChar(0xFFFD);
    return s;
}

// Calculated columns (Access 2010 and later): mdb-reader gives their stored bytes, wrapper and all,
// so they are checked against their formulas, by "file/table/column": the value from the other
// values of its row.
using Formula = std::function<QString(const std::map<QString, QString>&)>;
const std::map<QString, Formula>& formulas() {
    static const std::map<QString, Formula> m = {
        {QStringLiteral("calcFieldTestV2010.accdb/Table1/LastFirst"),
         [](const auto& v) {
             return v.at(QStringLiteral("LastName")) + QStringLiteral(", ") + v.at(QStringLiteral("FirstName"));
         }},
        {QStringLiteral("calcFieldTestV2010.accdb/Table1/AllNames"),
         [](const auto& v) {
             const QString lastFirst =
                 v.at(QStringLiteral("LastName")) + QStringLiteral(", ") + v.at(QStringLiteral("FirstName"));
             return lastFirst + u'=' + lastFirst;
         }},
    };
    return m;
}

// Tables that mdb-reader cannot read (complex and other column types it does not know), by
// "file/table": only the table names are compared.
const QStringList& unreadByMdbReader() {
    static const QStringList m = {QStringLiteral("complexDataTestV2007.accdb/Table1"),
                                  QStringLiteral("unsupportedFieldsTestV2007.accdb/Test")};
    return m;
}

// mdb-reader's tables of `path`: all at once, or one by one when it fails on some.
std::optional<QJsonObject> dumpByMdbReader(const QString& path, const std::vector<QString>& tables, QString& error) {
    if (std::optional<QJsonObject> all = readers::mdbReaderDump(path, error))
        return all;
    QJsonObject data;
    QJsonArray names;
    for (const QString& table : tables) {
        QString failed;
        const std::optional<QJsonObject> one = readers::mdbReaderDump(path, failed, {table});
        if (!one)
            continue;
        names = one->value(QStringLiteral("tables")).toArray();
        data[table] = one->value(QStringLiteral("data")).toObject()[table];
    }
    if (names.isEmpty()) // it read no table: their names are not compared either
        for (const QString& table : tables)
            names.append(table);
    return QJsonObject{{QStringLiteral("tables"), names}, {QStringLiteral("data"), data}};
}

QString first(const std::vector<Row>& rows) {
    if (rows.empty())
        return {};
    QStringList values(rows.front().begin(), rows.front().end());
    return values.join(u'|').left(200);
}

} // namespace

class AccessFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsAsMdbReader_data() {
        QTest::addColumn<QString>("path");
        QDirIterator it(QStringLiteral(ACCESS_FILES), {QStringLiteral("*.mdb"), QStringLiteral("*.accdb")}, QDir::Files,
                        QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths << it.next();
        paths.sort();
        QVERIFY(!paths.isEmpty());
        for (const QString& path : paths)
            QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
    }
    void readsAsMdbReader() {
        QFETCH(QString, path);
        const QString name = QFileInfo(path).fileName();
        const auto refusal = refusals().find(name);
        try {
            const lookup::detail::PageSource source(path);
            const lookup::detail::TableReader reader(
                path, source.size(),
                [&](std::uint64_t at, std::uint8_t* into, std::size_t n) { return source.read(at, into, n); });
            QVERIFY2(refusal == refusals().end(), "a file the reader must refuse was read");
            std::uint8_t version = 0xFF;
            source.read(fmt::kVersionAt, &version, 1);
            const bool jet3 = version == fmt::kVersionJet3;
            QString error;
            const std::optional<QJsonObject> dump = dumpByMdbReader(path, reader.tableNames(), error);
            QVERIFY2(dump, qPrintable(error));
            QStringList tables;
            for (const QString& t : reader.tableNames())
                tables << t;
            QStringList theirs;
            for (const QJsonValue& t : (*dump)[QStringLiteral("tables")].toArray())
                theirs << t.toString();
            tables.sort(); // the catalog's order here, the order its rows lie in there
            theirs.sort();
            QCOMPARE(tables, theirs);
            const QJsonObject data = (*dump)[QStringLiteral("data")].toObject();
            for (const QString& table : tables) {
                const lookup::detail::TextTable ours = reader.readTextColumns(table);
                const QString where = name + u'/' + table;
                QVERIFY2(data.contains(table) != unreadByMdbReader().contains(where), qPrintable(where));
                if (!data.contains(table))
                    continue;
                const QJsonObject other = data[table].toObject();
                QStringList columns;
                for (const QJsonValue& c : other[QStringLiteral("columns")].toArray())
                    columns << c.toString();
                std::vector<qsizetype> at;
                for (const QString& c : ours.columns) {
                    at.push_back(columns.indexOf(c));
                    QVERIFY2(at.back() >= 0, qPrintable(table + QStringLiteral(": no column ") + c));
                }
                std::vector<Row> mine, given;
                for (const auto& row : ours.rows) {
                    Row r;
                    for (const std::optional<QString>& v : row)
                        r.push_back(jet3 ? asMdbReaderGivesJet3(v.value_or(kNull)) : v.value_or(kNull));
                    mine.push_back(r);
                }
                for (const QJsonValue& row : other[QStringLiteral("rows")].toArray()) {
                    Row r;
                    std::map<QString, QString> values;
                    for (std::size_t k = 0; k < at.size(); ++k) {
                        const QJsonValue v = row.toArray()[at[k]];
                        r.push_back(v.isNull() ? kNull : v.toString());
                        values[ours.columns[k]] = r.back();
                    }
                    for (std::size_t k = 0; k < at.size(); ++k) {
                        if (!ours.calculated[k])
                            continue;
                        const auto formula = formulas().find(where + u'/' + ours.columns[k]);
                        QVERIFY2(formula != formulas().end(),
                                 qPrintable(QStringLiteral("no formula for ") + ours.columns[k]));
                        r[k] = formula->second(values);
                    }
                    given.push_back(r);
                }
                // Both list every row once; the order differs for moved rows (at their pointer here,
                // where they lie there).
                std::sort(mine.begin(), mine.end());
                std::sort(given.begin(), given.end());
                std::vector<Row> missing, extra;
                std::set_difference(given.begin(), given.end(), mine.begin(), mine.end(), std::back_inserter(missing));
                std::set_difference(mine.begin(), mine.end(), given.begin(), given.end(), std::back_inserter(extra));
                QVERIFY2(extra.empty(), qPrintable(QStringLiteral("%1: %2 rows mdb-reader does not have, the first: %3")
                                                       .arg(table)
                                                       .arg(extra.size())
                                                       .arg(first(extra))));
                QVERIFY2(missing.empty(), qPrintable(QStringLiteral("%1: %2 rows of mdb-reader not read, the first: %3")
                                                         .arg(table)
                                                         .arg(missing.size())
                                                         .arg(first(missing))));
            }
        } catch (const lookup::StoreError& e) {
            QVERIFY2(refusal != refusals().end(), qPrintable(e.message()));
            QVERIFY2(e.message().contains(refusal->second), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(AccessFilesTest)
#include "test_access_files.moc"
