/*
 * Builds a complete Jet 3, Jet 4 or ACE 12 database from tables in memory or from a row source,
 * page by page. writeDatabase and measureDatabase both validate the tables and then run writeFile;
 * the first writes to a temporary file that replaces the target at the end, the second has no
 * descriptor and only counts. Every page goes through one PageFile, and RowPages packs rows, memo
 * pieces and usage maps onto its pages. For each table a TableWriter reserves the definition page,
 * writes long memos, then rows, and fills in the definition last, because each step needs page
 * numbers from the one before. The catalog's rows are written after the tables, when their
 * definition pages are known, although its own definition page is reserved near the start.
 */
#include "JetWriter.h"

#include "CodePages.h"
#include "JetFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace jet {

namespace {

namespace fmt = jet::format;

// Counted in UTF-16 units, as QString::size() counts them, so a character outside the BMP takes
// two.
constexpr int kMaxNameChars = 64;
constexpr quint16 kSortOrder = fmt::kCyrillicSortOrder;
constexpr quint16 kWesternSortOrder = 0x0409;
static_assert(kDataPageRoom == fmt::kJet4.pageSize - fmt::kJet4.dataFirstOffsetAt());
static_assert(kMemoFieldBytes == fmt::kMemoHeaderBytes);
constexpr std::uint8_t kFixedFlags = fmt::kColumnFixed | fmt::kColumnUpdatable | fmt::kColumnHidden;
constexpr std::uint8_t kVariableFlags = fmt::kColumnUpdatable;
constexpr std::uint8_t kSystemVariableFlags = fmt::kColumnUpdatable | fmt::kColumnHidden;
// Set on the bytes of a moved row at their new place: such bytes are reached through the pointer
// in the row's slot.
constexpr quint16 kRowMoved = fmt::kRowDeleted;
// Set on everything a deleted row leaves behind: its slot, and its bytes elsewhere if it had been
// moved.
constexpr quint16 kRowGone = fmt::kRowDeleted | fmt::kRowPointer;

QString tr8(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The message travels as UTF-8 inside the WriteError. Unwinding destroys the TemporaryFile, so a
// failure halfway removes the partial file and leaves the target as it was.
[[noreturn]] void fail(const QString& message) {
    throw WriteError(message.toStdString());
}

void put8(char* p, std::uint8_t v) {
    *p = char(v);
}
// The destination needs no alignment, which matters because many fields here start at odd offsets.
void put16(char* p, quint16 v) {
    qToLittleEndian(v, p);
}
void put32(char* p, quint32 v) {
    qToLittleEndian(v, p);
}

// Drops leading U+FEFF characters: in UTF-16LE one is the bytes FF FE, the same two that open the
// compressed form, so plain text starting with it would read as compressed. The returned view
// points into `value`, which must outlive it.
QStringView storedText(const QString& value) {
    QStringView v(value);
    while (!v.isEmpty() && v.front() == QChar(0xFEFF))
        v = v.mid(1);
    return v;
}

// Page in the upper 24 bits, row in the low 8: page 5, row 3 gives 0x503. A row number above 255
// would spill into the page number.
quint32 pgRow(quint32 page, int row) {
    return (page << 8) | quint32(row);
}

// What the chosen format and storage make of the limits and the text.
struct Geometry {
    // Refers to one of the constant layouts, so a Geometry is cheap to build but cannot be
    // reassigned.
    const fmt::Layout& layout;
    Format format;
    // Stores values the way Access does: compressed text in the Unicode formats, and each piece of
    // a chained memo on a page of its own.
    bool access;
    // Zero outside Jet 3, where text is not stored in a code page.
    quint16 codePage;
    const std::array<char16_t, 128>* upperHalf; // Jet 3: the code page's characters of 0x80..0xFF

    bool jet3() const { return layout.jet3; }
    int pageSize() const { return layout.pageSize; }
    int maxRowBytes() const { return jet3() ? kJet3MaxRowBytes : kMaxRowBytes; }
    int singleLvalMaxBytes() const { return jet3() ? kJet3SingleLvalMaxBytes : kSingleLvalMaxBytes; }
    // Jet 3 has a single piece size whatever `access` says; `access` picks between the other two
    // sizes only for the Unicode formats.
    int chunkBytes() const { return jet3() ? kJet3LvalChunkBytes : access ? kAccessLvalChunkBytes : kLvalChunkBytes; }
    bool chunkAlone() const { return access; }
    int mapBitmapBytes() const { return layout.usageMapBitmapBytes; }
    // The most data pages an inline usage map can cover, one bit each: a bitmap of 64 bytes would
    // cover 512.
    int smallMapPages() const { return mapBitmapBytes() * 8; }
};

// The stored bytes of a Text or memo value, and whether they are the compressed form.
struct Encoded {
    std::string bytes;
    bool compressed = false;
};

// Surrogate pairs are copied as their two units, so the result has exactly two bytes per QChar.
std::string ucs2(QStringView text) {
    std::string out(std::size_t(text.size()) * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i)
        put16(out.data() + 2 * i, text[i].unicode());
    return out;
}

// Jet 4's compressed form: FF FE, then runs of characters below U+0100 one byte each and runs of
// the others two bytes each, every switch a 00 byte; the first run is one-byte. A short run of
// one-byte characters between two-byte ones stays two-byte when switching would cost more than it
// saves. Nothing when the text has a character the form cannot hold (U+0000, or one whose low byte
// is 0, which would read as a switch).
std::optional<std::string> compressedForm(QStringView text) {
    // Example: "abcЖ" becomes FF FE 61 62 63 00 16 04. The 00 ends the one-byte run, and Ж
    // (U+0416) follows low byte first.
    std::string out(fmt::kCompressedText.begin(), fmt::kCompressedText.end());
    bool oneByte = true;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = text[i].unicode();
        if (c == 0)
            return std::nullopt;
        // `j` runs to the end of the stretch of characters of the same width that starts at `i`.
        qsizetype j = i;
        if (c < 0x100) {
            // Stopping at U+0000 leaves it as the first character of the next round, where the
            // check above rejects the text.
            while (j < n && text[j].unicode() != 0 && text[j].unicode() < 0x100)
                ++j;
            const qsizetype run = j - i;
            // Coming from two-byte mode, three characters in the middle cost 1 + 3 + 1 = 5 bytes
            // with both switches against 6 without, while two cost 4 either way. At the end of the
            // text no switch back is needed, so two characters already gain: 3 bytes against 4.
            if (!oneByte && (run >= 3 || (j == n && run >= 2))) {
                out.push_back('\0');
                oneByte = true;
            }
            for (qsizetype k = i; k < j; ++k) {
                // In two-byte mode the character is written as its low byte and 00. The low byte
                // is not zero here, so the pair cannot be taken for a switch.
                out.push_back(char(text[k].unicode()));
                if (!oneByte)
                    out.push_back('\0');
            }
        } else {
            while (j < n && text[j].unicode() >= 0x100) {
                // A character such as U+0400 would put 00 where a reader looks for a switch, so
                // the whole text is given up and the caller stores it plain.
                if ((text[j].unicode() & 0xFF) == 0)
                    return std::nullopt;
                ++j;
            }
            // A text that begins with a two-byte character also gets this switch, right after FF
            // FE, since the form starts in one-byte mode.
            if (oneByte) {
                out.push_back('\0');
                oneByte = false;
            }
            for (qsizetype k = i; k < j; ++k) {
                out.push_back(char(text[k].unicode() & 0xFF));
                out.push_back(char(text[k].unicode() >> 8));
            }
        }
        i = j;
    }
    return out;
}

// Gives one byte per UTF-16 unit or nothing at all; encodeText and textOf rely on that equality of
// lengths. The first character outside the code page ends the attempt.
std::optional<std::string> codePageBytes(QStringView text, const std::array<char16_t, 128>& upper) {
    std::string out;
    out.reserve(std::size_t(text.size()));
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out.push_back(char(u));
            continue;
        }
        // The position in the table is the byte's distance from 0x80: a character found at index
        // 0x40 is stored as 0xC0.
        const auto it = std::find(upper.begin(), upper.end(), u);
        if (it == upper.end())
            return std::nullopt;
        out.push_back(char(0x80 + (it - upper.begin())));
    }
    return out;
}

// A column as the definition declares it and its rows hold it.
struct ColumnDesc {
    QString name;
    std::uint8_t type = 0;
    std::uint8_t flags = 0;
    std::uint8_t miscFlags = 0;
    quint16 length = 0; // bytes; 0 for memo and OLE
    bool fixed = false;
    bool listed = true; // false: dropped, its slot kept in the rows
    // The column's index in the rows and its bit in the null mask. columnSet assigns it, counting
    // dropped columns too.
    quint16 number = 0;
    // Counted from the end of the column count at the start of the row; it stays 0 for a variable
    // column.
    quint16 fixedOffset = 0;
    // The position among the variable columns only, which selects the entry in the row's offset
    // table; it stays 0 for a fixed column.
    quint16 variableIndex = 0;
};

struct ColumnSet {
    // The column at index i has number i, so a row's fields can be indexed by number.
    std::vector<ColumnDesc> columns;
    // The room for the fixed columns in every row, taken up even by those that are NULL.
    int fixedBytes = 0;
    int variableCount = 0;
};

// Numbers the columns in the order given and lays out both groups. Long, variable Text, Long gives
// fixed offsets 0 and 4, variable index 0 for the Text, fixedBytes 8 and variableCount 1.
ColumnSet columnSet(std::vector<ColumnDesc> columns) {
    ColumnSet t;
    t.columns = std::move(columns);
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        ColumnDesc& c = t.columns[i];
        c.number = quint16(i);
        if (c.fixed) {
            c.fixedOffset = quint16(t.fixedBytes);
            t.fixedBytes += c.length;
        } else {
            c.variableIndex = quint16(t.variableCount++);
        }
    }
    return t;
}

using Field = std::optional<std::string>; // a column's stored bytes in one row; nullopt: NULL

// A row's bytes: the column count, the fixed columns, the variable ones, then (when the table has
// variable columns) the end of data, the variable offsets last first (in Jet 3 one byte each, with
// a jump table for each 256 bytes of the row) and their count; the null mask last.
std::string encodeRow(const ColumnSet& set, const std::vector<Field>& fields, const Geometry& g) {
    // `fields` must have an entry for each column of the set, dropped ones included, since it is
    // indexed by column number.
    const int columns = int(set.columns.size());
    const int maskBytes = (columns + 7) / 8;
    const int countBytes = g.jet3() ? 1 : 2;
    // A NULL variable column keeps size 0 and so has the same offsets as an empty one; only the
    // null mask tells the two apart.
    std::vector<int> sizes(std::size_t(set.variableCount), 0);
    int variableBytes = 0;
    for (const ColumnDesc& c : set.columns)
        if (!c.fixed && fields[c.number]) {
            sizes[c.variableIndex] = int(fields[c.number]->size());
            variableBytes += sizes[c.variableIndex];
        }
    const int dataEnd = countBytes + set.fixedBytes + variableBytes;
    int jumps = 0, total = 0;
    if (set.variableCount == 0) {
        total = dataEnd + maskBytes;
    } else if (!g.jet3()) {
        total = dataEnd + 2 + 2 * set.variableCount + 2 + maskBytes;
    } else {
        // The row's length without jump entries: one byte each for the end of data, every variable
        // offset and the count.
        const int base = dataEnd + 1 + set.variableCount + 1 + maskBytes;
        // Jump entries lengthen the row and may push it over another 256-byte boundary, so the
        // count is repeated until it settles. A base of 257 needs 1 jump and totals 258; a base of
        // 512 goes from 1 to 2 jumps and totals 514.
        for (;;) {
            const int next = (base + jumps - 1) / 256;
            if (next == jumps)
                break;
            jumps = next;
        }
        total = base + jumps;
    }
    // Starts as zeroes, so a NULL fixed column reads as zero bytes and its mask bit stays clear.
    std::string row(std::size_t(total), '\0');
    char* p = row.data();
    if (g.jet3())
        put8(p, std::uint8_t(columns));
    else
        put16(p, quint16(columns));
    char* mask = p + total - maskBytes;
    // One entry more than there are variable columns: the last is the end of data, which gives the
    // last column its length.
    std::vector<int> offsets(std::size_t(set.variableCount) + 1);
    int offset = countBytes + set.fixedBytes;
    for (int v = 0; v < set.variableCount; ++v) {
        offsets[std::size_t(v)] = offset;
        offset += sizes[std::size_t(v)];
    }
    offsets.back() = offset;
    for (const ColumnDesc& c : set.columns) {
        const Field& f = fields[c.number];
        if (!f)
            continue;
        // A set bit means the column has a value; column 9 is bit 1 of mask byte 1.
        mask[c.number / 8] = char(mask[c.number / 8] | (1 << (c.number % 8)));
        // A fixed column's bytes must not exceed its declared length, or they would run into the
        // next column; encodeFields pads fixed text to exactly that length.
        if (!f->empty())
            std::memcpy(p + (c.fixed ? countBytes + c.fixedOffset : offsets[c.variableIndex]), f->data(), f->size());
    }
    // Without variable columns the row ends with the mask right after the fixed data and has no
    // offset table or count.
    if (set.variableCount == 0)
        return row;
    // The table is filled backwards from the mask. With 4 fixed bytes and variable values of 3 and
    // 5 bytes the offsets are 6, 9 and the end 14; going down from the count they are stored as 6,
    // 9, 14, so the end of data comes first in the row.
    if (!g.jet3()) {
        put16(mask - 2, quint16(set.variableCount));
        for (int k = 0; k <= set.variableCount; ++k)
            put16(mask - 2 - 2 * (k + 1), quint16(offsets[std::size_t(k)]));
        return row;
    }
    put8(mask - 1, std::uint8_t(set.variableCount));
    // Each jump names the first offset entry at or past its 256-byte boundary, which restores what
    // one-byte offsets lose. Offsets 5 and 300 are stored as 5 and 44, and the jump for 256 holds
    // 1, so entry 1 reads as 256 + 44.
    for (int j = 0; j < jumps; ++j) {
        int first = 0xFF; // a filler when no offset reaches the boundary
        for (int k = 0; k <= set.variableCount && first == 0xFF; ++k)
            if (offsets[std::size_t(k)] >= 256 * (j + 1))
                first = k;
        put8(mask - 2 - j, std::uint8_t(first));
    }
    // Entries start just below the jump table and go down, so the end of data lies lowest,
    // directly after the data itself.
    char* entry0 = mask - 2 - jumps;
    for (int k = 0; k <= set.variableCount; ++k)
        put8(entry0 - k, std::uint8_t(offsets[std::size_t(k)] & 0xFF));
    return row;
}

// The file under construction, page by page: the pages most recently added or used stay in memory
// and the rest go to `fd` as they leave it (and are read back when they are needed again), so that
// the writer's memory does not grow with the file. With no descriptor (-1) pages that leave memory
// are dropped: the file is only measured.
class PageFile {
public:
    PageFile(int pageSize, int fd, qint64 maxBytes, QString path)
        : pageSize_(pageSize), fd_(fd), maxPages_(quint32(std::min<qint64>(kMaxPages, maxBytes / pageSize))),
          path_(std::move(path)) {}

    quint32 addPage() {
        // Checked before the page exists, so the count never goes past the limit. A byte limit is
        // rounded down to whole pages, and one smaller than a page refuses even the first.
        if (count_ >= maxPages_)
            fail(count_ >= kMaxPages
                     ? tr8("Файл больше %1 страниц: такой файл Access не может адресовать").arg(kMaxPages)
                     : tr8("Файл больше %1 байт: такой файл Access не откроет").arg(qint64(maxPages_) * pageSize_));
        // Half the cache leaves at once, so that writes come in long runs. It happens before the
        // new page is added, which therefore stays in memory, and nowhere else but in finish();
        // that is why only addPage invalidates pointers from page().
        if (cache_.size() >= kCachePages)
            writeOut(kCachePages / 2);
        const quint32 n = count_++;
        cache_.emplace(n, newPage());
        return n;
    }

    // The page's bytes, valid until the next addPage.
    char* page(quint32 n) {
        auto it = cache_.find(n);
        // A page that left memory comes back here and may take the cache above its limit until the
        // next addPage. When only measuring it comes back zeroed, so no decision about layout may
        // rest on bytes read from a page; RowPages keeps its row counts and free room in its own
        // fields.
        if (it == cache_.end()) {
            it = cache_.emplace(n, newPage()).first;
            if (fd_ >= 0)
                readBack(n, it->second.get());
        }
        return it->second.get();
    }

    quint32 pageCount() const { return count_; }
    int pageSize() const { return pageSize_; }
    // Derived from the page count, so it is also right when nothing is written.
    qint64 fileBytes() const { return qint64(count_) * pageSize_; }

    // Writes every page still in memory.
    void finish() { writeOut(cache_.size()); }

private:
    static constexpr quint32 kMaxPages = 0xFFFFFF; // a row pointer holds a 24-bit page number
    // With 4096-byte pages this comes to 16 MiB.
    static constexpr std::size_t kCachePages = 4096;

    // make_unique zeroes the array. Bitmaps, reserved fields and empty map rows count on that and
    // are never cleared explicitly.
    std::unique_ptr<char[]> newPage() const { return std::make_unique<char[]>(std::size_t(pageSize_)); }

    // Writes the `n` lowest-numbered pages in memory, runs of consecutive pages in one call each.
    void writeOut(std::size_t n) {
        // The entries point into the cached pages, so the pages are erased only after the last
        // flush.
        std::vector<iovec> run;
        qint64 runStart = -1;
        // Writes the collected run at its own place in the file and empties it; an empty run does
        // nothing.
        const auto flush = [&] {
            for (std::size_t done = 0; done < run.size();) {
                // One call accepts at most IOV_MAX buffers, so a longer run is split.
                const int parts = int(std::min<std::size_t>(run.size() - done, IOV_MAX));
                const qint64 at = (runStart + qint64(done)) * pageSize_;
                const ssize_t wrote = ::pwritev(fd_, run.data() + done, parts, off_t(at));
                // Anything but a full count, an error included, goes on to finishShortWrite. It
                // reads errno, so no other call may come between.
                if (wrote != ssize_t(parts) * pageSize_)
                    finishShortWrite(run.data() + done, parts, at, wrote);
                done += std::size_t(parts);
            }
            run.clear();
        };
        // The map is ordered by page number, so neighbouring pages meet and the lowest numbers,
        // usually the oldest pages, leave first.
        auto it = cache_.begin();
        for (std::size_t k = 0; k < n && it != cache_.end(); ++k) {
            if (fd_ >= 0) {
                // Pages that left earlier and were not read back leave gaps. A run of 3 pages from
                // page 10 expects 13 next; any other number starts a new run.
                if (!run.empty() && qint64(it->first) != runStart + qint64(run.size()))
                    flush();
                if (run.empty())
                    runStart = it->first;
                run.push_back({it->second.get(), std::size_t(pageSize_)});
            }
            ++it;
        }
        if (fd_ >= 0)
            flush();
        // Without a descriptor this is all that happens: the pages are forgotten.
        cache_.erase(cache_.begin(), it);
    }

    // Writes what a short write left of `parts` pages at `at`, until done or until the system says
    // why it cannot.
    void finishShortWrite(const iovec* pages, int parts, qint64 at, ssize_t wrote) {
        // A failed call counts as nothing written.
        qint64 done = std::max<ssize_t>(wrote, 0);
        int error = wrote < 0 ? errno : 0;
        const qint64 total = qint64(parts) * pageSize_;
        while (error == 0 && done < total) {
            // Works because each buffer is exactly one page: with 4096-byte pages, 5000 bytes done
            // means continuing in page 1 at byte 904.
            const qint64 page = done / pageSize_, within = done % pageSize_;
            const ssize_t n = ::pwrite(fd_, static_cast<const char*>(pages[page].iov_base) + within,
                                       std::size_t(pageSize_ - within), off_t(at + done));
            // In this loop an interrupted call matches none of the branches and is simply
            // repeated. A write of 0 bytes is turned into ENOSPC, since otherwise the loop would
            // never end.
            if (n < 0 && errno != EINTR)
                error = errno;
            else if (n == 0)
                error = ENOSPC;
            else if (n > 0)
                done += n;
        }
        if (error != 0)
            fail(tr8("Не удалось записать файл «%1»: %2").arg(path_, systemErrorText(error)));
    }

    void readBack(quint32 n, char* into) {
        const ssize_t got = ::pread(fd_, into, std::size_t(pageSize_), off_t(qint64(n) * pageSize_));
        if (got < 0)
            fail(tr8("Не удалось прочитать записанный файл «%1»: %2").arg(path_, systemErrorText(errno)));
        // A page never written out yet reads short: it is still zeroes.
    }

    int pageSize_;
    int fd_;
    quint32 maxPages_;
    QString path_;
    // Pages ever added, whether or not they are still in memory; also the number the next page
    // gets.
    quint32 count_ = 0;
    // Each page is a separate allocation, so pointers to its bytes survive insertions of other
    // pages.
    std::map<quint32, std::unique_ptr<char[]>> cache_;
};

// Rows packed downwards from the end of data pages (type 0x01) that all carry one owner tag:
// the table's definition page, or "LVAL" for memo pages. With `openPages` 1 the rows follow each
// other in the order added (a table's rows); with more, a row goes to the first of the last
// `openPages` pages that has room for it, which packs memo values of mixed sizes tighter.
class RowPages {
public:
    RowPages(PageFile& file, const fmt::Layout& layout, std::array<char, 4> owner, size_t openPages = 1)
        : file_(file), layout_(layout), owner_(owner), openLimit_(openPages) {}

    // Whether a row of `bytes` bytes still fits on the page the next row goes to.
    bool fits(int bytes) const { return !open_.empty() && fitsOn(open_.back(), bytes); }

    // Room for a row of `bytes` bytes (the caller keeps it to a page's room): its pg_row. The row's
    // bytes are at at(pg_row).
    quint32 add(int bytes) {
        // Searches from the oldest open page, so gaps in earlier pages are filled before newer
        // pages are used.
        auto it = std::find_if(open_.begin(), open_.end(), [&](const Open& o) { return fitsOn(o, bytes); });
        if (it == open_.end()) {
            // A new page is added when none has room. A row larger than an empty page's room would
            // still be placed and overrun the header, hence the caller's limit.
            startPage();
            it = open_.end() - 1;
        }
        Open& o = *it;
        char* p = file_.page(o.page);
        // Row bytes grow down from the end of the page while the two-byte offset entries grow up
        // from the header; the page is full when they meet.
        o.end -= bytes;
        put16(offsetEntry(p, o.rows), quint16(o.end));
        ++o.rows;
        put16(p + layout_.dataRowCountAt, quint16(o.rows));
        // The free room left between the entries and the rows. If entries began at byte 14 of a
        // 4096-byte page, one row of 100 bytes would leave 3996 - 14 - 2 = 3980.
        put16(p + 2, quint16(o.end - layout_.dataFirstOffsetAt() - 2 * o.rows));
        // Taken before the page may be closed below, because erasing it invalidates `o`.
        const quint32 ref = pgRow(o.page, o.rows - 1);
        // Closing a page that is nearly full or out of row numbers keeps the search short; its
        // remaining room is not offered again.
        if (o.rows == kMaxRowsPerPage || o.end - layout_.dataFirstOffsetAt() - 2 * o.rows < kMinUsefulRoom)
            open_.erase(it);
        return ref;
    }

    // Where the row `ref` (from add) begins, and its offset entry's flags.
    char* at(quint32 ref) {
        // The flags share the entry with the offset, so they are masked off. The pointer is valid
        // only until the next page is added to the file, whoever adds it.
        char* p = file_.page(ref >> 8);
        return p + (qFromLittleEndian<quint16>(offsetEntry(p, int(ref & 0xFF))) & fmt::kRowOffsetMask);
    }
    // Flags are only added, never cleared, and the row's position is kept.
    void setFlags(quint32 ref, quint16 flags) {
        char* entry = offsetEntry(file_.page(ref >> 8), int(ref & 0xFF));
        put16(entry, quint16(qFromLittleEndian<quint16>(entry) | flags));
    }

    const std::vector<quint32>& pages() const { return pages_; }

    // Adds a page at the end of the file; the next row goes there.
    void startPage() {
        const quint32 page = file_.addPage();
        char* p = file_.page(page);
        put8(p, fmt::kDataPage);
        put8(p + 1, 0x01);
        // An empty page: all the room after the header is free and the row count is still the zero
        // it was created with.
        put16(p + 2, quint16(file_.pageSize() - layout_.dataFirstOffsetAt()));
        std::memcpy(p + layout_.dataOwnerAt, owner_.data(), 4);
        pages_.push_back(page);
        // At the limit the oldest open page gives way and its leftover room stays unused. With a
        // limit of 1 this keeps rows in the order they were added.
        if (open_.size() == openLimit_)
            open_.erase(open_.begin());
        open_.push_back({page, 0, file_.pageSize()});
    }

private:
    // A page with less free room than this is closed to further rows.
    static constexpr int kMinUsefulRoom = 16;
    struct Open {
        quint32 page;
        int rows;
        int end; // where the last row starts
    };
    // The new row needs its own two-byte offset entry as well as its bytes, hence rows + 1.
    bool fitsOn(const Open& o, int bytes) const {
        return o.rows < kMaxRowsPerPage && o.end - bytes >= layout_.dataFirstOffsetAt() + 2 * (o.rows + 1);
    }
    char* offsetEntry(char* page, int row) const { return page + layout_.dataFirstOffsetAt() + 2 * row; }

    PageFile& file_;
    const fmt::Layout& layout_;
    std::array<char, 4> owner_;
    size_t openLimit_;
    // All pages of this owner in the order they were added, including those no longer open.
    std::vector<quint32> pages_;
    // Oldest first. The last is the newest page still open, the one fits() asks about.
    std::vector<Open> open_;
};

// The definition's page number as it is stored in a data page, low byte first.
std::array<char, 4> ownerTag(quint32 definitionPage) {
    std::array<char, 4> tag;
    put32(tag.data(), definitionPage);
    return tag;
}
constexpr std::array<char, 4> kLvalTag = {'L', 'V', 'A', 'L'};

// A name in a definition: its length (2 bytes in Jet 4, 1 in Jet 3), then UTF-16LE or code-page bytes.
std::string nameBytes(const QString& name, const Geometry& g) {
    // Returns the characters without the length: putDefinition writes that itself, and catalog
    // rows have no use for it.
    if (!g.jet3())
        return ucs2(name);
    const std::optional<std::string> bytes = codePageBytes(name, *g.upperHalf);
    if (!bytes)
        fail(tr8("Имя «%1» не записать в кодовой странице %2").arg(name).arg(g.codePage));
    return *bytes;
}

// What a definition declares besides its columns.
struct DefinitionFacts {
    bool systemTable = false;
    // The count the definition claims, which may differ on purpose from the number of rows
    // written.
    int rowCount = 0;
    // The pg_row of each map, on the maps page of the table.
    quint32 usageMap = 0, freeMap = 0;
    int realIndexes = 0; // entries before the columns, and as many index blocks (of no column) after the names
};

// The definition for `t` on page `first`: bytes past one page go on continuation pages added to the
// file, each "02 01", 2 bytes, the next page's number, then the definition's next bytes.
void putDefinition(PageFile& file, quint32 first, const ColumnSet& t, const DefinitionFacts& facts, const Geometry& g) {
    const fmt::Layout& L = g.layout;
    // Dropped columns get no entry and no name here, but they keep their numbers, so the numbers
    // of the listed ones may have gaps.
    std::vector<const ColumnDesc*> listed;
    for (const ColumnDesc& c : t.columns)
        if (c.listed)
            listed.push_back(&c);
    std::vector<std::string> names;
    for (const ColumnDesc* c : listed)
        names.push_back(nameBytes(c->name, g));
    const int indexBlockBytes = g.jet3() ? 39 : 52;
    std::string d(std::size_t(L.defRealIndexStart + L.realIndexEntryBytes * facts.realIndexes), '\0');
    char* p = d.data();
    put8(p, fmt::kTableDefinitionPage);
    put8(p + 1, 0x01);
    if (g.jet3()) {
        p[2] = 'V';
        p[3] = 'C';
    }
    put32(p + L.defRowCountAt, quint32(std::max(facts.rowCount, 0)));
    put8(p + L.defTableTypeAt, facts.systemTable ? fmt::kSystemTable : fmt::kUserTable);
    // Counts the dropped columns' slots too, as the rows do: three columns and one dropped give 4
    // here and 3 in the count of listed columns below.
    put16(p + L.defMaxColumnsAt, quint16(t.columns.size()));
    put16(p + L.defVariableColumnsAt, quint16(t.variableCount));
    put16(p + L.defColumnsAt, quint16(listed.size()));
    put32(p + L.defIndexesAt, 0);
    put32(p + L.defRealIndexesAt, quint32(facts.realIndexes));
    put32(p + L.defUsageMapAt, facts.usageMap);
    put32(p + L.defFreeMapAt, facts.freeMap);
    for (int i = 0; i < facts.realIndexes; ++i) // row-count statistics of the indexes
        put32(p + L.defRealIndexStart + L.realIndexEntryBytes * i, quint32(std::max(facts.rowCount, 0)));
    for (const ColumnDesc* c : listed) {
        std::string e(std::size_t(L.columnEntryBytes), '\0');
        put8(e.data() + L.columnTypeAt, c->type);
        put16(e.data() + L.columnNumberAt, c->number);
        put16(e.data() + L.columnVariableAt, c->variableIndex);
        put16(e.data() + L.columnIdAt, c->number);
        const bool text = c->type == quint8(ColumnType::Text) || c->type == quint8(ColumnType::Memo);
        if (text) {
            put16(e.data() + L.columnSortOrderAt,
                  g.codePage == fmt::kCodePageWestern && g.jet3() ? kWesternSortOrder : kSortOrder);
            // A negative offset means the layout has no such field.
            if (L.columnCodePageAt >= 0)
                put16(e.data() + L.columnCodePageAt, g.codePage);
        }
        put8(e.data() + L.columnFlagsAt, c->flags);
        if (L.columnMiscFlagsAt >= 0)
            put8(e.data() + L.columnMiscFlagsAt, c->miscFlags);
        put16(e.data() + L.columnFixedOffsetAt, c->fixedOffset);
        put16(e.data() + L.columnLengthAt, c->length);
        d += e;
    }
    for (const std::string& name : names) {
        // The length is stored low byte first, so appending only the first byte is enough for Jet
        // 3's one-byte lengths; names of up to 64 characters fit.
        char length[2];
        put16(length, quint16(name.size()));
        d.append(length, std::size_t(L.nameLengthBytes));
        d += name;
    }
    for (int i = 0; i < facts.realIndexes; ++i) {
        std::string block(std::size_t(indexBlockBytes), '\0');
        // Ten column slots of three bytes each, a two-byte number and one more byte; Jet 3's begin
        // at the start of the block, Jet 4's four bytes in.
        for (int c = 0; c < 10; ++c) // no column: 0xFFFF
            put16(block.data() + (g.jet3() ? 0 : 4) + 3 * c, 0xFFFF);
        d += block;
    }
    d += "\xFF\xFF";
    const int pageSize = g.pageSize();
    // The first 8 bytes do not count: a definition of 500 bytes records 492. It can be set only
    // now that every part has been appended.
    put32(d.data() + L.defLengthAt, quint32(d.size() - 8));
    // The free room on the first page, 0 when the definition goes on elsewhere.
    if (!g.jet3())
        put16(d.data() + 2, quint16(std::max(0, pageSize - int(d.size()))));
    // With 4096-byte pages and 8-byte continuation headers, a definition of 9000 bytes is split
    // into 4096, 4088 and 816.
    std::size_t done = std::min(d.size(), std::size_t(pageSize));
    std::memcpy(file.page(first), d.data(), done);
    quint32 previous = first;
    while (done < d.size()) {
        const quint32 page = file.addPage();
        // The link can be set only once the next page has its number. Pages are fetched again
        // after addPage, which may have moved earlier ones out of memory.
        put32(file.page(previous) + L.defNextPageAt, page);
        char* c = file.page(page);
        put8(c, fmt::kTableDefinitionPage);
        put8(c + 1, 0x01);
        const std::size_t n = std::min(d.size() - done, std::size_t(pageSize - L.defContinuationAt));
        std::memcpy(c + L.defContinuationAt, d.data() + done, n);
        if (!g.jet3())
            put16(c + 2, quint16(pageSize - L.defContinuationAt - int(n)));
        else
            std::memcpy(c + 2, "VC", 2);
        done += n;
        previous = page;
    }
}

// The usage map row for contiguous data pages [first, first + count), and the bitmap pages it
// needs; returns the map type.
int putUsageMap(PageFile& file, RowPages& mapPage, quint32 first, int count, quint32& usageMap, const Geometry& g) {
    // A count of 0 also comes here and gives a map with no bits. The pages must follow each other
    // without gaps, so nothing else may add pages while a table's data pages are being written.
    if (count <= g.smallMapPages()) {
        usageMap = mapPage.add(5 + g.mapBitmapBytes());
        char* p = mapPage.at(usageMap);
        put8(p, fmt::kMapInline);
        put32(p + 1, first);
        // Bits count from `first`, which the row stores: bit 0 is the first data page.
        for (int i = 0; i < count; ++i)
            p[5 + i / 8] = char(p[5 + i / 8] | (1 << (i % 8)));
        return 0;
    }
    // Here each bitmap page covers a fixed range of the whole file. If a page held 1000 bits, data
    // pages 950 to 1149 would need pages for indexes 0 and 1, with bits 950 to 999 in the first
    // and 0 to 149 in the second.
    const int bitmapBits = g.layout.bitmapPageBits();
    const quint32 last = first + quint32(count) - 1;
    const int firstIndex = int(first / quint32(bitmapBits));
    const int lastIndex = int(last / quint32(bitmapBits));
    std::vector<quint32> bitmapPages;
    for (int index = firstIndex; index <= lastIndex; ++index) {
        const quint32 page = file.addPage();
        char* p = file.page(page);
        put8(p, fmt::kUsageBitmapPage);
        put8(p + 1, 0x01);
        const quint32 base = quint32(index) * quint32(bitmapBits);
        // Cuts the range down to the part this bitmap page covers.
        const quint32 from = std::max(first, base);
        const quint32 to = std::min(last, base + quint32(bitmapBits) - 1);
        for (quint32 pg = from; pg <= to; ++pg) {
            const quint32 bit = pg - base;
            p[fmt::kBitmapPageHeader + bit / 8] = char(p[fmt::kBitmapPageHeader + bit / 8] | (1 << (bit % 8)));
        }
        bitmapPages.push_back(page);
    }
    // The row has a slot for every index from 0 on. Those before firstIndex stay 0, meaning that
    // no bitmap page exists for that part of the file.
    usageMap = mapPage.add(1 + 4 * (lastIndex + 1));
    char* p = mapPage.at(usageMap);
    put8(p, fmt::kMapPages);
    for (int index = firstIndex; index <= lastIndex; ++index)
        put32(p + 1 + 4 * index, bitmapPages[size_t(index - firstIndex)]);
    return 1;
}

// An inline map with no bit set, so it names no page; it has the same size as an inline usage map.
quint32 putFreeMap(RowPages& mapPage, quint32 first, const Geometry& g) {
    const quint32 ref = mapPage.add(5 + g.mapBitmapBytes());
    char* p = mapPage.at(ref);
    put8(p, fmt::kMapInline);
    put32(p + 1, first);
    return ref;
}

void putHeader(char* p, const Geometry& g) {
    std::memcpy(p, fmt::kMagic.data(), fmt::kMagic.size());
    std::memcpy(p + fmt::kSignatureAt, g.format == Format::Ace12 ? fmt::kAceSignature : fmt::kJetSignature, 16);
    put8(p + fmt::kVersionAt, g.format == Format::Jet3    ? fmt::kVersionJet3
                              : g.format == Format::Ace12 ? fmt::kVersionAce12
                                                          : fmt::kVersionJet4);
    if (g.jet3()) {
        put16(p + fmt::kCodePageAt, g.codePage);
        put16(p + fmt::kJet3SortOrderAt, g.codePage == fmt::kCodePageWestern ? kWesternSortOrder : kSortOrder);
    } else {
        put16(p + fmt::kCodePageAt, kSortOrder); // Jet 4 text is Unicode: the field means nothing
        put16(p + fmt::kJet4SortOrderAt, kSortOrder);
    }
    // Comes after the fields above, because it changes the bytes of its range in place and they
    // must already be there in plain form.
    fmt::maskHeader(reinterpret_cast<std::uint8_t*>(p + fmt::kHeaderMaskAt), g.layout.headerMaskBytes);
}

// Stops at the first problem found. The writer indexes rows, values and edits without further
// checks and relies on these, so a new kind of edit needs its own check here.
void validate(const std::vector<Table>& tables) {
    if (tables.empty())
        fail(tr8("Нет ни одной таблицы"));
    QSet<QString> names;
    for (const Table& t : tables) {
        if (t.name.isEmpty() || t.name.size() > kMaxNameChars)
            fail(tr8("Недопустимое имя таблицы «%1»: нужно от 1 до %2 знаков").arg(t.name).arg(kMaxNameChars));
        // Names are compared with case folded: "Words" and "WORDS" count as the same table.
        if (names.contains(t.name.toCaseFolded()))
            fail(tr8("Таблица «%1» встречается дважды").arg(t.name));
        names.insert(t.name.toCaseFolded());
        // Dropped columns count towards the limit because they keep a column number; with 255 at
        // most, the count also fits Jet 3's single byte.
        if (t.columns.empty() || t.columns.size() + t.edits.dropped.size() > 255)
            fail(tr8("Таблица «%1»: нужно от 1 до 255 столбцов").arg(t.name));
        QSet<QString> columnNames;
        // Current and dropped columns share one set of names, so a dropped column may not bear the
        // name of a current one.
        auto checkColumn = [&](const Column& c) {
            if (c.name.isEmpty() || c.name.size() > kMaxNameChars)
                fail(tr8("Таблица «%1»: недопустимое имя столбца «%2»").arg(t.name, c.name));
            if (columnNames.contains(c.name.toCaseFolded()))
                fail(tr8("Таблица «%1»: столбец «%2» встречается дважды").arg(t.name, c.name));
            columnNames.insert(c.name.toCaseFolded());
            if (c.type == ColumnType::Text && (c.maxChars < 1 || c.maxChars > 255))
                fail(tr8("Таблица «%1», столбец «%2»: длина текста должна быть от 1 до 255").arg(t.name, c.name));
        };
        for (const Column& c : t.columns)
            checkColumn(c);
        auto checkRow = [&](const Row& row, const QString& which) {
            if (row.size() != t.columns.size())
                fail(tr8("Таблица «%1», %2: %3 значений вместо %4")
                         .arg(t.name, which)
                         .arg(row.size())
                         .arg(t.columns.size()));
        };
        for (size_t r = 0; r < t.rows.size(); ++r)
            checkRow(t.rows[r], tr8("строка %1").arg(r + 1));
        const Edits& e = t.edits;
        // Edits refer to rows by their index in `rows`, which stays empty when a row source is
        // used.
        if (t.source.row && (!t.rows.empty() || !e.moved.empty() || !e.deleted.empty() || !e.dropped.empty()))
            fail(tr8("Таблица «%1»: строки из источника строк не сочетаются ни со строками таблицы, ни с правками")
                     .arg(t.name));
        std::vector<bool> moved(t.rows.size());
        for (const Edits::Moved& m : e.moved) {
            // The bound is tested first, so the flag is read only for a row that exists.
            if (m.row >= t.rows.size() || moved[m.row])
                fail(tr8("Таблица «%1»: перенести можно только строку, которая есть, и один раз (строка %2)")
                         .arg(t.name)
                         .arg(m.row + 1));
            moved[m.row] = true;
        }
        for (const Edits::Deleted& d : e.deleted) {
            // `before` may equal the number of rows, which puts the deleted row after the last
            // one.
            if (d.before > t.rows.size())
                fail(tr8("Таблица «%1»: удалённая строка стоит за концом таблицы").arg(t.name));
            checkRow(d.values, tr8("удалённая строка"));
        }
        // Each position refers to the list with the earlier dropped columns already inserted, so
        // the limit grows by one each time and positions must increase. With 2 columns, drops at 1
        // and 3 are valid and give table, dropped, table, dropped.
        std::size_t columns = t.columns.size();
        for (size_t k = 0; k < e.dropped.size(); ++k) {
            const Edits::Dropped& d = e.dropped[k];
            checkColumn(d.column);
            // Fewer old values than rows is allowed; the remaining rows hold NULL in that column.
            if (d.position > columns || (k > 0 && d.position <= e.dropped[k - 1].position) ||
                d.values.size() > t.rows.size())
                fail(tr8("Таблица «%1»: удалённый столбец «%2» стоит не на своём месте").arg(t.name, d.column.name));
            ++columns;
        }
        if (qint64(t.source.row ? t.source.count : t.rows.size()) + e.rowCountError < 0)
            fail(tr8("Таблица «%1»: число строк в описании не может быть меньше нуля").arg(t.name));
    }
}

// Number, offset and variable index are left for columnSet, which sees all the columns.
ColumnDesc describe(const Column& c, const Geometry& g) {
    ColumnDesc d;
    d.name = c.name;
    d.type = std::uint8_t(c.type);
    switch (c.type) {
    case ColumnType::Long:
        d.fixed = true;
        d.flags = kFixedFlags;
        d.length = 4;
        break;
    case ColumnType::Text:
        d.flags = kVariableFlags;
        // In bytes: 50 characters in two-byte units give 100.
        d.length = quint16(g.layout.textUnitBytes * c.maxChars);
        d.miscFlags = g.access && !g.jet3() ? fmt::kColumnCompressed : 0;
        // Fixed text has a constant size in the row, so it is not marked as compressible;
        // encodeFields likewise stores it uncompressed.
        if (c.fixedLength) {
            d.fixed = true;
            d.flags = kFixedFlags;
            d.miscFlags = 0;
        }
        break;
    case ColumnType::Memo:
        d.flags = kVariableFlags;
        d.miscFlags = g.access && !g.jet3() ? fmt::kColumnCompressed : 0;
        break;
    }
    return d;
}

// The columns as the rows hold them: the table's, with the dropped ones in their old places.
ColumnSet userColumns(const Table& t, const Geometry& g, std::vector<int>& tableColumnAt, std::vector<int>& droppedAt) {
    std::vector<ColumnDesc> columns;
    std::vector<int> source; // >= 0: table column; < 0: -1 - dropped index
    for (size_t c = 0; c < t.columns.size(); ++c)
        source.push_back(int(c));
    // Inserted in the order validate checked, each position already counting the drops before it.
    // The first dropped column is marked -1 and the second -2, which the same formula turns back
    // into 0 and 1.
    for (size_t k = 0; k < t.edits.dropped.size(); ++k)
        source.insert(source.begin() + std::ptrdiff_t(t.edits.dropped[k].position), -1 - int(k));
    // Both lists end up mapping to column numbers; valueOf searches them in the other direction.
    tableColumnAt.assign(t.columns.size(), -1);
    droppedAt.assign(t.edits.dropped.size(), -1);
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] >= 0) {
            columns.push_back(describe(t.columns[size_t(source[i])], g));
            tableColumnAt[size_t(source[i])] = int(i);
        } else {
            columns.push_back(describe(t.edits.dropped[size_t(-1 - source[i])].column, g));
            columns.back().listed = false;
            droppedAt[size_t(-1 - source[i])] = int(i);
        }
    }
    return columnSet(std::move(columns));
}

// Writes one user table's pages; returns its summary.
class TableWriter {
public:
    // Keeps references to the file, the table and the geometry, which must outlive the writer.
    TableWriter(PageFile& file, const Table& table, const Geometry& g)
        : file_(file), table_(table), g_(g), set_(userColumns(table, g, tableColumnAt_, droppedAt_)) {}

    // The order is forced by what refers to what: data pages carry the definition's page number,
    // rows hold the places of long memos, and the definition holds those of the maps. Writing
    // memos before rows also keeps the data pages together, as putUsageMap requires.
    TableSummary write() {
        TableSummary s;
        s.name = table_.name;
        s.rows = int(rowCount());
        const quint32 definition = file_.addPage();
        s.definitionPage = int(definition);
        RowPages maps(file_, g_.layout, ownerTag(definition));
        maps.startPage(); // filled last, but kept next to the definition

        makeRecords();
        writeMemos(s);
        RowPages data(file_, g_.layout, ownerTag(definition));
        writeRows(data, s);
        // Pages with single-row memos and pages with chain pieces are counted together.
        s.lvalPages = int(lval_.pages().size() + chain_.pages().size());
        s.dataPages = int(data.pages().size());

        // A table without rows has no first page; the next unused page number stands in and no bit
        // of the map is set.
        const quint32 firstData = data.pages().empty() ? file_.pageCount() : data.pages().front();
        quint32 usageMap = 0;
        s.usageMapType = putUsageMap(file_, maps, firstData, s.dataPages, usageMap, g_);
        const quint32 freeMap = putFreeMap(maps, firstData, g_);
        putDefinition(file_, definition, set_,
                      {false, s.rows + table_.edits.rowCountError, usageMap, freeMap, table_.edits.realIndexes}, g_);
        return s;
    }

private:
    // One slot's worth of a table: a row of the table or a deleted one. Its values are fetched when
    // they are encoded; its memo fields are kept in memos_ between the two passes.
    struct Record {
        std::size_t row = 0; // the table's row (visible records), or the index in edits.deleted
        bool visible = true;
        bool moved = false; // lives away from its slot (a moved row, or a deleted one moved before)
        // Counts only for a visible moved row; a deleted row's moved bytes go to a later page.
        MoveTarget target = MoveTarget::LaterPage;
        // The slot keeps the row's full length instead of shrinking to the four bytes of the
        // pointer.
        bool pointerKeepsLength = false;
        std::size_t memoAt = 0; // where its memo fields start in memos_
        quint32 slot = 0;       // pg_row of its slot
        quint32 place = 0;      // pg_row where its bytes lie
    };

    std::size_t rowCount() const { return table_.source.row ? table_.source.count : table_.rows.size(); }

    // The record's values; with a row source, fetched (the memo columns only when `memos`).
    const Row& valuesOf(const Record& r, bool memos) {
        // With a row source the result lives in `fetched_` and is overwritten by the next call, so
        // only one record's values can be held at a time.
        if (!r.visible)
            return table_.edits.deleted[r.row].values;
        if (!table_.source.row)
            return table_.rows[r.row];
        fetched_ = table_.source.row(r.row, memos);
        if (fetched_.size() != table_.columns.size())
            fail(tr8("Таблица «%1», строка %2: %3 значений вместо %4")
                     .arg(table_.name)
                     .arg(r.row + 1)
                     .arg(fetched_.size())
                     .arg(table_.columns.size()));
        return fetched_;
    }

    // The start of an error message; rows are numbered from 1 there.
    QString where(const Record& r, const Column& c) const {
        if (!r.visible)
            return tr8("Таблица «%1», удалённая строка, столбец «%2»").arg(table_.name, c.name);
        return tr8("Таблица «%1», строка %2, столбец «%3»").arg(table_.name).arg(r.row + 1).arg(c.name);
    }

    void makeRecords() {
        // Looks up a row's move by index; null means the row stays in its slot.
        std::vector<const Edits::Moved*> moves(rowCount(), nullptr);
        for (const Edits::Moved& m : table_.edits.moved)
            moves[m.row] = &m;
        // Adds the deleted rows that stood before row `i`, in the order of the list. Rows A and B
        // with D deleted before row 1 give the slots A, D, B.
        auto deletedBefore = [&](std::size_t i) {
            for (std::size_t k = 0; k < table_.edits.deleted.size(); ++k) {
                const Edits::Deleted& d = table_.edits.deleted[k];
                if (d.before == i) {
                    Record r;
                    r.row = k;
                    r.visible = false;
                    r.moved = d.wasMoved;
                    records_.push_back(r);
                }
            }
        };
        records_.reserve(rowCount() + table_.edits.deleted.size());
        for (std::size_t i = 0; i < rowCount(); ++i) {
            deletedBefore(i);
            Record r;
            r.row = i;
            if (const Edits::Moved* m = moves[i]) {
                r.moved = true;
                r.target = m->target;
                r.pointerKeepsLength = m->pointerKeepsLength;
            }
            records_.push_back(r);
        }
        // Catches the rows deleted after the last remaining one, which the loop never reaches.
        deletedBefore(rowCount());
    }

    Encoded encodeText(QStringView text, bool memo) const {
        if (g_.jet3()) {
            std::optional<std::string> bytes = codePageBytes(text, *g_.upperHalf);
            // An empty result stands for a character the code page lacks; textOf recognises it by
            // its length, and empty text passes because both lengths are 0.
            if (!bytes)
                return {};
            return {std::move(*bytes), false};
        }
        std::string plain = ucs2(text);
        // The two-byte marker makes compression pointless for short text: two one-byte characters
        // take 4 bytes either way, three take 5 against 6. On equal size the compressed form is
        // kept, as for "abcЖ" with 8 bytes both ways.
        if (g_.access && text.size() > 2 && (!memo || text.size() <= kCompressedMemoMaxChars))
            if (std::optional<std::string> packed = compressedForm(text); packed && packed->size() <= plain.size())
                return {std::move(*packed), true};
        return {std::move(plain), false};
    }

    Encoded textOf(const Record& r, const Column& c, QStringView text, bool memo) const {
        Encoded e = encodeText(text, memo);
        if (g_.jet3() && e.bytes.size() != std::size_t(text.size()))
            fail(where(r, c) + tr8(": в тексте есть знак, которого нет в кодовой странице %1").arg(g_.codePage));
        return e;
    }

    // The value of the column with number `number` among `values` of record `r` (a dropped column:
    // its old value).
    const std::optional<QString>* valueOf(const Record& r, const Row& values, std::size_t number,
                                          const Column*& column) const {
        // Undoes the mapping of userColumns. The returned pointer leads into `values`, the edits
        // or a static NULL, so it lasts only as long as `values` does.
        for (std::size_t c = 0; c < tableColumnAt_.size(); ++c)
            if (std::size_t(tableColumnAt_[c]) == number) {
                column = &table_.columns[c];
                return &values[c];
            }
        static const std::optional<QString> none;
        for (std::size_t k = 0; k < droppedAt_.size(); ++k)
            if (std::size_t(droppedAt_[k]) == number) {
                const Edits::Dropped& d = table_.edits.dropped[k];
                column = &d.column;
                // A deleted row, or one past the end of the recorded values, has NULL in a dropped
                // column.
                return r.visible && r.row < d.values.size() ? &d.values[r.row] : &none;
            }
        column = nullptr;
        return &none;
    }

    // Each record's memo fields go to memos_, in column order: a byte (0: NULL, else the field's
    // length + 1), then the field (a header with the value inline or its LVAL row).
    void writeMemos(TableSummary& s) {
        // Dropped memo columns count too, since set_ contains them. Without a memo column the
        // values are not requested in this pass, so a row source is asked only once per row.
        const bool anyMemo = std::any_of(set_.columns.begin(), set_.columns.end(),
                                         [&](const ColumnDesc& d) { return d.type == std::uint8_t(ColumnType::Memo); });
        for (Record& r : records_) {
            r.memoAt = memos_.size();
            if (!anyMemo)
                continue;
            const Row& values = valuesOf(r, true);
            for (const ColumnDesc& desc : set_.columns) {
                const Column* column = nullptr;
                const std::optional<QString>& value = *valueOf(r, values, desc.number, column);
                if (!column || column->type != ColumnType::Memo)
                    continue;
                if (!value) {
                    // One 0 byte is the whole entry for NULL; encodeFields reads it back as length
                    // 0.
                    memos_.push_back('\0');
                    continue;
                }
                const QStringView text = storedText(*value);
                const Encoded e = textOf(r, *column, text, true);
                const qint64 bytes = qint64(e.bytes.size());
                if (bytes > kMaxMemoBytes)
                    fail(where(r, *column) + tr8(": текст длиннее %1 байт").arg(kMaxMemoBytes));
                s.compressedValues += e.compressed;
                std::string field(std::size_t(fmt::kMemoHeaderBytes), '\0');
                // Three ways by size: in the row itself, as one LVAL row, or as a chain. An empty
                // value that is not NULL is inline, a header with length 0.
                if (bytes <= kInlineMemoMaxBytes) {
                    ++s.inlineMemos;
                    put32(field.data(), quint32(bytes) | fmt::kMemoInline);
                    field += e.bytes;
                } else if (bytes <= g_.singleLvalMaxBytes()) {
                    ++s.singleLvalMemos;
                    const quint32 ref = lval_.add(int(bytes));
                    // The place is asked for right after the row is added, before another page can
                    // be added.
                    std::memcpy(lval_.at(ref), e.bytes.data(), e.bytes.size());
                    put32(field.data(), quint32(bytes) | fmt::kMemoSingleRow);
                    put32(field.data() + 4, ref);
                } else {
                    ++s.chainedMemos;
                    put32(field.data(), quint32(bytes) | fmt::kMemoChain);
                    put32(field.data() + 4, putChain(e.bytes));
                }
                // Length plus one must fit in a byte, so a field may have at most 254 bytes; this
                // limits how far the inline maximum can be raised.
                memos_.push_back(char(field.size() + 1));
                memos_ += field;
            }
        }
    }

    // Pieces are written last first so that each knows the pg_row of the one after it.
    quint32 putChain(const std::string& bytes) {
        const std::size_t chunk = std::size_t(g_.chunkBytes());
        // Rounded up: 4500 bytes in pieces of 2000 make three, and the last one, of 500, is
        // written first.
        const std::size_t chunks = (bytes.size() + chunk - 1) / chunk;
        RowPages& pages = g_.chunkAlone() ? chain_ : lval_;
        quint32 next = 0;
        for (std::size_t k = chunks; k-- > 0;) {
            const std::size_t from = k * chunk, n = std::min(chunk, bytes.size() - from);
            // Opening a page for each piece keeps the pieces apart even when two would fit on one
            // page.
            if (g_.chunkAlone())
                pages.startPage();
            const quint32 ref = pages.add(fmt::kLvalNextBytes + int(n));
            char* p = pages.at(ref);
            // Each piece starts with the place of the one after it; the last piece has 0, which
            // ends the chain.
            put32(p, next);
            std::memcpy(p + fmt::kLvalNextBytes, bytes.data() + from, n);
            next = ref;
        }
        // After the loop this is the first piece's place, which goes into the memo field.
        return next;
    }

    // The record's row bytes: its Text and Long values encoded, its memo fields from memos_.
    std::string encodeFields(const Record& r, TableSummary& s) {
        std::vector<Field> fields(set_.columns.size());
        // Memo values are not requested again: their fields were prepared by writeMemos, which
        // must have run for all records first.
        const Row& values = valuesOf(r, false);
        std::size_t memoAt = r.memoAt;
        for (const ColumnDesc& desc : set_.columns) {
            const Column* column = nullptr;
            const std::optional<QString>& value = *valueOf(r, values, desc.number, column);
            if (column && column->type == ColumnType::Memo) {
                // Entries were stored in the order of set_.columns, which this loop repeats;
                // visiting columns in another order would take one field for another.
                const std::size_t length = std::uint8_t(memos_[memoAt++]);
                if (length > 0)
                    fields[desc.number] = memos_.substr(memoAt, length - 1);
                memoAt += length > 0 ? length - 1 : 0;
                continue;
            }
            if (!value)
                continue;
            if (column->type == ColumnType::Long) {
                bool ok = false;
                const qint32 n = value->toInt(&ok);
                if (!ok)
                    fail(where(r, *column) + tr8(": «%1» — не целое 32-битное число").arg(*value));
                std::string bytes(4, '\0');
                // Negative numbers keep their two's complement bytes: -1 is stored as FF FF FF FF.
                put32(bytes.data(), quint32(n));
                fields[desc.number] = std::move(bytes);
                continue;
            }
            const QStringView text = storedText(*value);
            // Measured after leading U+FEFF are gone and in UTF-16 units, like the declared
            // length.
            if (text.size() > column->maxChars)
                fail(where(r, *column) + tr8(": текст длиннее %1 знаков (%2)").arg(column->maxChars).arg(text.size()));
            Encoded e = textOf(r, *column, text, false);
            // Padded with zero bytes to the full declared length: "ab" in a Jet 4 column of 5
            // characters is 61 00 62 00 and six zeroes. The length check above means nothing is
            // cut off.
            if (column->fixedLength) {
                if (e.compressed)
                    e = Encoded{ucs2(text), false};
                e.bytes.resize(desc.length, '\0');
            }
            s.compressedValues += e.compressed;
            fields[desc.number] = std::move(e.bytes);
        }
        std::string bytes = encodeRow(set_, fields, g_);
        // Checked on the finished row, with its offsets and mask; RowPages does not check it.
        if (int(bytes.size()) > g_.maxRowBytes())
            fail(tr8("Таблица «%1», %2: строка занимает %3 байт, больше %4")
                     .arg(table_.name, r.visible ? tr8("строка %1").arg(r.row + 1) : tr8("удалённая строка"))
                     .arg(bytes.size())
                     .arg(g_.maxRowBytes()));
        return bytes;
    }

    quint32 place(RowPages& data, const std::string& bytes, quint16 flags) {
        const quint32 ref = data.add(int(bytes.size()));
        std::memcpy(data.at(ref), bytes.data(), bytes.size());
        if (flags)
            data.setFlags(ref, flags);
        return ref;
    }

    // The slots in order; a moved row's bytes on a page of its own before the slots (EarlierPage),
    // right after its slot (SamePage) or on a page after them (LaterPage, and a moved row deleted).
    // A row that stays in its slot is encoded when its slot is reached, so only moved rows' bytes
    // are held.
    void writeRows(RowPages& data, TableSummary& s) {
        // Keyed by the record's address, so records_ must not grow while this runs.
        std::map<const Record*, std::string> moved;
        for (const Record& r : records_)
            if (r.moved)
                moved[&r] = encodeFields(r, s);
        // A plain pointer slot takes the four bytes of a pg_row.
        auto pointerSize = [&](const Record& r) { return r.pointerKeepsLength ? int(moved[&r].size()) : 4; };
        bool earlier = false;
        for (Record& r : records_)
            if (r.visible && r.moved && r.target == MoveTarget::EarlierPage) {
                r.place = place(data, moved[&r], kRowMoved);
                earlier = true;
            }
        // The slots start on a fresh page, so no row moved earlier shares a page with them.
        if (earlier)
            data.startPage();
        std::vector<Record*> later;
        for (Record& r : records_) {
            if (!r.moved) {
                // The bytes of an unmoved row are its slot, so both places are the same.
                r.slot = r.place = place(data, encodeFields(r, s), r.visible ? 0 : kRowGone);
                continue;
            }
            const bool samePage = r.visible && r.target == MoveTarget::SamePage;
            // Asks for room for the slot, the row and a second offset entry; fits() itself counts
            // only one. A pointer of 4 bytes and a row of 100 ask for 106.
            if (samePage && !data.fits(pointerSize(r) + 2 + int(moved[&r].size())))
                data.startPage();
            // Zeroes for now: the place of a later row is not known until all the slots have been
            // laid out.
            r.slot =
                place(data, std::string(std::size_t(pointerSize(r)), '\0'), r.visible ? fmt::kRowPointer : kRowGone);
            if (samePage)
                r.place = place(data, moved[&r], kRowMoved);
            else if (!r.visible || r.target == MoveTarget::LaterPage)
                later.push_back(&r);
        }
        // The later rows also start on a page of their own, after all the slots.
        if (!later.empty())
            data.startPage();
        for (Record* r : later)
            r->place = place(data, moved[r], r->visible ? kRowMoved : kRowGone);
        // Fills in the slots now that every moved row has a place. A slot that keeps its length
        // gets the row's bytes first and the pointer over the first four, so the order of the two
        // writes matters.
        for (Record& r : records_) {
            if (!r.moved)
                continue;
            char* p = data.at(r.slot);
            if (r.pointerKeepsLength)
                std::memcpy(p, moved[&r].data(), moved[&r].size());
            put32(p, r.place);
        }
        std::vector<const Record*> visible;
        for (const Record& r : records_) {
            if (r.visible)
                visible.push_back(&r);
            s.movedRows += r.visible && r.moved;
            s.deletedRows += !r.visible;
        }
        // Sorts by where the bytes lie, not by slot: rows moved to an earlier page come first,
        // those moved to a later page last. The page decides, then the row within it.
        std::stable_sort(visible.begin(), visible.end(), [](const Record* a, const Record* b) {
            return (a->place >> 8) != (b->place >> 8) ? (a->place >> 8) < (b->place >> 8)
                                                      : (a->place & 0xFF) < (b->place & 0xFF);
        });
        for (const Record* r : visible)
            s.listedOrder.push_back(r->row);
    }

    PageFile& file_;
    const Table& table_;
    const Geometry& g_;
    // Must stay declared before set_: its initializer fills both, and members are initialized in
    // the order of declaration.
    std::vector<int> tableColumnAt_, droppedAt_;
    ColumnSet set_;
    std::vector<Record> records_;
    // Holds headers and short inline values only. Longer texts are already on LVAL pages, so
    // memory grows with the number of memos rather than their size.
    std::string memos_;
    Row fetched_;
    // With up to 16 pages open, small values fill the gaps that larger ones leave.
    RowPages lval_{file_, g_.layout, kLvalTag, 16};
    // Used only when each chain piece gets a page of its own; kept apart from lval_ so that those
    // pages do not push its open ones out.
    RowPages chain_{file_, g_.layout, kLvalTag, 1};
};

ColumnDesc catalogColumn(const char* name, std::uint8_t type, quint16 length, bool fixed) {
    ColumnDesc d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.flags = fixed ? kFixedFlags : kSystemVariableFlags;
    d.length = length;
    d.fixed = fixed;
    return d;
}

// The catalog's columns: the few that readers need, or (accessCatalog) the 17 Access writes.
ColumnSet catalogColumns(const Geometry& g, bool accessCatalog) {
    // The order of the lists below sets the column numbers. catalogFields finds columns by name,
    // so the order can change without touching it, but a renamed column would silently become
    // NULL.
    const quint16 text = quint16(255 * g.layout.textUnitBytes);
    if (!accessCatalog)
        return columnSet(
            {catalogColumn("Id", fmt::kTypeLong, 4, true), catalogColumn("ParentId", fmt::kTypeLong, 4, true),
             catalogColumn("Name", fmt::kTypeText, text, false), catalogColumn("Type", fmt::kTypeInt, 2, true),
             catalogColumn("Flags", fmt::kTypeLong, 4, true), catalogColumn("LvProp", fmt::kTypeOle, 0, false)});
    return columnSet(
        {catalogColumn("Connect", fmt::kTypeMemo, 0, false), catalogColumn("Database", fmt::kTypeMemo, 0, false),
         catalogColumn("DateCreate", fmt::kTypeDateTime, 8, true),
         catalogColumn("DateUpdate", fmt::kTypeDateTime, 8, true), catalogColumn("Flags", fmt::kTypeLong, 4, true),
         catalogColumn("ForeignName", fmt::kTypeText, text, false), catalogColumn("Id", fmt::kTypeLong, 4, true),
         catalogColumn("Lv", fmt::kTypeOle, 0, false), catalogColumn("LvExtra", fmt::kTypeOle, 0, false),
         catalogColumn("LvModule", fmt::kTypeOle, 0, false), catalogColumn("LvProp", fmt::kTypeOle, 0, false),
         catalogColumn("Name", fmt::kTypeText, text, false), catalogColumn("Owner", fmt::kTypeBinary, 255, false),
         catalogColumn("ParentId", fmt::kTypeLong, 4, true), catalogColumn("RmtInfoLong", fmt::kTypeOle, 0, false),
         catalogColumn("RmtInfoShort", fmt::kTypeBinary, 255, false), catalogColumn("Type", fmt::kTypeInt, 2, true)});
}

// An object the catalog lists.
struct CatalogObject {
    QString name;
    // For a user table, the page of its definition.
    quint32 id = 0;
    int type = fmt::kObjectTable;
    quint32 flags = 0;
    QString database, foreignName; // a linked table's source
};

std::vector<Field> catalogFields(const ColumnSet& set, const CatalogObject& o, const Geometry& g) {
    // Columns that no branch below matches stay NULL.
    std::vector<Field> fields(set.columns.size());
    // Handles 2 and 4 bytes; with other sizes the value is ignored and the field is all zeroes,
    // which suits the 8-byte dates.
    auto number = [](std::size_t bytes, quint32 v) {
        std::string b(bytes, '\0');
        if (bytes == 2)
            put16(b.data(), quint16(v));
        else if (bytes == 4)
            put32(b.data(), v);
        return b;
    };
    // Always inline, so the text must be short enough to fit in the catalog row; only the length
    // and the inline flag of the header are set.
    auto memo = [&](const QString& text) {
        const std::string bytes = g.jet3() ? nameBytes(text, g) : ucs2(text);
        std::string field(std::size_t(fmt::kMemoHeaderBytes), '\0');
        put32(field.data(), quint32(bytes.size()) | fmt::kMemoInline);
        return field + bytes;
    };
    for (const ColumnDesc& c : set.columns) {
        const QString& n = c.name;
        Field& f = fields[c.number];
        if (n == u"Id")
            f = number(4, o.id);
        else if (n == u"ParentId")
            f = number(4, 0);
        else if (n == u"Name")
            f = nameBytes(o.name, g);
        else if (n == u"Type")
            f = number(2, quint32(o.type));
        else if (n == u"Flags")
            f = number(4, o.flags);
        else if (n == u"DateCreate" || n == u"DateUpdate")
            f = number(8, 0);
        else if (n == u"Database" && !o.database.isEmpty())
            f = memo(o.database);
        else if (n == u"ForeignName" && !o.foreignName.isEmpty())
            f = nameBytes(o.foreignName, g);
    }
    return fields;
}

// One catalog row per user table: Id its definition page, Type 1 (table), Flags 0, LvProp NULL.
// As Access writes it (accessCatalog), the system tables, a query and a linked table come first,
// and the first user table's row is moved to a later page.
void writeCatalog(PageFile& file, quint32 definition, RowPages& maps, const Summary& summary, const Geometry& g,
                  bool accessCatalog) {
    const ColumnSet set = catalogColumns(g, accessCatalog);
    std::vector<CatalogObject> objects;
    if (accessCatalog) {
        const quint32 system = 0x80000000, hidden = 0x80000002;
        objects = {{QStringLiteral("MSysObjects"), fmt::kCatalogPage, fmt::kObjectTable, system, {}, {}},
                   {QStringLiteral("MSysACEs"), fmt::kCatalogPage, fmt::kObjectTable, hidden, {}, {}},
                   {QStringLiteral("MSysQueries"), fmt::kCatalogPage, fmt::kObjectTable, hidden, {}, {}},
                   {QStringLiteral("Tables"), 1, 3, system, {}, {}},
                   {QStringLiteral("q"), fmt::kCatalogPage, 5, 0, {}, {}},
                   {QStringLiteral("linked"), fmt::kCatalogPage, fmt::kObjectLinkedTable, 0,
                    QStringLiteral("C:\\Словари\\другой.mdb"), QStringLiteral("a")}};
    }
    // The index of the first user table, after whatever system objects come before it.
    const std::size_t firstUser = objects.size();
    for (const TableSummary& t : summary.tables)
        objects.push_back({t.name, quint32(t.definitionPage), fmt::kObjectTable, 0, {}, {}});
    RowPages data(file, g.layout, ownerTag(definition));
    std::string movedRow;
    quint32 pointer = 0;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::string row = encodeRow(set, catalogFields(set, objects[i], g), g);
        // Its slot is taken now, in its proper turn, with four bytes for a pointer; the row itself
        // waits until the others are placed.
        if (accessCatalog && i == firstUser) {
            movedRow = row;
            pointer = data.add(4);
            data.setFlags(pointer, fmt::kRowPointer);
            continue;
        }
        const quint32 ref = data.add(int(row.size()));
        std::memcpy(data.at(ref), row.data(), row.size());
    }
    if (!movedRow.empty()) {
        // Forces the row onto another page even if the current one has room. The slot is then
        // looked up again, since the new page may have moved its page out of memory.
        data.startPage();
        const quint32 target = data.add(int(movedRow.size()));
        std::memcpy(data.at(target), movedRow.data(), movedRow.size());
        data.setFlags(target, kRowMoved);
        put32(data.at(pointer), target);
    }
    // There is at least one page, because validate refuses an empty list of tables.
    const quint32 first = data.pages().front();
    quint32 usageMap = 0;
    putUsageMap(file, maps, first, int(data.pages().size()), usageMap, g);
    const quint32 freeMap = putFreeMap(maps, first, g);
    // The definition goes to the page reserved before the tables; if it does not fit, it continues
    // at the end of the file.
    putDefinition(file, definition, set, {true, int(objects.size()), usageMap, freeMap, 0}, g);
}

// A new file beside `target` that becomes `target` when commit() is called, and is removed
// otherwise.
class TemporaryFile {
public:
    explicit TemporaryFile(const QString& target) : target_(target) {
        const QFileInfo info(target);
        // In the target's own directory, so that the later rename stays within one file system;
        // the leading dot hides the file while it is being written.
        QByteArray name = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
        // mkostemp writes the final name into the buffer in place of the X's, so the name is
        // copied only after it succeeds.
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0)
            fail(tr8("Не удалось создать файл рядом с «%1»: %2").arg(target, systemErrorText(errno)));
        name_ = name;
    }
    ~TemporaryFile() {
        if (fd_ >= 0)
            ::close(fd_);
        // The name is still set unless commit() finished, so a failed or abandoned write leaves
        // nothing behind.
        if (!name_.isEmpty())
            ::unlink(name_.constData());
    }
    // A copy would close the same descriptor and remove the same file a second time.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }

    // On disk with the mode of the file it replaces (or what the umask leaves of 0666), then
    // renamed over the target.
    void commit() {
        struct stat old {};
        mode_t mode = 0;
        if (::stat(QFile::encodeName(target_).constData(), &old) == 0) {
            // mkostemp creates the file readable by its owner alone, so the old file's permission
            // bits have to be carried over explicitly.
            mode = old.st_mode & 07777;
        } else {
            // The umask can be read only by setting it, so it is put back at once. A mask of 022
            // gives the new file 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        // Reads errno, so it must come directly after the call it checks.
        const auto check = [&](bool ok) {
            if (!ok)
                fail(tr8("Не удалось записать файл «%1»: %2").arg(target_, systemErrorText(errno)));
        };
        check(::fchmod(fd_, mode) == 0);
        // Before the rename, so that the target's name does not come to stand for contents that
        // have not reached the disk.
        check(::fsync(fd_) == 0);
        // The descriptor is given up before the close, so the destructor does not close it again
        // if the close reports an error.
        const int fd = std::exchange(fd_, -1);
        check(::close(fd) == 0);
        check(::rename(name_.constData(), QFile::encodeName(target_).constData()) == 0);
        // The temporary name no longer exists; clearing it leaves the destructor nothing to
        // remove.
        name_.clear();
    }

private:
    QString target_;
    QByteArray name_;
    int fd_ = -1;
};

// Writes valid `tables` to `fd` (-1: measures them only).
Summary writeFile(int fd, const QString& path, const std::vector<Table>& tables, const Options& options) {
    const bool jet3 = options.format == Format::Jet3;
    // Stays null for the Unicode formats, which never look at it.
    const std::array<char16_t, 128>* upper = nullptr;
    if (jet3) {
        if (options.codePage == fmt::kCodePageCyrillic)
            upper = &codepages::kWindows1251;
        else if (options.codePage == fmt::kCodePageWestern)
            upper = &codepages::kWindows1252;
        else
            fail(tr8("Кодовая страница %1 не поддерживается: нужна 1251 или 1252").arg(options.codePage));
    }
    // ACE 12 shares the Jet 4 layout; only the signature and version in the header differ.
    const Geometry g{jet3 ? fmt::kJet3 : fmt::kJet4, options.format, options.accessStorage,
                     jet3 ? options.codePage : quint16(0), upper};
    PageFile file(g.pageSize(), fd, options.maxFileBytes, path);
    // The header has to be the first page added, since it belongs on page 0.
    putHeader(file.page(file.addPage()), g);

    // Lands on page 1 with owner 0: an inline map that starts at page 0 and has no bit set.
    RowPages global(file, g.layout, ownerTag(0));
    put8(global.at(global.add(5 + g.mapBitmapBytes())), fmt::kMapInline);

    // Reserved as page 2, with the catalog's maps on page 3, before any table takes a number.
    // Adding a page earlier would move the catalog.
    const quint32 catalog = file.addPage();
    RowPages catalogMaps(file, g.layout, ownerTag(catalog));
    catalogMaps.startPage();

    Summary summary;
    // Tables are written one after another, and each writer's buffers are released before the next
    // begins.
    for (const Table& t : tables)
        summary.tables.push_back(TableWriter(file, t, g).write());
    writeCatalog(file, catalog, catalogMaps, summary, g, options.accessCatalog);
    file.finish();
    // Taken after the catalog, which still adds pages. finish() only empties the cache and does
    // not change the count.
    summary.fileBytes = file.fileBytes();
    return summary;
}

} // namespace

QString systemErrorText(int error) {
    // A GNU function that returns null for an unknown number; the text is then given without a
    // name. A full disk reads "на диске нет места (ENOSPC)".
    const char* name = ::strerrorname_np(error);
    QString text;
    switch (error) {
    case ENOSPC:
        text = tr8("на диске нет места");
        break;
    case EDQUOT:
        text = tr8("превышена дисковая квота");
        break;
    case EFBIG:
        text = tr8("файл больше, чем позволено");
        break;
    case EACCES:
    case EPERM:
        text = tr8("нет прав доступа");
        break;
    case EROFS:
        text = tr8("файловая система только для чтения");
        break;
    case EIO:
        text = tr8("ошибка ввода-вывода");
        break;
    case ENOENT:
        text = tr8("нет такого файла или папки");
        break;
    default:
        // The C library's own words, in the encoding of the current locale.
        text = QString::fromLocal8Bit(::strerror(error));
        break;
    }
    return name ? QStringLiteral("%1 (%2)").arg(text, QString::fromLatin1(name)) : text;
}

// Meant for files that are not regular: whatever is not a folder, pipe or socket is called a
// device.
QString fileKindText(mode_t mode) {
    return S_ISDIR(mode)    ? tr8("папка")
           : S_ISFIFO(mode) ? tr8("канал")
           : S_ISSOCK(mode) ? tr8("сокет")
                            : tr8("устройство");
}

QString outputTarget(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Uses lstat, so a dangling link counts as present. Any failure is taken as no file there; if
    // the real cause is, say, a directory that cannot be entered, creating the temporary file
    // reports it.
    if (::lstat(name.constData(), &st) != 0)
        return path; // not there: made anew
    QString target = path;
    if (S_ISLNK(st.st_mode)) {
        // The link is followed here because commit() renames over its target: given the link's own
        // path, it would replace the link and leave the file it points to unchanged.
        target = QFileInfo(path).canonicalFilePath();
        if (target.isEmpty())
            fail(tr8("«%1» — символьная ссылка на файл, которого нет: укажите сам файл").arg(path));
        // Refreshes `st`, which still describes the link, so the check below sees the file itself.
        if (::stat(QFile::encodeName(target).constData(), &st) != 0)
            fail(tr8("Не удалось прочитать «%1»: %2").arg(target, systemErrorText(errno)));
    }
    // A rename would put a plain file in place of a device or pipe, so these are refused before
    // anything is created.
    if (!S_ISREG(st.st_mode))
        fail(tr8("«%1» — не обычный файл (%2): записать словарь можно только в обычный файл или на место, где "
                 "файла нет")
                 .arg(path, fileKindText(st.st_mode)));
    return target;
}

std::vector<Column> dictionaryColumns() {
    // The 0 for the memo column is a placeholder: the length is checked and used only for Text.
    return {{QStringLiteral("ogl"), ColumnType::Text, 50}, {QStringLiteral("baza"), ColumnType::Memo, 0}};
}

// The target is not touched until commit(), so an exception from any earlier step leaves an
// existing file intact. Invalid tables are refused before a temporary file is made.
Summary writeDatabase(const QString& path, const std::vector<Table>& tables, const Options& options) {
    validate(tables);
    const QString target = outputTarget(path);
    TemporaryFile out(target);
    const Summary summary = writeFile(out.fd(), target, tables, options);
    out.commit();
    return summary;
}

// Runs the same layout code as a real write, so the page counts and sizes match, and the size
// limit in the options still raises an error. The path can be empty because it appears only in
// messages about reading and writing.
Summary measureDatabase(const std::vector<Table>& tables, const Options& options) {
    validate(tables);
    return writeFile(-1, QString(), tables, options);
}

} // namespace jet
