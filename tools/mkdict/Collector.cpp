#include "Collector.h"

#include "Collation.h"
#include "Headwords.h"
#include "VolumeName.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <numeric>
#include <utility>

#include <unistd.h>

namespace mkdict {

std::vector<jet::Table> emptyVolumes() {
    std::vector<jet::Table> volumes;
    for (std::string_view name : lookup::kVolumeNames)
        volumes.push_back({lookup::VolumeTableName(name), jet::dictionaryColumns(), {}});
    return volumes;
}

qint64 Report::totalHeadwords() const {
    return std::accumulate(headwords.begin(), headwords.end(), qint64(0));
}

qint64 Report::totalSkipped() const {
    return std::accumulate(skipped.begin(), skipped.end(), qint64(0));
}

namespace {

// Entries as UTF-16 units in a file of their own that has no name (removed as soon as it is made),
// appended through a buffer and read back by offset.
class EntryFile {
public:
    explicit EntryFile(const QString& folder) : fd_(temporaryFile(folder)), dir_(temporaryFolder(folder)) {}
    ~EntryFile() { ::close(fd_); }
    EntryFile(const EntryFile&) = delete;
    EntryFile& operator=(const EntryFile&) = delete;

    qint64 append(QStringView text) {
        const qint64 at = written_ + qint64(buffer_.size());
        const auto* bytes = reinterpret_cast<const char*>(text.utf16());
        buffer_.insert(buffer_.end(), bytes, bytes + text.size() * 2);
        if (buffer_.size() >= kBufferBytes)
            flush();
        return at;
    }

    QString read(qint64 at, qsizetype units) {
        if (at + units * 2 > written_)
            flush();
        QString text(units, Qt::Uninitialized);
        qint64 done = 0;
        while (done < units * 2) {
            const ssize_t got =
                ::pread(fd_, reinterpret_cast<char*>(text.data()) + done, size_t(units * 2 - done), off_t(at + done));
            if (got <= 0)
                fail(got < 0 ? errno : EIO);
            done += got;
        }
        return text;
    }

private:
    static constexpr std::size_t kBufferBytes = std::size_t(1) << 20;

    void flush() {
        if (const int error = writeAt(fd_, buffer_.data(), qsizetype(buffer_.size()), written_))
            fail(error);
        written_ += qint64(buffer_.size());
        buffer_.clear();
    }

    [[noreturn]] void fail(int error) const {
        throw jet::WriteError(tr8("Не удалось записать или прочитать временный файл статей в «%1»: %2")
                                  .arg(dir_, jet::systemErrorText(error))
                                  .toStdString());
    }

    int fd_ = -1;
    QString dir_;
    qint64 written_ = 0;
    std::vector<char> buffer_;
};

// The writer's pages a volume's rows fill, at least and at most (Jet 4, the dictionary's two
// columns; see JetWriter.cpp: a row is 11 bytes, its headword and its memo field, and takes a
// 2-byte slot; memo values over kInlineMemoMaxBytes go to LVAL pages, 16 of them open at a time,
// of which two in a row always hold more than a page; longer ones than kSingleLvalMaxBytes in
// chains of whole pages).
struct VolumeSize {
    qint64 dataBytes = 0; // rows with their slots
    int largestRow = 0;
    qint64 lvalBytes = 0; // LVAL rows with their slots, beyond whole chain pages
    qint64 chainPages = 0;
    qint64 chains = 0;

    void add(qsizetype headwordUnits, qsizetype entryUnits) {
        const qint64 memo = 2 * qint64(entryUnits);
        const int row =
            int(11 + 2 * headwordUnits + jet::kMemoFieldBytes + (memo <= jet::kInlineMemoMaxBytes ? memo : 0));
        dataBytes += row + 2;
        largestRow = std::max(largestRow, row);
        if (memo <= jet::kInlineMemoMaxBytes)
            return;
        if (memo <= jet::kSingleLvalMaxBytes) {
            lvalBytes += memo + 2;
            return;
        }
        ++chains;
        chainPages += memo / jet::kLvalChunkBytes;
        if (memo % jet::kLvalChunkBytes)
            lvalBytes += memo % jet::kLvalChunkBytes + 4 + 2;
    }

    static qint64 pagesOf(qint64 bytes, qint64 room) { return (bytes + room - 1) / room; }

    // Each volume's definition and map pages, and the usage map's bitmap pages of a large volume.
    qint64 lowerPages() const {
        return 2 + pagesOf(dataBytes, jet::kDataPageRoom) + chainPages + pagesOf(lvalBytes, jet::kDataPageRoom);
    }
    qint64 upperPages() const {
        const qint64 data = pagesOf(dataBytes, jet::kDataPageRoom - largestRow - 2 - 16) + 1;
        return 2 + data / (8 * (jet::kPageSize - 4)) + 2 + data + chainPages +
               2 * pagesOf(lvalBytes, jet::kDataPageRoom - 18) + 1 + 16 * chains;
    }
};

struct StoredRow {
    qint64 entryAt = 0;
    quint32 entryUnits = 0;
};

struct VolumeRows {
    lookup::detail::Headwords headwords; // row r's headword is headwords.at(r)
    std::vector<StoredRow> rows;         // in the order added
    std::vector<int> order;              // dictionary position -> row, once ordered
    VolumeSize size;
};

} // namespace

class PlacedRows {
public:
    explicit PlacedRows(const QString& spillFolder) : entries_(spillFolder) {}

    void add(int volume, const QString& headword, const QString& entry) {
        VolumeRows& v = volumes_[size_t(volume)];
        v.headwords.append(headword);
        v.rows.push_back({entries_.append(entry), quint32(entry.size())});
        v.size.add(headword.size(), entry.size());
    }

    FileSize fileSize() const {
        constexpr qint64 kFilePages = 5; // header, global usage map, catalog, its maps, its rows
        FileSize s{kFilePages, kFilePages};
        for (const VolumeRows& v : volumes_) {
            s.lower += v.size.lowerPages();
            s.upper += v.size.upperPages();
        }
        return {s.lower * jet::kPageSize, s.upper * jet::kPageSize};
    }

    // Every volume's dictionary order.
    void order() {
        for (VolumeRows& v : volumes_)
            v.order = lookup::detail::orderVolume(v.headwords).order;
    }

    std::size_t count(int volume) const { return volumes_[size_t(volume)].rows.size(); }

    // The row at dictionary position `i` of `volume`: its headword, and its entry when `entry`.
    jet::Row row(int volume, std::size_t i, bool entry) {
        const VolumeRows& v = volumes_[size_t(volume)];
        const auto at = size_t(v.order[i]);
        const StoredRow& r = v.rows[at];
        return {v.headwords.at(at).toString(),
                entry ? std::optional<QString>(entries_.read(r.entryAt, r.entryUnits)) : std::optional<QString>()};
    }

private:
    std::array<VolumeRows, kVolumeCount> volumes_;
    EntryFile entries_;
};

Collector::Collector(QString format, QString source, ProgressFn progress, const QString& spillFolder)
    : rows_(std::make_shared<PlacedRows>(spillFolder)), spillFolder_(spillFolder), progress_(std::move(progress)) {
    report_.format = std::move(format);
    report_.source = std::move(source);
}

Collector::~Collector() = default;

void Collector::restart() {
    rows_ = std::make_shared<PlacedRows>(spillFolder_);
    Report fresh;
    fresh.format = report_.format;
    fresh.source = report_.source;
    report_ = std::move(fresh);
}

void Collector::card(qint64 done, qint64 total) {
    ++report_.cards;
    if (progress_ && report_.cards % kProgressEvery == 0)
        progress_(Progress{report_.cards, done, total});
}

QString storedHeadword(const QString& headword) {
    return headword.normalized(QString::NormalizationForm_C);
}

bool Collector::add(const QString& given, const QString& entry, const Location& where) {
    if (observer_)
        observer_(given, entry, where);
    const QString headword = storedHeadword(given);
    if (headword.size() > kMaxHeadwordUnits) {
        skip(SkipReason::TooLong, where, headword);
        return false;
    }
    const std::optional<std::string_view> volume =
        lookup::VolumeForHeadword(lookup::detail::withoutStressMarks(headword));
    if (!volume) {
        skip(SkipReason::NoVolume, where, headword);
        return false;
    }
    if (entry.size() > kMaxEntryUnits)
        throw InputError(where, tr8("статья «%1» длиннее %2 знаков (%3): такую карточку не вместит ни один том")
                                    .arg(headword)
                                    .arg(kMaxEntryUnits)
                                    .arg(entry.size()));
    const int index = lookup::VolumeIndex(*volume);
    rows_->add(index, headword, entry);
    ++report_.headwords[size_t(index)];
    return true;
}

void Collector::skip(SkipReason reason, const Location& where, const QString& what) {
    if (report_.skipped[size_t(reason)]++ < Report::kListedPerReason && reason != SkipReason::ServiceEntry)
        report_.listed.push_back({reason, where, what});
}

FileSize Collector::fileSize() const {
    return rows_->fileSize();
}

std::shared_ptr<PlacedRows> Collector::takeRows() {
    std::shared_ptr<PlacedRows> rows = std::exchange(rows_, std::make_shared<PlacedRows>(spillFolder_));
    rows->order();
    return rows;
}

std::vector<jet::Table> Collector::takeVolumes() {
    const std::shared_ptr<PlacedRows> rows = takeRows();
    std::vector<jet::Table> out = emptyVolumes();
    for (int v = 0; v < kVolumeCount; ++v)
        for (std::size_t i = 0; i < rows->count(v); ++i)
            out[size_t(v)].rows.push_back(rows->row(v, i, true));
    return out;
}

std::vector<jet::Table> Collector::takeVolumeSources() {
    const std::shared_ptr<PlacedRows> rows = takeRows();
    std::vector<jet::Table> out = emptyVolumes();
    for (int v = 0; v < kVolumeCount; ++v)
        out[size_t(v)].source = {rows->count(v),
                                 [rows, v](std::size_t i, bool memos) { return rows->row(v, i, memos); }};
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

QString volumeLabel(int volume) {
    // The volumes of lookup::kVolumeNames by their letters; П and С by the second letters each holds.
    static const char* const kLabels[] = {
        "А", "Б", "В", "Г", "Д", "Е",         "Ё",      "Ж",         "З", "И",         "Й",
        "К", "Л", "М", "Н", "О", "П (па–пн)", "П (по)", "П (пп–пя)", "Р", "С (са–см)", "С (сн–ся)",
        "Т", "У", "Ф", "Х", "Ц", "Ч",         "Ш",      "Щ",         "Э", "Ю",         "Я"};
    static_assert(std::size(kLabels) == lookup::kVolumeNames.size());
    return tr8(kLabels[volume]);
}

bool isHeadwordSkip(SkipReason reason) {
    return reason != SkipReason::Media && reason != SkipReason::UnknownPart;
}

QString summaryText(const Report& r) {
    QString s;
    s += tr8("Источник: %1 (%2)\n").arg(r.source, r.format);
    s += tr8("Карточек: %1").arg(r.cards);
    if (r.subEntries > 0)
        s += tr8(" (из них подстатей: %1)").arg(r.subEntries);
    s += tr8("\nЗаголовков записано: %1\nПо томам:").arg(r.totalHeadwords());
    for (int v = 0; v < kVolumeCount; ++v)
        s += (v % 11 == 0 ? QStringLiteral("\n  ") : QStringLiteral(", ")) +
             QStringLiteral("%1 %2").arg(volumeLabel(v)).arg(r.headwords[size_t(v)]);
    s += u'\n';
    for (const bool headwords : {true, false}) {
        qint64 total = 0;
        for (int k = 0; k < kSkipReasonCount; ++k)
            total += isHeadwordSkip(SkipReason(k)) == headwords ? r.skipped[size_t(k)] : 0;
        if (headwords)
            s += tr8("Пропущено заголовков: %1\n").arg(total);
        else if (total > 0)
            s += tr8("Отброшено из статей: %1\n").arg(total);
        for (int k = 0; k < kSkipReasonCount; ++k) {
            const qint64 count = r.skipped[size_t(k)];
            if (count == 0 || isHeadwordSkip(SkipReason(k)) != headwords)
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
            if (shown > 0 && shown < count)
                s += tr8("    … и ещё %1\n").arg(count - shown);
        }
    }
    return s;
}

} // namespace mkdict
