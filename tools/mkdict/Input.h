#pragma once
// What every source reader of mkdict shares: where in a file something is, the error that stops a
// build, reading a file a buffer at a time or whole (inflating gzip and dictzip files), reading
// UTF-8 text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <limits>
#include <memory>
#include <stdexcept>

struct z_stream_s; // zlib's

namespace mkdict {

// A place in a source file: a line (from 1) or a byte offset (from 0), or the file as a whole.
struct Location {
    QString file;
    qint64 line = 0;    // 0: no line
    qint64 offset = -1; // -1: no offset; a line wins over an offset

    // "FILE:LINE", "FILE: байт OFFSET" or "FILE".
    QString text() const;
};

// A source that cannot be converted. what() is "FILE:LINE: reason" (the reason in Russian),
// "FILE: байт OFFSET: reason", or "FILE: reason" for a file as a whole (line 0, no offset).
class InputError : public std::runtime_error {
public:
    InputError(const QString& file, int line, const QString& reason);
    InputError(const Location& where, const QString& reason);
    const QString& file() const { return where_.file; }
    int line() const { return int(where_.line); }
    qint64 offset() const { return where_.offset; }
    const Location& where() const { return where_; }
    const QString& reason() const { return reason_; }

private:
    Location where_;
    QString reason_;
};

QString tr8(const char* utf8);

// The most a source file (any but mkdict's own text, which has no bound), or a compressed one once
// inflated, may hold: more text than a dictionary file of jet::kMaxFileBytes can hold.
inline constexpr qint64 kMaxSourceBytes = qint64(1) << 31;

// Opens `path` for reading (never blocking on a FIFO) and returns its descriptor. Throws InputError
// (the file, no line) when it cannot be opened or is no regular file (a folder, a FIFO, a device,
// a socket). Every file opened is remembered (see wasRead).
int openSource(const QString& path);

// Whether a file with the identity of `path` (symbolic links followed) was opened by openSource
// since forgetFilesRead: so that the output of a build is never one of its source files. (One
// build at a time: the list is the process's.)
bool wasRead(const QString& path);
void forgetFilesRead();

// The whole file. Throws InputError (the file, no line) when it cannot be opened or read, is no
// regular file or is larger than kMaxSourceBytes.
QByteArray readFile(const QString& path);

// Whether a file's bytes are read as they are, or inflated when they are gzip (whatever the name).
enum class Gzip { Raw, Inflate };

// The bytes of a source file (or of bytes in memory) read a buffer at a time; with Gzip::Inflate,
// a gzip file is inflated as it is read, a window at a time: every member, each checked (CRC-32
// and length). Throws InputError naming the file: one that cannot be opened or read or is no
// regular file (as openSource); more than `maxBytes` to read (a file larger, refused when opened,
// or inflated data that pass it, as soon as they do); and, at the compressed byte offset, data
// that end early (a truncated file), are damaged, or are followed by bytes that are no gzip member.
class ByteStream {
public:
    ByteStream(const QString& path, Gzip gzip, qint64 maxBytes = kMaxSourceBytes);
    ByteStream(QByteArrayView bytes, const QString& file, Gzip gzip, qint64 maxBytes = kMaxSourceBytes);
    ~ByteStream();
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // Reads up to `n` bytes (fewer only at the end) and returns how many; 0 at the end.
    qsizetype read(char* into, qsizetype n);
    // Everything not read yet.
    QByteArray readAll();

    const QString& file() const { return file_; }
    bool compressed() const { return gzip_; }
    // How far the file is read, and its size (compressed bytes when it is compressed): for progress.
    qint64 done() const;
    qint64 total() const { return total_; }

private:
    void open(Gzip gzip, qint64 maxBytes);
    bool more();
    [[noreturn]] void fail(const QString& reason) const;

    QString file_;
    int fd_ = -1;
    QByteArrayView memory_;
    std::unique_ptr<char[]> buffer_; // what is read from the file, not yet used
    const char* next_ = nullptr;
    qsizetype avail_ = 0;
    qint64 taken_ = 0; // bytes of the input past next_ + avail_ (read from the file or given)
    qint64 total_ = 0;
    qint64 maxBytes_ = 0;
    qint64 produced_ = 0;
    bool gzip_ = false;
    bool inMember_ = false;
    std::unique_ptr<::z_stream_s> z_;
};

// Lines of a file, read a buffer at a time (as ByteStream reads it: inflated with Gzip::Inflate,
// at most `maxBytes`), or of bytes in memory. A line (without its '\n') longer than `maxLine`
// bytes is refused (InputError with the file and the line's number) as soon as that many bytes are
// read.
class LineReader {
public:
    LineReader(const QString& path, qsizetype maxLine, Gzip gzip = Gzip::Raw,
               qint64 maxBytes = std::numeric_limits<qint64>::max());
    LineReader(QByteArrayView bytes, const QString& file, qsizetype maxLine);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line, valid until the next call; false at the end.
    bool next(QByteArrayView& line);
    qint64 lineNumber() const { return lineNo_; }
    // How far the input is read, and its size (of a file as ByteStream tells): for progress.
    qint64 done() const { return stream_->done(); }
    qint64 total() const { return stream_->total(); }

private:
    bool fill();

    QString file_;
    std::unique_ptr<ByteStream> stream_;
    qsizetype maxLine_;
    QByteArray buffer_;
    qsizetype start_ = 0, end_ = 0; // the unread bytes of buffer_
    bool eof_ = false;
    qint64 lineNo_ = 0;
};

// True when `bytes` start like a gzip file (dictzip files are gzip files with an extra field).
bool isGzip(QByteArrayView bytes);

// Inflates every gzip member of `bytes`, checking each member's CRC-32 and length. Throws
// InputError naming `file` and the compressed byte offset where the data ends early (a truncated
// file), is damaged, where bytes follow that are no gzip member, or where the inflated data pass
// `maxBytes` (found as soon as they do).
QByteArray gunzip(QByteArrayView bytes, const QString& file, qint64 maxBytes = kMaxSourceBytes);

// The file whole, inflated when it is gzip (whatever its name).
QByteArray readMaybeCompressed(const QString& path);

// `folder`, or the system's temporary folder when it is empty.
QString temporaryFolder(const QString& folder);

// Writes all `n` bytes of `data` at offset `at` of `fd`: 0 when done, else the system's error
// (ENOSPC when a write wrote nothing).
int writeAt(int fd, const char* data, qsizetype n, qint64 at);

// A temporary file in `folder` (the system's temporary folder when empty) that has no name (removed as
// soon as it is made): its descriptor, for reading and writing; the caller closes it. Throws
// jet::WriteError naming the folder when it cannot be made.
int temporaryFile(const QString& folder);

// A dictionary's .dict (StarDict's, dictd's) read at any offset: a plain file where it is, and a
// compressed one (gzip, dictzip) inflated first, as ByteStream reads it, into a temporary file (see
// temporaryFile) in `spillFolder`, so that memory holds only a window of it. Throws InputError as
// ByteStream does (a plain file larger than kMaxSourceBytes too), jet::WriteError when the
// temporary file cannot be made or written.
class DictFile {
public:
    DictFile(const QString& path, const QString& spillFolder);
    ~DictFile();
    DictFile(const DictFile&) = delete;
    DictFile& operator=(const DictFile&) = delete;

    // The bytes, inflated.
    qint64 size() const { return size_; }
    // `size` bytes at `offset` (within size()), valid until the next call. Reading on from where
    // the last read ended reads a window of 1 MiB at a time.
    QByteArrayView read(qint64 offset, qint64 size);

private:
    QString path_;
    int fd_ = -1;
    qint64 size_ = 0;
    QByteArray window_;
    qint64 windowAt_ = 0;
};

// Decodes strict UTF-8. Throws InputError at `where` with the byte offset of the first bad
// sequence added to where.offset (when where has an offset and no line).
QString decodeUtf8(QByteArrayView bytes, const Location& where);

// Text as a person reads it: CR LF and lone CR become LF, spaces and tabs at line ends and empty
// lines at the start and the end are dropped.
QString tidyText(QStringView text);

} // namespace mkdict
