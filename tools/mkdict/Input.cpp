#include "Input.h"

#include "JetWriter.h"

#include <QFile>
#include <QScopeGuard>
#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mkdict {

namespace {

std::string whatOf(const Location& where, const QString& reason) {
    return (where.text() + QStringLiteral(": ") + reason).toStdString();
}

// The offset of the first byte that is no part of a valid UTF-8 sequence.
qsizetype firstBadUtf8(QByteArrayView bytes) {
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        const auto c = uchar(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        uint min = 0;
        uint cp = 0;
        if ((c & 0xE0) == 0xC0) {
            more = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return i;
        }
        for (int k = 1; k <= more; ++k) {
            if (i + k >= n || (uchar(bytes[i + k]) & 0xC0) != 0x80)
                return i;
            cp = (cp << 6) | (uchar(bytes[i + k]) & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += more + 1;
    }
    return -1;
}

} // namespace

QString Location::text() const {
    if (line > 0)
        return QStringLiteral("%1:%2").arg(file).arg(line);
    if (offset >= 0)
        return tr8("%1: байт %2").arg(file).arg(offset);
    return file;
}

InputError::InputError(const QString& file, int line, const QString& reason)
    : InputError(Location{file, line, -1}, reason) {}

InputError::InputError(const Location& where, const QString& reason)
    : std::runtime_error(whatOf(where, reason)), where_(where), reason_(reason) {}

QString tr8(const char* utf8) {
    return QString::fromUtf8(utf8);
}

namespace {

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

std::vector<FileId>& filesRead() {
    static std::vector<FileId> files;
    return files;
}

QString kindOf(mode_t mode) {
    return S_ISDIR(mode)    ? tr8("папка")
           : S_ISFIFO(mode) ? tr8("канал")
           : S_ISSOCK(mode) ? tr8("сокет")
                            : tr8("устройство");
}

// Reads up to `n` bytes at the descriptor's position; the count read (0 at the end).
qsizetype readSome(int fd, char* into, qsizetype n, const QString& path) {
    for (;;) {
        const ssize_t got = ::read(fd, into, size_t(n));
        if (got >= 0)
            return got;
        if (errno != EINTR)
            throw InputError(path, 0, tr8("не удалось прочитать файл: %1").arg(jet::systemErrorText(errno)));
    }
}

} // namespace

int openSource(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw InputError(path, 0, tr8("не удалось открыть файл: %1").arg(jet::systemErrorText(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        const bool stated = S_ISREG(st.st_mode) || st.st_mode != 0;
        ::close(fd);
        throw InputError(path, 0,
                         stated ? tr8("не обычный файл (%1): источник словаря читается только из обычного файла")
                                      .arg(kindOf(st.st_mode))
                                : tr8("не удалось прочитать файл: %1").arg(jet::systemErrorText(error)));
    }
    const FileId id{st.st_dev, st.st_ino};
    if (std::find(filesRead().begin(), filesRead().end(), id) == filesRead().end())
        filesRead().push_back(id);
    return fd;
}

bool wasRead(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    const FileId id{st.st_dev, st.st_ino};
    return std::find(filesRead().begin(), filesRead().end(), id) != filesRead().end();
}

void forgetFilesRead() {
    filesRead().clear();
}

QByteArray readFile(const QString& path) {
    const int fd = openSource(path);
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat st {};
    ::fstat(fd, &st);
    if (st.st_size > kMaxSourceBytes)
        throw InputError(path, 0,
                         tr8("файл больше %1 байт (%2): столько текста не вместит ни один файл словаря")
                             .arg(kMaxSourceBytes)
                             .arg(qint64(st.st_size)));
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qsizetype got = readSome(fd, bytes.data() + done, bytes.size() - done, path);
        if (got == 0)
            break; // shorter than it was a moment ago
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

LineReader::LineReader(const QString& path, qsizetype maxLine) : file_(path), fd_(openSource(path)), maxLine_(maxLine) {
    struct stat st {};
    ::fstat(fd_, &st);
    size_ = st.st_size;
}

LineReader::LineReader(QByteArrayView bytes, const QString& file, qsizetype maxLine)
    : file_(file), maxLine_(maxLine), memory_(bytes), eof_(true), size_(bytes.size()) {}

LineReader::~LineReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool LineReader::fill() {
    constexpr qsizetype kChunk = qsizetype(1) << 20;
    if (eof_)
        return false;
    if (start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, size_t(end_ - start_));
        end_ -= start_;
        start_ = 0;
    }
    if (buffer_.size() - end_ < kChunk)
        buffer_.resize(end_ + kChunk);
    const qsizetype got = readSome(fd_, buffer_.data() + end_, kChunk, file_);
    end_ += got;
    eof_ = got == 0;
    return got > 0;
}

bool LineReader::next(QByteArrayView& line) {
    const auto tooLong = [&] {
        return InputError(file_, int(lineNo_ + 1),
                          tr8("строка длиннее %1 байт: такую карточку не вместит ни один том").arg(maxLine_));
    };
    if (fd_ < 0) {
        if (position_ >= memory_.size())
            return false;
        qsizetype end = memory_.indexOf('\n', position_);
        if (end < 0)
            end = memory_.size();
        if (end - position_ > maxLine_)
            throw tooLong();
        line = memory_.sliced(position_, end - position_);
        position_ = end + 1;
        ++lineNo_;
        return true;
    }
    qsizetype searched = start_;
    for (;;) {
        const qsizetype nl = QByteArrayView(buffer_).sliced(searched, end_ - searched).indexOf('\n');
        if (nl >= 0 || (eof_ && end_ > start_)) {
            const qsizetype end = nl >= 0 ? searched + nl : end_;
            if (end - start_ > maxLine_)
                throw tooLong();
            line = QByteArrayView(buffer_).sliced(start_, end - start_);
            position_ += end - start_ + (nl >= 0 ? 1 : 0);
            start_ = nl >= 0 ? end + 1 : end;
            ++lineNo_;
            return true;
        }
        if (end_ - start_ > maxLine_)
            throw tooLong();
        searched = end_ - start_;
        if (!fill() && end_ == start_)
            return false;
        searched = std::min(searched, end_);
    }
}

bool isGzip(QByteArrayView bytes) {
    return bytes.size() >= 2 && uchar(bytes[0]) == 0x1F && uchar(bytes[1]) == 0x8B;
}

QByteArray gunzip(QByteArrayView bytes, const QString& file, qint64 maxBytes) {
    constexpr qsizetype kFeed = qsizetype(1) << 30; // zlib counts in 32 bits
    const qsizetype n = bytes.size();
    QByteArray out;
    out.resize(std::min<qsizetype>(std::max<qsizetype>(4096, std::min<qsizetype>(n * 4, kFeed)), qsizetype(maxBytes)));
    qsizetype produced = 0;
    qsizetype consumed = 0;
    while (consumed < n) {
        if (!isGzip(bytes.sliced(consumed)))
            throw InputError(Location{file, 0, consumed}, tr8("после сжатых данных идут байты, которые не сжаты gzip"));
        z_stream z{};
        if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
            throw InputError(file, 0, tr8("zlib не запустился"));
        qsizetype fed = consumed;
        int rc = Z_OK;
        for (;;) {
            if (z.avail_in == 0 && fed < n) {
                z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + fed));
                z.avail_in = uInt(std::min(n - fed, kFeed));
                fed += z.avail_in;
            }
            if (produced == out.size()) {
                if (produced >= maxBytes) {
                    inflateEnd(&z);
                    throw InputError(Location{file, 0, fed - z.avail_in},
                                     tr8("распакованные данные больше %1 байт: столько текста не вместит ни один "
                                         "файл словаря")
                                         .arg(maxBytes));
                }
                out.resize(std::min(out.size() + std::min(out.size(), kFeed), qsizetype(maxBytes)));
            }
            z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
            z.avail_out = uInt(std::min(out.size() - produced, kFeed));
            const uInt room = z.avail_out;
            rc = inflate(&z, Z_NO_FLUSH);
            produced += room - z.avail_out;
            if (rc == Z_OK || (rc == Z_BUF_ERROR && (z.avail_in > 0 || fed < n)))
                continue;
            break;
        }
        const qsizetype at = fed - z.avail_in;
        const QString why = z.msg ? QString::fromLatin1(z.msg) : QString::number(rc);
        inflateEnd(&z);
        if (rc == Z_BUF_ERROR)
            throw InputError(
                Location{file, 0, at},
                tr8("сжатые данные обрываются: файл обрезан (несжатых байтов прочитано: %1)").arg(produced));
        if (rc != Z_STREAM_END)
            throw InputError(Location{file, 0, at}, tr8("сжатые данные повреждены (%1)").arg(why));
        consumed = at;
    }
    out.resize(produced);
    return out;
}

QByteArray readMaybeCompressed(const QString& path) {
    QByteArray bytes = readFile(path);
    return isGzip(bytes) ? gunzip(bytes, path) : bytes;
}

QString decodeUtf8(QByteArrayView bytes, const Location& where) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    Location at = where;
    const qsizetype bad = firstBadUtf8(bytes);
    if (at.line == 0 && at.offset >= 0 && bad >= 0)
        at.offset += bad;
    throw InputError(at, tr8("неверная последовательность UTF-8"));
}

QString tidyText(QStringView text) {
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    qsizetype keep = 0; // out's length up to the last line that has text
    bool any = false;
    while (pos <= text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        QStringView line = text.sliced(pos, end - pos);
        while (!line.isEmpty() && (line.back() == u' ' || line.back() == u'\t'))
            line.chop(1);
        if (!line.isEmpty() || any) {
            if (any)
                out.append(u'\n');
            out.append(line);
            any = true;
            if (!line.isEmpty())
                keep = out.size();
        }
        if (end == text.size())
            break;
        pos = end + 1;
        if (text[end] == u'\r' && pos < text.size() && text[pos] == u'\n')
            ++pos;
        if (pos == text.size())
            break;
    }
    out.truncate(keep);
    return out;
}

} // namespace mkdict
