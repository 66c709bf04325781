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

// The whole file. Throws InputError (the file, no line) when it cannot be opened or read.
QByteArray readFile(const QString& path);

// True when `bytes` start like a gzip file (dictzip files are gzip files with an extra field).
bool isGzip(QByteArrayView bytes);

// Inflates every gzip member of `bytes`, checking each member's CRC-32 and length. Throws
// InputError naming `file` and the compressed byte offset where the data ends early (a truncated
// file), is damaged, or where bytes follow that are no gzip member.
QByteArray gunzip(QByteArrayView bytes, const QString& file);

// The file whole, inflated when it is gzip (whatever its name).
QByteArray readMaybeCompressed(const QString& path);

// Decodes strict UTF-8. Throws InputError at `where` with the byte offset of the first bad
// sequence added to where.offset (when where has an offset and no line).
QString decodeUtf8(QByteArrayView bytes, const Location& where);

// Text as a person reads it: CR LF and lone CR become LF, spaces and tabs at line ends and empty
// lines at the start and the end are dropped.
QString tidyText(QStringView text);

} // namespace mkdict
