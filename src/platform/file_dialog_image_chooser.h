#pragma once

#include "platform/image_chooser.h"

// Chooses images through the system's file dialog. There is no camera on the desktop: the
// camera source answers none.
class FileDialogImageChooser : public ImageChooser {
public:
    QCoro::Task<std::optional<PickedImage>> pickImage(ImageSource source, ImagePickOptions options,
                                                      QWidget* context) override;

    // Reads, orients (EXIF) and encodes one file; raised as StorageError or FormatError.
    static PickedImage loadFile(const QString& path, const ImagePickOptions& options);
    static QString nameFilter();
};
