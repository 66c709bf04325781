#include "Table.h"

#include "DictionaryFile.h"
#include "Messages.h"
#include "ReadingThread.h"
#include "StillFile.h"
#include "VolumeCache.h"

#include <future>
#include <utility>

namespace lookup {
namespace {

constexpr int kHeadwordField = 0;
constexpr int kEntryField = 1;

using detail::quoted;
using detail::Volume;
using detail::volumeLetters;

// A volume as read from one state of the file, and that state.
struct State {
    std::unique_ptr<detail::DictionaryFile> file;
    std::shared_ptr<const Volume> volume;
};

// Volume `volume` of `file` read once the file holds still (see StillFile.h), sorted now or, with
// `later`, later (see OrderSlot).
State readVolumeStill(const QString& file, const QString& volume, std::chrono::milliseconds quiet,
                      detail::FileIdentity& trusted, bool later) {
    auto [f, v] = detail::readStill(file, quiet, trusted, [&](detail::DictionaryFile& read) {
        return detail::guardingMemory(file, "тома",
                                      [&] { return detail::buildVolume(read.readVolume(volume), nullptr, later); });
    });
    return {std::move(f), std::move(v)};
}

} // namespace

struct TADOTable::Impl {
    QString databaseFile = QStringLiteral("db1.mdb");
    QString tableName;
    std::unique_ptr<detail::DictionaryFile> file; // set while open: the state the rows were read from
    std::shared_ptr<const Volume> volume;         // set while open
    int current = -1;
    // The entry of row cachedRow, read for the rows shown.
    mutable int cachedRow = -1;
    mutable QString cachedEntry;
    detail::VolumeCache cache;
    // The open volume as the file was read after it changed in place under the rows shown: an entry
    // asked for then comes from here (the same headword), and Refresh shows these rows.
    mutable std::optional<State> newer;
    bool firstRead = true; // no open has been tried yet
    // The state of the file last known to have held still (read whole, or read as damaged).
    mutable detail::FileIdentity still;
    // Until the first open has read a volume: that open (the window's start) leaves the sort of a
    // large volume for later (OrderSlot), since a first frame needs only the first rows; a later
    // open is followed by a search at once (a keystroke), which needs the whole order anyway.
    bool firstOpen = true;
    // A first open read ahead (Prepare): of which file and volume, and what it read.
    struct Prepared {
        State state;
        detail::FileIdentity still;
    };
    QString preparedFile, preparedVolume;
    std::future<Prepared> prepared;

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
    void dropEntry() const {
        cachedRow = -1;
        cachedEntry.clear();
    }

    // How long a read waits for the file to hold still: not at the data set's first open, and
    // kQuietAfterChange after it when the file is not in the state last read (it changed since).
    std::chrono::milliseconds quiet() const {
        return firstRead ? std::chrono::milliseconds(0) : detail::kQuietAfterChange;
    }
    // The open volume read from the file as it now is, once it holds still.
    State readNow() const { return readVolumeStill(databaseFile, tableName, quiet(), still, false); }
    QString entry(int row) const;
    void reread(TADOTable& self);
    // Makes `v`, read from `f`, the open volume with its first row current, and tells so.
    void opened(TADOTable& self, std::unique_ptr<detail::DictionaryFile> f, std::shared_ptr<const Volume> v) {
        newer.reset();
        volume = std::move(v);
        file = std::move(f);
        current = rows() == 0 ? -1 : 0;
        dropEntry();
        rowsReplaced(self);
        if (current >= 0)
            currentMoved(self);
    }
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
// has it no more), read once the file holds still. The rows stay as they are: Refresh replaces them.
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

// Reads the open volume again from the file as it now is (or takes the state an entry read found).
// The current row keeps its headword where the volume still has it, else goes to where that
// headword would stand. When the file or the volume cannot be read now, the data set closes and the
// StoreError goes on.
void TADOTable::Impl::reread(TADOTable& self) {
    const int before = current;
    const QString currentWord = before >= 0 ? volume->headword(before).toString() : QString();
    const int currentRank = before >= 0 ? rankAt(*volume, before) : 0;
    dropEntry();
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
        rowsReplaced(self);
        currentMoved(self);
        throw;
    }
    newer.reset();
    cache.clear();
    cache.useFile(fresh.file->identity());
    cache.remember(tableName, fresh.volume);
    file = std::move(fresh.file);
    volume = std::move(fresh.volume);
    current = before >= 0 ? placeOf(*volume, currentWord, currentRank) : (rows() > 0 ? 0 : -1);
    rowsReplaced(self);
    currentMoved(self);
}

QStringList TADOTable::KeptVolumes() const {
    return d->cache.volumes();
}

QStringList TADOTable::KeptOrders() const {
    return d->cache.orders();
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

void TADOTable::Prepare() {
    if (Active() || d->prepared.valid() || !d->firstOpen || d->tableName.isEmpty())
        return;
    ShareMainArena();
    d->preparedFile = d->databaseFile;
    d->preparedVolume = d->tableName;
    d->prepared = std::async(std::launch::async, [file = d->databaseFile, volume = d->tableName] {
        Impl::Prepared p;
        p.state = readVolumeStill(file, volume, std::chrono::milliseconds(0), p.still, true);
        return p;
    });
}

void TADOTable::Open() {
    if (Active())
        return;
    if (d->tableName.isEmpty())
        throw StoreError(StoreErrorKind::VolumeMissing,
                         QStringLiteral("Не задан том файла базы данных %1.").arg(quoted(d->databaseFile)));
    if (d->prepared.valid()) {
        std::optional<Impl::Prepared> p;
        try {
            p = d->prepared.get();
        } catch (...) {
            // What the reading met is told by the open below, which meets it again.
        }
        // (Prepare runs only before the first open, and every open takes what it read.)
        if (p && d->preparedFile == d->databaseFile && d->preparedVolume == d->tableName) {
            d->firstRead = false;
            d->firstOpen = false;
            d->still = p->still;
            d->cache.useFile(p->state.file->identity());
            d->cache.remember(d->tableName, p->state.volume);
            d->opened(*this, std::move(p->state.file), std::move(p->state.volume));
            return;
        }
    }
    // A volume kept is taken again only from the state it was read from.
    const std::chrono::milliseconds quiet = d->quiet();
    d->firstRead = false;
    auto [file, volume] = detail::readStill(d->databaseFile, quiet, d->still, [&](detail::DictionaryFile& f) {
        return detail::guardingMemory(d->databaseFile, "тома", [&] {
            d->cache.useFile(f.identity());
            std::shared_ptr<const Volume> v = d->cache.volume(d->tableName);
            if (v) {
                f.selectVolume(d->tableName);
            } else {
                d->cache.makeRoom();
                v = detail::buildVolume(f.readVolume(d->tableName), d->cache.order(d->tableName), d->firstOpen);
            }
            d->firstOpen = false;
            return v;
        });
    });
    d->cache.remember(d->tableName, volume);
    d->opened(*this, std::move(file), std::move(volume));
}

void TADOTable::Close() {
    if (!Active())
        return;
    const bool moved = d->current >= 0;
    d->file.reset();
    d->volume.reset();
    d->current = -1;
    d->newer.reset();
    d->dropEntry();
    d->rowsReplaced(*this);
    if (moved)
        d->currentMoved(*this);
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

bool TADOTable::Stale() const {
    if (!Active())
        return false;
    const detail::FileState now = d->file->state();
    return now == detail::FileState::Replaced || now == detail::FileState::Changed;
}

bool TADOTable::Refresh() {
    if (!Stale())
        return false;
    d->reread(*this);
    return true;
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
    if (field == kEntryField)
        Refresh();
    if (field == kHeadwordField && partial && anyCase) {
        found = detail::guardingMemory(d->databaseFile, "указателя тома",
                                       [&] { return d->volume->firstWithPrefix(keyValue); });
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
