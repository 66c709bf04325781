#include "tests/mkdict/Readers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace readers {

namespace {

// CSV as mdb-export writes it: comma-separated, rows ended by LF, text fields in double quotes
// with inner quotes doubled (line breaks inside quotes are kept).
std::optional<std::vector<std::vector<QByteArray>>> parseCsv(const QByteArray& csv, QString& error) {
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
        if (i < csv.size() && csv[i] != '\n') {
            error = QStringLiteral("stray byte after a quoted field at %1").arg(i);
            return std::nullopt;
        }
        ++i;
        rows.push_back(std::move(row));
        row.clear();
    }
    return rows;
}

} // namespace

std::optional<QByteArray> run(const QString& program, const QStringList& args, QString& error) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        error = QStringLiteral("%1 not found on PATH").arg(program);
        return std::nullopt;
    }
    QProcess p;
    p.start(path, args);
    if (!p.waitForStarted() || !p.waitForFinished(120000)) {
        error = QStringLiteral("%1 did not run: %2").arg(program, p.errorString());
        return std::nullopt;
    }
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QStringLiteral("%1 %2 failed (%3): %4")
                    .arg(program, args.join(u' '))
                    .arg(p.exitCode())
                    .arg(QString::fromUtf8(p.readAllStandardError()));
        return std::nullopt;
    }
    return out;
}

std::optional<ExportedTable> mdbExport(const QString& file, const QString& table, QString& error) {
    const std::optional<QByteArray> out = run(QStringLiteral("mdb-export"), {file, table}, error);
    if (!out)
        return std::nullopt;
    std::optional<std::vector<std::vector<QByteArray>>> rows = parseCsv(*out, error);
    if (!rows)
        return std::nullopt;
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
    return QString::fromUtf8(*out).split(u'\n', Qt::SkipEmptyParts);
}

std::optional<QJsonObject> mdbReaderDump(const QString& file, QString& error) {
    const QString script = QStringLiteral(NODE_TOOLS_DIR "/dump.mjs");
    if (!QFileInfo::exists(QStringLiteral(NODE_TOOLS_DIR "/node_modules/mdb-reader/package.json"))) {
        error = QStringLiteral("mdb-reader is not installed: run npm ci --prefix tests/node");
        return std::nullopt;
    }
    const std::optional<QByteArray> out = run(QStringLiteral("node"), {script, file}, error);
    if (!out)
        return std::nullopt;
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(*out, &parse);
    if (!doc.isObject()) {
        error = QStringLiteral("dump.mjs gave no JSON object: %1").arg(parse.errorString());
        return std::nullopt;
    }
    return doc.object();
}

} // namespace readers
