#include "Collector.h"

#include "Collation.h"
#include "VolumeName.h"

#include <numeric>

namespace mkdict {

std::vector<jet::Table> emptyVolumes() {
    std::vector<jet::Table> volumes;
    for (std::string_view name : lookup::kVolumeNames)
        volumes.push_back({QString::fromLatin1(name.data(), qsizetype(name.size())), jet::dictionaryColumns(), {}});
    return volumes;
}

qint64 Report::totalHeadwords() const {
    return std::accumulate(headwords.begin(), headwords.end(), qint64(0));
}

qint64 Report::totalSkipped() const {
    return std::accumulate(skipped.begin(), skipped.end(), qint64(0));
}

Collector::Collector(QString format, QString source, ProgressFn progress)
    : volumes_(emptyVolumes()), progress_(std::move(progress)) {
    report_.format = std::move(format);
    report_.source = std::move(source);
}

void Collector::card(qint64 done, qint64 total) {
    ++report_.cards;
    if (progress_ && report_.cards % kProgressEvery == 0)
        progress_(Progress{report_.cards, done, total});
}

QString searchableHeadword(const QString& headword) {
    QString out = headword.normalized(QString::NormalizationForm_C);
    out.removeIf([](QChar c) { return c == QChar(0x0301) || c == QChar(0x0300); });
    return out;
}

bool Collector::add(const QString& given, const QString& entry, const Location& where) {
    if (observer_)
        observer_(given, entry, where);
    const QString headword = searchableHeadword(given);
    if (headword.size() > kMaxHeadwordUnits) {
        skip(SkipReason::TooLong, where, headword);
        return false;
    }
    const std::optional<std::string_view> volume = lookup::VolumeForHeadword(headword);
    if (!volume) {
        skip(SkipReason::NoVolume, where, headword);
        return false;
    }
    const int index = lookup::VolumeIndex(*volume);
    volumes_[size_t(index)].rows.push_back({headword, entry});
    ++report_.headwords[size_t(index)];
    return true;
}

void Collector::skip(SkipReason reason, const Location& where, const QString& what) {
    if (report_.skipped[size_t(reason)]++ < Report::kListedPerReason && reason != SkipReason::ServiceEntry)
        report_.listed.push_back({reason, where, what});
}

std::vector<jet::Table> Collector::takeVolumes() {
    std::vector<jet::Table> out = std::move(volumes_);
    for (jet::Table& volume : out) {
        std::vector<QString> headwords;
        headwords.reserve(volume.rows.size());
        for (const jet::Row& row : volume.rows)
            headwords.push_back(*row[0]);
        std::vector<jet::Row> ordered;
        ordered.reserve(volume.rows.size());
        for (const int i : lookup::dictionaryOrder(headwords))
            ordered.push_back(std::move(volume.rows[size_t(i)]));
        volume.rows = std::move(ordered);
    }
    volumes_ = emptyVolumes();
    return out;
}

QString skipReasonText(SkipReason reason) {
    switch (reason) {
    case SkipReason::NoVolume:
        return tr8("заголовок не относится ни к одному тому (тома — русские буквы)");
    case SkipReason::TooLong:
        return tr8("заголовок длиннее %1 знаков (поле ogl): сократите его в источнике").arg(kMaxHeadwordUnits);
    case SkipReason::BadHeadword:
        return tr8("заголовок не разобрать (скобки или больше %1 необязательных частей)").arg(kMaxOptionalParts);
    case SkipReason::ServiceEntry:
        return tr8("служебная запись dictd (00-database-…), не заголовок");
    case SkipReason::Media:
        return tr8("звук или картинка (в статье остаётся только текст)");
    case SkipReason::UnknownPart:
        return tr8("часть статьи StarDict неизвестного здесь типа");
    }
    return {};
}

QString summaryText(const Report& r) {
    QString s;
    s += tr8("Источник: %1 (%2)\n").arg(r.source, r.format);
    s += tr8("Карточек: %1").arg(r.cards);
    if (r.subEntries > 0)
        s += tr8(" (из них подстатей: %1)").arg(r.subEntries);
    s += tr8("\nЗаголовков записано: %1\nПо томам:").arg(r.totalHeadwords());
    for (int v = 0; v < kVolumeCount; ++v) {
        if (v % 11 == 0)
            s += QStringLiteral("\n ");
        const std::string_view name = lookup::kVolumeNames[size_t(v)];
        s += QStringLiteral(" %1 %2")
                 .arg(QString::fromLatin1(name.data(), qsizetype(name.size())))
                 .arg(r.headwords[size_t(v)]);
    }
    s += tr8("\nПропущено: %1\n").arg(r.totalSkipped());
    for (int k = 0; k < kSkipReasonCount; ++k) {
        const qint64 count = r.skipped[size_t(k)];
        if (count == 0)
            continue;
        s += tr8("  %1: %2\n").arg(skipReasonText(SkipReason(k))).arg(count);
        qint64 shown = 0;
        for (const Skip& skip : r.listed) {
            if (skip.reason != SkipReason(k))
                continue;
            ++shown;
            s += QStringLiteral("    %1: «%2»").arg(skip.where.text(), skip.what);
            if (skip.reason == SkipReason::TooLong)
                s += tr8(" (длина %1)").arg(skip.what.size());
            s += u'\n';
        }
        if (shown < count)
            s += tr8("    … и ещё %1\n").arg(count - shown);
    }
    return s;
}

} // namespace mkdict
