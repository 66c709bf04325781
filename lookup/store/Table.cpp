#include "lookup/store/Table.h"

#include "lookup/store/Collation.h"
#include "lookup/store/DictionaryFile.h"
#include "lookup/store/PrefixIndex.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace lookup {
namespace {

constexpr int kHeadwordField = 0;
constexpr int kEntryField = 1;

QString q(const QString& s) {
    return QStringLiteral("«") + s + QStringLiteral("»");
}

// One volume as read: its rows in file order, their dictionary order, and the prefix index, which
// is built by the first prefix search (opening the volume and showing its first row do not need
// it). Rows and order are immutable once built, so the data set and its memory of read volumes
// share the volume; like the data set, it is used from one thread.
struct Volume {
    detail::VolumeRows rows;
    detail::VolumeOrder order; // dictionary position -> row in file order

    int firstWithPrefix(QStringView text) const {
        if (!indexed) {
            index.build(rows.headwords, order);
            indexed = true;
        }
        return index.first(text);
    }

    QStringView headword(int position) const {
        return rows.headwords.at(std::size_t(order.order[std::size_t(position)]));
    }
    detail::RowLocation location(int position) const {
        return rows.locations[std::size_t(order.order[std::size_t(position)])];
    }

private:
    mutable detail::PrefixIndex index;
    mutable bool indexed = false;
};

std::shared_ptr<const Volume> buildVolume(detail::VolumeRows rows) {
    auto v = std::make_shared<Volume>();
    v->rows = std::move(rows);
    v->order = detail::orderVolume(v->rows.headwords);
    return v;
}

} // namespace

struct TADOTable::Impl {
    QString databaseFile = QStringLiteral("db1.mdb");
    QString tableName;
    std::unique_ptr<detail::DictionaryFile> file; // set while open
    std::shared_ptr<const Volume> volume;         // set while open
    int current = -1;
    mutable int cachedRow = -1;
    mutable QString cachedEntry;
    // Volumes read from the file in its current state, the open (or last open) one first, then
    // the ones open before it, most recent first, while together they have no more rows than the
    // first: memory stays proportional to the open volume. Reused only while the file opened has
    // the identity (device, inode, size, modification time) they were read under.
    std::vector<std::pair<QString, std::shared_ptr<const Volume>>> read;
    detail::FileIdentity readFrom;

    void remember(const QString& name, std::shared_ptr<const Volume> v) {
        std::erase_if(read, [&](const auto& known) { return known.first == name; });
        read.emplace(read.begin(), name, std::move(v));
        std::size_t budget = read.front().second->order.order.size(), kept = 1;
        for (; kept < read.size(); ++kept) {
            const std::size_t rows = read[kept].second->order.order.size();
            if (rows > budget)
                break;
            budget -= rows;
        }
        read.resize(kept);
    }

    int rows() const { return volume ? int(volume->order.order.size()) : 0; }

    StoreError closed(const char* what) const {
        return StoreError(StoreErrorKind::Closed, QStringLiteral("Набор данных закрыт (том %1 не открыт): %2 нельзя.")
                                                      .arg(q(tableName), QString::fromUtf8(what)));
    }
    void checkRow(int row) const {
        if (row < 0 || row >= rows())
            throw StoreError(
                StoreErrorKind::Usage,
                QStringLiteral("В томе %1 нет строки %2 (строк: %3).").arg(q(tableName)).arg(row).arg(rows()));
    }
};

TADOTable::TADOTable(QObject* owner) : tk::TDataSet(owner), d(std::make_unique<Impl>()) {}

TADOTable::~TADOTable() = default;

QString TADOTable::DatabaseFile() const {
    return d->databaseFile;
}

void TADOTable::SetDatabaseFile(const QString& path) {
    if (Active())
        throw StoreError(StoreErrorKind::Usage,
                         QStringLiteral("Файл базы данных нельзя сменить, пока открыт том %1.").arg(q(d->tableName)));
    d->databaseFile = path;
}

QString TADOTable::TableName() const {
    return d->tableName;
}

void TADOTable::SetTableName(const QString& name) {
    if (Active())
        throw StoreError(
            StoreErrorKind::Usage,
            QStringLiteral("Том %1 нельзя сменить на %2, пока набор данных открыт.").arg(q(d->tableName), q(name)));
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
                         QStringLiteral("Не задан том файла базы данных %1.").arg(q(d->databaseFile)));
    auto file = std::make_unique<detail::DictionaryFile>(d->databaseFile);
    if (!(file->identity() == d->readFrom)) {
        d->read.clear();
        d->readFrom = file->identity();
    }
    std::shared_ptr<const Volume> volume;
    const auto known =
        std::find_if(d->read.begin(), d->read.end(), [&](const auto& v) { return v.first == d->tableName; });
    if (known != d->read.end()) {
        file->selectVolume(d->tableName);
        volume = known->second;
    } else {
        volume = buildVolume(file->readVolume(d->tableName));
    }
    d->remember(d->tableName, volume);
    d->volume = std::move(volume);
    d->file = std::move(file);
    d->current = d->rows() == 0 ? -1 : 0;
    d->cachedRow = -1;
    Q_EMIT rowsReset();
    if (d->current >= 0)
        Q_EMIT currentChanged(d->current);
}

void TADOTable::Close() {
    if (!Active())
        return;
    const bool moved = d->current >= 0;
    d->file.reset();
    d->volume.reset();
    d->current = -1;
    d->cachedRow = -1;
    d->cachedEntry.clear();
    Q_EMIT rowsReset();
    if (moved)
        Q_EMIT currentChanged(-1);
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
    Q_EMIT currentChanged(row);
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
                         QStringLiteral("В томе %1 нет поля номер %2.").arg(q(d->tableName)).arg(field));
    if (d->cachedRow != row) {
        d->cachedEntry = d->file->readEntry(d->volume->location(row));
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
                             .arg(q(keyFields), q(d->tableName)));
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
