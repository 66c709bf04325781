#pragma once
// The dictionary file as the store reads it: one Microsoft Access (Jet 4) file, opened read-only.
//
// libmdb reads the file header, the catalog, the table definitions and the usage maps; the rows of
// a volume and the entry texts are read from the data pages by this class, with every offset checked
// against the page and the file, so that a damaged file gives a StoreError and never a crash or a
// hang. Internal to the store: the data set TADOTable is the interface for everybody else.

#include "lookup/store/Headwords.h"
#include "lookup/store/Table.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace lookup::detail {

// Where a row lives: data page and slot on that page.
struct RowLocation {
    std::uint32_t page = 0;
    std::uint16_t slot = 0;
};

struct VolumeRows {
    Headwords headwords;                // physical order
    std::vector<RowLocation> locations; // same order and size
};

// How the rows are found: the own page scan (Jet 4) with libmdb's row scan as the fallback for row
// layouts the page scan does not read, or libmdb's row scan only (kept for tests and Jet 3 files).
enum class ScanMode { Auto, LibraryOnly };

// What tells one state of a file from another: a file replaced or rewritten has another identity.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

class DictionaryFile {
public:
    // Opens `path`. Throws StoreError: FileMissing when there is no such file, NotAccessFile when
    // it does not start like an Access file, FileDamaged when its structure is broken.
    explicit DictionaryFile(const QString& path);
    ~DictionaryFile();
    DictionaryFile(const DictionaryFile&) = delete;
    DictionaryFile& operator=(const DictionaryFile&) = delete;

    const QString& path() const { return path_; }
    // The identity of the file as opened (of the open descriptor, not of the name).
    const FileIdentity& identity() const { return identity_; }

    // Makes `volume` the volume that readEntry reads from, checking that it exists and has the
    // fields ogl (Text) and baza (Memo). Throws StoreError: VolumeMissing, FieldMissing, FieldType,
    // FileDamaged. readVolume does this too.
    void selectVolume(const QString& volume);

    // Reads the headwords of volume `volume` and where each row lives, and makes it the volume that
    // readEntry reads from. Throws StoreError: VolumeMissing, FieldMissing, FieldType, FileDamaged
    // (a broken page, or fewer or more rows than the table declares).
    VolumeRows readVolume(const QString& volume, ScanMode mode = ScanMode::Auto);

    // The whole entry text (field baza) of the row at `where` in the volume last read; empty when
    // NULL. Throws StoreError FileDamaged when the row or its entry pages are broken.
    QString readEntry(RowLocation where) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString path_;
    FileIdentity identity_;
};

// Message helpers shared by the store (Russian, naming the file, the volume, the field).
StoreError damaged(const QString& file, const QString& what);

} // namespace lookup::detail
