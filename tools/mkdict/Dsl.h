#pragma once
// Reads a DSL dictionary source (the card format of desktop dictionary shells).
//
// Encoding: UTF-16LE or UTF-16BE with a byte-order mark, or UTF-8 with or without one, or an 8-bit
// code page: the one `encoding` names (any name Qt's text codecs know, for a file without a mark),
// else, for a file that is not UTF-8, the one its header names: #SOURCE_CODE_PAGE ("Cyrillic" is
// Windows-1251, "Latin" 1252, "EasternEuropean" 1250, "Greek", "Turkish", "Baltic"), or failing
// that Windows-1251 when #INDEX_LANGUAGE or #CONTENTS_LANGUAGE is a language written in Cyrillic
// (Russian, Ukrainian, Belarusian, Bulgarian, Serbian, Macedonian, Kazakh, Tatar). A file with NUL
// bytes and no mark (UTF-16 without its mark), an invalid UTF-8 sequence in a file whose header
// names no code page, an odd byte count in UTF-16 or a lone surrogate is an error naming the line.
//
// Layout: header lines (`#NAME "..."`, `#INDEX_LANGUAGE ...`) at the top are read, not stored.
// A card is one or more headword lines (text from the first column; several lines are synonyms
// sharing the card) followed by body lines (starting with a space or a tab). Lines holding only
// white space separate cards and are not kept. A body line before any headword is an error ("a
// card with no headword"), and so is a headword line with nothing left to store.
//
// Everywhere: `{{...}}` is a comment, dropped (it may span lines; an unclosed one is an error);
// `\x` is the character x taken literally (so `\[ \] \{ \} \( \) \~ \\ \@` and any other).
//
// Headwords: `{...}` is an unsorted part, not stored; `(...)` an optional part: the card is stored
// under every form, with and without each optional part (the full form first, then dropping
// parts from the right; at most kMaxOptionalParts parts); white space runs become one space and
// the ends are trimmed; tags (`[']`...) are removed. An unclosed or stray ( ) { } skips the
// headword (SkipReason::BadHeadword), as do more optional parts than allowed.
//
// Bodies: each line loses its leading white space; `~` is the card's headword (its first
// headword line) without its optional parts, «мыть» for «мыть(ся)» (the full form when nothing is
// left without them), and `^~` that headword with a capital first letter; `<<` and `>>`
// around a reference are removed; markup tags (`[m1]`...`[m9]`, `[b] [i] [u] [c ...] [p] [trn]
// [ex] [com] [*] [lang ...] [ref] [url] [sup] [sub] [t] [']`, any other bracketed name, and their
// closing forms) are removed and their text kept; `[mN]` with N of 2 or more starts the line with
// kIndentPerLevel spaces for each level beyond the first; media (`[s]...[/s]`, `[video]...`) is
// dropped and counted (SkipReason::Media). Lines of the entry end with `\n`; lines left empty
// are not kept.
//
// Sub-entries: a body line `@ word` starts a sub-entry, stored under its own headword(s) (read
// like a card's headword; `~` in it is the card's headword) with the body lines up to a line `@`
// alone, the next `@ word` or the end of the card. The card's own entry keeps the sub-entry's
// heading (as its full form) and lines.

#include "Collector.h"

#include <QByteArrayView>
#include <QString>

namespace mkdict {

inline constexpr int kIndentPerLevel = 2;
inline constexpr qsizetype kDslBufferBytes = qsizetype(1) << 20; // of the file (inflated) decoded at a time

// Reads the DSL file `file` (inflated as it is read when it is gzip, as .dsl.dz is) into `out`, a buffer at a time:
// memory holds a buffer and the card being read. `encoding` (may be empty) is the code page of a file without a
// byte-order mark. A file without a mark that turns out not to be UTF-8 and whose header names a code page is read
// again from the start in that code page (`out` restarted). Throws InputError, at the first error met in the file.
void readDsl(const QString& file, Collector& out, const QString& encoding = {});

} // namespace mkdict
