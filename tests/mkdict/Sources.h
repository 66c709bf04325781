#pragma once
// Dictionary sources for mkdict's tests: written by the real tools Debian has (stardict-tools'
// tabfile and stardict-text2bin, dictfmt, dictzip), and by two small writers of our own for round
// trips of a whole dictionary (DSL, and StarDict in the order given).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "JetWriter.h"

#include <optional>
#include <vector>

namespace sources {

// stardict-tools installs its programs in its own folder, not on PATH.
inline constexpr char kStarDictTools[] = "/usr/lib/stardict-tools";

bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// A regular expression that matches `message` and its line break as the whole output, nothing else.
QString exactly(const QString& message);

// The text in UTF-16LE with its byte-order mark.
QByteArray utf16le(const QString& text);

// "volume|headword|entry" for every row (held or from the table's row source), volumes in the order
// given, rows in file order.
QStringList placed(const std::vector<jet::Table>& volumes);

// `articles` (<article> elements) inside the document stardict-text2bin reads.
QByteArray starDictXml(const QString& articles);

// Makes a source of `kind` from `text` in `dir` and returns the path to give mkdict:
//   "dsl"                NAME.dsl, UTF-16LE with its mark
//   "dsl-utf8"           NAME.dsl, UTF-8 with its mark
//   "dsl.dz"             NAME.dsl.dz, UTF-16LE compressed by dictzip
//   "tabfile"            NAME.ifo/.idx/.dict.dz by tabfile from tab-separated text
//   "tabfile .dict"      the same with the .dict uncompressed by dictunzip
//   "tabfile 64-bit"     the same with the .idx rewritten to 64-bit offsets (idxoffsetbits=64)
//   "text2bin"           NAME.ifo/.idx/.dict.dz (and .syn) by stardict-text2bin from <article>s
//   "dictfmt"            NAME.index/.dict by dictfmt -j --utf8 --allchars (index headwords folded)
//   "dictfmt keep-orig"  the same with --index-keep-orig --headword-separator %%% --break-headwords
//   "dictfmt .dz"        the .dict of "dictfmt" compressed by dictzip
std::optional<QString> makeSource(const QString& kind, const QString& text, const QString& dir, QString& error);

struct Entry {
    QString headword;
    QString text; // lines separated by '\n'; no empty line
};

// A DSL source of `entries` (UTF-16LE with its mark): a header, then one card per entry, its
// headword and every line of its text as a tab-indented body line, DSL's special characters
// escaped.
QByteArray dslSource(const std::vector<Entry>& entries);

// Writes DIR/NAME.ifo, .idx (the words in the order given, not sorted) and .dict.dz (type m,
// compressed by dictzip); the .ifo's path, or none with `error`.
std::optional<QString> writeStarDict(const QString& dir, const QString& name, const std::vector<Entry>& entries,
                                     QString& error);

} // namespace sources
