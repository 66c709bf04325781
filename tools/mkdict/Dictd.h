#pragma once
// Reads a dictd dictionary: the .index named on the command line and BASE.dict or BASE.dict.dz
// beside it (BASE: the .index's name without ".index").
//
// Each .index line is "headword<TAB>offset<TAB>length", optionally with a fourth field, the
// headword as written (then stored instead of the first, which dictd keeps folded); offset and
// length are base64 numbers (A-Z a-z 0-9 + /, most significant digit first) into the .dict. The
// entries 00-database-... and 00database... describe the dictionary, are no headwords, and are
// skipped (SkipReason::ServiceEntry). Rows keep the .index order; every distinct article is one
// card; the text is UTF-8, tidied (tidyText). Headwords are trimmed of white space at their ends.
// The .index is read a line at a time and each article at its offset in the .dict (DictFile: a
// compressed one inflated into a temporary file first).
//
// Errors (InputError): a missing .dict; a line without three fields, with a bad base64 digit,
// with an empty headword ("a card with no headword"), or pointing past the end of the .dict
// (naming the .index line); an article that is no UTF-8 (naming the byte offset in the .dict).

#include "Collector.h"

#include <QString>

namespace mkdict {

void readDictd(const QString& indexPath, Collector& out);

} // namespace mkdict
