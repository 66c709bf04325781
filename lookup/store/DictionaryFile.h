#pragma once
// The dictionary file as the store reads it: one Microsoft Access file opened read-only
// (PageSource.h: the descriptor, its reads and the file's identity) and read by the table reader
// (TableReader.h: header, catalog, definitions, rows, memos). What it adds is the check that every
// entry comes from the file as it was opened: an entry read while the file changed is not given
// (StillFile.h reads the rest of it only from a state that held still).
// Nothing outside the file (no environment variable, no other file) changes how it reads. Internal
// to the store: the data set TADOTable is the interface for everybody else.

#include "PageSource.h"
#include "TableReader.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace lookup::detail {

class DictionaryFile {
public:
    // Opens `path` and reads its header and catalog. Throws StoreError as PageSource and
    // TableReader do.
    explicit DictionaryFile(const QString& path);

    // The identity of the file as opened (of the open descriptor, not of the name).
    const FileIdentity& identity() const { return source_.identity(); }
    // What became of the file since it was opened, and whether it reads as it did (PageSource).
    FileState state() const { return source_.state(); }
    bool intact() const { return source_.intact(); }

    void selectVolume(const QString& volume) { reader_.selectVolume(volume); }
    VolumeRows readVolume(const QString& volume) { return reader_.readVolume(volume); }
    void visitHeadwords(const QString& volume, const TableReader::VisitHeadword& visit) {
        reader_.visitHeadwords(volume, visit);
    }

    // The whole entry text (field baza) of the row at `where` in the volume last selected, empty
    // when NULL, read and then checked (one stat) to come from the file as opened; nothing when the
    // file changed since it was opened (rewritten in place, cut: what was read may be a mixture) or
    // the row there does not hold `headword`. A file removed or replaced by a rename still gives
    // its entries: they are those of the state the volume was read from. Throws StoreError
    // FileDamaged when the row or its entry pages are broken in the file as opened, unchanged.
    std::optional<QString> readEntry(RowLocation where, QStringView headword) const;

private:
    PageSource source_;
    TableReader reader_;
};

} // namespace lookup::detail
