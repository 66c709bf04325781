/*
 * Turns rows in memory into escaped text lines and back. Writing and parsing apply the same
 * headword check, so a headword that tsvLine accepts passes again when parseTsvLine reads the
 * line. parseTsv cuts the text at line feeds and hands each piece, with its number, to
 * parseTsvLine; that works because a line break inside an entry is stored as an escape. Bad input
 * ends in a TsvError, and only the messages from parsing carry a line number.
 */
#include "Tsv.h"

#include "VolumeName.h"

#include <QStringDecoder>

#include <algorithm>

namespace corpus {
namespace {

[[noreturn]] void fail(qsizetype lineNumber, const QString& what) {
    throw TsvError(QStringLiteral("Строка %1: %2").arg(lineNumber).arg(what).toStdString());
}

bool hasForbiddenHeadwordChar(QStringView headword) {
    return std::any_of(headword.begin(), headword.end(),
                       [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u'\\'; });
}

// Returns an empty string for a placeable headword. The narrower tests come first, because
// volumeForHeadword refuses the same cases but could not say why.
QString placementProblem(QStringView headword) {
    if (headword.isEmpty())
        return QStringLiteral("пустое заглавное слово");
    if (headword.size() > kMaxHeadwordUnits)
        return QStringLiteral("заглавное слово «%1» длиннее %2 знаков").arg(headword).arg(kMaxHeadwordUnits);
    if (hasForbiddenHeadwordChar(headword))
        return QStringLiteral("в заглавном слове «%1» есть табуляция, перевод строки или обратная косая черта")
            .arg(headword);
    if (!volumeForHeadword(headword))
        return QStringLiteral("заглавное слово «%1» не попадает ни в один том").arg(headword);
    return {};
}

} // namespace

std::optional<std::string_view> volumeForHeadword(QStringView headword) {
    if (headword.isEmpty() || headword.size() > kMaxHeadwordUnits || hasForbiddenHeadwordChar(headword))
        return std::nullopt;
    return lookup::VolumeForHeadword(headword);
}

QByteArray tsvLine(const Row& row) {
    if (const QString problem = placementProblem(row.headword); !problem.isEmpty())
        throw TsvError(problem.toStdString());
    const QByteArray entry = row.entry.toUtf8();
    QByteArray line = row.headword.toUtf8();
    // Room for the tab, the line feed and one escape per 64 bytes: 100 escapes for an entry of
    // 6,400 bytes. With more, the array just grows.
    line.reserve(line.size() + entry.size() + entry.size() / 64 + 2);
    line.append('\t');
    const char* p = entry.constData();
    const char* const end = p + entry.size();
    while (p < end) {
        const char* q = p;
        // Comparing single bytes cannot split a character: in UTF-8 the bytes of a non-ASCII
        // character are all 0x80 or above.
        while (q < end && *q != '\n' && *q != '\\' && *q != '\t' && *q != '\r')
            ++q;
        line.append(p, q - p);
        if (q == end)
            break;
        if (*q == '\t' || *q == '\r')
            throw TsvError(
                QStringLiteral("статья «%1» содержит табуляцию или возврат каретки").arg(row.headword).toStdString());
        line.append(*q == '\n' ? "\\n" : "\\\\", 2);
        p = q + 1;
    }
    line.append('\n');
    return line;
}

Row parseTsvLine(QByteArrayView line, qsizetype lineNumber) {
    const qsizetype tab = line.indexOf('\t');
    if (tab < 0)
        fail(lineNumber, QStringLiteral("нет табуляции между заглавным словом и статьёй"));
    if (line.indexOf('\r') >= 0)
        fail(lineNumber, QStringLiteral("возврат каретки внутри строки"));
    QByteArray entry;
    entry.reserve(line.size() - tab);
    for (qsizetype i = tab + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t')
            fail(lineNumber, QStringLiteral("вторая табуляция в строке"));
        if (c != '\\') {
            entry.append(c);
            continue;
        }
        // A backslash at the very end gets '\0' here, which matches neither escape and is refused.
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (next == 'n')
            entry.append('\n');
        else if (next == '\\')
            entry.append('\\');
        else
            fail(lineNumber, QStringLiteral("неизвестная последовательность после обратной косой черты"));
        // Steps over the second character of the escape, so that two backslashes followed by "n"
        // read as a backslash and a letter, not as a line break.
        ++i;
    }
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    Row row;
    row.headword = decode(line.first(tab));
    row.entry = decode(entry);
    // The conversions run at the two assignments above, so the error flag is asked for after both
    // and covers headword and entry together.
    if (decode.hasError())
        fail(lineNumber, QStringLiteral("текст не в кодировке UTF-8"));
    if (const QString problem = placementProblem(row.headword); !problem.isEmpty())
        fail(lineNumber, problem);
    return row;
}

std::vector<Row> parseTsv(QByteArrayView text) {
    std::vector<Row> rows;
    qsizetype start = 0;
    // A final line feed adds no row: in 20 bytes ending with one, start becomes 20 and the loop
    // stops. An empty line in between does reach parseTsvLine, which misses its tab.
    for (qsizetype number = 1; start < text.size(); ++number) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        rows.push_back(parseTsvLine(text.sliced(start, end - start), number));
        start = end + 1;
    }
    return rows;
}

} // namespace corpus
