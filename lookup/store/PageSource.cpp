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
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
            std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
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

bool PageSource::descriptorUnchanged() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return false;
    const FileIdentity now = identityOf(st);
    return now.size == identity_.size && now.modifiedNs == identity_.modifiedNs;
}

bool PageSource::unchanged() const {
    struct stat st {};
    if (::stat(nativePath_.constData(), &st) == 0)
        return identityOf(st) == identity_;          // the name's file is the one opened, as it was
    return errno == ENOENT && descriptorUnchanged(); // removed: it reads as it was
}

} // namespace lookup::detail
