#include "Input.h"

#include "JetWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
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

// Reads up to `n` bytes at `at` (at the descriptor's position when negative); the count read (0 at
// the end).
qsizetype readSome(int fd, char* into, qsizetype n, const QString& path, qint64 at = -1) {
    for (;;) {
        const ssize_t got = at < 0 ? ::read(fd, into, size_t(n)) : ::pread(fd, into, size_t(n), off_t(at));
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
                                      .arg(jet::fileKindText(st.st_mode))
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

namespace {

constexpr qsizetype kChunk = qsizetype(1) << 20;    // bytes read at a time
constexpr qsizetype kZlibMost = qsizetype(1) << 30; // zlib counts in 32 bits

QString tooLarge(qint64 max, qint64 size) {
    return tr8("файл больше %1 байт (%2): столько текста не вместит ни один файл словаря").arg(max).arg(size);
}

} // namespace

QByteArray readFile(const QString& path) {
    return ByteStream(path, Gzip::Raw).readAll();
}

ByteStream::ByteStream(const QString& path, Gzip gzip, qint64 maxBytes)
    : file_(path), fd_(openSource(path)), buffer_(new char[size_t(kChunk)]) {
    struct stat st {};
    ::fstat(fd_, &st);
    total_ = st.st_size;
    open(gzip, maxBytes);
}

ByteStream::ByteStream(QByteArrayView bytes, const QString& file, Gzip gzip, qint64 maxBytes)
    : file_(file), memory_(bytes), next_(bytes.data()), total_(bytes.size()) {
    open(gzip, maxBytes);
}

ByteStream::~ByteStream() {
    if (z_)
        inflateEnd(z_.get());
    if (fd_ >= 0)
        ::close(fd_);
}

void ByteStream::open(Gzip gzip, qint64 maxBytes) {
    maxBytes_ = maxBytes;
    if (gzip == Gzip::Inflate) {
        while (avail_ < 2 && more()) {
        }
        gzip_ = isGzip(QByteArrayView(next_, avail_));
    }
    if (!gzip_ && total_ > maxBytes_) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        throw InputError(file_, 0, tooLarge(maxBytes_, total_));
    }
}

qint64 ByteStream::done() const {
    return taken_ - avail_;
}

// Adds input after what is left of it; false at the end of the input.
bool ByteStream::more() {
    if (fd_ < 0) {
        const qsizetype at = next_ - memory_.data() + avail_;
        const qsizetype add = std::min(memory_.size() - at, kZlibMost - avail_);
        avail_ += add;
        taken_ += add;
        return add > 0;
    }
    if (avail_ > 0 && next_ != buffer_.get())
        std::memmove(buffer_.get(), next_, size_t(avail_));
    next_ = buffer_.get();
    const qsizetype got = readSome(fd_, buffer_.get() + avail_, kChunk - avail_, file_);
    avail_ += got;
    taken_ += got;
    return got > 0;
}

void ByteStream::fail(const QString& reason) const {
    throw InputError(Location{file_, 0, done()}, reason);
}

qsizetype ByteStream::read(char* into, qsizetype n) {
    qsizetype got = 0;
    while (got < n) {
        if (!gzip_) {
            if (avail_ == 0 && !more())
                break;
            const qsizetype take = std::min(n - got, avail_);
            std::memcpy(into + got, next_, size_t(take));
            next_ += take;
            avail_ -= take;
            got += take;
            continue;
        }
        if (!inMember_) {
            while (avail_ < 2 && more()) {
            }
            if (avail_ == 0)
                break;
            if (!isGzip(QByteArrayView(next_, avail_)))
                fail(tr8("после сжатых данных идут байты, которые не сжаты gzip"));
            if (!z_) {
                z_ = std::make_unique<z_stream>();
                if (inflateInit2(z_.get(), 16 + MAX_WBITS) != Z_OK) {
                    z_.reset();
                    throw InputError(file_, 0, tr8("zlib не запустился"));
                }
            } else {
                inflateReset(z_.get());
            }
            inMember_ = true;
        }
        if (avail_ == 0)
            more();
        z_stream& z = *z_;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next_));
        z.avail_in = uInt(avail_);
        z.next_out = reinterpret_cast<Bytef*>(into + got);
        z.avail_out = uInt(std::min(n - got, kZlibMost));
        const uInt room = z.avail_out;
        const int rc = inflate(&z, Z_NO_FLUSH);
        next_ += avail_ - qsizetype(z.avail_in);
        avail_ = z.avail_in;
        got += room - z.avail_out;
        produced_ += room - z.avail_out;
        if (produced_ > maxBytes_)
            fail(tr8("распакованные данные больше %1 байт: столько текста не вместит ни один файл словаря")
                     .arg(maxBytes_));
        if (rc == Z_STREAM_END)
            inMember_ = false;
        else if (rc == Z_BUF_ERROR && z.avail_out > 0 && avail_ == 0 && !more())
            fail(tr8("сжатые данные обрываются: файл обрезан (несжатых байтов прочитано: %1)").arg(produced_));
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            fail(tr8("сжатые данные повреждены (%1)").arg(z.msg ? QString::fromLatin1(z.msg) : QString::number(rc)));
    }
    return got;
}

QByteArray ByteStream::readAll() {
    QByteArray out;
    if (!gzip_)
        out.reserve(qsizetype(std::max<qint64>(0, total_ - done())));
    for (;;) {
        const qsizetype at = out.size();
        const qsizetype room = std::max(kChunk, out.capacity() - at);
        out.resize(at + room);
        const qsizetype got = read(out.data() + at, room);
        out.resize(at + got);
        if (got < room)
            return out;
    }
}

LineReader::LineReader(const QString& path, qsizetype maxLine, Gzip gzip, qint64 maxBytes)
    : file_(path), stream_(std::make_unique<ByteStream>(path, gzip, maxBytes)), maxLine_(maxLine) {}

LineReader::LineReader(QByteArrayView bytes, const QString& file, qsizetype maxLine)
    : file_(file), stream_(std::make_unique<ByteStream>(bytes, file, Gzip::Raw, std::numeric_limits<qint64>::max())),
      maxLine_(maxLine) {}

LineReader::~LineReader() = default;

bool LineReader::fill() {
    if (eof_)
        return false;
    if (start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, size_t(end_ - start_));
        end_ -= start_;
        start_ = 0;
    }
    if (buffer_.size() - end_ < kChunk)
        buffer_.resize(end_ + kChunk);
    const qsizetype got = stream_->read(buffer_.data() + end_, kChunk);
    end_ += got;
    eof_ = got < kChunk;
    return got > 0;
}

bool LineReader::next(QByteArrayView& line) {
    const auto tooLong = [&] {
        return InputError(file_, int(lineNo_ + 1),
                          tr8("строка длиннее %1 байт: такую карточку не вместит ни один том").arg(maxLine_));
    };
    qsizetype searched = start_;
    for (;;) {
        const qsizetype nl = QByteArrayView(buffer_).sliced(searched, end_ - searched).indexOf('\n');
        if (nl >= 0 || (eof_ && end_ > start_)) {
            const qsizetype end = nl >= 0 ? searched + nl : end_;
            if (end - start_ > maxLine_)
                throw tooLong();
            line = QByteArrayView(buffer_).sliced(start_, end - start_);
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
    if (bytes.isEmpty())
        return {};
    ByteStream stream(bytes, file, Gzip::Inflate, maxBytes);
    if (!stream.compressed())
        throw InputError(Location{file, 0, 0}, tr8("после сжатых данных идут байты, которые не сжаты gzip"));
    return stream.readAll();
}

QByteArray readMaybeCompressed(const QString& path) {
    return ByteStream(path, Gzip::Inflate).readAll();
}

QString temporaryFolder(const QString& folder) {
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

int temporaryFile(const QString& folder) {
    const QString dir = temporaryFolder(folder);
    QByteArray name = QFile::encodeName(dir + QStringLiteral("/.mkdict-XXXXXX"));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        throw jet::WriteError(
            tr8("Не удалось создать временный файл в «%1»: %2").arg(dir, jet::systemErrorText(errno)).toStdString());
    ::unlink(name.constData());
    return fd;
}

int writeAt(int fd, const char* data, qsizetype n, qint64 at) {
    for (qsizetype done = 0; done < n;) {
        const ssize_t wrote = ::pwrite(fd, data + done, size_t(n - done), off_t(at + done));
        if (wrote <= 0)
            return wrote < 0 ? errno : ENOSPC;
        done += wrote;
    }
    return 0;
}

DictFile::DictFile(const QString& path, const QString& spillFolder) : path_(path), fd_(openSource(path)) {
    auto closing = qScopeGuard([this] { ::close(fd_); });
    struct stat st {};
    ::fstat(fd_, &st);
    size_ = st.st_size;
    char magic[2] = {};
    if (readSome(fd_, magic, 2, path_, 0) == 2 && isGzip(QByteArrayView(magic, 2))) {
        ::close(fd_);
        fd_ = -1;
        ByteStream in(path, Gzip::Inflate);
        fd_ = temporaryFile(spillFolder);
        size_ = 0;
        const std::unique_ptr<char[]> chunk(new char[size_t(kChunk)]);
        for (qsizetype got; (got = in.read(chunk.get(), kChunk)) > 0;) {
            if (const int error = writeAt(fd_, chunk.get(), got, size_))
                throw jet::WriteError(
                    tr8("Не удалось записать временный файл распакованного %1 в «%2»: %3")
                        .arg(QFileInfo(path).fileName(), temporaryFolder(spillFolder), jet::systemErrorText(error))
                        .toStdString());
            size_ += got;
        }
    } else if (size_ > kMaxSourceBytes) {
        throw InputError(path, 0, tooLarge(kMaxSourceBytes, size_));
    }
    closing.dismiss();
}

DictFile::~DictFile() {
    ::close(fd_);
}

QByteArrayView DictFile::read(qint64 offset, qint64 size) {
    constexpr qint64 kWindow = qint64(1) << 20, kNear = qint64(1) << 16;
    const qint64 windowEnd = windowAt_ + window_.size();
    if (offset >= windowAt_ && offset + size <= windowEnd)
        return QByteArrayView(window_).sliced(qsizetype(offset - windowAt_), qsizetype(size));
    // Reading on from the window, a window at a time; anywhere else, only what is asked for.
    const bool onwards = offset >= windowAt_ && offset <= windowEnd + kNear;
    window_.resize(qsizetype(std::min(size_ - offset, onwards ? std::max(size, kWindow) : size)));
    windowAt_ = offset;
    qsizetype done = 0;
    while (done < window_.size()) {
        const qsizetype got = readSome(fd_, window_.data() + done, window_.size() - done, path_, offset + done);
        if (got == 0)
            throw InputError(path_, 0, tr8("файл стал короче, пока читался"));
        done += got;
    }
    return QByteArrayView(window_).first(qsizetype(size));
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
