#pragma once
// Pictures stored with forms: JPEG decoded with libjpeg (decompression only), PNG through Qt, and
// the process's store of pictures decoded from their files.

#include <QByteArrayView>
#include <QImage>

namespace tk {

// Whether `data` starts like a JPEG file (the SOI marker).
bool LooksLikeJpeg(QByteArrayView data);

// Decodes a baseline or progressive JPEG (greyscale, RGB/YCbCr, CMYK) into an RGB32 image.
// Returns a null image when the data is not a decodable JPEG; never throws, never aborts.
QImage DecodeJpeg(QByteArrayView data);

// Decodes a picture stored with a form: JPEG through DecodeJpeg, PNG through Qt's built-in reader
// (named, so no image plugin is loaded to guess the format), anything else as Qt can. Returns a
// null image when the data is no readable picture.
QImage DecodePicture(QByteArrayView data);

// The picture in the file or resource `path` (UTF-8) decoded by DecodePicture, read and decoded
// once per process: later calls share the image (a form's icon shown again as an image costs
// nothing). A null image when the file cannot be read or is no picture.
QImage StoredPicture(const char* path);
// Starts reading and decoding the picture in `path` on a thread of its own (a form about to be
// built), so that StoredPicture(path) finds it decoded, or waits for the rest of it. Nothing for a
// null path.
void PrepareStoredPicture(const char* path);

} // namespace tk
