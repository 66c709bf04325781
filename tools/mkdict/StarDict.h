#pragma once
// Reads a StarDict dictionary: the .ifo named on the command line, with BASE.idx (or .idx.gz),
// BASE.dict (or .dict.dz) and, when there, BASE.syn beside it (BASE: the .ifo's name without
// ".ifo").
//
// The .ifo: its first line "StarDict's dict ifo file", then key=value lines; wordcount and
// idxfilesize are required and must agree with the .idx; idxoffsetbits (32 or 64) and
// sametypesequence are read. Every .idx word is a card, in .idx order (duplicates kept); each
// .syn word is a further headword of the entry it names, stored right after that entry's own.
// Headwords are trimmed of white space at their ends. The .idx and .syn are held in memory; the
// .dict is read at each entry's offset (DictFile: a compressed one inflated into a temporary file
// first).
//
// An entry is its parts in order, joined by line breaks and tidied (tidyText): 'm', 't', 'y'
// plain UTF-8; 'h' HTML (htmlToText); 'x', 'g', 'k' markup (markupToText). Binary parts (upper
// case: sound, pictures) and 'r' resource lists are dropped (SkipReason::Media), other types
// too (SkipReason::UnknownPart).
//
// Errors (InputError): a missing or unreadable file; an .ifo without its first line or with a bad
// number; an .idx of another size than idxfilesize or with another number of words than wordcount;
// an .idx or .syn entry cut off at the end; an entry that points past the end of the .dict; a .syn
// word naming no entry; a part that runs past the end of its entry; text that is no UTF-8. The
// error names the file and the byte offset (of the .idx or .syn entry, or in the .dict).

#include "Collector.h"

#include <QString>

namespace mkdict {

void readStarDict(const QString& ifoPath, Collector& out);

} // namespace mkdict
