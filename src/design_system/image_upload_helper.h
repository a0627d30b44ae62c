#pragma once

#include "platform/image_chooser.h"

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassOverlay;
class QWidget;

// Takes or chooses a photo for an upload and previews a stored one. One process-wide image
// chooser, made at first use, serves one sheet at a time.
class ImageUploadHelper {
public:
    static constexpr int kMaxWidth = 800;
    static constexpr int kMaxHeight = 800;
    static constexpr int kQuality = 70;

    // Asks camera or files in a sheet (Arabic texts when `arabic`, English otherwise), then
    // picks. None when the sheet or the chooser is closed without a choice, or on failure.
    static QCoro::Task<std::optional<QString>> promptAndPick(QWidget* context, bool arabic);
    // One photo from `source`, at most 800 by 800 at quality 70, as standard Base64 (padded,
    // no line breaks). None on cancel and on any failure; nothing is raised.
    static QCoro::Task<std::optional<QString>> pickCompressedBase64(ImageSource source,
                                                                    QWidget* context = nullptr);
    // One picture from `source` as the chooser encoded it, for callers with limits of their
    // own. None on cancel and while another pick is running; a failure is raised.
    static QCoro::Task<std::optional<PickedImage>>
    pickImage(ImageSource source, ImagePickOptions options, QWidget* context = nullptr);
    // Opens the preview of a stored image and returns at once; closes by its button or a tap
    // outside. `tokenOrigin` is the origin the token belongs to; a relative address is
    // resolved against it (see LocalCachedImage::setSource).
    static GlassOverlay* showPreviewDialog(QWidget* context, const QString& title,
                                           const std::optional<QString>& token,
                                           const QString& address,
                                           const std::optional<QUrl>& tokenOrigin = std::nullopt);

    static ImageChooser& chooser();
    // Puts another chooser in place of the platform's (tests).
    static void setChooser(std::unique_ptr<ImageChooser> chooser);
    static ImagePickOptions pickOptions();
};
