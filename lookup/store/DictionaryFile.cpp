#include "lookup/store/DictionaryFile.h"

#include <glib.h>

#include <mdbtools.h>

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace lookup::detail {
namespace {

constexpr std::uint32_t kPageSize = 4096;
constexpr std::uint16_t kOffsetMask = 0x1FFF;
constexpr std::uint16_t kDeletedRow = 0x8000;
constexpr std::uint16_t kOverflowRow = 0x4000;
constexpr int kRowCountAt = 12;
constexpr int kFirstOffsetAt = 14;
constexpr int kUsageMapAt = 55;
constexpr int kFreeMapAt = 59;
constexpr unsigned char kDataPage = 0x01;
constexpr unsigned char kTableDefPage = 0x02;
constexpr std::uint32_t kCatalogPage = 2;
constexpr std::size_t kMemoHeader = 12;
constexpr unsigned kMemoInline = 0x80;
constexpr unsigned kMemoSingle = 0x40;
constexpr unsigned kMemoChain = 0x00;

using Page = std::array<unsigned char, kPageSize>;

std::uint16_t u16(const unsigned char* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t u32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

QString q(const QString& s) {
    return QStringLiteral("«") + s + QStringLiteral("»");
}

StoreError volumeError(StoreErrorKind kind, const QString& file, const QString& volume, const QString& what) {
    return StoreError(kind, QStringLiteral("Том %1 файла базы данных %2: %3.").arg(q(volume), q(file), what));
}

// A row's bytes on a page: [start, start + length).
struct RowSpan {
    int start = 0;
    int length = 0;
    std::uint16_t flags = 0;
};

// Decodes a Jet 4 text value, appending it to `out`: UCS-2LE, or the compressed form (FF FE, then
// runs of one-byte characters and two-byte characters separated by 00). Returns false (with `out`
// as it was) when the bytes cannot be text.
bool decodeText(const unsigned char* p, std::size_t n, std::vector<char16_t>& out) {
    const std::size_t mark = out.size();
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        bool compressed = true;
        std::size_t i = 2;
        while (i < n) {
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                out.push_back(char16_t(p[i]));
                ++i;
            } else {
                if (i + 1 >= n) {
                    out.resize(mark);
                    return false;
                }
                out.push_back(char16_t(p[i] | (p[i + 1] << 8)));
                i += 2;
            }
        }
        return true;
    }
    if (n % 2 != 0)
        return false;
    out.resize(mark + n / 2);
    char16_t* d = out.data() + mark;
    if (n == 0) // an empty value: out may hold no buffer, and memcpy wants real pointers
        return true;
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        std::memcpy(d, p, n);
    } else {
        for (std::size_t i = 0; i < n / 2; ++i)
            d[i] = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
    }
    return true;
}

// The database key in the file header: Jet 4 masks bytes 0x18..0x97 with RC4 under a fixed key;
// a key other than 0 means every page is encrypted.
std::uint32_t databaseKey(const unsigned char* header) {
    static constexpr std::array<unsigned char, 4> kMaskKey = {0xC7, 0xDA, 0x39, 0x6B};
    std::array<unsigned char, 256> s{};
    for (int i = 0; i < 256; ++i)
        s[std::size_t(i)] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[std::size_t(i)] + kMaskKey[std::size_t(i % 4)]) & 0xFF;
        std::swap(s[std::size_t(i)], s[std::size_t(j)]);
    }
    std::array<unsigned char, 128> plain{};
    for (int n = 0, i = 0, j = 0; n < 128; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[std::size_t(i)]) & 0xFF;
        std::swap(s[std::size_t(i)], s[std::size_t(j)]);
        plain[std::size_t(n)] = header[0x18 + n] ^ s[std::size_t((s[std::size_t(i)] + s[std::size_t(j)]) & 0xFF)];
    }
    return u32(plain.data() + (0x3E - 0x18));
}

// The name Access gives a column type, as its table designer shows it.
QString typeNameOf(int type) {
    switch (type) {
    case MDB_BOOL:
        return QStringLiteral("«Логический»");
    case MDB_BYTE:
        return QStringLiteral("«Байт»");
    case MDB_INT:
        return QStringLiteral("«Целое»");
    case MDB_LONGINT:
        return QStringLiteral("«Длинное целое»");
    case MDB_MONEY:
        return QStringLiteral("«Денежный»");
    case MDB_FLOAT:
        return QStringLiteral("«Одинарное с плавающей точкой»");
    case MDB_DOUBLE:
        return QStringLiteral("«Двойное с плавающей точкой»");
    case MDB_DATETIME:
        return QStringLiteral("«Дата/время»");
    case MDB_BINARY:
        return QStringLiteral("«Двоичный»");
    case MDB_TEXT:
        return QStringLiteral("«Текстовый»");
    case MDB_OLE:
        return QStringLiteral("«Поле объекта OLE»");
    case MDB_MEMO:
        return QStringLiteral("«Поле MEMO»");
    case MDB_REPID:
        return QStringLiteral("«Код репликации»");
    case MDB_NUMERIC:
        return QStringLiteral("«Действительное»");
    default:
        return QStringLiteral("с кодом %1").arg(type);
    }
}

// What the page scan needs of a column, taken from libmdb's column definition.
struct ColumnPlace {
    int nullBit = 0;
    bool fixed = false;
    unsigned varIndex = 0;
    int index = 0; // position among the table's columns
};

} // namespace

StoreError damaged(const QString& file, const QString& what) {
    return StoreError(StoreErrorKind::FileDamaged,
                      QStringLiteral("Файл базы данных %1 повреждён: %2.").arg(q(file), what));
}

struct DictionaryFile::Impl {
    QString file;
    int fd = -1;
    std::uint32_t pageCount = 0;
    MdbHandle* mdb = nullptr;
    MdbTableDef* table = nullptr;
    QString volume;
    std::uint32_t tableDefPage = 0;
    ColumnPlace ogl, baza;
    mutable Page scratch{};

    ~Impl() {
        if (table)
            mdb_free_tabledef(table);
        if (mdb)
            mdb_close(mdb);
        if (fd >= 0)
            ::close(fd);
    }

    StoreError broken(const QString& what) const { return damaged(file, what); }

    // Reads `count` pages from page `first` on into `into` (count * page size bytes).
    void readPages(std::uint32_t first, std::uint32_t count, unsigned char* into) const {
        if (first >= pageCount || count > pageCount - first)
            throw broken(QStringLiteral("страница %1 лежит за концом файла").arg(first + count - 1));
        const std::size_t bytes = std::size_t(count) * kPageSize;
        std::size_t done = 0;
        const off_t at = off_t(first) * kPageSize;
        while (done < bytes) {
            const ssize_t got = ::pread(fd, into + done, bytes - done, at + off_t(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                throw broken(QStringLiteral("страница %1 не читается").arg(first + done / kPageSize));
            done += std::size_t(got);
        }
    }

    void readPage(std::uint32_t pg, Page& into) const { readPages(pg, 1, into.data()); }

    // The row in `slot` of a data page, every offset checked against the page.
    RowSpan findRow(const Page& page, std::uint32_t pg, unsigned slot) const {
        const unsigned rows = u16(&page[kRowCountAt]);
        if (slot >= rows || kFirstOffsetAt + 2 * rows > kPageSize)
            throw broken(QStringLiteral("на странице %1 нет строки %2").arg(pg).arg(slot));
        const std::uint16_t raw = u16(&page[kFirstOffsetAt + 2 * slot]);
        const int start = raw & kOffsetMask;
        const int end = slot == 0 ? int(kPageSize) : (u16(&page[kFirstOffsetAt + 2 * (slot - 1)]) & kOffsetMask);
        if (start < int(kFirstOffsetAt + 2 * rows) || start > end || end > int(kPageSize))
            throw broken(QStringLiteral("строка %1 на странице %2 выходит за свои границы").arg(slot).arg(pg));
        return {start, end - start, std::uint16_t(raw & (kDeletedRow | kOverflowRow))};
    }

    // Checks that a table definition's usage map (and free-space map) resolve to real rows:
    // libmdb 1.0 dereferences a null map when the map row is empty.
    void checkMaps(std::uint32_t defPage) const {
        Page def{};
        readPage(defPage, def);
        if (def[0] != kTableDefPage)
            throw broken(QStringLiteral("страница %1 не является описанием таблицы").arg(defPage));
        for (int at : {kUsageMapAt, kFreeMapAt}) {
            const std::uint32_t pgRow = u32(&def[at]);
            Page mapPage{};
            readPage(pgRow >> 8, mapPage);
            if (mapPage[0] != kDataPage)
                throw broken(QStringLiteral("карта страниц таблицы на странице %1 потеряна").arg(defPage));
            const RowSpan span = findRow(mapPage, pgRow >> 8, pgRow & 0xFF);
            void* buffer = nullptr;
            int offset = 0;
            std::size_t length = 0;
            const bool found = mdb_find_pg_row(mdb, int(pgRow), &buffer, &offset, &length) == 0;
            if (at == kUsageMapAt && (span.length < 5 || !found || length < 5))
                throw broken(QStringLiteral("карта страниц таблицы на странице %1 пуста").arg(defPage));
        }
    }

    FileIdentity identity;

    void openFile(const QString& path) {
        const QFileInfo info(path);
        if (!info.exists())
            throw StoreError(StoreErrorKind::FileMissing,
                             QStringLiteral("Файл базы данных %1 не найден (папка %2).")
                                 .arg(q(file), q(QDir::toNativeSeparators(info.absolutePath()))));
        if (!info.isFile())
            throw StoreError(StoreErrorKind::NotAccessFile,
                             QStringLiteral("%1 — не файл базы данных Access, а папка или устройство.").arg(q(file)));
        const QByteArray native = QFile::encodeName(info.absoluteFilePath());
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw StoreError(StoreErrorKind::FileMissing,
                             QStringLiteral("Файл базы данных %1 не открывается: %2.")
                                 .arg(q(file), QString::fromLocal8Bit(std::strerror(errno))));
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            throw StoreError(StoreErrorKind::NotAccessFile, QStringLiteral("%1 — не обычный файл.").arg(q(file)));

        static constexpr char kMagic[] = "\x00\x01\x00\x00Standard Jet DB";
        Page first{};
        const ssize_t got = st.st_size > 0 ? ::pread(fd, first.data(), kPageSize, 0) : 0;
        const bool jet = got >= 0x15 && std::memcmp(first.data(), kMagic, sizeof kMagic) == 0;
        if (!jet)
            throw StoreError(StoreErrorKind::NotAccessFile,
                             QStringLiteral("Файл %1 не является базой данных Microsoft Access.").arg(q(file)));
        const unsigned version = first[0x14];
        if (version != MDB_VER_JET4)
            throw StoreError(StoreErrorKind::NotAccessFile,
                             QStringLiteral("Файл %1 записан в формате Access, который программа не читает "
                                            "(нужен формат Access 2000–2003, Jet 4).")
                                 .arg(q(file)));
        if (got < 0x98 || databaseKey(first.data()) != 0)
            throw StoreError(StoreErrorKind::NotAccessFile,
                             QStringLiteral("Файл %1 зашифрован: программа читает только незашифрованные базы данных.")
                                 .arg(q(file)));
        if (st.st_size < off_t(3 * kPageSize))
            throw broken(QStringLiteral("файл обрезан: в нём меньше трёх страниц"));
        if (st.st_size % kPageSize != 0)
            throw broken(QStringLiteral("файл обрезан: его длина %1 байт не кратна странице").arg(st.st_size));
        pageCount = std::uint32_t(std::min<off_t>(st.st_size / kPageSize, 0xFFFFFF));
        identity = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
                    std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};

        // libmdb searches MDBPATH (forever, for some values) when the name it is given does not
        // exist. It gets the file already open here, by its descriptor's name, so the name exists
        // even if the file is removed in between; the absolute path where /proc is missing.
        const QByteArray viaDescriptor = "/proc/self/fd/" + QByteArray::number(fd);
        struct stat same {};
        const bool byDescriptor =
            ::stat(viaDescriptor.constData(), &same) == 0 && same.st_ino == st.st_ino && same.st_dev == st.st_dev;
        mdb = mdb_open(byDescriptor ? viaDescriptor.constData() : native.constData(), MDB_NOFLAGS);
        if (!mdb)
            throw broken(QStringLiteral("заголовок файла не читается"));
        checkCatalog();
        if (!mdb_read_catalog(mdb, MDB_TABLE))
            throw broken(QStringLiteral("каталог таблиц не читается"));
    }

    ColumnPlace findColumn(const char* name, int type) const {
        for (unsigned i = 0; i < table->num_cols; ++i) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
            if (g_ascii_strcasecmp(col->name, name) != 0)
                continue;
            if (col->col_type != type)
                throw volumeError(StoreErrorKind::FieldType, file, volume,
                                  QStringLiteral("поле %1 должно иметь тип %2, а имеет тип %3")
                                      .arg(q(QString::fromLatin1(name)), typeNameOf(type), typeNameOf(col->col_type)));
            ColumnPlace place;
            place.nullBit = col->col_num;
            place.fixed = col->is_fixed != 0;
            place.varIndex = col->var_col_num;
            place.index = int(i);
            return place;
        }
        throw volumeError(StoreErrorKind::FieldMissing, file, volume,
                          QStringLiteral("нет поля %1").arg(q(QString::fromLatin1(name))));
    }

    void openTable(const QString& name) {
        if (table) {
            mdb_free_tabledef(table);
            table = nullptr;
        }
        volume = name;
        const QByteArray latin = name.toUtf8();
        MdbCatalogEntry* entry = nullptr;
        for (unsigned i = 0; i < mdb->num_catalog && !entry; ++i) {
            auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
            if (e->object_type == MDB_TABLE && g_ascii_strcasecmp(e->object_name, latin.constData()) == 0)
                entry = e;
        }
        if (!entry)
            throw StoreError(StoreErrorKind::VolumeMissing,
                             QStringLiteral("В файле базы данных %1 нет тома %2.").arg(q(file), q(name)));
        if (entry->table_pg >= pageCount)
            throw broken(QStringLiteral("описание тома %1 лежит за концом файла").arg(q(name)));
        tableDefPage = std::uint32_t(entry->table_pg);
        checkMaps(tableDefPage);
        table = mdb_read_table(entry);
        if (!table || !table->usage_map || table->map_sz < 5)
            throw broken(QStringLiteral("описание тома %1 не читается").arg(q(name)));
        if (!mdb_read_columns(table) || table->num_cols == 0 || table->columns->len != table->num_cols)
            throw broken(QStringLiteral("поля тома %1 не читаются").arg(q(name)));
        if (std::uint64_t(table->num_rows) > std::uint64_t(pageCount) * 256)
            throw broken(QStringLiteral("том %1 объявляет %2 строк, больше, чем вмещает файл")
                             .arg(q(name))
                             .arg(table->num_rows));
        ogl = findColumn("ogl", MDB_TEXT);
        baza = findColumn("baza", MDB_MEMO);
    }

    // The data pages of `t` from its usage map, ascending and inside the file.
    std::vector<std::uint32_t> dataPages(MdbTableDef* t, const QString& what) const {
        std::vector<std::uint32_t> pages;
        guint32 pg = 0;
        for (std::uint32_t steps = 0; steps <= pageCount; ++steps) {
            const gint32 next = mdb_map_find_next(mdb, t->usage_map, unsigned(t->map_sz), pg);
            if (next == 0)
                return pages;
            if (next < 0 || guint32(next) <= pg || guint32(next) >= pageCount)
                throw broken(QStringLiteral("карта страниц %1 указывает за конец файла").arg(what));
            pg = guint32(next);
            pages.push_back(pg);
        }
        throw broken(QStringLiteral("карта страниц %1 не кончается").arg(what));
    }

    // libmdb reads the catalog without a word about rows it cannot find; count them first, so that
    // a cut or damaged catalog is reported as such and not as a missing volume.
    void checkCatalog() const {
        checkMaps(kCatalogPage);
        MdbCatalogEntry entry{};
        entry.mdb = mdb;
        entry.object_type = MDB_TABLE;
        entry.table_pg = kCatalogPage;
        std::strcpy(entry.object_name, "MSysObjects");
        MdbTableDef* t = mdb_read_table(&entry);
        if (!t)
            throw broken(QStringLiteral("каталог таблиц не читается"));
        struct Free {
            MdbTableDef* t;
            ~Free() { mdb_free_tabledef(t); }
        } release{t};
        if (!t->usage_map || t->map_sz < 5)
            throw broken(QStringLiteral("карта страниц каталога пуста"));
        const QString what = QStringLiteral("каталога");
        std::size_t rows = 0;
        Page page{};
        for (const std::uint32_t pg : dataPages(t, what)) {
            readPage(pg, page);
            if (page[0] != kDataPage || u32(&page[4]) != kCatalogPage)
                continue;
            for (unsigned slot = 0, n = u16(&page[kRowCountAt]); slot < n; ++slot)
                if (!(findRow(page, pg, slot).flags & kDeletedRow))
                    ++rows;
        }
        if (rows != std::size_t(t->num_rows))
            throw broken(QStringLiteral("в каталоге таблиц найдено %1 записей из %2").arg(rows).arg(t->num_rows));
    }

    // The bytes of a variable column in a row, or false for NULL / absent.
    bool variableField(const Page& page, const RowSpan& row, const ColumnPlace& col, int& start, int& length) const {
        const unsigned char* r = page.data() + row.start;
        const int n = row.length;
        if (n < 2)
            return badRow();
        const unsigned cols = u16(r);
        const int maskBytes = int((cols + 7) / 8);
        if (n < 2 + maskBytes + 2)
            return badRow();
        if (col.nullBit < 0 || unsigned(col.nullBit) >= cols)
            return false;
        const unsigned char* mask = r + n - maskBytes;
        if (!(mask[col.nullBit / 8] & (1u << (col.nullBit % 8))))
            return false;
        const unsigned vars = u16(r + n - maskBytes - 2);
        if (col.varIndex >= vars)
            return false;
        const int tableAt = n - maskBytes - 2 - 2 * int(vars + 1);
        if (tableAt < 2)
            return badRow();
        auto offsetOf = [&](unsigned k) { return int(u16(r + n - maskBytes - 2 - 2 * int(k + 1))); };
        const int from = offsetOf(col.varIndex);
        const int to = offsetOf(col.varIndex + 1);
        if (from < 2 || from > to || to > tableAt)
            return badRow();
        start = row.start + from;
        length = to - from;
        return true;
    }

    [[noreturn]] bool badRow() const { throw broken(QStringLiteral("строка тома %1 разрушена").arg(q(volume))); }

    // Reads the data row at (pg, slot), following an overflow pointer once; false for a deleted row.
    bool loadRow(std::uint32_t pg, unsigned slot, Page& page, RowSpan& span) const {
        readPage(pg, page);
        checkDataPage(page, pg);
        span = findRow(page, pg, slot);
        if (span.flags & kDeletedRow)
            return false;
        if (span.flags & kOverflowRow) {
            if (span.length < 4)
                return badRow();
            const std::uint32_t target = u32(page.data() + span.start);
            readPage(target >> 8, page);
            checkDataPage(page, target >> 8);
            span = findRow(page, target >> 8, target & 0xFF);
            if (span.flags)
                return badRow();
        }
        return true;
    }

    void checkDataPage(const Page& page, std::uint32_t pg) const {
        if (page[0] != kDataPage || u32(&page[4]) != tableDefPage)
            throw broken(QStringLiteral("страница %1 не принадлежит тому %2").arg(pg).arg(q(volume)));
    }

    void addRow(VolumeRows& out, const Page& page, const RowSpan& span, RowLocation where) const {
        int start = 0, length = 0;
        if (variableField(page, span, ogl, start, length) &&
            !decodeText(page.data() + start, std::size_t(length), out.headwords.text))
            badRow();
        if (out.locations.size() >= table->num_rows)
            throw broken(QStringLiteral("в томе %1 больше строк, чем объявлено").arg(q(volume)));
        out.headwords.ends.push_back(std::uint32_t(out.headwords.text.size()));
        out.locations.push_back(where);
    }

    // Own scan of the data pages. A row moved by an update leaves an overflow slot that points to
    // where it lives now; that place is on the table's pages too and is read there, so the slot is
    // skipped, and the pointer followed only when its target was not read. Returns false when the
    // layout needs libmdb's reader (fixed-width ogl); throws on damage.
    bool scanPages(VolumeRows& out) const {
        if (ogl.fixed || baza.fixed)
            return false;
        const std::vector<std::uint32_t> pages = dataPages(table, QStringLiteral("тома %1").arg(q(volume)));
        const std::size_t expected = std::min<std::size_t>(table->num_rows, std::size_t(pages.size()) * 256);
        out.headwords.ends.reserve(expected);
        out.headwords.text.reserve(expected * 16);
        out.locations.reserve(expected);
        std::vector<std::pair<RowLocation, std::uint32_t>> moved; // overflow slot, its target pg_row
        Page page{};
        // Runs of consecutive pages are read at once, into a buffer small enough to come from the
        // heap and be reused by the allocations after the scan (fresh memory costs a page fault
        // per page on first touch).
        constexpr std::uint32_t kRun = 8;
        std::vector<unsigned char> run(std::size_t(kRun) * kPageSize);
        std::uint32_t runFirst = 0, runCount = 0;
        for (std::size_t n = 0; n < pages.size(); ++n) {
            const std::uint32_t pg = pages[n];
            if (pg < runFirst || pg >= runFirst + runCount) {
                runFirst = pg;
                runCount = 1;
                while (n + runCount < pages.size() && runCount < kRun && pages[n + runCount] == pg + runCount)
                    ++runCount;
                readPages(runFirst, runCount, run.data());
            }
            std::memcpy(page.data(), run.data() + std::size_t(pg - runFirst) * kPageSize, kPageSize);
            if (page[0] != kDataPage || u32(&page[4]) != tableDefPage)
                continue; // libmdb skips such pages as well
            const unsigned rows = u16(&page[kRowCountAt]);
            for (unsigned slot = 0; slot < rows; ++slot) {
                const RowSpan span = findRow(page, pg, slot);
                if (span.flags & kDeletedRow)
                    continue;
                if (span.flags & kOverflowRow) {
                    if (span.length < 4)
                        badRow();
                    moved.push_back({{pg, std::uint16_t(slot)}, u32(page.data() + span.start)});
                    continue;
                }
                addRow(out, page, span, {pg, std::uint16_t(slot)});
            }
        }
        auto before = [](const RowLocation& a, const RowLocation& b) {
            return a.page != b.page ? a.page < b.page : a.slot < b.slot;
        };
        const std::size_t read = out.locations.size(); // ascending: pages and slots in order
        for (const auto& [slot, target] : moved) {
            const RowLocation t{target >> 8, std::uint16_t(target & 0xFF)};
            const auto end = out.locations.begin() + std::ptrdiff_t(read);
            const auto it = std::lower_bound(out.locations.begin(), end, t, before);
            if (it != end && it->page == t.page && it->slot == t.slot)
                continue;
            RowSpan span;
            if (loadRow(slot.page, slot.slot, page, span))
                addRow(out, page, span, slot);
        }
        return true;
    }

    void scanLibrary(VolumeRows& out) const {
        out = {};
        std::vector<char> bound(MDB_BIND_SIZE + 1, '\0');
        int length = 0;
        mdb_set_bind_size(mdb, MDB_BIND_SIZE);
        for (unsigned i = 0; i < table->num_cols; ++i)
            mdb_bind_column(table, int(i + 1), nullptr, nullptr);
        mdb_bind_column(table, ogl.index + 1, bound.data(), &length);
        mdb_rewind_table(table);
        while (mdb_fetch_row(table)) {
            if (out.locations.size() >= table->num_rows)
                throw broken(QStringLiteral("в томе %1 больше строк, чем объявлено").arg(q(volume)));
            if (table->cur_row == 0 || table->cur_phys_pg >= pageCount)
                badRow();
            out.headwords.append(QString::fromUtf8(bound.data(), std::clamp(length, 0, int(MDB_BIND_SIZE))));
            out.locations.push_back({table->cur_phys_pg, std::uint16_t(table->cur_row - 1)});
        }
        mdb_bind_column(table, ogl.index + 1, nullptr, nullptr);
    }

    QString entry(RowLocation where) const {
        if (!table)
            throw broken(QStringLiteral("том не прочитан"));
        Page page{};
        RowSpan span;
        if (!loadRow(where.page, where.slot, page, span))
            throw broken(QStringLiteral("строка тома %1 удалена").arg(q(volume)));
        int start = 0, length = 0;
        if (!variableField(page, span, baza, start, length) || length == 0)
            return {};
        if (std::size_t(length) < kMemoHeader)
            badRow();
        const unsigned char* h = page.data() + start;
        const std::uint32_t size = u32(h) & 0x00FFFFFF;
        const unsigned kind = h[3];
        std::vector<unsigned char> bytes;
        bytes.reserve(size);
        if (kind == kMemoInline) {
            if (std::size_t(length) - kMemoHeader != size)
                badRow();
            bytes.assign(h + kMemoHeader, h + kMemoHeader + size);
        } else if (kind == kMemoSingle || kind == kMemoChain) {
            std::uint32_t pgRow = u32(h + 4);
            for (std::uint32_t hops = 0; pgRow != 0; ++hops) {
                if (hops > pageCount * 256u || (kind == kMemoSingle && hops > 0))
                    badRow();
                readPage(pgRow >> 8, page);
                if (page[0] != kDataPage || std::memcmp(&page[4], "LVAL", 4) != 0)
                    throw broken(
                        QStringLiteral("страница %1 текста статьи не является страницей текста").arg(pgRow >> 8));
                const RowSpan piece = findRow(page, pgRow >> 8, pgRow & 0xFF);
                const unsigned char* p = page.data() + piece.start;
                int n = piece.length;
                std::uint32_t next = 0;
                if (kind == kMemoChain) {
                    if (n <= 4)
                        badRow();
                    next = u32(p);
                    p += 4;
                    n -= 4;
                }
                if (bytes.size() + std::size_t(n) > size)
                    badRow();
                bytes.insert(bytes.end(), p, p + n);
                pgRow = next;
            }
            if (bytes.size() != size)
                badRow();
        } else {
            badRow();
        }
        std::vector<char16_t> text;
        text.reserve(bytes.size() / 2);
        if (!decodeText(bytes.data(), bytes.size(), text))
            badRow();
        return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
    }
};

DictionaryFile::DictionaryFile(const QString& path) : d(std::make_unique<Impl>()), path_(path) {
    d->file = path;
    d->openFile(path);
    identity_ = d->identity;
}

DictionaryFile::~DictionaryFile() = default;

void DictionaryFile::selectVolume(const QString& volume) {
    d->openTable(volume);
}

VolumeRows DictionaryFile::readVolume(const QString& volume, ScanMode mode) {
    d->openTable(volume);
    VolumeRows rows;
    if (mode == ScanMode::LibraryOnly || !d->scanPages(rows))
        d->scanLibrary(rows);
    if (rows.locations.size() != d->table->num_rows)
        throw d->broken(QStringLiteral("в томе %1 прочитано %2 строк из %3")
                            .arg(q(volume))
                            .arg(rows.locations.size())
                            .arg(d->table->num_rows));
    return rows;
}

QString DictionaryFile::readEntry(RowLocation where) const {
    return d->entry(where);
}

} // namespace lookup::detail
