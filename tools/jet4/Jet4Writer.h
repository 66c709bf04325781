#pragma once
// Writes Microsoft Access (Jet 4) database files: the dictionary's db1.mdb and test fixtures.
//
// The writer builds the whole file in memory and writes it to `path` through a temporary file in
// the same folder that is renamed over `path` only when everything succeeded, so a failed build
// leaves no partial file behind.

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
    int maxChars = 50; // Text only: the declared length in characters
};

// A value per column; nullopt is NULL. Long columns take decimal text.
using Row = std::vector<std::optional<QString>>;

struct Table {
    QString name;
    std::vector<Column> columns;
    std::vector<Row> rows; // written in this physical order
};

// The dictionary's two fields: ogl (Text, 50 characters) and baza (Memo).
std::vector<Column> dictionaryColumns();

class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `tables` as a Jet 4 file at `path`. Throws WriteError (nothing written) when a value does
// not fit its column (a Text value over its length, a row too large for a page) or the file cannot
// be written.
void writeDatabase(const QString& path, const std::vector<Table>& tables);

} // namespace jet4
