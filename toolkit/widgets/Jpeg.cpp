#include "Jpeg.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <csetjmp>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <string>

#include <jpeglib.h>

namespace tk {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void errorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void silence(j_common_ptr, int) {}
void silenceMessage(j_common_ptr) {}

QImage readPicture(const char* path) {
    QFile file(QString::fromUtf8(path));
    return file.open(QIODevice::ReadOnly) ? DecodePicture(file.readAll()) : QImage();
}

// Called after the jump point is set: may leave by longjmp from inside libjpeg, so it keeps no
// object with a destructor alive across the library's calls.
bool decode(jpeg_decompress_struct* info, QImage* out) {
    jpeg_read_header(info, TRUE);
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(info);
    if (info->output_width == 0 || info->output_height == 0 || info->output_width > 16384 ||
        info->output_height > 16384)
        return false;
    *out = QImage(static_cast<int>(info->output_width), static_cast<int>(info->output_height), QImage::Format_RGB32);
    if (out->isNull())
        return false;
    while (info->output_scanline < info->output_height) {
        uchar* line = out->scanLine(static_cast<int>(info->output_scanline));
        JSAMPROW row = line;
        jpeg_read_scanlines(info, &row, 1);
        if (cmyk) {
            // Adobe's CMYK JPEGs store the inks inverted; 4 bytes a pixel, converted in place.
            QRgb* pixels = reinterpret_cast<QRgb*>(line);
            for (JDIMENSION x = 0; x < info->output_width; ++x) {
                const int c = line[4 * x], m = line[4 * x + 1], y = line[4 * x + 2], k = line[4 * x + 3];
                pixels[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
            }
        }
    }
    jpeg_finish_decompress(info);
    return true;
}

} // namespace

bool LooksLikeJpeg(QByteArrayView data) {
    return data.size() >= 3 && static_cast<uchar>(data[0]) == 0xFF && static_cast<uchar>(data[1]) == 0xD8 &&
           static_cast<uchar>(data[2]) == 0xFF;
}

QImage DecodeJpeg(QByteArrayView data) {
    QImage image;
    if (!LooksLikeJpeg(data))
        return image;
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = errorExit;
    errors.base.emit_message = silence;
    errors.base.output_message = silenceMessage;
    QImage* volatile out = &image;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        *out = QImage();
        return image;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    if (!decode(&info, out))
        *out = QImage();
    jpeg_destroy_decompress(&info);
    return image;
}

QImage DecodePicture(QByteArrayView data) {
    if (LooksLikeJpeg(data))
        return DecodeJpeg(data);
    QByteArray bytes = data.toByteArray();
    if (data.startsWith("\x89PNG\r\n\x1a\n")) {
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "png");
        reader.setAutoDetectImageFormat(false);
        return reader.read();
    }
    return QImage::fromData(bytes);
}

namespace {

struct Pictures {
    std::mutex mutex;
    std::map<std::string, std::shared_future<QImage>> decoded; // by path; read and decoded, or being so
};
Pictures& pictures() {
    static Pictures kept;
    return kept;
}

// The picture of `path`: the one read and decoded (or being so) before, or one read and decoded
// as `how` says.
std::shared_future<QImage> storedPicture(const char* path, std::launch how) {
    Pictures& p = pictures();
    const std::lock_guard lock(p.mutex);
    auto it = p.decoded.find(path);
    if (it == p.decoded.end())
        it = p.decoded
                 .emplace(path,
                          std::async(how, [file = std::string(path)] { return readPicture(file.c_str()); }).share())
                 .first;
    return it->second;
}

} // namespace

void PrepareStoredPicture(const char* path) {
    if (path)
        storedPicture(path, std::launch::async);
}

QImage StoredPicture(const char* path) {
    return storedPicture(path, std::launch::deferred).get();
}

} // namespace tk
