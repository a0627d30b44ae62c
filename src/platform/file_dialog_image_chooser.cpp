#include "platform/file_dialog_image_chooser.h"

#include "shared/errors.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QPromise>
#include <QStandardPaths>
#include <memory>
#include <qcoro/qcorofuture.h>

QString FileDialogImageChooser::nameFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
}

PickedImage FileDialogImageChooser::loadFile(const QString& path, const ImagePickOptions& options) {
    QImageReader reader(path);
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
    picked.fileName = QFileInfo(path).completeBaseName() + QStringLiteral(".jpg");
    return picked;
}

QCoro::Task<std::optional<PickedImage>>
FileDialogImageChooser::pickImage(ImageSource source, ImagePickOptions options, QWidget* context) {
    if (source == ImageSource::Camera)
        co_return std::nullopt;
    // open(), not exec(): the dialog must not spin an event loop of its own.
    QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(nameFilter());
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    // The dialog may also go down with its window before it answers; both ends settle the
    // same promise, and the awaiting side resumes from the event loop.
    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    auto settled = std::make_shared<bool>(false);
    auto settle = [promise, settled](const QStringList& files) {
        if (*settled)
            return;
        *settled = true;
        promise->addResult(files);
        promise->finish();
    };
    QObject::connect(
        dialog.data(), &QDialog::finished, dialog.data(), [dialog, settle](int result) {
            settle(result == QDialog::Accepted && dialog ? dialog->selectedFiles() : QStringList());
        });
    QObject::connect(dialog.data(), &QObject::destroyed, [settle] { settle({}); });
    QFuture<QStringList> future = promise->future();
    dialog->open();
    const QStringList files = co_await future;
    if (files.isEmpty())
        co_return std::nullopt;
    co_return loadFile(files.first(), options);
}
