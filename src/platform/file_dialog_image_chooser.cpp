/*
 * Offers the image formats Qt can read in a file dialog, then decodes the chosen file and encodes
 * it again as a JPEG. An empty optional means the camera was asked for or nothing was chosen. Once
 * a file is chosen, a failure to read or encode it is thrown to the awaiting caller instead.
 */
#include "platform/file_dialog_image_chooser.h"

#include "platform/file_chooser.h"
#include "shared/errors.h"

#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>

QString FileDialogImageChooser::nameFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
}

PickedImage FileDialogImageChooser::loadFile(const QString& path, const ImagePickOptions& options) {
    QImageReader reader(path);
    // Must be set before read(), which then applies the stored orientation to the pixels.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        if (reader.error() == QImageReader::FileNotFoundError ||
            reader.error() == QImageReader::DeviceError)
            throw StorageError(QStringLiteral("Image file could not be read."));
        throw FormatError(QStringLiteral("Unsupported image file."));
    }
    PickedImage picked;
    picked.bytes = encodePickedImage(image, options);
    if (picked.bytes.isEmpty())
        throw FormatError(QStringLiteral("Image could not be encoded."));
    picked.mimeType = QStringLiteral("image/jpeg");
    // Only the last suffix is replaced, to match the JPEG bytes: "a.b.png" becomes "a.b.jpg".
    picked.fileName = QFileInfo(path).completeBaseName() + QStringLiteral(".jpg");
    return picked;
}

QCoro::Task<std::optional<PickedImage>>
FileDialogImageChooser::pickImage(ImageSource source, ImagePickOptions options, QWidget* context) {
    if (source == ImageSource::Camera)
        co_return std::nullopt;
    const std::optional<QString> file = co_await chooseExistingFile(
        context, nameFilter(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    if (!file)
        co_return std::nullopt;
    co_return loadFile(*file, options);
}
