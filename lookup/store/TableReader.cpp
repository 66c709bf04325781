#include "TableReader.h"

#include "CodePages.h"
#include "JetPages.h"
#include "MemoReader.h"
#include "Messages.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>

namespace lookup::detail {
namespace {

namespace fmt = jet::format;
namespace pg = jet::pages;
using pg::Bytes;

// The name Access gives a column type, as its table designer shows it.
QString typeNameOf(int type) {
    switch (type) {
    case fmt::kTypeBool:
        return QStringLiteral("«Логический»");
    case fmt::kTypeByte:
        return QStringLiteral("«Байт»");
    case fmt::kTypeInt:
        return QStringLiteral("«Целое»");
    case fmt::kTypeLong:
        return QStringLiteral("«Длинное целое»");
    case fmt::kTypeMoney:
        return QStringLiteral("«Денежный»");
    case fmt::kTypeFloat:
        return QStringLiteral("«Одинарное с плавающей точкой»");
    case fmt::kTypeDouble:
        return QStringLiteral("«Двойное с плавающей точкой»");
    case fmt::kTypeDateTime:
        return QStringLiteral("«Дата/время»");
    case fmt::kTypeBinary:
        return QStringLiteral("«Двоичный»");
    case fmt::kTypeText:
        return QStringLiteral("«Текстовый»");
    case fmt::kTypeOle:
        return QStringLiteral("«Поле объекта OLE»");
    case fmt::kTypeMemo:
        return QStringLiteral("«Поле MEMO»");
    case fmt::kTypeGuid:
        return QStringLiteral("«Код репликации»");
    case fmt::kTypeNumeric:
        return QStringLiteral("«Действительное»");
    default:
        return QStringLiteral("с кодом %1").arg(type);
    }
}

bool startsWith(Bytes bytes, const char* prefix, std::size_t n) {
    return bytes.size() >= n && std::memcmp(bytes.data(), prefix, n) == 0;
}

// What a file that is no Access database holds, as far as its first bytes tell.
QString whatItIs(Bytes first) {
    if (first.empty())
        return QStringLiteral("он пуст");
    if (startsWith(first, "SQLite format 3", 16))
        return QStringLiteral("это база данных SQLite");
    if (startsWith(first, "PK\x03\x04", 4))
        return QStringLiteral("это архив ZIP (так хранятся и документы Office 2007 и новее)");
    if (startsWith(first, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return QStringLiteral("это документ Office (Word, Excel) старого формата");
    if (startsWith(first, "%PDF", 4))
        return QStringLiteral("это документ PDF");
    const Bytes head = first.first(std::min<std::size_t>(first.size(), 512));
    const bool text = std::all_of(head.begin(), head.end(), [](std::uint8_t b) {
        return b >= 0x20 || b == '\t' || b == '\n' || b == '\r' || b == '\f';
    });
    if (text)
        return QStringLiteral("это обычный текст");
    QString bytes;
    for (std::size_t i = 0; i < std::min<std::size_t>(first.size(), 8); ++i)
        bytes += QStringLiteral("%1 ").arg(first[i], 2, 16, QChar(u'0')).toUpper();
    return QStringLiteral("он начинается байтами %1").arg(bytes.trimmed());
}

// Code that ran before (in Qt, ICU, the C library, or a writer in the same process) can leave the
// upper halves of the AVX registers in use; every SSE instruction then pays for it, and a volume's
// scan measured twice as slow (bench_lookup). Clearing them costs one instruction.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void clearUpperVectorState() {
    _mm256_zeroupper();
}
void leaveWideVectorState() {
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        clearUpperVectorState();
}
#else
void leaveWideVectorState() {}
#endif

bool sameNameAscii(const std::u16string& a, QStringView b) {
    if (a.size() != std::size_t(b.size()))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[qsizetype(i)].unicode();
        if (x >= 'A' && x <= 'Z')
            x = char16_t(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

const pg::ColumnDef* columnNamed(const pg::TableDef& t, QStringView name) {
    for (const pg::ColumnDef& c : t.columns)
        if (sameNameAscii(c.name, name))
            return &c;
    return nullptr;
}

// What a volume's buffer of headwords is first made for, in units a row (most headwords are shorter;
// the buffer grows when they are not, and is cut when they are much shorter).
constexpr std::size_t kUnitsPerHeadword = 12;
// The most rows the buffers of a volume are first made for (about 9 MB): more than the largest volume
// of the largest dictionary Jet holds (about 200,000 rows at 2,000,000 headwords), so that no
// volume's buffers are grown and copied while it is read.
constexpr std::size_t kFirstRows = std::size_t(1) << 18;

// Pages as runs of consecutive pages (first page, count), in the order they are read: a few runs for
// most tables, so that the outline of a file of 2,000,000 headwords stays small.
using PageRuns = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

PageRuns runsOf(const std::vector<std::uint32_t>& pages) {
    PageRuns runs;
    for (const std::uint32_t page : pages) {
        if (!runs.empty() && runs.back().first + runs.back().second == page)
            ++runs.back().second;
        else
            runs.emplace_back(page, 1);
    }
    return runs;
}

std::size_t pagesIn(const PageRuns& runs) {
    std::size_t pages = 0;
    for (const auto& run : runs)
        pages += run.second;
    return pages;
}

// A volume's definition and its data pages.
struct VolumeParts {
    pg::TableDef definition;
    PageRuns runs;
};

struct CatalogTable {
    std::u16string name;
    std::uint32_t definition = 0;
};

// What the header and the catalog say of a file.
struct FileHead {
    const fmt::Layout* layout = &fmt::kJet4;
    std::uint32_t pageSize = 0;
    std::uint32_t pageCount = 0;
    std::uint32_t databaseKey = 0; // not 0: every page but the header is masked under it
    pg::TextEncoding text;
    std::vector<CatalogTable> tables; // the user tables the catalog lists, in its order
};

} // namespace

struct FileOutline {
    FileHead head; // made once the header and the catalog are read, never changed after

    // By definition page.
    std::shared_ptr<const VolumeParts> volume(std::uint32_t definition) const {
        const std::lock_guard lock(mutex);
        const auto it = volumes.find(definition);
        return it == volumes.end() ? nullptr : it->second;
    }
    void keep(std::uint32_t definition, std::shared_ptr<const VolumeParts> parts) {
        const std::lock_guard lock(mutex);
        volumes.emplace(definition, std::move(parts));
    }

private:
    mutable std::mutex mutex;
    std::map<std::uint32_t, std::shared_ptr<const VolumeParts>> volumes;
};

struct TableReader::Impl : FileHead {
    QString file;
    TableReader::ReadBytes read;
    TableReader::WillRead willRead;

    std::shared_ptr<FileOutline> outline;

    // The selected volume.
    QString volume;
    std::uint32_t definition = 0;
    bool variableColumns = true;
    pg::ColumnPlace ogl, baza;
    bool bazaCalculated = false;

    StoreError broken(const QString& what) const { return damaged(file, what); }

    QString volumeWords() const { return QStringLiteral("тома ") + volumeLetters(volume); }
    // What a message calls the table defined on page `owner` (genitive), made only for a message.
    QString subject(std::uint32_t owner) const {
        return owner == fmt::kCatalogPage ? QStringLiteral("каталога таблиц") : volumeWords();
    }
    [[noreturn]] void badRow() const { throw broken(QStringLiteral("строка %1 разрушена").arg(volumeWords())); }

    // Reads `count` pages from page `first` on into `into` (count * page size bytes).
    void readPages(std::uint32_t first, std::uint32_t count, std::uint8_t* into) const {
        if (first >= pageCount || count > pageCount - first)
            throw broken(QStringLiteral("страница %1 лежит за концом файла").arg(std::uint64_t(first) + count - 1));
        const std::size_t bytes = std::size_t(count) * pageSize;
        const std::size_t got = read(std::uint64_t(first) * pageSize, into, bytes);
        if (got < bytes)
            throw broken(QStringLiteral("страница %1 не читается").arg(first + got / pageSize));
        if (databaseKey != 0)
            for (std::uint32_t k = 0; k < count; ++k)
                if (first + k != 0) // the header is not masked so
                    fmt::maskPage(databaseKey, first + k, into + std::size_t(k) * pageSize, pageSize);
    }

    using PageBuffer = std::array<std::uint8_t, fmt::kJet4.pageSize>; // the largest page

    // The page an entry's row, or its text, was last read from: entries read one after the other
    // (a caller that reads many, such as every entry of a volume) mostly lie on the page of the one
    // before, which is then not read again. It holds what this state of the file holds there; a
    // change of the file is found by the caller's check after each read (DictionaryFile).
    struct RecentPage {
        std::uint32_t page = 0;
        bool held = false;
        PageBuffer bytes;
    };
    mutable RecentPage recentRowPage, recentTextPage;

    // Page `at`, read into `recent` unless it holds that page already.
    const std::uint8_t* pageThrough(RecentPage& recent, std::uint32_t at) const {
        if (!recent.held || recent.page != at) {
            recent.held = false;
            readPages(at, 1, recent.bytes.data());
            recent.page = at;
            recent.held = true;
        }
        return recent.bytes.data();
    }

    Bytes readPage(std::uint32_t page, PageBuffer& buffer) const {
        readPages(page, 1, buffer.data());
        return Bytes(buffer.data(), pageSize);
    }

    void open(std::uint64_t fileBytes) {
        std::vector<std::uint8_t> first(std::size_t(fmt::kJet4.pageSize));
        const std::size_t got = read(0, first.data(), first.size());
        readHeader(Bytes(first.data(), got));
        if (fileBytes < std::uint64_t(3) * pageSize)
            throw broken(QStringLiteral("файл обрезан: в нём меньше трёх страниц"));
        if (fileBytes % pageSize != 0)
            throw broken(QStringLiteral("файл обрезан: его длина %1 байт не кратна странице").arg(fileBytes));
        pageCount = std::uint32_t(std::min<std::uint64_t>(fileBytes / pageSize, 0xFFFFFF));
        readCatalog();
    }

    // The header and catalog from `known` when a reader of the same state read them, else from the
    // file (and kept in a new outline).
    void open(std::uint64_t fileBytes, std::shared_ptr<FileOutline> known) {
        if (known) {
            static_cast<FileHead&>(*this) = known->head;
            outline = std::move(known);
            return;
        }
        open(fileBytes);
        outline = std::make_shared<FileOutline>();
        outline->head = *this;
    }

    // The definition and data pages of the table defined on `first`, read once per outline.
    std::shared_ptr<const VolumeParts> volumeParts(std::uint32_t first) const {
        if (std::shared_ptr<const VolumeParts> known = outline->volume(first))
            return known;
        auto parts = std::make_shared<VolumeParts>();
        parts->definition = definitionAt(first);
        parts->runs = runsOf(dataPages(parts->definition, first));
        outline->keep(first, parts);
        return parts;
    }

    void readHeader(Bytes first) {
        const pg::Header h = pg::readHeader(first);
        auto notRead = [&](const QString& why) {
            return StoreError(StoreErrorKind::NotAccessFile, QStringLiteral("Файл %1 %2.").arg(quoted(file), why));
        };
        switch (h.engine) {
        case pg::Engine::NotJet:
            throw notRead(QStringLiteral("не является базой данных Microsoft Access: %1").arg(whatItIs(first)));
        case pg::Engine::Msisam:
            throw notRead(
                QStringLiteral("— база данных Microsoft Money, а не Microsoft Access; программа её не читает"));
        case pg::Engine::UnknownVersion:
            throw notRead(QStringLiteral("— база данных Microsoft Access в формате с номером версии %1, которого "
                                         "программа не знает (она читает форматы Access 97 – Access 2019)")
                              .arg(h.version));
        case pg::Engine::Jet3:
        case pg::Engine::Jet4:
        case pg::Engine::Ace:
            break;
        }
        if (!h.complete)
            throw broken(QStringLiteral("файл обрезан: заголовок неполон"));
        // Access 2007 and later encrypt with Office's encryption under a password; Jet 3 and Jet 4
        // only mask the pages under the key in the header, which Access opens without asking.
        if (h.databaseKey != 0 && h.engine == pg::Engine::Ace)
            throw notRead(QStringLiteral("защищён паролем (зашифрован): программа читает только базы данных без "
                                         "пароля"));
        databaseKey = h.databaseKey;
        layout = h.layout;
        pageSize = std::uint32_t(layout->pageSize);
        if (h.engine == pg::Engine::Jet3) {
            // Code page 0 is the writer's ANSI code page: the one of the language its sort order names,
            // Windows-1251 (the program's own) when that names none.
            std::uint16_t codePage = h.codePage;
            if (codePage == 0)
                codePage = jet::codepages::ansiCodePageOfSortOrder(h.sortOrder);
            if (codePage == 0)
                codePage = fmt::kCodePageCyrillic;
            const std::optional<pg::TextEncoding> encoding = pg::codePageEncoding(codePage);
            if (!encoding)
                throw notRead(h.codePage == 0
                                  ? QStringLiteral("— база данных Access 97 в кодовой странице 0 с порядком сортировки "
                                                   "%1, то есть в кодовой странице %2, которую программа не читает "
                                                   "(она читает кодовые страницы 1251 и 1252)")
                                        .arg(h.sortOrder)
                                        .arg(codePage)
                                  : QStringLiteral("— база данных Access 97 в кодовой странице %1, которую программа "
                                                   "не читает (она читает кодовые страницы 1251 и 1252)")
                                        .arg(codePage));
            text = *encoding;
        }
    }

    // A table definition, its pages joined (the first whole, each next one from byte 8 on).
    pg::TableDef definitionAt(std::uint32_t first) const {
        const auto what = [&] { return subject(first); };
        std::vector<std::uint8_t> joined;
        PageBuffer page;
        std::uint32_t at = first;
        for (int pages = 0; at != 0; ++pages) {
            // A table of 255 columns with the longest names fills about 10 pages of 2 KB.
            if (pages == 64)
                throw broken(QStringLiteral("описание %1 не кончается").arg(what()));
            if (at >= pageCount)
                throw broken(QStringLiteral("описание %1 лежит за концом файла").arg(what()));
            const Bytes bytes = readPage(at, page);
            if (bytes[0] != fmt::kTableDefinitionPage)
                throw broken(QStringLiteral("страница %1 не является описанием таблицы").arg(at));
            joined.insert(joined.end(), bytes.begin() + (pages == 0 ? 0 : layout->defContinuationAt), bytes.end());
            at = pg::nextDefinitionPage(bytes, *layout);
        }
        const std::optional<pg::TableDef> t = pg::tableDefinition(Bytes(joined), *layout, text);
        if (!t)
            throw broken(QStringLiteral("описание %1 не читается").arg(what()));
        return *t;
    }

    // The data pages a table's usage map lists, ascending and inside the file.
    std::vector<std::uint32_t> dataPages(const pg::TableDef& t, std::uint32_t owner) const {
        const auto what = [&] { return subject(owner); };
        PageBuffer page;
        const std::uint32_t mapPage = t.usageMap >> 8;
        if (mapPage >= pageCount)
            throw broken(QStringLiteral("карта страниц %1 лежит за концом файла").arg(what()));
        const Bytes bytes = readPage(mapPage, page);
        const std::optional<pg::Slot> row =
            bytes[0] == fmt::kDataPage ? pg::slot(bytes, *layout, t.usageMap & 0xFF) : std::nullopt;
        if (!row)
            throw broken(QStringLiteral("карта страниц %1 потеряна").arg(what()));
        const std::optional<pg::UsageMap> map = pg::usageMap(bytes.subspan(row->start, row->length));
        if (!map)
            throw broken(QStringLiteral("карта страниц %1 пуста или не читается").arg(what()));
        std::vector<std::uint32_t> pages;
        const auto outside = [&] {
            return broken(QStringLiteral("карта страниц %1 указывает за конец файла").arg(what()));
        };
        if (map->type == fmt::kMapInline) {
            if (!pg::pagesOfBitmap(map->bitmap, map->firstPage, pageCount, pages))
                throw outside();
            return pages;
        }
        PageBuffer bitmapPage;
        for (std::size_t k = 0; k < map->bitmapPages.size(); ++k) {
            const std::uint32_t at = map->bitmapPages[k];
            if (at == 0)
                continue;
            if (at >= pageCount)
                throw outside();
            const Bytes bitmap = readPage(at, bitmapPage);
            if (bitmap[0] != fmt::kUsageBitmapPage)
                throw broken(QStringLiteral("страница %1 карты страниц %2 потеряна").arg(at).arg(what()));
            if (!pg::pagesOfBitmap(bitmap.subspan(fmt::kBitmapPageHeader),
                                   std::uint64_t(k) * std::uint64_t(layout->bitmapPageBits()), pageCount, pages))
                throw outside();
        }
        return pages;
    }

    // Calls visit(row bytes, where) for every row of the table defined on `owner` in the order Access
    // reads them: page by page and slot by slot, a moved row at its old slot (its new place, flagged
    // deleted, is read only through the pointer), deleted rows skipped.
    template <class Visit> void scanRows(std::uint32_t owner, const PageRuns& runs, Visit&& visit) const {
        // Every run is handed to willRead first, so that a file not in the page cache is fetched by
        // the system all at once, while the scan reads the first runs, instead of one short read
        // after the other. Up to eight pages of a run are read at once, into a buffer small enough to
        // come from the heap and be reused by the allocations after the scan (fresh memory costs a
        // page fault per page on first touch); reads of 32 KB leave the system's read-ahead to
        // overlap the disk with the scan when the file is not in the page cache.
        constexpr std::uint32_t kRun = 8;
        if (willRead && pagesIn(runs) > kRun)
            for (const auto& [first, count] : runs)
                willRead(std::uint64_t(first) * pageSize, std::uint64_t(count) * pageSize);
        std::vector<std::uint8_t> run(std::size_t(kRun) * pageSize);
        PageBuffer target;
        for (const auto& [first, count] : runs)
            for (std::uint32_t done = 0; done < count; done += kRun) {
                const std::uint32_t read = std::min(kRun, count - done);
                readPages(first + done, read, run.data());
                for (std::uint32_t k = 0; k < read; ++k)
                    scanPage(owner, first + done + k, Bytes(run.data() + std::size_t(k) * pageSize, pageSize), target,
                             visit);
            }
    }

    // The rows of page `at` (bytes `page`) for scanRows.
    template <class Visit>
    void scanPage(std::uint32_t owner, std::uint32_t at, Bytes page, PageBuffer& target, Visit& visit) const {
        if (!pg::ownedBy(page, *layout, owner))
            return; // a page the map lists but another table (or memo text) owns
        const std::optional<pg::RowTable> table = pg::rowTable(page, *layout);
        if (!table)
            throw broken(QStringLiteral("на странице %1 (%2) нет таблицы строк").arg(at).arg(subject(owner)));
        for (unsigned s = 0; s < table->rows(); ++s) {
            const std::uint16_t flags = table->flags(s);
            if (flags & fmt::kRowDeleted)
                continue;
            const std::optional<pg::Slot> slot = table->slot(s);
            if (!slot)
                throw broken(QStringLiteral("строка %1 на странице %2 выходит за свои границы").arg(s).arg(at));
            const Bytes row = page.subspan(slot->start, slot->length);
            const RowLocation where{at, std::uint16_t(s)};
            if (!(flags & fmt::kRowPointer)) {
                visit(row, where);
                continue;
            }
            if (const std::optional<Bytes> moved = movedRow(row, owner, target))
                visit(*moved, where);
        }
    }

    // The row a moved row's old slot points to: nothing when that row carries no flag (it is read
    // where it lies); damage when it is not on the table's pages or is not a moved row's new place.
    std::optional<Bytes> movedRow(Bytes pointer, std::uint32_t owner, PageBuffer& buffer) const {
        const auto what = [&] { return subject(owner); };
        const std::optional<std::uint32_t> target = pg::movedRowTarget(pointer);
        if (!target)
            throw broken(QStringLiteral("перенесённая строка %1 разрушена").arg(what()));
        const std::uint32_t at = *target >> 8;
        const unsigned s = *target & 0xFF;
        if (at >= pageCount)
            throw broken(QStringLiteral("перенесённая строка %1 лежит за концом файла").arg(what()));
        const Bytes page = readPage(at, buffer);
        if (!pg::ownedBy(page, *layout, owner))
            throw broken(QStringLiteral("страница %1 не из %2").arg(at).arg(what()));
        const std::optional<pg::Slot> slot = pg::slot(page, *layout, s);
        if (!slot || (slot->flags != 0 && slot->flags != fmt::kRowDeleted))
            throw broken(QStringLiteral("перенесённая строка %1 указывает на строку %2 страницы %3, которой нет")
                             .arg(what())
                             .arg(s)
                             .arg(at));
        if (slot->flags == 0)
            return std::nullopt;
        return page.subspan(slot->start, slot->length);
    }

    void readCatalog() {
        const pg::TableDef catalog = definitionAt(fmt::kCatalogPage);
        const pg::ColumnDef* id = columnNamed(catalog, u"Id");
        const pg::ColumnDef* name = columnNamed(catalog, u"Name");
        const pg::ColumnDef* type = columnNamed(catalog, u"Type");
        const pg::ColumnDef* flags = columnNamed(catalog, u"Flags");
        if (!id || !name || !type || !flags || !id->fixed() || id->length != 4 || !type->fixed() || type->length != 2 ||
            !flags->fixed() || flags->length != 4 || name->fixed())
            throw broken(QStringLiteral("каталог таблиц не читается: нет полей Id, Name, Type и Flags"));
        const bool variable = catalog.variableColumns > 0;
        std::vector<char16_t> text;
        scanRows(fmt::kCatalogPage, runsOf(dataPages(catalog, fmt::kCatalogPage)), [&](Bytes row, RowLocation) {
            const std::optional<pg::RowFrame> frame = pg::rowFrame(row, *layout, variable);
            if (!frame)
                throw broken(QStringLiteral("запись каталога таблиц разрушена"));
            const pg::Field idField = pg::field(*frame, id->place());
            const pg::Field nameField = pg::field(*frame, name->place());
            const pg::Field typeField = pg::field(*frame, type->place());
            const pg::Field flagsField = pg::field(*frame, flags->place());
            for (const pg::Field* f : {&idField, &nameField, &typeField, &flagsField})
                if (f->state == pg::Field::State::Broken)
                    throw broken(QStringLiteral("запись каталога таблиц разрушена"));
            if (idField.state != pg::Field::State::Value || typeField.state != pg::Field::State::Value ||
                nameField.state != pg::Field::State::Value)
                return;
            const int objectType = pg::le16(typeField.bytes.data()) & fmt::kObjectTypeMask;
            const std::uint32_t objectFlags =
                flagsField.state == pg::Field::State::Value ? pg::le32(flagsField.bytes.data()) : 0;
            if (objectType != fmt::kObjectTable || (objectFlags & fmt::kObjectSystemFlags))
                return;
            text.clear();
            if (!pg::decodeText(nameField.bytes, this->text, text))
                throw broken(QStringLiteral("запись каталога таблиц разрушена"));
            tables.push_back(
                {std::u16string(text.begin(), text.end()), pg::le32(idField.bytes.data()) & fmt::kObjectIdMask});
        });
    }

    const pg::ColumnDef& findColumn(const pg::TableDef& t, const char* name, std::uint8_t type) const {
        const QString wanted = QString::fromLatin1(name);
        const pg::ColumnDef* c = columnNamed(t, wanted);
        if (!c)
            throw StoreError(StoreErrorKind::FieldMissing,
                             volumeMessage(QStringLiteral("нет поля %1").arg(quoted(wanted))));
        if (c->type != type)
            throw StoreError(StoreErrorKind::FieldType,
                             volumeMessage(QStringLiteral("поле %1 должно иметь тип %2, а имеет тип %3")
                                               .arg(quoted(wanted), typeNameOf(type), typeNameOf(c->type))));
        return *c;
    }

    QString volumeMessage(const QString& what) const {
        return QStringLiteral("Том %1 файла базы данных %2: %3.").arg(volumeLetters(volume), quoted(file), what);
    }

    // The user table named `name` (ASCII letters in any case); nullptr when the catalog has none.
    const CatalogTable* tableNamed(QStringView name) const {
        const auto it = std::find_if(tables.begin(), tables.end(),
                                     [&](const CatalogTable& t) { return sameNameAscii(t.name, name); });
        return it == tables.end() ? nullptr : &*it;
    }

    std::shared_ptr<const VolumeParts> openTable(const QString& name) {
        volume = name;
        const CatalogTable* it = tableNamed(name);
        if (!it)
            throw StoreError(
                StoreErrorKind::VolumeMissing,
                QStringLiteral("В файле базы данных %1 нет тома %2.").arg(quoted(file), volumeLetters(name)));
        definition = it->definition;
        std::shared_ptr<const VolumeParts> parts = volumeParts(definition);
        const pg::TableDef& t = parts->definition;
        ogl = findColumn(t, "ogl", fmt::kTypeText).place();
        const pg::ColumnDef& entries = findColumn(t, "baza", fmt::kTypeMemo);
        baza = entries.place();
        bazaCalculated = entries.calculated();
        variableColumns = t.variableColumns > 0;
        return parts;
    }

    // The bytes of a row's headword (ogl) to `bytes`, empty when it is NULL; false when the row is
    // broken. (Plain values, no optionals, in the scan's path: see decodeTextTo.)
    [[gnu::always_inline]] bool headwordBytes(Bytes row, Bytes& bytes) const {
        const std::optional<pg::Field> value = pg::fieldOfRow(row, *layout, variableColumns, ogl);
        if (!value || value->state == pg::Field::State::Broken)
            return false;
        bytes = value->bytes;
        return true;
    }

    // The text of a Text column's bytes written to `out` (room for decodedUnitsAtMost units): how
    // many units, kNotText when broken. A fixed-length column's value is padded with NULs, which are
    // not its text.
    [[gnu::always_inline]] std::size_t decodeColumnText(Bytes bytes, bool fixed, char16_t* out) const {
        std::size_t units = pg::decodeTextTo(bytes, text, out);
        if (units != pg::kNotText && fixed)
            while (units > 0 && out[units - 1] == 0)
                --units;
        return units;
    }

    // The text of a Text column's bytes appended to `out`; false when they are broken.
    bool appendColumnText(Bytes bytes, bool fixed, std::vector<char16_t>& out) const {
        const std::size_t from = out.size();
        out.resize(from + pg::decodedUnitsAtMost(bytes, text));
        const std::size_t units = decodeColumnText(bytes, fixed, out.data() + from);
        out.resize(from + (units == pg::kNotText ? 0 : units));
        return units != pg::kNotText;
    }

    // The headword of a row, appended to `out`; false when the row is broken.
    bool headwordOf(Bytes row, std::vector<char16_t>& out) const {
        Bytes bytes;
        return headwordBytes(row, bytes) && appendColumnText(bytes, ogl.fixed, out);
    }

    // The headwords are decoded straight into the volume's buffer, which grows ahead of them
    // (unset, not zeroed) and is cut to what they hold at the end.
    VolumeRows scanVolume(const VolumeParts& parts) const {
        const pg::TableDef& t = parts.definition;
        VolumeRows out;
        // The declared row count may be wrong: it only sizes the buffers, up to what the pages can hold
        // and no further than kFirstRows (a file that claims more grows them as its pages are read).
        const std::size_t expected =
            std::min({std::size_t(t.rowCount), pagesIn(parts.runs) * fmt::kMaxRowsPerPage, kFirstRows});
        Headwords::Text& text = out.headwords.text;
        out.headwords.ends.reserve(expected);
        out.locations.reserve(expected);
        text.resize(expected * kUnitsPerHeadword);
        std::size_t used = 0;
        scanRows(definition, parts.runs, [&](Bytes row, RowLocation where) {
            Bytes bytes;
            if (!headwordBytes(row, bytes))
                badRow();
            const std::size_t room = pg::decodedUnitsAtMost(bytes, this->text);
            if (used + room > text.size())
                text.resize(std::max(used + room, 2 * text.size()));
            const std::size_t units = decodeColumnText(bytes, ogl.fixed, text.data() + used);
            if (units == pg::kNotText)
                badRow();
            used += units;
            out.headwords.ends.push_back(std::uint32_t(used));
            out.locations.push_back(where);
        });
        text.resize(used);
        if (text.capacity() - used > used / 4)
            text.shrink_to_fit();
        return out;
    }

    void visitHeadwords(const VolumeParts& parts, const VisitHeadword& visit) const {
        std::vector<char16_t> units;
        scanRows(definition, parts.runs, [&](Bytes row, RowLocation) {
            units.clear();
            if (!headwordOf(row, units))
                badRow();
            visit(QStringView(units.data(), qsizetype(units.size())));
        });
    }

    // The row at `where` as the volume's scan found it; nothing when it is not there any more.
    std::optional<Bytes> rowAt(RowLocation where, PageBuffer& moved) const {
        if (where.page >= pageCount)
            return std::nullopt;
        const Bytes page(pageThrough(recentRowPage, where.page), pageSize);
        if (!pg::ownedBy(page, *layout, definition))
            return std::nullopt;
        const std::optional<pg::Slot> slot = pg::slot(page, *layout, where.slot);
        if (!slot || (slot->flags & fmt::kRowDeleted))
            return std::nullopt;
        const Bytes row = page.subspan(slot->start, slot->length);
        if (!(slot->flags & fmt::kRowPointer))
            return row;
        return movedRow(row, definition, moved);
    }

    std::optional<QString> entry(RowLocation where, QStringView headword) const {
        PageBuffer moved;
        const std::optional<Bytes> row = rowAt(where, moved);
        if (!row)
            return std::nullopt;
        std::vector<char16_t> text;
        if (!headwordOf(*row, text))
            return std::nullopt;
        if (QStringView(text.data(), qsizetype(text.size())) != headword)
            return std::nullopt;
        const pg::Field f = pg::field(*pg::rowFrame(*row, *layout, variableColumns), baza);
        if (f.state == pg::Field::State::Broken)
            badRow();
        return memoText(f, bazaCalculated);
    }

    // The text of a Memo field's value (empty when NULL); a calculated memo's inside its wrapper.
    QString memoText(const pg::Field& f, bool calculated) const {
        if (f.state == pg::Field::State::Null || f.bytes.empty())
            return QString();
        const std::optional<pg::MemoRef> memo = pg::memoRef(f.bytes);
        if (!memo)
            badRow();
        const MemoReader memos(
            *layout, pageCount,
            [this](std::uint32_t page, std::uint8_t* into) {
                std::memcpy(into, pageThrough(recentTextPage, page), pageSize);
            },
            file);
        const std::vector<std::uint8_t> bytes = memos.read(*memo);
        pg::Field value{pg::Field::State::Value, Bytes(bytes)};
        if (calculated && (value = pg::unwrapCalculated(value)).state != pg::Field::State::Value)
            badRow();
        std::vector<char16_t> text;
        text.reserve(value.bytes.size() / 2);
        if (!pg::decodeText(value.bytes, this->text, text))
            badRow();
        return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
    }

    TextTable textColumns(const QString& name) {
        const CatalogTable* it = tableNamed(name);
        if (!it)
            throw StoreError(StoreErrorKind::VolumeMissing,
                             QStringLiteral("В файле базы данных %1 нет таблицы %2.").arg(quoted(file), quoted(name)));
        // Messages name the table read; the selected volume is named again afterwards.
        struct Restore {
            QString& volume;
            QString selected;
            ~Restore() { volume = std::move(selected); }
        } restore{volume, volume};
        volume = name;
        const pg::TableDef t = definitionAt(it->definition);
        const bool variable = t.variableColumns > 0;
        TextTable out;
        std::vector<const pg::ColumnDef*> columns;
        for (const pg::ColumnDef& c : t.columns)
            if (c.type == fmt::kTypeText || c.type == fmt::kTypeMemo) {
                columns.push_back(&c);
                out.columns.push_back(QString::fromStdU16String(c.name));
                out.calculated.push_back(c.calculated());
            }
        std::vector<char16_t> units;
        scanRows(it->definition, runsOf(dataPages(t, it->definition)), [&](Bytes row, RowLocation) {
            const std::optional<pg::RowFrame> frame = pg::rowFrame(row, *layout, variable);
            if (!frame)
                badRow();
            std::vector<std::optional<QString>>& values = out.rows.emplace_back();
            for (const pg::ColumnDef* c : columns) {
                const pg::Field f = pg::field(*frame, c->place());
                if (f.state == pg::Field::State::Broken)
                    badRow();
                if (f.state == pg::Field::State::Null) {
                    values.emplace_back();
                } else if (c->longText()) {
                    values.emplace_back(memoText(f, c->calculated()));
                } else {
                    units.clear();
                    if (!appendColumnText(f.bytes, c->fixed(), units))
                        badRow();
                    values.emplace_back(QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size())));
                }
            }
        });
        return out;
    }
};

TableReader::TableReader(QString file, std::uint64_t fileBytes, ReadBytes read, WillRead willRead,
                         std::shared_ptr<FileOutline> outline)
    : d(std::make_unique<Impl>()) {
    leaveWideVectorState();
    d->file = std::move(file);
    d->read = std::move(read);
    d->willRead = std::move(willRead);
    guardingMemory(d->file, "каталога таблиц", [&] { d->open(fileBytes, std::move(outline)); });
}

std::shared_ptr<FileOutline> TableReader::outline() const {
    return d->outline;
}

TableReader::~TableReader() = default;

std::vector<QString> TableReader::tableNames() const {
    std::vector<QString> names;
    for (const CatalogTable& t : d->tables)
        names.push_back(QString::fromStdU16String(t.name));
    return names;
}

void TableReader::selectVolume(const QString& volume) {
    d->openTable(volume);
}

VolumeRows TableReader::readVolume(const QString& volume) {
    leaveWideVectorState();
    return guardingMemory(d->file, "тома", [&] { return d->scanVolume(*d->openTable(volume)); });
}

void TableReader::visitHeadwords(const QString& volume, const VisitHeadword& visit) {
    leaveWideVectorState();
    guardingMemory(d->file, "тома", [&] { d->visitHeadwords(*d->openTable(volume), visit); });
}

std::optional<QString> TableReader::entry(RowLocation where, QStringView headword) const {
    leaveWideVectorState();
    return guardingMemory(d->file, "статьи", [&] { return d->entry(where, headword); });
}

TextTable TableReader::readTextColumns(const QString& name) const {
    return guardingMemory(d->file, "таблицы", [&] { return d->textColumns(name); });
}

} // namespace lookup::detail
