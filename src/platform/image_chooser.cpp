/*
 * Turns a picked image into upload-ready JPEG bytes by shrinking, flattening and encoding it, and
 * supplies the file-dialog chooser.
 */
#include "platform/image_chooser.h"

#include "platform/file_dialog_image_chooser.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

QByteArray encodePickedImage(const QImage& image, const ImagePickOptions& options) {
    if (image.isNull())
        return {};
    QImage scaled = image;
    // A limit of zero or less falls back to the image's own size: 4000x3000 with maxWidth 1000 and
    // no height limit becomes 1000x750.
    const int maxW = options.maxWidth > 0 ? options.maxWidth : image.width();
    const int maxH = options.maxHeight > 0 ? options.maxHeight : image.height();
    if (image.width() > maxW || image.height() > maxH)
        scaled = image.scaled(maxW, maxH, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no alpha channel; flatten on white rather than on black.
    QImage flat(scaled.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The inner scope ends the painter before the writer reads the image it paints on.
        QPainter painter(&flat);
        painter.drawImage(0, 0, scaled);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(qBound(0, options.quality, 100));
    if (!writer.write(flat))
        return {};
    return bytes;
}

std::unique_ptr<ImageChooser> createPlatformImageChooser() {
    return std::make_unique<FileDialogImageChooser>();
}
