#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

enum class ImageSource { Camera, Gallery };

struct ImagePickOptions {
    int maxWidth = 0;  // 0: no limit
    int maxHeight = 0; // 0: no limit
    int quality = 100; // 0..100
    bool preferRearCamera = true;
};

struct PickedImage {
    QByteArray bytes; // the encoded image, as it would be uploaded
    QString mimeType;
    QString fileName;
};

// The platform's image chooser: one image from the camera or from the user's files, scaled
// down and encoded as asked.
class ImageChooser {
public:
    virtual ~ImageChooser() = default;
    // None when the user cancels or the source does not exist on this machine; a failure
    // (an unreadable file) is raised.
    virtual QCoro::Task<std::optional<PickedImage>>
    pickImage(ImageSource source, ImagePickOptions options, QWidget* context) = 0;
};

// Scales `image` down to fit within the options' box (never up, aspect kept) and encodes it
// as JPEG at their quality; transparent parts become white. Empty on failure.
QByteArray encodePickedImage(const QImage& image, const ImagePickOptions& options);

// The chooser of this platform. This build has no camera: the camera source gives none.
std::unique_ptr<ImageChooser> createPlatformImageChooser();
