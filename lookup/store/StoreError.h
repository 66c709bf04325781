#pragma once
// The one error type of the store: every failure to read the dictionary file (missing file, not an
// Access file, damaged file, missing volume, missing or mistyped field, a row access on the closed
// data set) is a StoreError with a kind and a Russian message that names the file, the volume or the
// field. Its own header, so that the file's readers need not include the data set's.

#include <QString>

#include <stdexcept>

namespace lookup {

// What went wrong, for callers that react differently (tests, the start-up report).
enum class StoreErrorKind {
    Other,
    FileMissing,    // no file at the database path
    FileUnreadable, // a file there that the program may not read (permissions, the system's error)
    NotAccessFile,  // not an Access database, or one in a form not read (password, unknown version)
    FileDamaged,    // the structure of the file is broken (pages, rows, entry chains)
    VolumeMissing,  // no table of that name in the file
    FieldMissing,   // the volume has no field ogl or baza
    FieldType,      // ogl is not Text or baza is not Memo
    Closed,         // a row access or locate on the closed data set
    Usage,          // an operation the data set's state does not allow (rename while open, bad row)
    FileChanged,    // the file changed since the volume was read: the data set must read it again
    OutOfMemory     // the memory a volume or an entry needs could not be had
};

// The message is UTF-8 Russian text for the user: what() as bytes, message() as text.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    StoreError(StoreErrorKind kind, const QString& message) : std::runtime_error(message.toStdString()), kind_(kind) {}
    StoreErrorKind kind() const noexcept { return kind_; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    StoreErrorKind kind_ = StoreErrorKind::Other;
};

} // namespace lookup
