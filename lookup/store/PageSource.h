#pragma once
// The dictionary file as bytes: one read-only, close-on-exec descriptor, reads at an offset
// (`pread`, so that no position is shared), and the file's identity, which tells one state of the
// file from another. It knows nothing of pages' contents: the table reader (TableReader.h) reads
// through it.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace lookup::detail {

// What tells one state of a file from another: a file replaced or rewritten has another identity.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

class PageSource {
public:
    // Opens `path` read-only. Throws StoreError: FileMissing when there is no such file,
    // FileUnreadable when it may not be read (the system's reason in the message), NotAccessFile when
    // it is a folder, a device or anything else than a regular file.
    explicit PageSource(const QString& path);
    ~PageSource();
    PageSource(const PageSource&) = delete;
    PageSource& operator=(const PageSource&) = delete;

    // The name as given (for messages) and the identity of the file as opened.
    const QString& file() const { return file_; }
    const FileIdentity& identity() const { return identity_; }
    std::uint64_t size() const { return identity_.size; }

    // Reads up to `n` bytes at `at` into `into`: how many were read, fewer only at the end of the
    // file. Throws StoreError FileDamaged when the system reports an error.
    std::size_t read(std::uint64_t at, std::uint8_t* into, std::size_t n) const;

    // Whether the file opened is still as it was (not rewritten, grown or cut since) and `path` names
    // it or nothing (a file removed stays readable through its descriptor; another file put in its
    // place, as a rename does, is a change).
    bool unchanged() const;
    // Whether the open descriptor's file still has the size and modification time it was opened
    // with (a rename or a removal changes only its change time).
    bool descriptorUnchanged() const;

private:
    QString file_;
    QByteArray nativePath_; // absolute
    int fd_ = -1;
    FileIdentity identity_;
};

} // namespace lookup::detail
