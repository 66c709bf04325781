#pragma once
// The reader of Jet pages: small pure functions from the bytes of one page (or one row, one field,
// one table definition) to a value, or to nothing when the bytes cannot be what they are read as.
// Every offset is checked against the span it points into, so no input makes them read outside
// it; they do no I/O and keep no state, and the fuzz target fuzz_jet_pages drives them directly.
// Which page to read, and what a failure means to the user, is the caller's business
// (lookup/store/DictionaryFile.cpp). Layouts are those of JetFormat.h (Jet 3 or Jet 4).

#include "JetFormat.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace jet::pages {

using Bytes = std::span<const std::uint8_t>;
using format::Layout;

inline std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// ---- The file header (page 0) ----

enum class Engine {
    NotJet,        // does not start like a Jet file
    Jet3,          // Access 97
    Jet4,          // Access 2000–2003
    Ace,           // Access 2007 and later (the version byte says which)
    Msisam,        // Microsoft Money's variant
    UnknownVersion // a Jet or ACE signature with a version byte of no known format
};

struct Header {
    Engine engine = Engine::NotJet;
    std::uint8_t version = 0;
    const Layout* layout = nullptr; // Jet3, Jet4, Ace: the page layout; otherwise none
    bool complete = false;          // the masked settings were all there to read
    std::uint16_t codePage = 0;
    std::uint16_t sortOrder = 0;
    std::uint32_t databaseKey = 0; // not 0: the pages are encrypted
};

// Reads the header from the first bytes of a file (a page or less), unmasking its settings.
Header readHeader(Bytes first);

// ---- Data pages ----

// A row on a data page: [start, start + length) and the flag bits of its offset.
struct Slot {
    std::uint16_t start = 0;
    std::uint16_t length = 0;
    std::uint16_t flags = 0; // format::kRowDeleted, format::kRowPointer
};

// The row-offset table of a data page: a row count, then an offset per row. (Defined here, as
// fieldOfRow below, so that the page scan, which calls them for every row, has them inline.)
class RowTable {
public:
    unsigned rows() const { return rows_; }
    // The flag bits of row `index` < rows() (format::kRowDeleted, kRowPointer).
    std::uint16_t flags(unsigned index) const {
        return std::uint16_t(le16(page_.data() + first_ + 2 * index) & (format::kRowDeleted | format::kRowPointer));
    }
    // Row `index` < rows(): it starts after the offset table and ends where the row before it
    // starts (the page's end for row 0). Nothing when the slot cannot hold a row.
    std::optional<Slot> slot(unsigned index) const {
        if (index >= rows_)
            return std::nullopt;
        const std::uint16_t raw = le16(page_.data() + first_ + 2 * index);
        const std::size_t start = raw & format::kRowOffsetMask;
        const std::size_t end =
            index == 0 ? page_.size() : (le16(page_.data() + first_ + 2 * (index - 1)) & format::kRowOffsetMask);
        if (start < first_ + 2 * std::size_t(rows_) || start > end || end > page_.size())
            return std::nullopt;
        return Slot{std::uint16_t(start), std::uint16_t(end - start),
                    std::uint16_t(raw & (format::kRowDeleted | format::kRowPointer))};
    }

private:
    friend std::optional<RowTable> rowTable(Bytes page, const Layout& layout);
    Bytes page_;
    unsigned rows_ = 0;
    std::size_t first_ = 0; // where the offsets begin
};

// The row-offset table of a data page; nothing when it does not fit the page.
std::optional<RowTable> rowTable(Bytes page, const Layout& layout);

// Row `index` of a data page (rowTable, then slot); nothing when there is no such row.
std::optional<Slot> slot(Bytes page, const Layout& layout, unsigned index);

// The pg_row a moved row's old slot points to (its first 4 bytes); nothing when it is shorter.
std::optional<std::uint32_t> movedRowTarget(Bytes row);

// Whether a page is a data page of the table defined on `definitionPage`, or a memo (LVAL) page.
bool ownedBy(Bytes page, const Layout& layout, std::uint32_t definitionPage);
bool isLvalPage(Bytes page, const Layout& layout);

// ---- Rows ----

// What a row's frame declares: its column count, its null mask and its variable-offset table.
struct RowFrame {
    Bytes row;
    unsigned columns = 0;
    Bytes nullMask;
    unsigned variables = 0;  // entries of the variable table (the end-of-data entry not counted)
    int variableDataEnd = 0; // where the variable table's own bytes begin
    int fixedDataEnd = 0;    // where variable data begins
    bool jet3 = false;
    int tableAt = 0; // Jet 3: the position of variable entry 0 (entries go downwards); Jet 4: of the last entry
    int jumpAt = 0;  // Jet 3: the position of jump entry 0 (entries go downwards)
    int jumps = 0;   // Jet 3: jump entries in use

    // Offset of variable entry `k` (k == variables: the end of the data), relative to the row.
    int variableOffset(unsigned k) const;
};

// Reads a row's frame. `variableColumns` is whether the table declares variable columns at all (a
// row of a table without them has no variable table). Nothing when the frame does not fit the row.
std::optional<RowFrame> rowFrame(Bytes row, const Layout& layout, bool variableColumns);

// Where a column's value sits in its rows, from its column entry.
struct ColumnPlace {
    unsigned number = 0;        // its bit in the null mask
    unsigned variableIndex = 0; // its entry in the variable table (variable columns)
    bool fixed = false;
    unsigned fixedOffset = 0; // fixed columns: after the column count
    unsigned length = 0;      // fixed columns: bytes
    bool calculated = false;  // the value is wrapped (format::kColumnCalculated)
};

struct Field {
    enum class State { Null, Value, Broken } state = State::Null;
    Bytes bytes; // Value: inside the row
};

// The value of a calculated column inside its wrapper: the wrapper's u32 length at 16, the value
// from kCalculatedWrapperBytes on (no more than the field holds); Broken when shorter than the wrapper.
inline Field unwrapCalculated(Field f) {
    if (f.state != Field::State::Value)
        return f;
    constexpr std::size_t wrapper = format::kCalculatedWrapperBytes;
    if (f.bytes.size() < wrapper) {
        f.state = Field::State::Broken;
        f.bytes = {};
        return f;
    }
    const std::size_t length = le32(f.bytes.data() + wrapper - 4);
    f.bytes = f.bytes.subspan(wrapper, std::min(length, f.bytes.size() - wrapper));
    return f;
}

// The value of a column in a row: Null when the row has no such column, its null bit is clear or it
// has no entry for it; Broken when its offsets point outside the row's data. A calculated column's
// value is given without its wrapper.
Field field(const RowFrame& frame, const ColumnPlace& column);

// The value of one column in a row: what rowFrame and then field give, without making the frame
// (the page scan reads one column of every row, and building the frame for it measured a third of
// the scan's time). Nothing when the frame does not fit the row.
[[gnu::always_inline]] inline std::optional<Field> fieldOfRow(Bytes row, const Layout& layout, bool variableColumns,
                                                              const ColumnPlace& column) {
    if (layout.jet3 || !variableColumns || column.fixed) {
        const std::optional<RowFrame> frame = rowFrame(row, layout, variableColumns);
        if (!frame)
            return std::nullopt;
        return field(*frame, column);
    }
    // Jet 4, a variable column: the frame's checks, then this column's two offsets.
    const int n = int(row.size());
    if (n < 2)
        return std::nullopt;
    const std::uint8_t* r = row.data();
    const unsigned columns = le16(r);
    const int maskBytes = int((columns + 7) / 8);
    const int countAt = n - maskBytes - 2;
    if (countAt < 2)
        return std::nullopt;
    const unsigned variables = le16(r + countAt);
    const int dataEnd = countAt - 2 * int(variables + 1);
    if (dataEnd < 2)
        return std::nullopt;
    const auto offset = [&](unsigned k) { return int(le16(r + countAt - 2 * int(k + 1))); };
    const int fixedEnd = offset(0);
    if (fixedEnd < 2 || fixedEnd > dataEnd)
        return std::nullopt;
    Field out;
    if (column.number >= columns || !(r[n - maskBytes + int(column.number / 8)] & (1u << (column.number % 8))) ||
        column.variableIndex >= variables)
        return out;
    const int from = offset(column.variableIndex), to = offset(column.variableIndex + 1);
    if (from < 2 || from > to || to > dataEnd) {
        out.state = Field::State::Broken;
        return out;
    }
    out.state = Field::State::Value;
    out.bytes = row.subspan(std::size_t(from), std::size_t(to - from));
    return column.calculated ? unwrapCalculated(out) : out;
}

// ---- Text ----

// How text bytes decode: UCS-2LE with Jet 4's compression, or one byte per character through a
// code page (its upper half; the lower half is ASCII).
struct TextEncoding {
    const std::array<char16_t, 128>* upperHalf = nullptr; // nullptr: UCS-2
};

// The code pages Jet 3 text is read in: nothing for a code page not known here.
std::optional<TextEncoding> codePageEncoding(std::uint16_t codePage);

// Appends the text of `bytes` to `out`. False (with `out` as it was) when the bytes cannot be that
// text: an odd length of UCS-2, a compressed run cut inside a character.
bool decodeText(Bytes bytes, const TextEncoding& encoding, std::vector<char16_t>& out);

// The most units the text of `bytes` decodes to (decodeTextTo writes no more).
inline std::size_t decodedUnitsAtMost(Bytes bytes, const TextEncoding& encoding) {
    const std::size_t n = bytes.size();
    if (encoding.upperHalf)
        return n;
    if (n > 2 && bytes[0] == format::kCompressedText[0] && bytes[1] == format::kCompressedText[1])
        return n - 2;
    return n / 2;
}

// The same text written to `out`, which has room for decodedUnitsAtMost(bytes, encoding) units:
// the number of units written, or kNotText (what `out` holds then is undefined) when decodeText
// would return false. For a caller that keeps text in a buffer of its own. (A plain number, not an
// optional: the page scan calls it for every row, and the optional's copies measured slower.)
inline constexpr std::size_t kNotText = ~std::size_t(0);
std::size_t decodeTextTo(Bytes bytes, const TextEncoding& encoding, char16_t* out);

// ---- Memo fields ----

struct MemoRef {
    enum class Kind { Inline, SingleRow, Chain } kind = Kind::Inline;
    std::uint32_t length = 0;   // bytes of the whole value
    std::uint32_t firstRow = 0; // pg_row of the LVAL row (SingleRow, Chain)
    Bytes inlineBytes;          // Inline: the value
};

// The memo header of a field's bytes. Nothing when it is shorter than the header, of no known
// kind, or inline with a length other than the bytes that follow.
std::optional<MemoRef> memoRef(Bytes field);

// One row of a memo chain: the pg_row of the next (0: the last) and the bytes it holds. Nothing
// when the row has no bytes after its pointer.
struct ChainPiece {
    std::uint32_t next = 0;
    Bytes bytes;
};
std::optional<ChainPiece> chainPiece(Bytes row);

// ---- Table definitions ----

struct ColumnDef {
    std::uint8_t type = 0;
    std::uint16_t number = 0;
    std::uint16_t variableIndex = 0;
    std::uint8_t flags = 0;
    std::uint8_t miscFlags = 0;
    std::uint16_t fixedOffset = 0;
    std::uint16_t length = 0;
    std::u16string name;

    bool fixed() const { return flags & format::kColumnFixed; }
    bool calculated() const { return miscFlags & format::kColumnCalculated; }
    // Whether its rows hold a memo header (MemoRef), the value elsewhere: a Memo column, and a
    // calculated Text column of no declared length (a calculated memo), whose wrapper is in the
    // memo's bytes, not in the row.
    bool longText() const {
        return type == format::kTypeMemo || (calculated() && type == format::kTypeText && length == 0);
    }
    ColumnPlace place() const {
        return {number, variableIndex, fixed(), fixedOffset, length, calculated() && !longText()};
    }
};

struct TableDef {
    std::uint32_t rowCount = 0; // as declared: Access does not keep it exact
    std::uint8_t tableType = 0;
    std::uint16_t maxColumns = 0;
    std::uint16_t variableColumns = 0;
    std::uint32_t realIndexes = 0;
    std::uint32_t usageMap = 0; // pg_row of the table's usage map
    std::uint32_t freeMap = 0;
    std::vector<ColumnDef> columns; // as listed (the real-index entries before them skipped)
};

// The page that continues a table definition (0: none).
std::uint32_t nextDefinitionPage(Bytes page, const Layout& layout);

// Reads a table definition from its pages joined: the first page whole, each next one from byte 8
// on. Names decode with `names`. Nothing when a count or a name runs past the bytes.
std::optional<TableDef> tableDefinition(Bytes definition, const Layout& layout, const TextEncoding& names);

// ---- Usage maps ----

struct UsageMap {
    std::uint8_t type = 0;
    std::uint32_t firstPage = 0;            // type 0
    Bytes bitmap;                           // type 0
    std::vector<std::uint32_t> bitmapPages; // type 1: entry k, 0 where none
};

// A usage map row. Nothing for an unknown type or a row too short for its type.
std::optional<UsageMap> usageMap(Bytes row);

// Appends the pages whose bits are set in `bitmap` (bit i: page first + i) and that are below
// `pageLimit`, ascending. False when a set bit names a page at or past the limit.
bool pagesOfBitmap(Bytes bitmap, std::uint64_t first, std::uint32_t pageLimit, std::vector<std::uint32_t>& out);

} // namespace jet::pages
