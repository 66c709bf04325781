#pragma once
// Builds the dictionary file db1.mdb from a dictionary source: mkdict's own tab-separated text, a
// DSL source, a StarDict dictionary or a dictd dictionary (Dsl.h, StarDict.h, Dictd.h say what
// each reader takes). Every headword goes to the volume lookup::VolumeForHeadword gives for it
// (stress marks aside: see storedHeadword); each volume's rows are written in the order the store
// shows them (lookup::dictionaryOrder), so that opening a volume finds them in order and sorts
// nothing; the same headword twice gives two rows, in the source's order. All 33 volumes are
// written, empty ones too, each with the fields ogl (Text 50) and baza (Memo).
//
// Tab-separated text: UTF-8, one entry per line, "headword<TAB>entry". A byte-order mark at the
// start of the file is skipped; a U+FEFF anywhere else is text (at the start of a headword it
// places nowhere). In the entry, "\n" stands for a line break (stored as U+000A) and "\\" for a
// backslash; any other backslash is an error. The entry runs to the end of the line and may hold
// further tabs. A line may end in CR LF. The file is read a buffer at a time; a line too long for
// any card a volume holds is refused as soon as it is seen. An empty headword is an error.
//
// In every source a headword that no volume takes (Latin, too long) is skipped and listed in the
// report, not an error; a source of which no headword can be placed is an error, so that an
// existing db1.mdb is not replaced by an empty one.

#include "Collector.h"
#include "Input.h"
#include "JetWriter.h"

#include <QByteArrayView>
#include <QString>

#include <vector>

namespace mkdict {

enum class Format { Tsv, Dsl, StarDict, Dictd };

// The source a path names, and the file its reader starts from.
struct Source {
    Format format = Format::Tsv;
    QString path;
};

// Tells the format by the name and, where the name does not tell, by the content:
//   NAME.ifo                                   StarDict
//   NAME.idx, NAME.dict(.dz), NAME.syn with NAME.ifo beside      StarDict (from NAME.ifo)
//   NAME.index, NAME.dict(.dz) with NAME.index beside            dictd (from NAME.index)
//   NAME.dsl, NAME.dsl.dz                      DSL
//   other names: a file (inflated first when it is gzip) starting "StarDict's dict ifo file" is
//   StarDict; one with a UTF-16 byte-order mark, or whose first line starts with "#NAME",
//   "#INDEX_LANGUAGE" or "#CONTENTS_LANGUAGE", is DSL; anything else is tab-separated text.
// Throws InputError (line 0) when the file cannot be read.
Source detectSource(const QString& path);

// Parses the whole tab-separated input and places every entry. `fileName` is only used in
// errors. Throws InputError at the first line that cannot be placed.
std::vector<jet::Table> parseDictionary(QByteArrayView tsv, const QString& fileName);

// What a conversion read: the 33 volumes (their rows read from a temporary file as they are
// written: see Collector::takeVolumeSources), the report, the bounds of the file's size.
struct Conversion {
    std::vector<jet::Table> volumes;
    Report report;
    FileSize size;
};

// How a build reads and writes.
struct BuildOptions {
    ProgressFn progress = {};                 // may be empty: called as cards are read
    QString encoding = {};                    // a DSL file's code page, when it has no byte-order mark (Dsl.h)
    qint64 maxFileBytes = jet::kMaxFileBytes; // the largest file written
};

// Reads the source at `inputPath` (any format above), keeping its entries in a temporary file in
// `spillFolder` (the system's when empty). Throws InputError, also for a source of which no
// headword is placed (in any format), and for an encoding given for a source that is not DSL.
Conversion readSource(const QString& inputPath, const BuildOptions& options = {}, const QString& spillFolder = {});

// Reads `inputPath` and writes `outputPath` (replaced only on success: see jet::writeDatabase);
// the progress is called as cards are read, and once more (writing) before the file is written.
// Refused before anything is read (jet::WriteError, InputError): an output that is there and is no
// regular file, or that is (symbolic links followed) the source; before anything is written: an
// output that is one of the files the source's reader read, a file that would pass
// options.maxFileBytes (naming the cards and about how many fit). The entries wait in a temporary
// file in the output's folder. Throws InputError or jet::WriteError.
Report buildDictionary(const QString& inputPath, const QString& outputPath, const BuildOptions& options = {});

} // namespace mkdict
