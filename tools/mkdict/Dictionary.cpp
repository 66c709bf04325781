#include "Dictionary.h"

#include "Dictd.h"
#include "Dsl.h"
#include "StarDict.h"
#include "VolumeName.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <limits>
#include <optional>

namespace mkdict {

namespace {

// The entry text with its escapes resolved, or none when an escape is bad (`bad` names it).
std::optional<QString> unescape(QStringView entry, QString& bad) {
    QString out;
    out.reserve(entry.size());
    for (qsizetype i = 0; i < entry.size(); ++i) {
        const QChar c = entry[i];
        if (c != u'\\') {
            out.append(c);
            continue;
        }
        if (i + 1 == entry.size()) {
            bad = QStringLiteral("\\");
            return std::nullopt;
        }
        const QChar next = entry[++i];
        if (next == u'n') {
            out.append(u'\n');
        } else if (next == u'\\') {
            out.append(u'\\');
        } else {
            bad = QStringView(entry).mid(i - 1, next.isHighSurrogate() ? 3 : 2).toString();
            return std::nullopt;
        }
    }
    return out;
}

// The longest line that can hold a card a volume takes: a headword and an entry of the most units,
// each unit of three UTF-8 bytes at most (a backslash escape is two), a tab and a CR.
constexpr qsizetype kMaxTsvLineBytes = 3 * kMaxHeadwordUnits + 1 + 3 * qsizetype(kMaxEntryUnits) + 1;

void parseTsv(LineReader& lines, const QString& fileName, Collector& out) {
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QByteArrayView bytes;
    while (lines.next(bytes)) {
        const int lineNo = int(lines.lineNumber());
        if (lineNo == 1 && bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        const Location where{fileName, lineNo, -1};
        auto error = [&](const QString& reason) { return InputError(where, reason); };

        utf8.resetState();
        const QString line = utf8.decode(bytes);
        if (utf8.hasError())
            throw error(tr8("неверная последовательность UTF-8"));
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0)
            throw error(tr8("нет табуляции между заголовком и статьёй"));
        const QStringView headword = QStringView(line).left(tab);
        if (headword.isEmpty())
            throw error(tr8("пустой заголовок"));
        QString bad;
        std::optional<QString> entry = unescape(QStringView(line).mid(tab + 1), bad);
        if (!entry)
            throw error(tr8("неверная экранированная последовательность «%1» (допустимы \\n и \\\\)").arg(bad));

        out.card(lines.done(), lines.total());
        out.add(headword.toString(), *entry, where);
    }
}

bool hasSuffix(const QString& path, const char* suffix) {
    return path.endsWith(QLatin1StringView(suffix), Qt::CaseInsensitive);
}

std::optional<QString> withSuffix(const QString& base, const char* suffix) {
    const QString path = base + QLatin1StringView(suffix);
    return QFileInfo(path).isFile() ? std::optional<QString>(path) : std::nullopt;
}

// By the file's first bytes (inflated when it is gzip: only as many as that takes).
Format formatByContent(const QString& path) {
    QByteArray head(1 << 16, Qt::Uninitialized);
    head.truncate(ByteStream(path, Gzip::Inflate, std::numeric_limits<qint64>::max()).read(head.data(), head.size()));
    if (head.startsWith("StarDict's dict ifo file"))
        return Format::StarDict;
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return Format::Dsl;
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    for (const char* key : {"#NAME", "#INDEX_LANGUAGE", "#CONTENTS_LANGUAGE"})
        if (head.startsWith(key))
            return Format::Dsl;
    return Format::Tsv;
}

} // namespace

Source detectSource(const QString& path) {
    if (hasSuffix(path, ".ifo"))
        return {Format::StarDict, path};
    if (hasSuffix(path, ".index"))
        return {Format::Dictd, path};
    if (hasSuffix(path, ".dsl") || hasSuffix(path, ".dsl.dz"))
        return {Format::Dsl, path};
    for (const char* companion : {".idx", ".idx.gz", ".dict", ".dict.dz", ".syn", ".syn.dz"}) {
        if (!hasSuffix(path, companion))
            continue;
        const QString base = path.chopped(qsizetype(qstrlen(companion)));
        if (std::optional<QString> ifo = withSuffix(base, ".ifo"))
            return {Format::StarDict, *ifo};
        if (!QByteArrayView(companion).startsWith(".dict"))
            continue;
        if (std::optional<QString> index = withSuffix(base, ".index"))
            return {Format::Dictd, *index};
    }
    return {formatByContent(path), path};
}

std::vector<jet::Table> parseDictionary(QByteArrayView tsv, const QString& fileName) {
    Collector out(QStringLiteral("TSV"), fileName);
    LineReader lines(tsv, fileName, kMaxTsvLineBytes);
    parseTsv(lines, fileName, out);
    return out.takeVolumes();
}

Conversion readSource(const QString& inputPath, const BuildOptions& options, const QString& spillFolder) {
    const Source source = detectSource(inputPath);
    static const char* const names[] = {"TSV", "DSL", "StarDict", "dictd"};
    if (!options.encoding.isEmpty() && source.format != Format::Dsl)
        throw InputError(source.path, 0,
                         tr8("кодировка указывается только для словаря DSL, а это %1 (всегда UTF-8)")
                             .arg(QString::fromLatin1(names[int(source.format)])));
    Collector out(QString::fromLatin1(names[int(source.format)]), inputPath, options.progress, spillFolder);
    switch (source.format) {
    case Format::Tsv: {
        LineReader lines(source.path, kMaxTsvLineBytes);
        parseTsv(lines, source.path, out);
        break;
    }
    case Format::Dsl:
        readDsl(source.path, out, options.encoding);
        break;
    case Format::StarDict:
        readStarDict(source.path, out);
        break;
    case Format::Dictd:
        readDictd(source.path, out);
        break;
    }
    const Report& r = out.report();
    if (r.totalHeadwords() == 0) {
        QString why = tr8("в источнике нет ни одной карточки");
        if (r.cards > 0) {
            why = tr8("ни один заголовок не помещён в тома (карточек: %1)").arg(r.cards);
            for (const Skip& skip : r.listed) {
                if (skip.reason == SkipReason::Media || skip.reason == SkipReason::UnknownPart)
                    continue;
                why += tr8(": %1, например «%2» (%3)").arg(skipReasonText(skip.reason), skip.what, skip.where.text());
                break;
            }
        }
        throw InputError(source.path, 0, why + tr8("; файл словаря не записан"));
    }
    const FileSize size = out.fileSize();
    return {out.takeVolumeSources(), r, size};
}

namespace {

// Refuses a dictionary whose file would pass jet::kMaxFileBytes, before a byte of it is written: by
// the bounds of its size, and when they leave it open, by measuring the file.
void checkFileSize(const Conversion& c, qint64 maxFileBytes) {
    qint64 bytes = c.size.lower;
    if (c.size.lower <= maxFileBytes && c.size.upper > maxFileBytes)
        bytes = jet::measureDatabase(c.volumes, {.maxFileBytes = std::numeric_limits<qint64>::max()}).fileBytes;
    if (bytes <= maxFileBytes)
        return;
    const qint64 fit = qint64(double(c.report.cards) * double(maxFileBytes) / double(bytes));
    throw InputError(c.report.source, 0,
                     tr8("в источнике %1 карточек, и файл словаря вышел бы больше %2 байт (%3 байт), а больше "
                         "Access не открывает; поместится около %4 карточек: разделите источник; файл словаря не "
                         "записан")
                         .arg(c.report.cards)
                         .arg(maxFileBytes)
                         .arg(bytes)
                         .arg(fit));
}

} // namespace

Report buildDictionary(const QString& inputPath, const QString& outputPath, const BuildOptions& options) {
    const QString target = jet::outputTarget(outputPath);
    const auto isSource = [&] {
        return InputError(outputPath, 0,
                          tr8("это файл источника: словарь нельзя записать поверх его источника; укажите другой "
                              "файл"));
    };
    forgetFilesRead();
    const QString source = QFileInfo(inputPath).canonicalFilePath();
    if (!source.isEmpty() && QFileInfo(target).canonicalFilePath() == source)
        throw isSource();
    Conversion c = readSource(inputPath, options, QFileInfo(target).absolutePath());
    if (wasRead(target))
        throw isSource();
    checkFileSize(c, options.maxFileBytes);
    if (options.progress)
        options.progress(Progress{c.report.cards, 0, 0, true});
    jet::writeDatabase(target, c.volumes, {.maxFileBytes = options.maxFileBytes});
    return c.report;
}

} // namespace mkdict
