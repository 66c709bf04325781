/*
 * Builds a Jet 4 database completely in memory and saves it at the end. After validation,
 * writeDatabase appends pages to one PageFile: header, global map, the catalog's definition and
 * map pages, then the pages of each table through TableWriter, and last the catalog rows, which
 * need the tables' definition page numbers. RowPages places rows on pages and returns a
 * page-and-row reference with a pointer to fill in. Adding a page may move the buffer, so such
 * pointers are used at once, and definition pages are reserved early but filled last. Fields that
 * stay zero are not written, because new pages are zeroed.
 */
#include "tools/jet4/Jet4Writer.h"

#include <QSaveFile>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>

namespace jet4 {

namespace {

// The fixed part of a data page: type, free bytes at 2, owner at 4, row count at 12. The two-byte
// row offsets follow from byte 14.
constexpr int kDataPageHeader = 14;
constexpr int kFirstColumnEntry = 63;
constexpr int kColumnEntryBytes = 25;
constexpr int kMapBitmapBytes = kSmallUsageMapPages / 8;
// The first four bytes of a bitmap page are its header and the rest holds one bit per page, so a
// page of 4,096 bytes covers 32,736 pages.
constexpr int kBitmapPageBits = (kPageSize - 4) * 8;
constexpr int kMaxNameChars = 64;
// Length with flag bits at 0, the reference to the first LVAL row at 4, and four bytes left zero.
// Inline text follows directly after.
constexpr int kMemoHeaderBytes = 12;
constexpr quint16 kSortOrder = 0x0419;

constexpr std::uint8_t kTypeInt = 0x03;
constexpr std::uint8_t kTypeOle = 0x0B;
constexpr std::uint8_t kFixedFlags = 0x13;
constexpr std::uint8_t kVariableFlags = 0x02;
constexpr std::uint8_t kSystemVariableFlags = 0x12;

QString tr8(const char* utf8) {
    return QString::fromUtf8(utf8);
}

[[noreturn]] void fail(const QString& message) {
    throw WriteError(message.toStdString());
}

void put8(char* p, std::uint8_t v) {
    *p = char(v);
}
void put16(char* p, quint16 v) {
    qToLittleEndian(v, p);
}
void put32(char* p, quint32 v) {
    qToLittleEndian(v, p);
}

// UTF-16LE bytes of `text` at `p`.
void putText(char* p, QStringView text) {
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        if (!text.isEmpty()) // an empty view may hold no buffer at all; memcpy wants a real one
            std::memcpy(p, text.utf16(), size_t(text.size()) * 2);
    } else {
        for (qsizetype i = 0; i < text.size(); ++i)
            put16(p + 2 * i, text[i].unicode());
    }
}

// Drops U+FEFF from the front, however often it is repeated. Stored little-endian it would be the
// bytes FF FE, which Jet 4 readers take as the mark of compressed text. writeMemos and writeRows
// both measure the text after this step, so they agree on its size. The view points into `value`,
// which must outlive it.
QStringView storedText(const QString& value) {
    QStringView v(value);
    while (!v.isEmpty() && v.front() == QChar(0xFEFF))
        v = v.mid(1);
    return v;
}

// The page takes the upper 24 bits and the row the lowest 8: page 5, row 3 gives 0x503. A row
// number above 255 would spill into the page number.
quint32 pgRow(quint32 page, int row) {
    return (page << 8) | quint32(row);
}

// The file under construction: whole zeroed pages.
class PageFile {
public:
    // The size is an estimate: too low a value costs a reallocation, not a failure.
    explicit PageFile(qint64 expectedBytes) { bytes_.reserve(size_t(expectedBytes)); }
    quint32 addPage() {
        // The count stops at 16,777,215 pages, so the highest page number is 16,777,214 and still
        // fits the 24 bits of a row pointer.
        if (bytes_.size() / kPageSize >= kMaxPages)
            fail(tr8("Файл больше %1 страниц: такой Jet 4 не может адресовать").arg(kMaxPages));
        bytes_.resize(bytes_.size() + kPageSize, 0);
        return quint32(bytes_.size() / kPageSize - 1);
    }
    // Points into the vector, so it has to be fetched again after any addPage.
    char* page(quint32 n) { return bytes_.data() + size_t(n) * kPageSize; }
    quint32 pageCount() const { return quint32(bytes_.size() / kPageSize); }
    const std::vector<char>& bytes() const { return bytes_; }

private:
    static constexpr size_t kMaxPages = 0xFFFFFF; // a row pointer holds a 24-bit page number
    std::vector<char> bytes_;
};

// Rows packed downwards from the end of data pages (type 0x01) that all carry one owner tag:
// the table's definition page, or "LVAL" for memo pages. With `openPages` 1 the rows follow each
// other in the order added (a table's rows); with more, a row goes to the first of the last
// `openPages` pages that has room for it, which packs memo values of mixed sizes tighter.
class RowPages {
public:
    RowPages(PageFile& file, std::array<char, 4> owner, size_t openPages = 1)
        : file_(file), owner_(owner), openLimit_(openPages) {}

    // Room for a row of `bytes` bytes (the caller keeps it to kSingleLvalMaxBytes): its pg_row and where to
    // write it. The pointer holds until the next page is added to the file.
    std::pair<quint32, char*> add(int bytes) {
        // The row must end up above the offset list, counted with the entry it is about to add. On
        // an empty page of 4,096 bytes that leaves 4,096 - 16 = 4,080 bytes for the first row.
        auto fits = [bytes](const Open& o) {
            return o.rows < kMaxRowsPerPage && o.end - bytes >= kDataPageHeader + 2 * (o.rows + 1);
        };
        auto it = std::find_if(open_.begin(), open_.end(), fits);
        if (it == open_.end()) {
            startPage();
            // startPage may have erased an element, so the iterator is taken anew; the fresh page
            // is the last one.
            it = open_.end() - 1;
        }
        Open& o = *it;
        char* p = file_.page(o.page);
        // Rows grow down from the page end while their offsets grow up from byte 14. A first row
        // of 100 bytes on a page of 4,096 starts at 3,996, and 3,996 - 14 - 2 = 3,980 bytes stay
        // free.
        o.end -= bytes;
        put16(p + kDataPageHeader + 2 * o.rows, quint16(o.end));
        ++o.rows;
        put16(p + 12, quint16(o.rows));
        put16(p + 2, quint16(o.end - kDataPageHeader - 2 * o.rows));
        const std::pair<quint32, char*> room = {pgRow(o.page, o.rows - 1), p + o.end};
        // A page that is full or nearly so gives up its place among the open ones. Erasing it
        // leaves `o` dangling, so the result is computed before.
        if (o.rows == kMaxRowsPerPage || o.end - kDataPageHeader - 2 * o.rows < kMinUsefulRoom)
            open_.erase(it);
        return room;
    }

    const std::vector<quint32>& pages() const { return pages_; }

    // Adds a page at the end of the file; the next row goes there.
    void startPage() {
        const quint32 page = file_.addPage();
        char* p = file_.page(page);
        put8(p, 0x01);
        put8(p + 1, 0x01);
        put16(p + 2, quint16(kPageSize - kDataPageHeader));
        std::memcpy(p + 4, owner_.data(), 4);
        pages_.push_back(page);
        // At the limit the oldest open page is closed, and whatever room it had left stays unused.
        if (open_.size() == openLimit_)
            open_.erase(open_.begin());
        open_.push_back({page, 0, kPageSize});
    }

private:
    static constexpr int kMinUsefulRoom = 16;
    struct Open {
        quint32 page;
        int rows;
        int end; // where the last row starts
    };

    PageFile& file_;
    std::array<char, 4> owner_;
    size_t openLimit_;
    std::vector<quint32> pages_;
    std::vector<Open> open_;
};

// The page number in little-endian order, as data pages carry it at byte 4. The global map page
// uses 0, since it belongs to no table.
std::array<char, 4> ownerTag(quint32 definitionPage) {
    std::array<char, 4> tag;
    put32(tag.data(), definitionPage);
    return tag;
}
constexpr std::array<char, 4> kLvalTag = {'L', 'V', 'A', 'L'};

// A column as the definition page declares it.
struct ColumnLayout {
    QString name;
    std::uint8_t type = 0;
    std::uint8_t flags = 0;
    quint16 length = 0; // bytes; 0 for memo and OLE
    bool fixed = false;
    // Counted from the byte after the row's two-byte column count; meaningful for fixed columns
    // only.
    quint16 fixedOffset = 0;
    // The position among the variable columns alone, not among all columns.
    quint16 variableIndex = 0;
};

struct TableLayout {
    std::vector<ColumnLayout> columns;
    int fixedBytes = 0;
    int variableCount = 0;
};

// Gives out offsets and indexes in column order. For Long, Text, Long, Memo the fixed offsets are
// 0 and 4, the variable indexes 0 and 1, and fixedBytes ends at 8. writeRows depends on the
// variable indexes rising in column order.
TableLayout layoutOf(const std::vector<ColumnLayout>& columns) {
    TableLayout t;
    t.columns = columns;
    for (ColumnLayout& c : t.columns) {
        if (c.fixed) {
            c.fixedOffset = quint16(t.fixedBytes);
            t.fixedBytes += c.length;
        } else {
            c.variableIndex = quint16(t.variableCount++);
        }
    }
    return t;
}

// The row's total size given the bytes of each variable column.
int rowBytes(const TableLayout& t, int variableBytes) {
    // The sum is column count, fixed data, variable data, end of data, one offset per variable
    // column, variable count and mask. With the dictionary's two columns the frame takes 11 bytes,
    // so a 5-letter headword (10) and an inline memo of 100 characters (212) make 233.
    const int maskBytes = (int(t.columns.size()) + 7) / 8;
    return 2 + t.fixedBytes + variableBytes + 2 + 2 * t.variableCount + 2 + maskBytes;
}

// Writes a row's frame at `p`: the column count, the variable-column offsets, the end of data and
// the null mask. `variableSizes` are in variable-index order; `notNull` by column number.
// Returns where the variable data starts; fixed data goes at p + 2 + offset.
char* putRowFrame(char* p, int total, const TableLayout& t, const int* variableSizes,
                  const std::vector<bool>& notNull) {
    const int columns = int(t.columns.size());
    const int maskBytes = (columns + 7) / 8;
    put16(p, quint16(columns));
    // The frame is laid out backwards from the row's end. A set bit means the value is present; a
    // null fixed column still occupies its zero bytes. The bits are OR-ed in, which needs the
    // row's bytes to be zero beforehand.
    char* mask = p + total - maskBytes;
    for (int i = 0; i < columns; ++i)
        if (notNull[size_t(i)])
            mask[i / 8] = char(mask[i / 8] | (1 << (i % 8)));
    put16(mask - 2, quint16(t.variableCount));
    int offset = 2 + t.fixedBytes;
    // Offsets run downwards from just below the variable count. In a 233-byte row with no fixed
    // data and sizes 10 and 212, the count is at 230, offset 2 at 228, offset 12 at 226 and the
    // end of data, 224, at 224. A null column has size 0 and so the same offset as the one after
    // it.
    char* entry = mask - 4;
    for (int v = 0; v < t.variableCount; ++v, entry -= 2) {
        put16(entry, quint16(offset));
        offset += variableSizes[v];
    }
    put16(entry, quint16(offset)); // end of data
    return p + 2 + t.fixedBytes;
}

// The definition page for `t`; `systemTable` marks the catalog.
void putDefinition(char* p, const TableLayout& t, bool systemTable, int rowCount, quint32 usageMap, quint32 freeMap,
                   const QString& tableName) {
    put8(p, 0x02);
    put8(p + 1, 0x01);
    put32(p + 16, quint32(rowCount));
    put8(p + 40, systemTable ? 0x53 : 0x4E);
    const quint16 columns = quint16(t.columns.size());
    put16(p + 41, columns);
    put16(p + 43, quint16(t.variableCount));
    put16(p + 45, columns);
    put32(p + 55, usageMap);
    put32(p + 59, freeMap);
    // The full length is worked out before any column is written, so an oversized definition fails
    // instead of running past the page. For "ogl" and "baza" it is 63 + 50 + 8 + 10 + 2 = 133.
    int pos = kFirstColumnEntry + kColumnEntryBytes * columns;
    for (const ColumnLayout& c : t.columns)
        pos += 2 + 2 * int(c.name.size());
    pos += 2;
    if (pos > kPageSize)
        fail(tr8("Таблица «%1»: описание столбцов не помещается на одну страницу").arg(tableName));
    char* e = p + kFirstColumnEntry;
    for (quint16 i = 0; i < columns; ++i, e += kColumnEntryBytes) {
        const ColumnLayout& c = t.columns[i];
        put8(e, c.type);
        put16(e + 5, i);
        put16(e + 7, c.variableIndex);
        put16(e + 9, i);
        if (c.type == quint8(ColumnType::Text) || c.type == quint8(ColumnType::Memo))
            put16(e + 11, kSortOrder);
        put8(e + 15, c.flags);
        put16(e + 21, c.fixedOffset);
        put16(e + 23, c.length);
    }
    // `e` has just passed the last column entry, which is where the names begin, in column order
    // and each after its length in bytes.
    for (const ColumnLayout& c : t.columns) {
        put16(e, quint16(2 * c.name.size()));
        putText(e + 2, c.name);
        e += 2 + 2 * c.name.size();
    }
    put16(e, 0xFFFF);
    // The stored length leaves out the first 8 bytes of the page: 125 for a definition that ends
    // at 133.
    put32(p + 8, quint32(pos - 8));
    put16(p + 2, quint16(kPageSize - pos));
}

// The usage map row for contiguous data pages [first, first + count), and the bitmap pages it
// needs; returns the map type.
int putUsageMap(PageFile& file, RowPages& mapPage, quint32 first, int count, quint32& usageMap) {
    // The short form is one row: type, first page, then a bit for each page from there. Zero pages
    // also take this branch and set no bits, so the subtraction for `last` below never sees a
    // count of 0. The bits mark an unbroken run, so callers must have added their data pages with
    // no other page in between.
    if (count <= kSmallUsageMapPages) {
        auto [ref, p] = mapPage.add(5 + kMapBitmapBytes);
        usageMap = ref;
        put8(p, 0x00);
        put32(p + 1, first);
        for (int i = 0; i < count; ++i)
            p[5 + i / 8] = char(p[5 + i / 8] | (1 << (i % 8)));
        return 0;
    }
    const quint32 last = first + quint32(count) - 1;
    // Bitmap pages cover fixed ranges counted from page 0 of the file, not from `first`. With
    // 32,736 bits a page, 40,000 pages from page 100 end at 40,099: index 0 holds bits 100 to
    // 32,735 and index 1 holds bits 0 to 7,363.
    const int firstIndex = int(first / kBitmapPageBits);
    const int lastIndex = int(last / kBitmapPageBits);
    std::vector<quint32> bitmapPages;
    for (int index = firstIndex; index <= lastIndex; ++index) {
        const quint32 page = file.addPage();
        char* p = file.page(page);
        put8(p, 0x05);
        put8(p + 1, 0x01);
        const quint32 base = quint32(index) * kBitmapPageBits;
        const quint32 from = std::max(first, base);
        const quint32 to = std::min(last, base + kBitmapPageBits - 1);
        for (quint32 pg = from; pg <= to; ++pg) {
            const quint32 bit = pg - base;
            p[4 + bit / 8] = char(p[4 + bit / 8] | (1 << (bit % 8)));
        }
        bitmapPages.push_back(page);
    }
    // Taken after the bitmap pages are added, since those could move the buffer under `p`. There
    // is a slot for each index from 0, and slots before firstIndex stay zero. The page limit keeps
    // lastIndex at 512 or less, so the row needs at most 2,053 bytes.
    auto [ref, p] = mapPage.add(1 + 4 * (lastIndex + 1));
    usageMap = ref;
    put8(p, 0x01);
    for (int index = firstIndex; index <= lastIndex; ++index)
        put32(p + 1 + 4 * index, bitmapPages[size_t(index - firstIndex)]);
    return 1;
}

// A short map with no bit set: it names no page as having room for more rows.
quint32 putFreeMap(RowPages& mapPage, quint32 first) {
    auto [ref, p] = mapPage.add(5 + kMapBitmapBytes);
    put8(p, 0x00);
    put32(p + 1, first);
    return ref;
}

// RC4 over `data` with `key`: the mask over the header page's settings.
void rc4(const std::array<std::uint8_t, 4>& key, char* data, int size) {
    std::array<std::uint8_t, 256> s;
    for (int i = 0; i < 256; ++i)
        s[size_t(i)] = std::uint8_t(i);
    // Key setup: the four key bytes are repeated over the 256 steps that shuffle the table.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[size_t(i)] + key[size_t(i % 4)]) & 0xFF;
        std::swap(s[size_t(i)], s[size_t(j)]);
    }
    for (int n = 0, i = 0, j = 0; n < size; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[size_t(i)]) & 0xFF;
        std::swap(s[size_t(i)], s[size_t(j)]);
        // The stream is XOR-ed in, so a second call with the same key gives the original bytes
        // back.
        data[n] = char(std::uint8_t(data[n]) ^ s[size_t((s[size_t(i)] + s[size_t(j)]) & 0xFF)]);
    }
}

void putHeader(char* p) {
    put8(p + 1, 0x01);
    // Copies the 15 characters and the terminating zero.
    std::memcpy(p + 4, "Standard Jet DB", 16);
    put8(p + 0x14, 0x01);
    put16(p + 0x3C, kSortOrder); // code page
    put16(p + 0x6E, kSortOrder); // sort order
    // Covers bytes 0x18 to 0x97, in which both settings above lie, so they have to be in place
    // before the mask is applied.
    rc4({0xC7, 0xDA, 0x39, 0x6B}, p + 0x18, 128);
}

// Throws at the first problem, before any page exists. Later code counts on what is checked here:
// at least one table, at least one column, and as many values in a row as there are columns. The
// values themselves are checked while they are written.
void validate(const std::vector<Table>& tables) {
    if (tables.empty())
        fail(tr8("Нет ни одной таблицы"));
    QSet<QString> names;
    for (const Table& t : tables) {
        if (t.name.isEmpty() || t.name.size() > kMaxNameChars)
            fail(tr8("Недопустимое имя таблицы «%1»: нужно от 1 до %2 знаков").arg(t.name).arg(kMaxNameChars));
        // Names that differ only in case count as the same, because Jet does not distinguish them.
        if (names.contains(t.name.toCaseFolded()))
            fail(tr8("Таблица «%1» встречается дважды").arg(t.name));
        names.insert(t.name.toCaseFolded());
        if (t.columns.empty() || t.columns.size() > 255)
            fail(tr8("Таблица «%1»: нужно от 1 до 255 столбцов").arg(t.name));
        QSet<QString> columnNames;
        for (const Column& c : t.columns) {
            if (c.name.isEmpty() || c.name.size() > kMaxNameChars)
                fail(tr8("Таблица «%1»: недопустимое имя столбца «%2»").arg(t.name, c.name));
            if (columnNames.contains(c.name.toCaseFolded()))
                fail(tr8("Таблица «%1»: столбец «%2» встречается дважды").arg(t.name, c.name));
            columnNames.insert(c.name.toCaseFolded());
            if (c.type == ColumnType::Text && (c.maxChars < 1 || c.maxChars > 255))
                fail(tr8("Таблица «%1», столбец «%2»: длина текста должна быть от 1 до 255").arg(t.name, c.name));
        }
        for (size_t r = 0; r < t.rows.size(); ++r)
            if (t.rows[r].size() != t.columns.size())
                fail(tr8("Таблица «%1», строка %2: %3 значений вместо %4")
                         .arg(t.name)
                         .arg(r + 1)
                         .arg(t.rows[r].size())
                         .arg(t.columns.size()));
    }
}

TableLayout userLayout(const Table& t) {
    std::vector<ColumnLayout> columns;
    for (const Column& c : t.columns) {
        ColumnLayout l;
        l.name = c.name;
        l.type = std::uint8_t(c.type);
        switch (c.type) {
        case ColumnType::Long:
            l.fixed = true;
            l.flags = kFixedFlags;
            l.length = 4;
            break;
        case ColumnType::Text:
            l.flags = kVariableFlags;
            // Declared in bytes at two per UTF-16 unit: 50 characters give 100, and the limit of
            // 255 gives 510.
            l.length = quint16(2 * c.maxChars);
            break;
        case ColumnType::Memo:
            l.flags = kVariableFlags;
            break;
        }
        columns.push_back(l);
    }
    return layoutOf(columns);
}

// Writes one user table's pages; returns its summary.
class TableWriter {
public:
    TableWriter(PageFile& file, const Table& table) : file_(file), table_(table), layout_(userLayout(table)) {}

    TableSummary write() {
        TableSummary s;
        s.name = table_.name;
        s.rows = int(table_.rows.size());
        // Reserved first because its number is the owner tag of the map and data pages that
        // follow.
        const quint32 definition = file_.addPage();
        s.definitionPage = int(definition);
        RowPages maps(file_, ownerTag(definition));
        maps.startPage(); // filled last, but kept next to the definition

        // Memos go before rows for two reasons: the rows store references to them, and the data
        // pages then follow one another without LVAL pages between, as putUsageMap requires.
        writeMemos(s);
        RowPages data(file_, ownerTag(definition));
        writeRows(data);
        s.lvalPages = int(lval_.pages().size());
        s.dataPages = int(data.pages().size());

        // A table without rows has no data page; its maps then start at the current end of the
        // file and mark nothing.
        const quint32 firstData = data.pages().empty() ? file_.pageCount() : data.pages().front();
        quint32 usageMap = 0;
        s.usageMapType = putUsageMap(file_, maps, firstData, s.dataPages, usageMap);
        const quint32 freeMap = putFreeMap(maps, firstData);
        // The pointer is fetched only now, after the last page of this table was added.
        putDefinition(file_.page(definition), layout_, false, s.rows, usageMap, freeMap, table_.name);
        return s;
    }

private:
    QString where(size_t row, const Column& c) const {
        return tr8("Таблица «%1», строка %2, столбец «%3»").arg(table_.name).arg(row + 1).arg(c.name);
    }

    void writeMemos(TableSummary& s) {
        // Sorts memos by size: short ones are merely counted and stay in their row, middling ones
        // get one LVAL row, longer ones a chain. Only the last two kinds add to memoRefs_, in row
        // and then column order. writeRows makes the same size test to take them out again, so the
        // two must change together.
        for (size_t r = 0; r < table_.rows.size(); ++r) {
            for (size_t c = 0; c < table_.columns.size(); ++c) {
                if (table_.columns[c].type != ColumnType::Memo || !table_.rows[r][c])
                    continue;
                const QStringView text = storedText(*table_.rows[r][c]);
                const qint64 bytes = 2 * qint64(text.size());
                if (bytes > kMaxMemoBytes)
                    fail(where(r, table_.columns[c]) + tr8(": текст длиннее %1 байт").arg(kMaxMemoBytes));
                if (bytes <= kInlineMemoMaxBytes) {
                    ++s.inlineMemos;
                } else if (bytes <= kSingleLvalMaxBytes) {
                    ++s.singleLvalMemos;
                    auto [ref, p] = lval_.add(int(bytes));
                    putText(p, text);
                    memoRefs_.push_back(ref);
                } else {
                    ++s.chainedMemos;
                    memoRefs_.push_back(putChain(text));
                }
            }
        }
    }

    // Chunks are written last first so that each knows the pg_row of the one after it.
    quint32 putChain(QStringView text) {
        constexpr qsizetype unitsPerChunk = kLvalChunkBytes / 2;
        // Rounds up: if a chunk held 1,000 units, 2,500 units would make three chunks, the last of
        // 500.
        const qsizetype chunks = (text.size() + unitsPerChunk - 1) / unitsPerChunk;
        // Zero marks the end of the chain, and the last chunk, written first, gets it. After the
        // loop the variable holds the reference to the first chunk, which is what the row needs.
        quint32 next = 0;
        for (qsizetype k = chunks - 1; k >= 0; --k) {
            const QStringView part = text.mid(k * unitsPerChunk, unitsPerChunk);
            auto [ref, p] = lval_.add(4 + int(2 * part.size()));
            put32(p, next);
            putText(p + 4, part);
            next = ref;
        }
        return next;
    }

    void writeRows(RowPages& data) {
        // Goes over the columns of each row twice: first to check the values and add up sizes,
        // then to write, because space can be claimed only once the total is known. The vectors
        // are reused for each row, and `texts` holds views into the table's own strings.
        const size_t columns = table_.columns.size();
        std::vector<int> variableSizes(size_t(layout_.variableCount));
        std::vector<bool> notNull(columns);
        std::vector<QStringView> texts(columns);
        std::vector<qint32> longs(columns);
        // Counts the memos stored outside their rows so far, over the whole table and not per row.
        size_t memo = 0;
        for (size_t r = 0; r < table_.rows.size(); ++r) {
            const Row& row = table_.rows[r];
            int variableBytes = 0;
            for (size_t c = 0; c < columns; ++c) {
                const Column& column = table_.columns[c];
                const ColumnLayout& l = layout_.columns[c];
                notNull[c] = row[c].has_value();
                int size = 0;
                if (notNull[c]) {
                    switch (column.type) {
                    case ColumnType::Long: {
                        bool ok = false;
                        longs[c] = row[c]->toInt(&ok);
                        if (!ok)
                            fail(where(r, column) + tr8(": «%1» — не целое 32-битное число").arg(*row[c]));
                        break;
                    }
                    case ColumnType::Text:
                        texts[c] = storedText(*row[c]);
                        // Measured after the leading U+FEFF are dropped and in UTF-16 units, so a
                        // character beyond the 16-bit range counts as two.
                        if (texts[c].size() > column.maxChars)
                            fail(where(r, column) +
                                 tr8(": текст длиннее %1 знаков (%2)").arg(column.maxChars).arg(texts[c].size()));
                        size = int(2 * texts[c].size());
                        break;
                    case ColumnType::Memo:
                        texts[c] = storedText(*row[c]);
                        size = kMemoHeaderBytes;
                        // An external memo takes just the header here; an inline one takes its
                        // text as well.
                        if (2 * texts[c].size() <= kInlineMemoMaxBytes)
                            size += int(2 * texts[c].size());
                        break;
                    }
                }
                if (!l.fixed) {
                    // Also set for a null, to 0, or the size from the previous row would remain.
                    variableSizes[l.variableIndex] = size;
                    variableBytes += size;
                }
            }
            const int total = rowBytes(layout_, variableBytes);
            if (total > kMaxRowBytes)
                fail(tr8("Таблица «%1», строка %2: строка занимает %3 байт, больше %4")
                         .arg(table_.name)
                         .arg(r + 1)
                         .arg(total)
                         .arg(kMaxRowBytes));
            // The write pass below adds no page, so `p` holds until the row is finished.
            auto [ref, p] = data.add(total);
            char* var = putRowFrame(p, total, layout_, variableSizes.data(), notNull);
            for (size_t c = 0; c < columns; ++c) {
                if (!notNull[c])
                    continue;
                const ColumnLayout& l = layout_.columns[c];
                switch (table_.columns[c].type) {
                case ColumnType::Long:
                    // The cast keeps the two's complement bits: -1 is stored as 0xFFFFFFFF.
                    put32(p + 2 + l.fixedOffset, quint32(longs[c]));
                    break;
                case ColumnType::Text:
                    putText(var, texts[c]);
                    break;
                case ColumnType::Memo: {
                    const quint32 bytes = quint32(2 * texts[c].size());
                    // The top bits tell where the text is: 0x80000000 inline, 0x40000000 in one
                    // LVAL row, neither for a chain. The rest is the length in bytes, so 20 inline
                    // characters give 0x80000028.
                    if (bytes <= kInlineMemoMaxBytes) {
                        put32(var, bytes | 0x80000000u);
                        putText(var + kMemoHeaderBytes, texts[c]);
                    } else {
                        put32(var, bytes | (bytes <= kSingleLvalMaxBytes ? 0x40000000u : 0u));
                        put32(var + 4, memoRefs_[memo++]);
                    }
                    break;
                }
                }
                // Fixed columns have their own offsets; only variable ones move the write
                // position, nulls by 0.
                if (!l.fixed)
                    var += variableSizes[l.variableIndex];
            }
        }
    }

    PageFile& file_;
    const Table& table_;
    TableLayout layout_;
    // One set of LVAL pages serves all memos of the table, with up to 16 kept open for filling. It
    // is built from file_, which must therefore be declared before it.
    RowPages lval_{file_, kLvalTag, 16};
    std::vector<quint32> memoRefs_; // LVAL pg_rows of the memos, in row order
};

TableLayout catalogLayout() {
    auto column = [](const char* name, std::uint8_t type, quint16 length, bool fixed) {
        return ColumnLayout{QString::fromLatin1(name), type, fixed ? kFixedFlags : kSystemVariableFlags, length, fixed};
    };
    const std::uint8_t longType = quint8(ColumnType::Long);
    // The fixed offsets come out as Id 0, ParentId 4, Type 8 and Flags 10, 14 bytes in all; Name
    // and LvProp are variable columns 0 and 1.
    return layoutOf({column("Id", longType, 4, true), column("ParentId", longType, 4, true),
                     column("Name", quint8(ColumnType::Text), 510, false), column("Type", kTypeInt, 2, true),
                     column("Flags", longType, 4, true), column("LvProp", kTypeOle, 0, false)});
}

// One catalog row per user table: Id its definition page, Type 1 (table), Flags 0, LvProp NULL.
void writeCatalog(PageFile& file, quint32 definition, RowPages& maps, const Summary& summary) {
    const TableLayout layout = catalogLayout();
    RowPages data(file, ownerTag(definition));
    // ParentId and Flags count as present although nothing is written to them: the zeroed page
    // supplies their value 0.
    const std::vector<bool> notNull = {true, true, true, true, true, false};
    for (const TableSummary& t : summary.tables) {
        const int sizes[2] = {int(2 * t.name.size()), 0};
        // No check against the row limit is made: a name of the permitted 64 characters gives 2 +
        // 14 + 128 + 2 + 4 + 2 + 1 = 153 bytes.
        const int total = rowBytes(layout, sizes[0]);
        auto [ref, p] = data.add(total);
        char* var = putRowFrame(p, total, layout, sizes, notNull);
        put32(p + 2 + layout.columns[0].fixedOffset, quint32(t.definitionPage));
        put16(p + 2 + layout.columns[3].fixedOffset, 1);
        putText(var, t.name);
    }
    // There is a first page because validate refuses an empty list of tables, so at least one row
    // was added.
    const quint32 first = data.pages().front();
    quint32 usageMap = 0;
    putUsageMap(file, maps, first, int(data.pages().size()), usageMap);
    const quint32 freeMap = putFreeMap(maps, first);
    putDefinition(file.page(definition), layout, true, int(summary.tables.size()), usageMap, freeMap,
                  QStringLiteral("MSysObjects"));
}

qint64 expectedBytes(const std::vector<Table>& tables) {
    // A guess used only to reserve memory: some pages per table, 40 bytes a row, 16 bytes beside
    // the text of each value that is not null, and a sixteenth on top.
    qint64 bytes = kPageSize * (4 + 3 * qint64(tables.size()));
    for (const Table& t : tables)
        for (const Row& row : t.rows) {
            bytes += 40;
            for (const std::optional<QString>& v : row)
                bytes += v ? 2 * v->size() + 16 : 0;
        }
    return bytes + bytes / 16;
}

void save(const QString& path, const std::vector<char>& bytes) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        fail(tr8("Не удалось создать файл «%1»: %2").arg(path, out.errorString()));
    // A short write skips the commit, so an existing file at `path` is left untouched.
    if (out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !out.commit())
        fail(tr8("Не удалось записать файл «%1»: %2").arg(path, out.errorString()));
}

} // namespace

std::vector<Column> dictionaryColumns() {
    // The 50 matches kMaxHeadwordUnits in the corpus tool; the 0 for the memo column is not read
    // when the layout is made.
    return {{QStringLiteral("ogl"), ColumnType::Text, 50}, {QStringLiteral("baza"), ColumnType::Memo, 0}};
}

Summary writeDatabase(const QString& path, const std::vector<Table>& tables) {
    validate(tables);
    PageFile file(expectedBytes(tables));
    // The first page added, so the header is page 0.
    putHeader(file.page(file.addPage()));

    RowPages global(file, ownerTag(0));
    // This add starts page 1. Its row is a short map with no bits set, so it lists no free pages.
    auto [ref, map] = global.add(5 + kMapBitmapBytes);
    Q_UNUSED(ref);
    put8(map, 0x00);

    // Becomes page 2, where Jet readers look for the definition of MSysObjects. That depends on
    // exactly two pages having been added before, so nothing may be inserted above. Its map page
    // is 3, and the first table's definition is page 4.
    const quint32 catalog = file.addPage();
    RowPages catalogMaps(file, ownerTag(catalog));
    catalogMaps.startPage();

    Summary summary;
    // Each table is finished before the next begins, which keeps its data pages together.
    for (const Table& t : tables)
        summary.tables.push_back(TableWriter(file, t).write());
    writeCatalog(file, catalog, catalogMaps, summary);

    summary.fileBytes = qint64(file.bytes().size());
    save(path, file.bytes());
    return summary;
}

} // namespace jet4
