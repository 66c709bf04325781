#include "Dictionary.h"

#include "Dictd.h"
#include "Dsl.h"
#include "StarDict.h"
#include "VolumeName.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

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

void parseTsv(QByteArrayView tsv, const QString& fileName, Collector& out) {
    if (tsv.startsWith("\xEF\xBB\xBF"))
        tsv = tsv.sliced(3);
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    int lineNo = 0;
    qsizetype pos = 0;
    while (pos < tsv.size()) {
        ++lineNo;
        qsizetype end = tsv.indexOf('\n', pos);
        if (end < 0)
            end = tsv.size();
        QByteArrayView bytes = tsv.sliced(pos, end - pos);
        pos = end + 1;
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        auto error = [&](const QString& reason) { return InputError(fileName, lineNo, reason); };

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
        if (headword.size() > kMaxHeadwordUnits)
            throw error(tr8("заголовок длиннее %1 знаков (%2)").arg(kMaxHeadwordUnits).arg(headword.size()));
        const std::optional<std::string_view> volume = lookup::VolumeForHeadword(headword);
        if (!volume)
            throw error(tr8("заголовок «%1» не относится ни к одному тому").arg(headword));
        QString bad;
        std::optional<QString> entry = unescape(QStringView(line).mid(tab + 1), bad);
        if (!entry)
            throw error(tr8("неверная экранированная последовательность «%1» (допустимы \\n и \\\\)").arg(bad));

        out.card(pos, tsv.size());
        out.add(headword.toString(), *entry, Location{fileName, lineNo, -1});
    }
}

bool hasSuffix(const QString& path, const char* suffix) {
    return path.endsWith(QLatin1StringView(suffix), Qt::CaseInsensitive);
}

std::optional<QString> withSuffix(const QString& base, const char* suffix) {
    const QString path = base + QLatin1StringView(suffix);
    return QFileInfo(path).isFile() ? std::optional<QString>(path) : std::nullopt;
}

Format formatByContent(const QString& path) {
    QByteArray head;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw InputError(path, 0, tr8("не удалось открыть файл: %1").arg(f.errorString()));
        head = f.read(1 << 16);
    }
    if (isGzip(head))
        head = readMaybeCompressed(path).left(1 << 16);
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
    parseTsv(tsv, fileName, out);
    return out.takeVolumes();
}

Conversion readSource(const QString& inputPath, const ProgressFn& progress) {
    const Source source = detectSource(inputPath);
    static const char* const names[] = {"TSV", "DSL", "StarDict", "dictd"};
    Collector out(QString::fromLatin1(names[int(source.format)]), inputPath, progress);
    switch (source.format) {
    case Format::Tsv:
        parseTsv(readFile(source.path), source.path, out);
        break;
    case Format::Dsl:
        readDsl(readMaybeCompressed(source.path), source.path, out);
        break;
    case Format::StarDict:
        readStarDict(source.path, out);
        break;
    case Format::Dictd:
        readDictd(source.path, out);
        break;
    }
    const Report& r = out.report();
    if (source.format != Format::Tsv && r.totalHeadwords() == 0) {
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
    return {out.takeVolumes(), r};
}

Report buildDictionary(const QString& inputPath, const QString& outputPath, const ProgressFn& progress) {
    Conversion c = readSource(inputPath, progress);
    if (progress)
        progress(Progress{c.report.cards, 0, 0, true});
    jet::writeDatabase(outputPath, c.volumes);
    return c.report;
}

} // namespace mkdict
