#pragma once
// The dictionary file as bytes: one read-only, close-on-exec descriptor, reads at an offset
// (`pread`, so that no position is shared), and the file's identity, which tells one state of the
// file from another. It knows nothing of pages' contents: the table reader (TableReader.h) reads
// through it.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

#include <time.h>

namespace lookup::detail {

// What tells one state of a file from another: a file replaced or rewritten has another identity.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A time as the file times above hold it: nanoseconds.
inline std::int64_t nanosecondsOf(const timespec& t) {
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// What became of a file opened, as its path and its descriptor tell now.
enum class FileState {
    Same,     // the path names it and it is unchanged
    Removed,  // the path names nothing; it reads as it did
    Replaced, // the path names another file (a rename put it there); it reads as it did
    Changed   // rewritten, grown or cut since it was opened: what was read from it may be gone
};

// The identity of the file `native` (a path in the system's encoding) names; nothing when it names
// none (errno says why).
std::optional<FileIdentity> identityOfPath(const QByteArray& native);

class PageSource {
public:
    // Opens `path` read-only. Throws StoreError: FileMissing when there is no such file,
    // FileUnreadable when it may not be read (the system's reason in the message), NotAccessFile when
    // it is a folder, a device or anything else than a regular file.
    explicit PageSource(const QString& path);
    ~PageSource();
    PageSource(const PageSource&) = delete;
    PageSource& operator=(const PageSource&) = delete;

    // The identity of the file as opened.
    const FileIdentity& identity() const { return identity_; }
    std::uint64_t size() const { return identity_.size; }

    // Reads up to `n` bytes at `at` into `into`: how many were read, fewer only at the end of the
    // file. Throws StoreError FileDamaged when the system reports an error.
    std::size_t read(std::uint64_t at, std::uint8_t* into, std::size_t n) const;
    // Asks the system to fetch `n` bytes at `at` into the page cache now, without waiting for them
    // (a hint: nothing happens when it cannot).
    void willRead(std::uint64_t at, std::uint64_t n) const;

    // What became of the file since it was opened: one stat of its path, and one fstat of the
    // descriptor when the path names another file or nothing. The identity with the change time
    // tells a rewrite, also one that puts the old modification time back; a file unlinked (removed,
    // or replaced by a rename) is still the same when only its change time moved.
    FileState state() const;
    // Whether it still reads as it did (one fstat): Same, Removed or Replaced.
    bool intact() const;

private:
    QString file_;          // the name as given, for messages
    QByteArray nativePath_; // absolute
    int fd_ = -1;
    FileIdentity identity_;
};

} // namespace lookup::detail
