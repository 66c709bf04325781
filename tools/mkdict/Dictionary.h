#pragma once
// Builds the dictionary file db1.mdb from tab-separated text.
//
// Input: UTF-8, one entry per line, "headword<TAB>entry". A byte-order mark at the start of the
// file is skipped; a U+FEFF anywhere else is text (at the start of a headword it places nowhere).
// In the entry, "\n" stands for a line break (stored as U+000A) and "\\" for a backslash; any
// other backslash is an error. The entry runs to the end of the line and may hold further tabs.
// A line may end in CR LF. Each headword goes to the volume lookup::VolumeNameFor gives for it;
// a headword of the single letter П or С (either case) goes to "p" or "s". Rows keep the input
// order within each volume. All 33 volumes are written, empty ones too, each with the fields
// ogl (Text 50) and baza (Memo).

#include "tools/jet4/Jet4Writer.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace mkdict {

inline constexpr int kMaxHeadwordUnits = 50; // UTF-16 units, the length of ogl

// A line that cannot be placed. what() is "FILE:LINE: reason" (the reason in Russian), or
// "FILE: reason" for an input that cannot be read (line 0).
class InputError : public std::runtime_error {
public:
    InputError(const QString& file, int line, const QString& reason);
    const QString& file() const { return file_; }
    int line() const { return line_; }
    const QString& reason() const { return reason_; }

private:
    QString file_;
    int line_;
    QString reason_;
};

// The 33 volumes in the order of the alphabet, with the dictionary's columns and no rows.
std::vector<jet4::Table> emptyVolumes();

// Parses the whole input and places every entry. `fileName` is only used in errors.
// Throws InputError at the first line that cannot be placed.
std::vector<jet4::Table> parseDictionary(QByteArrayView tsv, const QString& fileName);

// Reads `inputPath`, parses it and writes `outputPath` (replaced only on success). Throws
// InputError (line 0 when the input cannot be read) or jet4::WriteError.
jet4::Summary buildDictionary(const QString& inputPath, const QString& outputPath);

} // namespace mkdict
