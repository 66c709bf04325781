#include "tools/mkdict/Dictionary.h"

#include "lookup/VolumeName.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace mkdict {

namespace {

QString tr8(const char* utf8) {
    return QString::fromUtf8(utf8);
}

std::string whatOf(const QString& file, int line, const QString& reason) {
    if (line == 0)
        return QStringLiteral("%1: %2").arg(file, reason).toStdString();
    return QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(reason).toStdString();
}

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

} // namespace

InputError::InputError(const QString& file, int line, const QString& reason)
    : std::runtime_error(whatOf(file, line, reason)), file_(file), line_(line), reason_(reason) {}

std::vector<jet4::Table> emptyVolumes() {
    std::vector<jet4::Table> volumes;
    for (std::string_view name : lookup::kVolumeNames)
        volumes.push_back({QString::fromLatin1(name.data(), qsizetype(name.size())), jet4::dictionaryColumns(), {}});
    return volumes;
}

std::vector<jet4::Table> parseDictionary(QByteArrayView tsv, const QString& fileName) {
    std::vector<jet4::Table> volumes = emptyVolumes();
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

        volumes[size_t(lookup::VolumeIndex(*volume))].rows.push_back({headword.toString(), std::move(entry)});
    }
    return volumes;
}

jet4::Summary buildDictionary(const QString& inputPath, const QString& outputPath) {
    QFile in(inputPath);
    if (!in.open(QIODevice::ReadOnly))
        throw InputError(inputPath, 0, tr8("не удалось открыть файл: %1").arg(in.errorString()));
    const QByteArray tsv = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw InputError(inputPath, 0, tr8("не удалось прочитать файл: %1").arg(in.errorString()));
    return jet4::writeDatabase(outputPath, parseDictionary(tsv, inputPath));
}

} // namespace mkdict
