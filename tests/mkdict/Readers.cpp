/*
 * Reads a database file back with outside programs and compares what they report with the tables
 * it was written from; a separate pass checks the layout of the pages themselves. The fetching
 * functions start a program through one shared runner, parse its output, and on failure return
 * nullopt with the reason in `error`. The comparing functions are void and report through QtTest,
 * whose macros leave just the function they stand in, so a caller has to ask whether the test has
 * failed before it goes on. The read-back check fetches the table names and the JSON dump once,
 * then exports the tables one at a time as CSV.
 */
#include "Readers.h"

#include "CodePages.h"
#include "JetFormat.h"

#include <QJsonArray>
#include <QTest>
#include <QtEndian>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

namespace readers {

namespace {

// CSV as mdb-export writes it: comma-separated, rows ended by LF, text fields in double quotes
// with inner quotes doubled (line breaks inside quotes are kept).
std::optional<std::vector<std::vector<QByteArray>>> parseCsv(const QByteArray& csv, QString& error) {
    // Each turn of the loop takes one field and the separator after it: the line a,"b""c" becomes
    // one row of a and b"c. Whether a field was quoted is not recorded, so an empty field and a
    // quoted empty one come out the same. Empty input gives no rows.
    std::vector<std::vector<QByteArray>> rows;
    std::vector<QByteArray> row;
    QByteArray field;
    qsizetype i = 0;
    while (i < csv.size()) {
        if (csv[i] == '"') {
            ++i;
            for (;;) {
                if (i >= csv.size()) {
                    error = QStringLiteral("unterminated quoted field");
                    return std::nullopt;
                }
                if (csv[i] == '"') {
                    // A doubled quote has to be looked for before the quote is taken as the
                    // closing one. The bound on i + 1 covers a closing quote that is the last byte
                    // of the input.
                    if (i + 1 < csv.size() && csv[i + 1] == '"') {
                        field.append('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.append(csv[i++]);
            }
        } else {
            while (i < csv.size() && csv[i] != ',' && csv[i] != '\n')
                field.append(csv[i++]);
        }
        row.push_back(field);
        field.clear();
        if (i < csv.size() && csv[i] == ',') {
            ++i;
            continue;
        }
        // An unquoted field stops at a comma, a line feed or the end of the input, so this can be
        // reached only after a closing quote, as in "a"b.
        if (i < csv.size() && csv[i] != '\n') {
            error = QStringLiteral("stray byte after a quoted field at %1").arg(i);
            return std::nullopt;
        }
        // Steps over the line feed. A field that runs to the end of the input without one also
        // ends its row here.
        ++i;
        rows.push_back(std::move(row));
        row.clear();
    }
    return rows;
}

using jet::Row;
using jet::Table;
using Value = std::optional<QString>;

// libmdb's UTF-8 form of a stored value: characters outside the BMP come back as "??".
QByteArray asLibmdbGives(const QString& s) {
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out += QStringLiteral("??");
            ++i;
        } else {
            out += s[i];
        }
    }
    return out.toUtf8();
}

// The length is that of the whole value in UTF-16 units, while the text is cut to 40 units to keep
// failure messages readable.
QString describe(const Value& value) {
    if (!value)
        return QStringLiteral("NULL");
    return QStringLiteral("%1 units \"%2\"").arg(value->size()).arg(value->left(40));
}

// The rows of `t` in the order a reader lists them.
std::vector<const Row*> inOrder(const Table& t, const std::vector<std::size_t>& order) {
    // An empty order means the order of t.rows; otherwise each entry is an index into t.rows, so
    // {2, 0, 1} lists the third row first. An index out of range throws from at(). The pointers
    // returned point into `t`, which has to outlive them.
    std::vector<const Row*> rows;
    if (order.empty()) {
        for (const Row& r : t.rows)
            rows.push_back(&r);
    } else {
        for (std::size_t i : order)
            rows.push_back(&t.rows.at(i));
    }
    return rows;
}

void compareWithMdbExport(const QString& file, const Table& t, const std::vector<std::size_t>& order,
                          int jet3CodePage) {
    QString error;
    const std::optional<readers::ExportedTable> got = readers::mdbExport(file, t.name, error, jet3CodePage);
    QVERIFY2(got, qPrintable(error));
    QCOMPARE(got->columns.size(), t.columns.size());
    for (size_t c = 0; c < t.columns.size(); ++c)
        QCOMPARE(QString::fromUtf8(got->columns[c]), t.columns[c].name);
    const std::vector<const Row*> rows = inOrder(t, order);
    QCOMPARE(got->rows.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        QCOMPARE(got->rows[r].size(), t.columns.size());
        for (size_t c = 0; c < t.columns.size(); ++c) {
            const Value& value = (*rows[r])[c];
            // NULL is expected as an empty field, so this comparison does not tell NULL from an
            // empty string; the one with mdb-reader does.
            const QByteArray want = value ? asLibmdbGives(*value) : QByteArray();
            const QByteArray& field = got->rows[r][c];
            const QString where = QStringLiteral("%1 row %2 column %3: wrote %4, mdb-export gave %5 bytes")
                                      .arg(t.name)
                                      .arg(r)
                                      .arg(t.columns[c].name, describe(value))
                                      .arg(field.size());
            // A value that reaches the bind size may come back cut: the field must then be a
            // prefix of it and at most seven bytes short of that size. Shorter values must match
            // exactly.
            if (want.size() >= readers::kMdbExportBindBytes)
                QVERIFY2(field.size() > readers::kMdbExportBindBytes - 8 && want.startsWith(field), qPrintable(where));
            else
                QVERIFY2(field == want, qPrintable(where));
        }
    }
}

// Code-page bytes of `text` (-1 for a character the code page has not).
std::vector<int> codePageBytes(const QString& text, const std::array<char16_t, 128>& upper) {
    // The result has one entry for each UTF-16 unit, which lets callers index text and bytes
    // alike. upper[i] is the character of byte 0x80 + i: in Windows-1251 the Cyrillic capital А is
    // entry 64, giving 0xC0.
    std::vector<int> out;
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            out.push_back(c.unicode());
            continue;
        }
        const auto it = std::find(upper.begin(), upper.end(), c.unicode());
        out.push_back(it == upper.end() ? -1 : int(0x80 + (it - upper.begin())));
    }
    return out;
}

// Whether mdb-reader's text `got`, which it decoded as Windows-1252 (bytes that code page leaves
// unassigned as U+FFFD), holds the bytes of `want` in the file's code page.
bool sameJet3Bytes(const QString& got, const QString& want, int codePage) {
    // A code page other than 1252 is taken as 1251. For example, Б is byte 0xC1 in Windows-1251
    // and mdb-reader shows that byte as Á; turning each text back through its own table gives 0xC1
    // on both sides.
    const auto& table = codePage == 1252 ? jet::codepages::kWindows1252 : jet::codepages::kWindows1251;
    const std::vector<int> wanted = codePageBytes(want, table);
    // Equal lengths keep got[i] and given[i] in range in the loop below.
    if (got.size() != qsizetype(wanted.size()))
        return false;
    const std::vector<int> given = codePageBytes(got, jet::codepages::kWindows1252);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        // These five bytes are characters in Windows-1251 but unassigned in Windows-1252, so the
        // byte itself is lost in U+FFFD. The replacement character is accepted where one of them
        // was expected, and nowhere else.
        const bool unassigned =
            got[qsizetype(i)] == QChar(0xFFFD) &&
            (wanted[i] == 0x81 || wanted[i] == 0x8D || wanted[i] == 0x8F || wanted[i] == 0x90 || wanted[i] == 0x9D);
        // The test for a negative value comes first because a character missing from both tables
        // would give -1 on both sides and count as equal.
        if (wanted[i] < 0 || (given[i] != wanted[i] && !unassigned))
            return false;
    }
    return true;
}

void compareWithMdbReader(const QJsonObject& dump, const Table& t, const std::vector<std::size_t>& order,
                          int jet3CodePage) {
    // A table missing from the dump yields an empty object and so no columns, which the column
    // count then reports.
    const QJsonObject table = dump[QStringLiteral("data")][t.name].toObject();
    const QJsonArray columns = table[QStringLiteral("columns")].toArray();
    QCOMPARE(columns.size(), qsizetype(t.columns.size()));
    for (size_t c = 0; c < t.columns.size(); ++c)
        QCOMPARE(columns[qsizetype(c)].toString(), t.columns[c].name);
    const QJsonArray rows = table[QStringLiteral("rows")].toArray();
    const std::vector<const Row*> wanted = inOrder(t, order);
    QCOMPARE(rows.size(), qsizetype(wanted.size()));
    for (size_t r = 0; r < wanted.size(); ++r) {
        const QJsonArray row = rows[qsizetype(r)].toArray();
        QCOMPARE(row.size(), qsizetype(t.columns.size()));
        for (size_t c = 0; c < t.columns.size(); ++c) {
            const QJsonValue field = row[qsizetype(c)];
            const Value& want = (*wanted[r])[c];
            // Stays unset for a JSON null. Whole numbers become decimal text because expected
            // values are held as text; a boolean, array or object fails the test.
            Value gotValue;
            if (field.isDouble())
                gotValue = QString::number(field.toInteger());
            else if (field.isString())
                gotValue = field.toString();
            else
                QVERIFY2(field.isNull(), "mdb-reader gave a value of an unexpected kind");
            // Bytes are compared only for non-Long columns of a Jet 3 file when both sides have a
            // value. Otherwise the optionals are compared directly, so NULL equals NULL but not an
            // empty string.
            const bool same = jet3CodePage && gotValue && want && t.columns[c].type != jet::ColumnType::Long
                                  ? sameJet3Bytes(*gotValue, *want, jet3CodePage)
                                  : gotValue == want;
            QVERIFY2(same, qPrintable(QStringLiteral("%1 row %2 column %3: wrote %4, mdb-reader gave %5")
                                          .arg(t.name)
                                          .arg(r)
                                          .arg(t.columns[c].name, describe(want), describe(gotValue))));
        }
    }
}

} // namespace

std::optional<QByteArray> run(const QString& program, const QStringList& args, QString& error,
                              const QStringList& environment) {
    // Looking the program up first gives a missing tool its own message, apart from one that fails
    // to start.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        error = QStringLiteral("%1 not found on PATH").arg(program);
        return std::nullopt;
    }
    QProcess p;
    // setEnvironment replaces the whole environment, so the system's variables are passed along
    // with the additions; without them the program would lose PATH and the rest.
    if (!environment.isEmpty())
        p.setEnvironment(QProcess::systemEnvironment() + environment);
    p.start(path, args);
    // The wait is limited to 120,000 ms, two minutes, so that a hanging program fails the test
    // instead of blocking it.
    if (!p.waitForStarted() || !p.waitForFinished(120000)) {
        error = QStringLiteral("%1 did not run: %2").arg(program, p.errorString());
        return std::nullopt;
    }
    const QByteArray out = p.readAllStandardOutput();
    // The exit status is tested as well because the exit code means nothing after a crash.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QStringLiteral("%1 %2 failed (%3): %4")
                    .arg(program, args.join(u' '))
                    .arg(p.exitCode())
                    .arg(QString::fromUtf8(p.readAllStandardError()));
        return std::nullopt;
    }
    return out;
}

std::optional<ExportedTable> mdbExport(const QString& file, const QString& table, QString& error, int jet3CodePage) {
    // A code page of 0 leaves the variable unset; 1251 gives MDB_JET3_CHARSET=CP1251, the
    // character set libmdb uses for Jet 3 text.
    const QStringList environment =
        jet3CodePage ? QStringList{QStringLiteral("MDB_JET3_CHARSET=CP%1").arg(jet3CodePage)} : QStringList{};
    const std::optional<QByteArray> out = run(QStringLiteral("mdb-export"), {file, table}, error, environment);
    if (!out)
        return std::nullopt;
    std::optional<std::vector<std::vector<QByteArray>>> rows = parseCsv(*out, error);
    if (!rows)
        return std::nullopt;
    // The first row holds the column names, so even a table without rows has to give one. This
    // also guards front() and begin() + 1 below.
    if (rows->empty()) {
        error = QStringLiteral("mdb-export printed no header for %1").arg(table);
        return std::nullopt;
    }
    ExportedTable t;
    t.columns = std::move(rows->front());
    t.rows.assign(std::make_move_iterator(rows->begin() + 1), std::make_move_iterator(rows->end()));
    return t;
}

std::optional<QStringList> mdbTables(const QString& file, QString& error) {
    const std::optional<QByteArray> out = run(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), file}, error);
    if (!out)
        return std::nullopt;
    // The option -1 prints one name a line; skipping empty parts drops the piece after the last
    // line feed.
    return QString::fromUtf8(*out).split(u'\n', Qt::SkipEmptyParts);
}

std::optional<QJsonObject> mdbReaderDump(const QString& file, QString& error, const QStringList& tables) {
    const QString script = QStringLiteral(NODE_TOOLS_DIR "/dump.mjs");
    // Checked before node is started, so that a missing package is answered with the command that
    // installs it and not with a module error from node.
    if (!QFileInfo::exists(QStringLiteral(NODE_TOOLS_DIR "/node_modules/mdb-reader/package.json"))) {
        error = QStringLiteral("mdb-reader is not installed: run npm ci --prefix tests/node");
        return std::nullopt;
    }
    const std::optional<QByteArray> out = run(QStringLiteral("node"), QStringList{script, file} + tables, error);
    if (!out)
        return std::nullopt;
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(*out, &parse);
    // Covers both text that does not parse and valid JSON whose top level is an array.
    if (!doc.isObject()) {
        error = QStringLiteral("dump.mjs gave no JSON object: %1").arg(parse.errorString());
        return std::nullopt;
    }
    return doc.object();
}

} // namespace readers

namespace readers {

void verifyReadBack(const QString& file, const std::vector<jet::Table>& expected, const Written& written) {
    QString error;
    const std::optional<QStringList> listed = mdbTables(file, error);
    QVERIFY2(listed, qPrintable(error));
    const std::optional<QJsonObject> dump = mdbReaderDump(file, error);
    QVERIFY2(dump, qPrintable(error));
    QStringList names;
    for (const Table& t : expected)
        names << t.name;
    // The entries are indexes into `expected`: {1, 0} means the second table is listed first. Both
    // programs must then give exactly these names in this order, so an extra table fails too.
    if (!written.tableOrder.empty()) {
        names.clear();
        for (std::size_t i : written.tableOrder)
            names << expected.at(i).name;
    }
    QCOMPARE(*listed, names);
    QCOMPARE(dump->value(QStringLiteral("tables")).toVariant().toStringList(), names);

    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The list of row orders may be shorter than the list of tables; a table beyond its end
        // gets an empty order, which stands for the order its rows were written in.
        const std::vector<std::size_t> order =
            i < written.listedOrder.size() ? written.listedOrder[i] : std::vector<std::size_t>{};
        compareWithMdbExport(file, expected[i], order, written.jet3CodePage);
        // A failed check returns only from the comparing function, so without this test the loop
        // would go on to compare further after a failure.
        if (QTest::currentTestFailed())
            return;
        compareWithMdbReader(*dump, expected[i], order, written.jet3CodePage);
        if (QTest::currentTestFailed())
            return;
    }
}

void verifyPages(const QString& file) {
    QFile f(file);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.errorString()));
    const QByteArray bytes = f.readAll();
    // Makes sure the byte at 0x14 exists before it is read; zero there selects the Jet 3 layout
    // and anything else Jet 4.
    QVERIFY(bytes.size() > 0x14);
    const bool jet3 = bytes[0x14] == 0;
    const jet::format::Layout& layout = jet3 ? jet::format::kJet3 : jet::format::kJet4;
    const int pageSize = layout.pageSize;
    QVERIFY(bytes.size() >= 4 * pageSize && bytes.size() % pageSize == 0);
    auto u16 = [&](qsizetype at) { return int(qFromLittleEndian<quint16>(bytes.constData() + at)); };
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    // The length is given because the text starts with a zero byte: taken as a C string it would
    // be empty, and every file starts with an empty string.
    QVERIFY(bytes.startsWith(QByteArray("\x00\x01\x00\x00Standard ", 13)));
    const int first = layout.dataFirstOffsetAt();
    // Filled while the pages are visited in ascending order, so a continuation page is known as
    // such when it lies after the page that points to it.
    QSet<quint32> continued; // definition pages that continue another
    // Page 0 is the file header, whose signature was checked above, so the walk starts at page 1.
    for (qsizetype page = 1; page < bytes.size() / pageSize; ++page) {
        const qsizetype at = page * pageSize;
        const QString where = QStringLiteral("page %1").arg(page);
        switch (bytes[at]) {
        case jet::format::kDataPage: {
            const int rows = u16(at + layout.dataRowCountAt);
            QVERIFY2(rows >= 1 && rows <= jet::kMaxRowsPerPage, qPrintable(where));
            // Rows are packed down from the end of the page, each ending where the one before
            // begins: in a page of 4096 bytes, offsets 4000 and 3900 mean rows of 96 and 100
            // bytes. An offset must lie below the previous one, which rules out empty and
            // overlapping rows, and must not reach into the offset table of two bytes a row.
            int end = pageSize;
            for (int r = 0; r < rows; ++r) {
                // The mask removes the flag bits that share the entry with the offset.
                const int offset = u16(at + first + 2 * r) & jet::format::kRowOffsetMask;
                QVERIFY2(offset < end && offset >= first + 2 * rows,
                         qPrintable(where + QStringLiteral(" row %1").arg(r)));
                end = offset;
            }
            // After the loop `end` is the start of the lowest row, so what lies between the offset
            // table and it must equal the free space the page records.
            QVERIFY2(u16(at + 2) == end - first - 2 * rows, qPrintable(where + QStringLiteral(": free space")));
            break;
        }
        case jet::format::kTableDefinitionPage: {
            const quint32 next = u32(at + 4);
            if (next != 0) { // continued on another definition page
                // The range is tested first, since the type byte of a page beyond the end of the
                // file could not be read.
                QVERIFY2(qsizetype(next) < bytes.size() / pageSize && bytes[qsizetype(next) * pageSize] == 0x02,
                         qPrintable(where));
                continued << next;
            }
            if (jet3)
                QVERIFY2(bytes.mid(at + 2, 2) == "VC", qPrintable(where));
            else if (next == 0 && !continued.contains(quint32(page)))
                QVERIFY2(int(u32(at + 8)) + 8 + u16(at + 2) == pageSize, qPrintable(where));
            break;
        }
        // The type alone is accepted here; the bitmap's contents are not examined.
        case jet::format::kUsageBitmapPage:
            break;
        default:
            QFAIL(qPrintable(where + QStringLiteral(": unexpected page type")));
        }
    }
}

} // namespace readers
