#pragma once
// Writes Microsoft Access (Jet 4) database files: the dictionary's db1.mdb and test fixtures.
//
// The writer builds the whole file in memory and writes it to `path` through a temporary file in
// the same folder that is renamed over `path` only when everything succeeded, so a failed build
// leaves no partial file behind (and an existing file at `path` untouched).
//
// What a file holds: pages of 4096 bytes; the header page (code page and sort order 0x0419,
// Cyrillic); the catalog MSysObjects on page 2 with one row per table; per table, one definition
// page, one page with its usage and free-space maps, its memo (LVAL) pages, then its data pages,
// which are contiguous. No indexes. Text is stored as UTF-16LE, never compressed.
//
// How a memo value is stored depends on its size in bytes (2 per UTF-16 unit):
//   up to kInlineMemoMaxBytes            inline in the row;
//   up to kSingleLvalMaxBytes            one row on an LVAL page (several values share a page);
//   longer, up to kMaxMemoBytes          a chain of LVAL rows of kLvalChunkBytes each (the last shorter).
// A table's usage map is a bitmap row when its data pages fit in kSmallUsageMapPages pages, and a
// list of bitmap pages otherwise.
//
// Text and memo values that begin with U+FEFF: Jet marks compressed text with the bytes FF FE,
// which is what a plain UTF-16LE U+FEFF is, so both common readers would misread such a value.
// The writer drops every leading U+FEFF (a byte-order mark carried over from imported text);
// a U+FEFF elsewhere in a value is kept.

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace jet4 {

enum class ColumnType : std::uint8_t { Long = 0x04, Text = 0x0A, Memo = 0x0C };

struct Column {
    QString name;
    ColumnType type = ColumnType::Text;
    int maxChars = 50; // Text only: the declared length in UTF-16 units, 1 to 255
};

// A value per column; nullopt is NULL. Long columns take decimal text (a 32-bit signed number).
using Row = std::vector<std::optional<QString>>;

struct Table {
    QString name;
    std::vector<Column> columns;
    std::vector<Row> rows; // written in this physical order
};

// The dictionary's two fields: ogl (Text, 50 characters) and baza (Memo).
std::vector<Column> dictionaryColumns();

inline constexpr int kPageSize = 4096;
inline constexpr int kMaxRowsPerPage = 255;
inline constexpr int kMaxRowBytes = 4060; // a data row, all columns included
inline constexpr int kInlineMemoMaxBytes = 64;
inline constexpr int kSingleLvalMaxBytes = 4080; // a row filling a whole LVAL page
inline constexpr int kLvalChunkBytes = 4076;     // that row less its next-row pointer
inline constexpr int kMaxMemoBytes = 0xFFFFFF;   // the memo header's 24-bit length
inline constexpr int kSmallUsageMapPages = 512;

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
};
struct Summary {
    qint64 fileBytes = 0;
    std::vector<TableSummary> tables; // in the order given
};

class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `tables` as a Jet 4 file at `path`. Throws WriteError (nothing written) when the tables
// are malformed (no tables, an empty or repeated table or column name, a name over 64 characters,
// no columns or more than 255, a Text length outside 1..255, a row with the wrong number of
// values), when a value does not fit its column (a Text value over its length, a Long value that
// is not a 32-bit decimal number, a memo over kMaxMemoBytes, a row over kMaxRowBytes) or the file
// cannot be written. Messages are in Russian and name the table, row and column.
Summary writeDatabase(const QString& path, const std::vector<Table>& tables);

} // namespace jet4
