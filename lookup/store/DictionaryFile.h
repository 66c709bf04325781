#pragma once
// The dictionary file as the store reads it: one Microsoft Access file (Jet 3 for Access 97, Jet 4
// for Access 2000–2003, or Access 2007 and later, whose tables keep Jet 4's layout), opened
// read-only through one close-on-exec descriptor.
//
// Everything is read by the store's own reader (lookup/jet/JetPages.h): the header, the catalog,
// the table definitions and usage maps, the rows and the entry texts, as Access writes them (rows
// moved by updates, deleted rows and columns left in place, compressed text, memos of every kind),
// with every offset checked against its page and the file, so that a damaged file gives a
// StoreError and never a crash or a hang. Nothing outside the file (no environment variable, no
// other file) changes how it reads. Internal to the store: the data set TADOTable is the interface
// for everybody else.

#include "Headwords.h"
#include "Table.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lookup::detail {

// Where a row lives: data page and slot on that page (for a moved row, the slot that points to it).
struct RowLocation {
    std::uint32_t page = 0;
    std::uint16_t slot = 0;
};

struct VolumeRows {
    Headwords headwords;                // in the order Access reads them
    std::vector<RowLocation> locations; // same order and size
};

// What tells one state of a file from another: a file replaced or rewritten has another identity.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What became of a file opened, as its path and its descriptor tell now.
enum class FileState {
    Same,     // the path names it and it is unchanged
    Removed,  // the path names nothing; it reads as it did
    Replaced, // the path names another file (a rename put it there); it reads as it did
    Changed   // rewritten, grown or cut since it was opened: what was read from it may be gone
};

class DictionaryFile {
public:
    // Opens `path` and reads its header and catalog. Throws StoreError: FileMissing when there is no
    // such file, NotAccessFile when it is not an Access database or one in a form not read here
    // (encrypted, Microsoft Money's, an unknown version or code page; the message says what was
    // found), FileDamaged when its structure is broken.
    explicit DictionaryFile(const QString& path);
    ~DictionaryFile();
    DictionaryFile(const DictionaryFile&) = delete;
    DictionaryFile& operator=(const DictionaryFile&) = delete;

    const QString& path() const { return path_; }
    // The identity of the file as opened (of the open descriptor, not of the name).
    const FileIdentity& identity() const { return identity_; }
    // What became of the file since it was opened: one stat of its path, and one fstat of the
    // descriptor when the path names another file or nothing. Its identity with the change time
    // tells a rewrite, also one that puts the old modification time back; a file unlinked (removed,
    // or replaced by a rename) is still the same when only its change time moved.
    FileState state() const;
    // Whether it still reads as it did (one fstat): Same, Removed or Replaced.
    bool intact() const;

    // Makes `volume` the volume that readEntry reads from, checking that it is a table of the file
    // (not a system or linked table) with the fields ogl (Text) and baza (Memo). Throws StoreError:
    // VolumeMissing, FieldMissing, FieldType, FileDamaged. readVolume does this too.
    void selectVolume(const QString& volume);

    // Reads the headwords of volume `volume` and where each row lives, and makes it the volume that
    // readEntry reads from. The rows are those the pages hold (the row count a table definition
    // declares is not kept exact by Access and is not used), a moved row at its old place. Throws
    // StoreError: VolumeMissing, FieldMissing, FieldType, FileDamaged (a broken page or row).
    VolumeRows readVolume(const QString& volume);

    // The whole entry text (field baza) of the row at `where` in the volume last selected, empty
    // when NULL, read and then checked (one stat) to come from the file as opened; nothing when the
    // file changed since it was opened (rewritten in place, cut: what was read may be a mixture) or
    // the row there does not hold `headword`. A file removed or replaced by a rename still gives
    // its entries: they are those of the state the volume was read from. Throws StoreError
    // FileDamaged when the row or its entry pages are broken in the file as opened, unchanged.
    std::optional<QString> readEntry(RowLocation where, QStringView headword) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString path_;
    FileIdentity identity_;
};

// The identity of the file `native` (a path in the system's encoding) names; nothing when it names
// none (errno says why).
std::optional<FileIdentity> identityOfPath(const QByteArray& native);

// Message helper shared by the store (Russian, naming the file).
StoreError damaged(const QString& file, const QString& what);

} // namespace lookup::detail
