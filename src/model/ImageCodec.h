#pragma once

// Turning display grabs into the small images sent to the backend, and reading images that came from
// outside without letting their headers decide how much memory is spent.

#include <QByteArray>
#include <QImage>
#include <optional>

// The display image redrawn `maxWidth` pixels wide (height scaled with integer division) in 32-bit
// premultiplied ARGB; an image that is already narrow enough, or that cannot be redrawn, is returned as it is.
// `smooth` picks the better (slower) interpolation.
QImage narrowedToWidth(const QImage& image, int maxWidth, bool smooth);

// The image in `format` ("JPEG", "PNG") at `quality` 0-100 (-1: the format's default); none when it
// cannot be written.
std::optional<QByteArray> encodedImage(const QImage& image, const char* format, int quality = -1);

// The session thumbnail: at most 480 pixels wide, JPEG at quality 40.
inline constexpr int thumbnailWidth = 480;
std::optional<QByteArray> thumbnailJpeg(const QImage& display);

// Decodes bytes from the backend (avatars, note pictures). Refused, giving a null image: anything that is
// not an image, and images larger than `maxSide` pixels on a side, before any pixel memory is taken.
inline constexpr int outsideImageMaxSide = 1024;
QImage decodeOutsideImage(const QByteArray& bytes, int maxSide = outsideImageMaxSide);

// The memory a decoder may take for a picture from outside: enough for the largest picture
// decodeOutsideImage accepts, in 32-bit pixels, with room for the decoder's own buffers; Qt's default
// would allow 128 MB.
inline constexpr int outsideImageAllocationLimitMB = 16;
