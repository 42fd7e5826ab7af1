/*
 * Scales and encodes display images for upload, and decodes images from the backend under size and
 * memory caps. thumbnailJpeg chains narrowedToWidth and encodedImage, while decodeOutsideImage
 * checks the header size before decoding any pixels.
 */
#include "model/ImageCodec.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

QImage narrowedToWidth(const QImage& image, int maxWidth, bool smooth)
{
    if (image.isNull() || image.width() <= maxWidth)
        return image;
    // Example: 1920×1080 narrowed to 480 gives 1080×480/1920 = 270; the 64-bit product cannot
    // overflow. A 1000×1 image gives 0, so it is returned unchanged.
    const int height = int(qint64(image.height()) * maxWidth / image.width());
    if (height <= 0)
        return image;
    const QImage narrowed = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                .scaled(maxWidth, height, Qt::IgnoreAspectRatio,
                                    smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
    return narrowed.isNull() ? image : narrowed;
}

std::optional<QByteArray> encodedImage(const QImage& image, const char* format, int quality)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> thumbnailJpeg(const QImage& display)
{
    return encodedImage(narrowedToWidth(display, thumbnailWidth, false), "JPEG", 40);
}

QImage decodeOutsideImage(const QByteArray& bytes, int maxSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(outsideImageAllocationLimitMB);
    // The size comes from the header alone; it is invalid when the format is unrecognised, which
    // refuses non-images before reading.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}
