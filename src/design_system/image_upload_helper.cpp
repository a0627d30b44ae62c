/*
 * Gets a photo from the user as Base64 text and, separately, shows a stored image in an overlay. A
 * prompted pick runs down a chain: the sheet gives the source, pickCompressedBase64 adds the
 * standard limits and encodes the result, and pickImage alone reaches the chooser. Failures of the
 * chooser travel back up as exceptions as far as pickCompressedBase64, which turns them into an
 * empty result. The chooser and the busy flag are process-wide, so every caller shares them.
 */
#include "design_system/image_upload_helper.h"

#include "design_system/choice_sheet.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_overlay.h"
#include "design_system/local_cached_image.h"
#include "design_system/reading_alignment.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Holds null until chooser() or setChooser() fills it; being a function static, it is built at
// first use and not at program start.
std::unique_ptr<ImageChooser>& chooserSlot() {
    static std::unique_ptr<ImageChooser> chooser;
    return chooser;
}

// True from just before the chooser is asked until its answer or failure has arrived; only
// pickImage changes it.
bool& picking() {
    static bool active = false;
    return active;
}

} // namespace

ImageChooser& ImageUploadHelper::chooser() {
    if (!chooserSlot())
        chooserSlot() = createPlatformImageChooser();
    return *chooserSlot();
}

// Destroys the chooser held before, so references obtained from chooser() end here. After a null
// one, the next chooser() call makes the platform's again.
void ImageUploadHelper::setChooser(std::unique_ptr<ImageChooser> chooser) {
    chooserSlot() = std::move(chooser);
}

ImagePickOptions ImageUploadHelper::pickOptions() {
    ImagePickOptions options;
    options.maxWidth = kMaxWidth;
    options.maxHeight = kMaxHeight;
    options.quality = kQuality;
    options.preferRearCamera = true;
    return options;
}

QCoro::Task<std::optional<QString>> ImageUploadHelper::promptAndPick(QWidget* context,
                                                                     bool arabic) {
    ChoiceSheetOptions sheet;
    sheet.title =
        arabic ? QStringLiteral("اختيار طريقة رفع الصورة") : QStringLiteral("Choose Upload Method");
    // The order matters: the sheet answers with an index, and below 0 means camera and any other
    // value the gallery.
    sheet.choices = {
        {QStringLiteral("camera"), QColor::fromRgba(0xFF6366F1),
         arabic ? QStringLiteral("التقاط صورة بالكاميرا") : QStringLiteral("Take a Photo"),
         arabic ? QStringLiteral("التقاط فوري بجودة محسنة وحجم مخفف")
                : QStringLiteral("Instant camera capture")},
        {QStringLiteral("photo_library"), QColor::fromRgba(0xFF10B981),
         arabic ? QStringLiteral("اختيار من الاستوديو / الملفات")
                : QStringLiteral("Choose from Gallery / Files"),
         arabic ? QStringLiteral("تصفح جهاز الماك أو الهاتف")
                : QStringLiteral("Browse Mac or device photos")},
    };
    // The sheet can stay open for long, and the widget may be destroyed meanwhile; the pick then
    // gets a null context instead of a dangling pointer.
    QPointer<QWidget> guard(context);
    const std::optional<int> choice = co_await ChoiceSheet::ask(context, sheet);
    if (!choice)
        co_return std::nullopt;
    co_return co_await pickCompressedBase64(
        *choice == 0 ? ImageSource::Camera : ImageSource::Gallery, guard.data());
}

QCoro::Task<std::optional<QString>> ImageUploadHelper::pickCompressedBase64(ImageSource source,
                                                                            QWidget* context) {
    // Named first: g++ 12 destroys temporaries of a co_await expression too early.
    ImagePickOptions options = pickOptions();
    std::optional<PickedImage> picked;
    try {
        picked = co_await pickImage(source, std::move(options), context);
    } catch (...) {
        picked.reset();
    }
    // A picture without bytes counts as no picture, so a caller that gets a value never gets an
    // empty string.
    if (!picked || picked->bytes.isEmpty())
        co_return std::nullopt;
    co_return QString::fromLatin1(picked->bytes.toBase64());
}

QCoro::Task<std::optional<PickedImage>>
ImageUploadHelper::pickImage(ImageSource source, ImagePickOptions options, QWidget* context) {
    // The chooser serves one request at a time; a second one meanwhile gets none.
    if (picking())
        co_return std::nullopt;
    // No co_await lies between the check and this line, so a second call on the same thread cannot
    // slip in between.
    picking() = true;
    std::optional<PickedImage> picked;
    std::exception_ptr failure;
    try {
        picked = co_await chooser().pickImage(source, options, context);
    } catch (...) {
        // Held back rather than left to escape, so that the flag is cleared on this path too;
        // otherwise one failed pick would block all later ones.
        failure = std::current_exception();
    }
    picking() = false;
    if (failure)
        std::rethrow_exception(failure);
    co_return picked;
}

GlassOverlay* ImageUploadHelper::showPreviewDialog(QWidget* context, const QString& title,
                                                   const std::optional<QString>& token,
                                                   const QString& address,
                                                   const std::optional<QUrl>& tokenOrigin) {
    auto* overlay = new GlassOverlay(context, GlassOverlay::Placement::Centre);
    overlay->setObjectName(QStringLiteral("kitImagePreview"));
    overlay->setCardMaxWidth(640);
    overlay->card()->setRadius(20);
    overlay->card()->setPadding(16);
    QVBoxLayout* column = overlay->cardLayout();
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* heading = new QLabel(title, overlay->card());
    // A title containing markup characters is shown literally, not read as rich text.
    heading->setTextFormat(Qt::PlainText);
    QFont f = heading->font();
    f.setPixelSize(16);
    f.setBold(true);
    heading->setFont(f);
    alignToReading(heading);
    header->addWidget(heading, 1);
    auto* close = new GlassIconButton(QStringLiteral("close"), {}, overlay->card());
    close->setFlat(true);
    close->setDiameter(36);
    QObject::connect(close, &QAbstractButton::clicked, overlay, &GlassOverlay::closeOverlay);
    header->addWidget(close);
    column->addLayout(header);

    auto* image = new LocalCachedImage(overlay->card());
    image->setSource(address, token, tokenOrigin);
    image->setObjectName(QStringLiteral("kitImagePreviewImage"));
    image->setFit(LocalCachedImage::Fit::Contain);
    // The window is the "screen" of a desktop app: the image takes at most 65 % of it.
    const QScreen* screen =
        context && context->screen() ? context->screen() : QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->availableGeometry().height() : 800;
    const int windowHeight = context ? context->window()->height() : screenHeight;
    image->setMinimumHeight(160);
    // A window 1000 high on a taller screen allows 650. One 200 high would allow 130, which is
    // raised to 160 so that the maximum never falls below the minimum set above.
    image->setMaximumHeight(qMax(160, int(qMin(screenHeight, windowHeight) * 0.65)));
    column->addWidget(image);
    overlay->open();
    return overlay;
}
