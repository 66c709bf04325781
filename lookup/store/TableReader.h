#pragma once
// The reader of an Access file's tables over a byte-reading callback (Jet 3 for Access 97, Jet 4 for
// Access 2000–2003, or Access 2007 and later, whose tables keep Jet 4's layout): the header, the
// catalog, the table definitions and usage maps, the rows and their fields, as Access writes them
// (rows moved by updates, deleted rows and columns left in place, compressed text, memos of every
// kind through MemoReader.h), with every offset checked against its page and the file, so that a
// damaged file gives a StoreError and never a crash or a hang. It does no I/O of its own: the file
// reader (DictionaryFile.h) gives it a PageSource's reads, tests and the fuzz target a buffer's.
// Every position in a page comes from the format's Layout (lookup/jet/JetFormat.h).

#include "Headwords.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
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

// The Text and Memo columns of a table and their values in every row, in the order Access reads the
// rows (nothing: NULL). For checks against other readers.
struct TextTable {
    std::vector<QString> columns;
    std::vector<bool> calculated; // per column: a calculated column (Access 2010 and later)
    std::vector<std::vector<std::optional<QString>>> rows;
};

// What one state of a file says of itself, read once and shared by the readers of that state: the
// header, the user tables of its catalog, and the definition and data pages of each volume read.
// Safe to share between threads. Opaque outside the reader.
struct FileOutline;

class TableReader {
public:
    // Reads up to `n` bytes at `at` into `into`: how many were read, fewer only at the end of the
    // file. May throw StoreError.
    using ReadBytes = std::function<std::size_t(std::uint64_t at, std::uint8_t* into, std::size_t n)>;
    // Tells the source that `n` bytes at `at` are about to be read, so that it can start fetching
    // them (a scan hands it all its runs of pages before reading the first). Never throws.
    using WillRead = std::function<void(std::uint64_t at, std::uint64_t n)>;

    // Reads the header and the catalog of a file of `fileBytes` bytes that `read` reads; `file` names
    // it in messages. Throws StoreError: NotAccessFile when it is not an Access database or one in a
    // form not read here (protected by a password, Microsoft Money's, an unknown version or code page;
    // the message says what was found), FileDamaged when its structure is broken.
    // `outline`, when given, is what a reader of the same state of the file found (outline()): its
    // header and catalog are not read again, nor the definitions and usage maps of the volumes
    // it has read.
    TableReader(QString file, std::uint64_t fileBytes, ReadBytes read, WillRead willRead = {},
                std::shared_ptr<FileOutline> outline = {});
    ~TableReader();
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    // What this reader found of the file, to be handed to the next reader of the same state.
    std::shared_ptr<FileOutline> outline() const;

    // The user tables the catalog lists (not system, linked or other objects), in its order.
    std::vector<QString> tableNames() const;

    // Makes `volume` the volume that entry reads from, checking that it is a table of the file with
    // the fields ogl (Text) and baza (Memo). Throws StoreError: VolumeMissing, FieldMissing,
    // FieldType, FileDamaged. readVolume does this too.
    void selectVolume(const QString& volume);

    // Reads the headwords of volume `volume` and where each row lives, and makes it the volume that
    // entry reads from. The rows are those the pages hold (the row count a table definition declares
    // is not kept exact by Access and is not used), a moved row at its old place. Throws StoreError:
    // VolumeMissing, FieldMissing, FieldType, FileDamaged (a broken page or row), OutOfMemory.
    VolumeRows readVolume(const QString& volume);

    // Hands the headword of every row of volume `volume` to `visit`, in the order readVolume reads
    // them, without keeping them: memory stays a few pages whatever the volume's size. Throws
    // StoreError as readVolume does.
    using VisitHeadword = std::function<void(QStringView headword)>;
    void visitHeadwords(const QString& volume, const VisitHeadword& visit);

    // The whole entry text (field baza) of the row at `where` in the volume last selected, empty
    // when NULL; nothing when the row there does not hold `headword`. Throws StoreError FileDamaged
    // when the row or its entry pages are broken, OutOfMemory.
    std::optional<QString> entry(RowLocation where, QStringView headword) const;

    // Every Text and Memo value of table `name` (any user table). Throws StoreError as readVolume.
    TextTable readTextColumns(const QString& name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace lookup::detail
