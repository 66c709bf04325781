#pragma once
// JPEG pictures decoded with libjpeg (decompression only).

#include <QByteArrayView>
#include <QImage>

namespace tk {

// Whether `data` starts like a JPEG file (the SOI marker).
bool LooksLikeJpeg(QByteArrayView data);

// Decodes a baseline or progressive JPEG (greyscale, RGB/YCbCr, CMYK) into an RGB32 image.
// Returns a null image when the data is not a decodable JPEG; never throws, never aborts.
QImage DecodeJpeg(QByteArrayView data);

} // namespace tk
