#pragma once
// Writes Microsoft Access database files: the dictionary's db1.mdb and test fixtures, in the format
// of Access 2000–2003 (Jet 4), of Access 97 (Jet 3) or with the header of Access 2007 (whose tables
// keep Jet 4's layout). The format's constants are those the store's reader uses
// (lookup/jet/JetFormat.h).
//
// The writer writes pages to a temporary file in the folder of `path` as they are made (the pages
// it may still change stay in memory, a few megabytes), flushes it to the disk (fsync) and renames
// it over `path` only when everything succeeded, so a failed build leaves no partial file behind
// (and an existing file at `path` untouched) and a file that has the name is on the disk. Rows may
// be handed to it one at a time (RowSource), so that neither the file nor its rows need be in
// memory at once.
//
// What a file holds: the header page (sort order 0x0419, Cyrillic; in Jet 3 the code page of all
// text); the catalog MSysObjects on page 2 with one row per table; per table, one definition page
// (continued on pages after its data when its columns do not fit one),
// one page with its usage and free-space maps, its memo (LVAL) pages, then its data pages, which
// are contiguous. No indexes. Jet 4 text is UTF-16LE, compressed only in Access's storage (below);
// Jet 3 text is bytes of the code page.
//
// How a memo value is stored depends on its size in bytes (2 per UTF-16 unit in Jet 4, 1 per
// character in Jet 3):
//   up to kInlineMemoMaxBytes            inline in the row;
//   up to the single-row limit           one row on an LVAL page (several values share a page);
//   longer, up to kMaxMemoBytes          a chain of LVAL rows.
// The limits are kSingleLvalMaxBytes and kLvalChunkBytes in Jet 4 (a whole page's row, and that row
// less its next-row pointer), kJet3SingleLvalMaxBytes and kJet3LvalChunkBytes in Jet 3.
//
// Access's storage (Options::accessStorage) is what Access itself writes: a Text value of more than
// 2 characters is compressed when the result is no longer than UTF-16 (runs of characters below
// U+0100 one byte each, the switches between runs marked by a 00 byte), a memo too when it is at
// most kCompressedMemoMaxChars long; a chained memo is kept in pieces of 4 + kAccessLvalChunkBytes
// bytes, each alone on its page.
//
// A table's usage map is a bitmap row when its data pages fit in the bitmap (kSmallUsageMapPages
// pages in Jet 4, kJet3SmallUsageMapPages in Jet 3), and a list of bitmap pages otherwise.
//
// Text and memo values that begin with U+FEFF: Jet marks compressed text with the bytes FF FE,
// which is what a plain UTF-16LE U+FEFF is, so both common readers would misread such a value.
// The writer drops every leading U+FEFF (a byte-order mark carried over from imported text);
// a U+FEFF elsewhere in a value is kept.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include <sys/types.h>

namespace jet {

enum class ColumnType : std::uint8_t { Long = 0x04, Text = 0x0A, Memo = 0x0C };

struct Column {
    QString name;
    ColumnType type = ColumnType::Text;
    int maxChars = 50; // Text only: the declared length in characters, 1 to 255
    // Text only: a fixed-length column (as Access's "fixed" text): every value takes maxChars
    // characters, padded with NULs, never compressed.
    bool fixedLength = false;
};

// A value per column; nullopt is NULL. Long columns take decimal text (a 32-bit signed number).
using Row = std::vector<std::optional<QString>>;

// Where the new place of a row moved by an update lies, seen from the slot that points to it.
enum class MoveTarget { LaterPage, EarlierPage, SamePage };

// What a table that Access has written and edited holds besides its rows, so that tests have such
// files.
struct Edits {
    // A row of the table (its index in Table::rows) that an update moved: its slot keeps a 4-byte
    // pointer (flag 0x4000), cut to those 4 bytes or keeping the row's old length with its old bytes
    // after the pointer, and the row lives on at `target`, flagged 0x8000.
    struct Moved {
        std::size_t row = 0;
        MoveTarget target = MoveTarget::LaterPage;
        bool pointerKeepsLength = false;
    };
    // A deleted row: written with its values before row `before` (Table::rows.size(): after the
    // last), flagged 0xC000, its bytes left in place. `wasMoved`: it had been moved before, so its
    // pointer and its new place on a later page are both flagged 0xC000.
    struct Deleted {
        std::size_t before = 0;
        Row values;
        bool wasMoved = false;
    };
    // A column dropped from the table: it stood at `position` among the columns (the table's columns
    // with the dropped ones before it in place), and rows keep its slot; row r holds values[r] in it
    // (rows past the end: NULL, as rows added after the drop). The definition lists the other
    // columns with their old column numbers and variable slots, so both have gaps.
    struct Dropped {
        std::size_t position = 0;
        Column column;
        std::vector<std::optional<QString>> values;
    };
    std::vector<Moved> moved;
    std::vector<Deleted> deleted;
    std::vector<Dropped> dropped; // ascending positions
    int rowCountError = 0;        // the definition declares this many rows more (less) than it has
    // Indexes: their entries stand before the column entries of the definition (and their blocks
    // after the names); these name no column, so no index pages exist.
    int realIndexes = 0;
};

// Rows that a table does not hold itself: `count` rows, row(i, memos) the i-th. The writer calls it
// twice for each row, in ascending order each time: once with `memos` true for the memo columns,
// once with `memos` false for the others (the memo columns may then be left NULL).
struct RowSource {
    std::size_t count = 0;
    std::function<Row(std::size_t row, bool memos)> row;
};

struct Table {
    QString name;
    std::vector<Column> columns;
    std::vector<Row> rows; // written in this order, each in the slot after the one before
    Edits edits = {};
    RowSource source = {}; // when set: the rows, in place of `rows` (and no edits)
};

// The dictionary's two fields: ogl (Text, 50 characters) and baza (Memo).
std::vector<Column> dictionaryColumns();

inline constexpr qint64 kMaxFileBytes = qint64(1) << 31; // 2 GB, 2,147,483,648 bytes

enum class Format {
    Jet4,  // Access 2000–2003
    Jet3,  // Access 97: pages of 2 KB, text in Options::codePage
    Ace12, // the header of Access 2007; the pages as in Jet 4
};

struct Options {
    Format format = Format::Jet4;
    std::uint16_t codePage = 1251; // Jet 3: 1251 (Cyrillic) or 1252 (Western)
    bool accessStorage = false;    // compression and memo pieces as Access stores them (see above)
    // The catalog as Access writes it: MSysObjects with Access's 17 columns, rows for system tables,
    // a query and a linked table before the user tables, and the first user table's row moved.
    bool accessCatalog = false;
    // The largest file written: Access and its driver open files of at most 2 GB.
    qint64 maxFileBytes = kMaxFileBytes;
};

inline constexpr int kPageSize = 4096; // Jet 4 and Access 2007
inline constexpr int kJet3PageSize = 2048;
inline constexpr int kDataPageRoom = kPageSize - 14; // a Jet 4 data page less its header: rows and their slots
inline constexpr int kMemoFieldBytes = 12;           // a memo's field in its row, before inline text
inline constexpr int kMaxRowsPerPage = 255;
inline constexpr int kMaxRowBytes = 4060; // a data row, all columns included
inline constexpr int kJet3MaxRowBytes = 2012;
inline constexpr int kInlineMemoMaxBytes = 64;
inline constexpr int kSingleLvalMaxBytes = 4080; // a row filling a whole LVAL page
inline constexpr int kLvalChunkBytes = 4076;     // that row less its next-row pointer
inline constexpr int kJet3SingleLvalMaxBytes = 2036;
inline constexpr int kJet3LvalChunkBytes = 2032;
inline constexpr int kAccessLvalChunkBytes = 4072;
inline constexpr int kCompressedMemoMaxChars = 1700;
inline constexpr int kMaxMemoBytes = 0xFFFFFF;
inline constexpr int kSmallUsageMapPages = 512;
inline constexpr int kJet3SmallUsageMapPages = 1024;

// What was written, for tests and benchmarks that want to see which storage forms a file uses.
struct TableSummary {
    QString name;
    int definitionPage = 0;
    int rows = 0;
    int dataPages = 0;
    int lvalPages = 0;
    int usageMapType = 0; // 0: bitmap row, 1: list of bitmap pages
    int inlineMemos = 0;  // non-NULL memo values by storage form
    int singleLvalMemos = 0;
    int chainedMemos = 0;
    int compressedValues = 0; // Text and memo values stored compressed
    int movedRows = 0;        // rows that live away from their slot
    int deletedRows = 0;
    // The rows (indices into Table::rows) in the order of the places where their values lie, page by
    // page and slot by slot: how a reader that lists each row where it lies gives them.
    std::vector<std::size_t> listedOrder;
};
struct Summary {
    qint64 fileBytes = 0;
    std::vector<TableSummary> tables; // in the order given
};

class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `tables` as a file at `path`. Throws WriteError (nothing written) when the tables are
// malformed (no tables, an empty or repeated table or column name, a name over 64 characters, no
// columns or more than 255, a Text length outside 1..255, a row with the wrong number of values,
// edits that name no row or column, a row source with rows or edits), when a value does not fit its
// column (a Text value over its length, a Long value that is not a 32-bit decimal number, a memo
// over kMaxMemoBytes, a row over the row limit, in Jet 3 a character the code page has not), when
// the file would pass Options::maxFileBytes, when `path` is there and is no regular file (a
// symbolic link is followed: its target is written) or the file cannot be written (the system's
// error named). Messages are in Russian and name the table, row and column.
Summary writeDatabase(const QString& path, const std::vector<Table>& tables, const Options& options = {});

// What writeDatabase would write, measured without writing anything (Summary::fileBytes is the
// file's size). Throws WriteError as writeDatabase does.
Summary measureDatabase(const std::vector<Table>& tables, const Options& options = {});

// The file writeDatabase writes for `path`: `path` itself, or the file a symbolic link there names.
// Throws WriteError when that is there and is no regular file (a folder, a device, a FIFO, a
// socket), or when `path` is a symbolic link to nothing.
QString outputTarget(const QString& path);

// The system's error `error` (an errno value) in Russian, with its name: "на диске нет места (ENOSPC)".
QString systemErrorText(int error);

// What a file that is no regular file is, in Russian, for messages: "папка", "канал", "сокет" or
// "устройство" (anything else).
QString fileKindText(mode_t mode);

} // namespace jet
