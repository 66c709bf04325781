#pragma once
// What every source reader of mkdict shares: where in a file something is, the error that stops a
// build, and reading a file whole (inflating gzip and dictzip files) or as UTF-8 text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <stdexcept>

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

// The most a source file read whole, or a compressed file once inflated, may hold: more text than
// a dictionary file of jet::kMaxFileBytes can hold.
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

// Lines of a file, read a buffer at a time, or of bytes in memory. A line (without its '\n') longer
// than `maxLine` bytes is refused (InputError with the file and the line's number) as soon as that
// many bytes are read.
class LineReader {
public:
    LineReader(const QString& path, qsizetype maxLine);
    LineReader(QByteArrayView bytes, const QString& file, qsizetype maxLine);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line, valid until the next call; false at the end.
    bool next(QByteArrayView& line);
    qint64 lineNumber() const { return lineNo_; }
    // Bytes read up to the end of the current line, and of the whole input.
    qint64 position() const { return position_; }
    qint64 size() const { return size_; }

private:
    bool fill();

    QString file_;
    int fd_ = -1;
    qsizetype maxLine_;
    QByteArray buffer_;
    QByteArrayView memory_;
    qsizetype start_ = 0, end_ = 0; // the unread bytes of buffer_
    bool eof_ = false;
    qint64 lineNo_ = 0, position_ = 0, size_ = 0;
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

// Decodes strict UTF-8. Throws InputError at `where` with the byte offset of the first bad
// sequence added to where.offset (when where has an offset and no line).
QString decodeUtf8(QByteArrayView bytes, const Location& where);

// Text as a person reads it: CR LF and lone CR become LF, spaces and tabs at line ends and empty
// lines at the start and the end are dropped.
QString tidyText(QStringView text);

} // namespace mkdict
