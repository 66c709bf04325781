#pragma once
// The dictionary source file that mkdict reads: UTF-8 text, one row a line, `headword<TAB>entry`.
//
// The headword is written as it is. In the entry a line break is written as the two characters
// `\n` and a backslash as `\\`; no other escape exists. Lines end with a line feed (the last one
// may lack it); a carriage return, a tab inside a field or an unknown escape is an error.
//
// A headword is placeable when it names a volume: not empty, at most kMaxHeadwordUnits UTF-16
// units, no tab, line break or backslash, and lookup::VolumeNameFor gives it a volume; a headword
// of the single letter П or С (either case) goes to "p" or "s", which the rule alone leaves open.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace corpus {

// The field `ogl` holds at most 50 characters.
inline constexpr qsizetype kMaxHeadwordUnits = 50;

struct Row {
    QString headword;
    QString entry; // as shown: real line breaks and backslashes, not escaped
    friend bool operator==(const Row&, const Row&) = default;
};

// A malformed line or row; the message (Russian) names the line and what is wrong.
class TsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The volume that holds `headword`, or none when it cannot be placed (see above).
std::optional<std::string_view> volumeForHeadword(QStringView headword);

// One line with its line feed. Throws TsvError when the headword is not placeable or the entry
// holds a tab or a carriage return.
QByteArray tsvLine(const Row& row);

// The row of one line (without its line feed). `lineNumber` only goes into messages. Throws
// TsvError for invalid UTF-8, a missing or second tab, a bad escape, a carriage return, or a
// headword that is not placeable.
Row parseTsvLine(QByteArrayView line, qsizetype lineNumber = 1);

// Every row of a whole file, in file order. Throws TsvError as parseTsvLine does; an empty line
// is an error too. An empty file has no rows.
std::vector<Row> parseTsv(QByteArrayView text);

} // namespace corpus
