#include "PageSource.h"

#include "Messages.h"
#include "StoreError.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lookup::detail {
namespace {

FileIdentity identityOf(const struct stat& st) {
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size), nanosecondsOf(st.st_mtim),
            nanosecondsOf(st.st_ctim)};
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

PageSource::PageSource(const QString& path) : file_(path) {
    const QFileInfo info(path);
    nativePath_ = QFile::encodeName(info.absoluteFilePath());
    struct stat st {};
    if (::stat(nativePath_.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw StoreError(StoreErrorKind::FileMissing,
                             QStringLiteral("Файл базы данных %1 не найден (папка %2).")
                                 .arg(quoted(file_), quoted(QDir::toNativeSeparators(info.absolutePath()))));
        throw StoreError(
            StoreErrorKind::FileUnreadable,
            QStringLiteral("Файл базы данных %1 не открывается: %2.").arg(quoted(file_), systemReason(errno)));
    }
    if (S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        throw StoreError(StoreErrorKind::NotAccessFile,
                         QStringLiteral("%1 — не файл базы данных Access, а папка или устройство.").arg(quoted(file_)));
    if (!S_ISREG(st.st_mode))
        throw StoreError(StoreErrorKind::NotAccessFile, QStringLiteral("%1 — не обычный файл.").arg(quoted(file_)));
    fd_ = ::open(nativePath_.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        throw StoreError(
            errno == ENOENT ? StoreErrorKind::FileMissing : StoreErrorKind::FileUnreadable,
            QStringLiteral("Файл базы данных %1 не открывается: %2.").arg(quoted(file_), systemReason(errno)));
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw StoreError(StoreErrorKind::NotAccessFile, QStringLiteral("%1 — не обычный файл.").arg(quoted(file_)));
    }
    identity_ = identityOf(st);
}

PageSource::~PageSource() {
    ::close(fd_);
}

std::size_t PageSource::read(std::uint64_t at, std::uint8_t* into, std::size_t n) const {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, into + done, n - done, off_t(at + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw damaged(file_, QStringLiteral("байты с %1 не читаются: %2").arg(at + done).arg(systemReason(errno)));
        if (got == 0)
            break;
        done += std::size_t(got);
    }
    return done;
}

void PageSource::willRead(std::uint64_t at, std::uint64_t n) const {
    ::posix_fadvise(fd_, off_t(at), off_t(n), POSIX_FADV_WILLNEED);
}

std::optional<FileIdentity> identityOfPath(const QByteArray& native) {
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

bool PageSource::intact() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return false;
    const FileIdentity now = identityOf(st);
    return now == identity_ ||
           (st.st_nlink == 0 && now.size == identity_.size && now.modifiedNs == identity_.modifiedNs);
}

FileState PageSource::state() const {
    const std::optional<FileIdentity> now = identityOfPath(nativePath_);
    if (now && *now == identity_)
        return FileState::Same;
    if (!now && errno != ENOENT)
        return FileState::Changed; // the path cannot be looked at: nothing tells it is the same
    if (!intact())
        return FileState::Changed;
    return now ? FileState::Replaced : FileState::Removed;
}

} // namespace lookup::detail
