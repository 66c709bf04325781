#include "Table.h"

#include "Collation.h"
#include "DictionaryFile.h"
#include "Messages.h"
#include "PrefixIndex.h"
#include "StillFile.h"
#include "VolumeMemory.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace lookup {
namespace {

constexpr int kHeadwordField = 0;
constexpr int kEntryField = 1;

using detail::quoted;
using detail::volumeLetters;

using Order = std::shared_ptr<const detail::VolumeOrder>;

// One volume as read: its rows in file order, their dictionary order, and the prefix index, which
// is built by the first prefix search (opening the volume and showing its first row do not need
// it). Rows and order are immutable once built, so the data set and its memory of read volumes
// share the volume, and the memory of orders its order; like the data set, it is used from one
// thread.
struct Volume {
    detail::VolumeRows rows;
    Order order; // dictionary position -> row in file order

    int size() const { return int(order->order.size()); }
    int firstWithPrefix(QStringView text) const {
        if (!indexed) {
            index.build(rows.headwords, *order);
            indexed = true;
        }
        return index.first(text);
    }

    QStringView headword(int position) const {
        return rows.headwords.at(std::size_t(order->order[std::size_t(position)]));
    }
    detail::RowLocation location(int position) const {
        return rows.locations[std::size_t(order->order[std::size_t(position)])];
    }

private:
    mutable detail::PrefixIndex index;
    mutable bool indexed = false;
};

// The volume of `rows`, in the order `known` when it is the order of these rows (the volume read
// again from the file in the state it was read in before), else in the order worked out now.
std::shared_ptr<const Volume> buildVolume(detail::VolumeRows rows, Order known) {
    auto v = std::make_shared<Volume>();
    v->rows = std::move(rows);
    v->order = known && known->order.size() == v->rows.headwords.size()
                   ? std::move(known)
                   : std::make_shared<const detail::VolumeOrder>(detail::orderVolume(v->rows.headwords));
    return v;
}

} // namespace

struct TADOTable::Impl {
    QString databaseFile = QStringLiteral("db1.mdb");
    QString tableName;
    std::unique_ptr<detail::DictionaryFile> file; // set while open: the state the rows were read from
    std::shared_ptr<const Volume> volume;         // set while open
    int current = -1;
    // The entry of row cachedRow, read from the state the rows were read from.
    mutable int cachedRow = -1;
    mutable QString cachedEntry;
    // The open volume as the file was read after it changed in place under the rows shown: an entry
    // asked for then comes from here (the same headword), and Resync shows these rows.
    struct State {
        std::unique_ptr<detail::DictionaryFile> file;
        std::shared_ptr<const Volume> volume;
    };
    mutable std::optional<State> newer;
    // Volumes read from the file in its current state and the orders of volumes read from it, the
    // open (or last open) one first, then the ones open before it, most recent first, as far as
    // VolumeMemory.h keeps them. Reused only while the file opened has the identity (device,
    // inode, size, modification and change times) they were read under.
    std::vector<std::pair<QString, std::shared_ptr<const Volume>>> read;
    std::vector<std::pair<QString, Order>> orders;
    detail::FileIdentity readFrom;
    bool firstRead = true; // no open has been tried yet
    // The state of the file last known to have held still (read whole, or read as damaged).
    mutable detail::FileIdentity still;

    void remember(const QString& name, std::shared_ptr<const Volume> v) {
        const auto named = [&](const auto& known) { return known.first == name; };
        std::erase_if(read, named);
        std::erase_if(orders, named);
        orders.emplace(orders.begin(), name, v->order);
        read.emplace(read.begin(), name, std::move(v));
        std::vector<std::size_t> rows;
        for (const auto& whole : read)
            rows.push_back(std::size_t(whole.second->size()));
        read.resize(detail::volumesKept(rows));
        std::vector<detail::KnownOrder> known;
        for (const auto& order : orders)
            known.push_back({order.second->order.size(), std::any_of(read.begin(), read.end(), [&](const auto& whole) {
                                 return whole.first == order.first;
                             })});
        const std::vector<bool> kept = detail::ordersKept(rows.front(), known);
        std::size_t at = 0;
        std::erase_if(orders, [&](const auto&) { return !kept[at++]; });
    }
    Order orderKept(const QString& name) const {
        const auto known = std::find_if(orders.begin(), orders.end(), [&](const auto& o) { return o.first == name; });
        return known == orders.end() ? nullptr : known->second;
    }
    void forget() {
        read.clear();
        orders.clear();
    }

    int rows() const { return volume ? volume->size() : 0; }

    // Notifications, told at once or held while controls are disabled; `told` is the current row
    // the listeners last heard of.
    int controlsDisabled = 0;
    bool resetHeld = false, currentHeld = false;
    int told = -1;

    void rowsReplaced(TADOTable& self) {
        if (controlsDisabled > 0) {
            resetHeld = true;
            return;
        }
        Q_EMIT self.rowsReset();
    }
    void currentMoved(TADOTable& self) {
        if (controlsDisabled > 0) {
            currentHeld = true;
            return;
        }
        told = current;
        Q_EMIT self.currentChanged(current);
    }

    StoreError closed(const char* what) const {
        return StoreError(StoreErrorKind::Closed, QStringLiteral("Набор данных закрыт (том %1 не открыт): %2 нельзя.")
                                                      .arg(volumeLetters(tableName), QString::fromUtf8(what)));
    }
    void checkRow(int row) const {
        if (row < 0 || row >= rows())
            throw StoreError(StoreErrorKind::Usage, QStringLiteral("В томе %1 нет строки %2 (строк: %3).")
                                                        .arg(volumeLetters(tableName))
                                                        .arg(row)
                                                        .arg(rows()));
    }

    // How long a read waits for the file to hold still: not at the data set's first open, and
    // kQuietAfterChange after it when the file is not in the state last read (it changed since).
    std::chrono::milliseconds quiet() const {
        return firstRead ? std::chrono::milliseconds(0) : detail::kQuietAfterChange;
    }
    // The open volume read from the file as it now is, once it holds still.
    State readNow() const {
        auto [f, v] = detail::readStill(databaseFile, quiet(), still, [&](detail::DictionaryFile& file) {
            return buildVolume(file.readVolume(tableName), nullptr);
        });
        return {std::move(f), std::move(v)};
    }
    QString entry(int row) const;
    void resync(TADOTable& self);
};

namespace {

// How many headwords equal to the one at `position` come before it (equal headwords are neighbours
// in the order).
int rankAt(const Volume& v, int position) {
    int rank = 0;
    while (position - rank > 0 && v.headword(position - rank - 1) == v.headword(position))
        ++rank;
    return rank;
}

// The position of the `rank`-th headword equal to `word` (the last of them when there are fewer);
// -1 when there is none.
int positionOf(const Volume& v, QStringView word, int rank) {
    const int n = v.size();
    for (int p = 0; p < n; ++p) {
        if (v.headword(p) != word)
            continue;
        while (rank > 0 && p + 1 < n && v.headword(p + 1) == word) {
            ++p;
            --rank;
        }
        return p;
    }
    return -1;
}

// Where `word` is or would stand: its position, else the first headword that begins with the
// longest part of it that some headword begins with; -1 in an empty volume.
int placeOf(const Volume& v, QStringView word, int rank) {
    if (const int p = positionOf(v, word, rank); p >= 0)
        return p;
    for (qsizetype n = word.size(); n > 0; --n)
        if (const int p = v.firstWithPrefix(word.first(n)); p >= 0)
            return p;
    return v.size() == 0 ? -1 : 0;
}

} // namespace

// The entry of `row` from the state the rows were read from; when the file was rewritten in place
// since (that state is gone), the entry of the same headword in the file as it now is (empty when it
// has it no more), read once the file holds still. The rows stay as they are: Resync replaces them.
QString TADOTable::Impl::entry(int row) const {
    if (std::optional<QString> text = file->readEntry(volume->location(row), volume->headword(row)))
        return *text;
    const QStringView word = volume->headword(row);
    const int rank = rankAt(*volume, row);
    for (int attempt = 0;; ++attempt) {
        if (!newer || newer->file->state() != detail::FileState::Same)
            newer = readNow();
        const int at = positionOf(*newer->volume, word, rank);
        if (at < 0)
            return QString();
        if (std::optional<QString> text = newer->file->readEntry(newer->volume->location(at), word))
            return *text;
        newer.reset();
        if (attempt == 3)
            throw detail::keepsChanging(databaseFile);
    }
}

// Shows the open volume as the file now is when it changed since the rows were read (rewritten,
// replaced by a rename; a file removed reads on as it was). The current row keeps its headword
// where the volume still has it, else goes to where that headword would stand. When the file or the
// volume cannot be read now, the data set closes and the StoreError goes on.
void TADOTable::Impl::resync(TADOTable& self) {
    const detail::FileState now = file->state();
    if (now == detail::FileState::Same || now == detail::FileState::Removed)
        return;
    const int before = current;
    const QString currentWord = before >= 0 ? volume->headword(before).toString() : QString();
    const int currentRank = before >= 0 ? rankAt(*volume, before) : 0;
    State fresh;
    try {
        if (newer && newer->file->state() == detail::FileState::Same)
            fresh = std::move(*newer);
        else
            fresh = readNow();
    } catch (const StoreError&) {
        newer.reset();
        file.reset();
        volume.reset();
        current = -1;
        cachedRow = -1;
        cachedEntry.clear();
        rowsReplaced(self);
        currentMoved(self);
        throw;
    }
    newer.reset();
    forget();
    readFrom = fresh.file->identity();
    remember(tableName, fresh.volume);
    file = std::move(fresh.file);
    volume = std::move(fresh.volume);
    cachedRow = -1;
    cachedEntry.clear();
    current = before >= 0 ? placeOf(*volume, currentWord, currentRank) : (rows() > 0 ? 0 : -1);
    rowsReplaced(self);
    currentMoved(self);
}

QStringList TADOTable::KeptVolumes() const {
    QStringList names;
    for (const auto& known : d->read)
        names.append(known.first);
    return names;
}

QStringList TADOTable::KeptOrders() const {
    QStringList names;
    for (const auto& known : d->orders)
        names.append(known.first);
    return names;
}

TADOTable::TADOTable(QObject* owner) : tk::TDataSet(owner), d(std::make_unique<Impl>()) {}

TADOTable::~TADOTable() = default;

QString TADOTable::DatabaseFile() const {
    return d->databaseFile;
}

void TADOTable::SetDatabaseFile(const QString& path) {
    if (Active())
        throw StoreError(
            StoreErrorKind::Usage,
            QStringLiteral("Файл базы данных нельзя сменить, пока открыт том %1.").arg(volumeLetters(d->tableName)));
    d->databaseFile = path;
}

QString TADOTable::TableName() const {
    return d->tableName;
}

void TADOTable::SetTableName(const QString& name) {
    if (Active())
        throw StoreError(StoreErrorKind::Usage,
                         QStringLiteral("Том %1 нельзя сменить на том %2, пока набор данных открыт.")
                             .arg(volumeLetters(d->tableName), volumeLetters(name)));
    d->tableName = name;
}

bool TADOTable::Active() const {
    return d->file != nullptr;
}

void TADOTable::Open() {
    if (Active())
        return;
    if (d->tableName.isEmpty())
        throw StoreError(StoreErrorKind::VolumeMissing,
                         QStringLiteral("Не задан том файла базы данных %1.").arg(quoted(d->databaseFile)));
    // A volume read before is taken again only from the state it was read from.
    const std::chrono::milliseconds quiet = d->quiet();
    d->firstRead = false;
    auto [file, volume] = detail::readStill(d->databaseFile, quiet, d->still, [&](detail::DictionaryFile& f) {
        const bool same = f.identity() == d->readFrom;
        const auto known = std::find_if(d->read.begin(), d->read.end(),
                                        [&](const auto& v) { return same && v.first == d->tableName; });
        if (known == d->read.end())
            return buildVolume(f.readVolume(d->tableName), same ? d->orderKept(d->tableName) : nullptr);
        f.selectVolume(d->tableName);
        return known->second;
    });
    if (!(file->identity() == d->readFrom)) {
        d->forget();
        d->readFrom = file->identity();
    }
    d->newer.reset();
    d->remember(d->tableName, volume);
    d->volume = std::move(volume);
    d->file = std::move(file);
    d->current = d->rows() == 0 ? -1 : 0;
    d->cachedRow = -1;
    d->rowsReplaced(*this);
    if (d->current >= 0)
        d->currentMoved(*this);
}

void TADOTable::Close() {
    if (!Active())
        return;
    const bool moved = d->current >= 0;
    d->file.reset();
    d->volume.reset();
    d->newer.reset();
    d->current = -1;
    d->cachedRow = -1;
    d->cachedEntry.clear();
    d->rowsReplaced(*this);
    if (moved)
        d->currentMoved(*this);
}

void TADOTable::Resync() {
    if (Active())
        d->resync(*this);
}

void TADOTable::DisableControls() {
    ++d->controlsDisabled;
}

void TADOTable::EnableControls() {
    if (d->controlsDisabled == 0 || --d->controlsDisabled > 0)
        return;
    const bool reset = std::exchange(d->resetHeld, false);
    const bool moved = std::exchange(d->currentHeld, false);
    if (reset)
        Q_EMIT rowsReset();
    if (reset ? d->current >= 0 || d->told >= 0 : moved && d->current != d->told) {
        d->told = d->current;
        Q_EMIT currentChanged(d->current);
    }
}

int TADOTable::RecordCount() const {
    return d->rows();
}

int TADOTable::RecNo() const {
    return d->current;
}

void TADOTable::SetRecNo(int row) {
    if (!Active())
        throw d->closed("выбирать строку");
    d->checkRow(row);
    if (row == d->current)
        return;
    d->current = row;
    d->currentMoved(*this);
}

int TADOTable::FieldCount() const {
    return 2;
}

QString TADOTable::FieldName(int field) const {
    switch (field) {
    case kHeadwordField:
        return QStringLiteral("ogl");
    case kEntryField:
        return QStringLiteral("baza");
    default:
        return {};
    }
}

QString TADOTable::FieldText(int row, int field) const {
    if (!Active())
        throw d->closed("читать поля");
    d->checkRow(row);
    if (field == kHeadwordField)
        return d->volume->headword(row).toString();
    if (field != kEntryField)
        throw StoreError(StoreErrorKind::Usage,
                         QStringLiteral("В томе %1 нет поля номер %2.").arg(volumeLetters(d->tableName)).arg(field));
    if (d->cachedRow != row) {
        d->cachedEntry = d->entry(row);
        d->cachedRow = row;
    }
    return d->cachedEntry;
}

QString TADOTable::DisplayText(int row, int field) const {
    if (!Active() || row < 0 || row >= d->rows())
        return {};
    if (field == kHeadwordField)
        return d->volume->headword(row).toString();
    if (field == kEntryField)
        return QStringLiteral("(статья)");
    return {};
}

bool TADOTable::Locate(const QString& keyFields, const QString& keyValue, LocateOptions options) {
    if (!Active())
        throw d->closed("искать");
    const int field = FieldIndex(keyFields);
    if (field < 0)
        throw StoreError(StoreErrorKind::Usage,
                         QStringLiteral("Поиск по полю %1 невозможен: в томе %2 есть только поля «ogl» и «baza».")
                             .arg(quoted(keyFields), volumeLetters(d->tableName)));
    int found = -1;
    const bool partial = options.testFlag(LocateOption::PartialKey);
    const bool anyCase = options.testFlag(LocateOption::CaseInsensitive);
    if (field == kHeadwordField && partial && anyCase) {
        found = d->volume->firstWithPrefix(keyValue);
    } else {
        const std::u16string wanted = anyCase ? detail::foldCase(keyValue) : keyValue.toStdU16String();
        for (int row = 0, n = RecordCount(); row < n && found < 0; ++row) {
            const QString value = FieldText(row, field);
            const std::u16string have = anyCase ? detail::foldCase(value) : value.toStdU16String();
            if (partial ? std::u16string_view(have).starts_with(wanted) : have == wanted)
                found = row;
        }
    }
    if (found < 0)
        return false;
    SetRecNo(found);
    return true;
}

} // namespace lookup
