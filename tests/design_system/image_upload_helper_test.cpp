/*
 * Drives the image upload path from the choice of a source to Base64 text, and the preview
 * overlay, without opening a real picker. The fixture puts scripted choosers behind
 * ImageUploadHelper and queues answers for ChoiceSheet; the tests run the returned coroutines with
 * runTask and read a shared log to see what the chooser was asked. Chooser and answers are static
 * state, so they are set before a pick starts and cleared in TearDown. The JPEG encoder and the
 * file dialog chooser are called directly, with generated images.
 */
#include "design_system/choice_sheet.h"
#include "design_system/glass_icon_button.h"
#include "design_system/image_upload_helper.h"
#include "design_system/kit_motion.h"
#include "design_system/local_cached_image.h"
#include "kit_test_support.h"
#include "platform/file_dialog_image_chooser.h"
#include "shared/errors.h"
#include "support/scripted_image_chooser.h"
#include "support/task_runner.h"

#include <QBuffer>
#include <QFuture>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

namespace {

using FakeChooser = ScriptedImageChooser;

PickedImage picked(const QByteArray& bytes) {
    return ScriptedImageChooser::picked(bytes);
}

class ImageUploadHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        KitMotion::setReducedMotion(true);
        // English on purpose: the Arabic sheet texts expected below then come from the flag passed
        // to promptAndPick, not from the theme.
        kittest::applyTheme(ThemeMode::Light, QStringLiteral("en"));
    }
    void TearDown() override {
        // The chooser, the queued answers and the motion setting outlive the fixture object. Left
        // in place, they would reach the next test.
        ImageUploadHelper::setChooser(nullptr);
        ChoiceSheet::clearNextAnswers();
        KitMotion::setReducedMotion(std::nullopt);
    }
    // Shared because a chooser is moved into ImageUploadHelper; the test can still read the log
    // after handing the chooser over or replacing it.
    std::shared_ptr<ChooserLog> log_ = std::make_shared<ChooserLog>();
};

TEST_F(ImageUploadHelperTest, PickGivesStandardBase64OrNone) {
    struct Case {
        const char* name;
        std::optional<PickedImage> answer;
        bool fail;
        std::optional<QString> expected;
    };
    // The bytes ff d8 ff give "/9j/"; the remaining e0 3f give "4D8" and one "=" to fill the group
    // of four. An empty file counts as no image, so the result is nullopt and not an empty string.
    const Case cases[] = {
        // "\xff\xd8?" has a "/" and needs padding: standard Base64, not the URL-safe form.
        {"bytes", picked(QByteArray("\xff\xd8\xff\xe0?", 5)), false, QStringLiteral("/9j/4D8=")},
        {"cancelled", std::nullopt, false, std::nullopt},
        {"read failure", std::nullopt, true, std::nullopt},
        {"empty file", picked({}), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageUploadHelper::setChooser(std::make_unique<FakeChooser>(log_, c.answer, c.fail));
        EXPECT_EQ(runTask(ImageUploadHelper::pickCompressedBase64(ImageSource::Gallery)),
                  c.expected);
    }
    // The log is not cleared between the cases, so first() is the request of the "bytes" case.
    ASSERT_FALSE(log_->options.isEmpty());
    const ImagePickOptions& o = log_->options.first();
    EXPECT_EQ(o.maxWidth, 800);
    EXPECT_EQ(o.maxHeight, 800);
    EXPECT_EQ(o.quality, 70);
    EXPECT_TRUE(o.preferRearCamera);

    // A long image gives one line of Base64: no line breaks.
    ImageUploadHelper::setChooser(
        std::make_unique<FakeChooser>(log_, picked(QByteArray(5000, 'x'))));
    const std::optional<QString> long64 =
        runTask(ImageUploadHelper::pickCompressedBase64(ImageSource::Gallery));
    // 5000 bytes become 6668 characters, far more than the 76 at which MIME encoders break a line.
    // The assert protects the dereferences below.
    ASSERT_TRUE(long64);
    EXPECT_FALSE(long64->contains(QLatin1Char('\n')));
    EXPECT_EQ(QByteArray::fromBase64(long64->toLatin1()), QByteArray(5000, 'x'));
}

TEST_F(ImageUploadHelperTest, SheetChoosesTheSourceAndItsTextsFollowTheFlag) {
    const std::pair<std::optional<int>, std::optional<ImageSource>> cases[] = {
        {std::nullopt, std::nullopt}, {0, ImageSource::Camera}, {1, ImageSource::Gallery}};
    QWidget screen;
    kittest::render(&screen, QSize(400, 600));
    for (const auto& [choice, source] : cases) {
        // One log serves the three rounds; without the clear, the size check would also count the
        // pick of the round before.
        log_->sources.clear();
        ImageUploadHelper::setChooser(std::make_unique<FakeChooser>(log_, picked("img")));
        ChoiceSheet::setNextAnswer(choice);
        const std::optional<QString> result =
            runTask(ImageUploadHelper::promptAndPick(&screen, false));
        if (!source) {
            EXPECT_FALSE(result) << "a sheet closed without a choice uploads nothing";
            EXPECT_TRUE(log_->sources.isEmpty());
        } else {
            EXPECT_EQ(result, std::optional<QString>(QStringLiteral("aW1n")));
            ASSERT_EQ(log_->sources.size(), 1);
            EXPECT_EQ(log_->sources.first(), *source);
        }
    }
    ASSERT_TRUE(ChoiceSheet::lastOptions());
    EXPECT_EQ(ChoiceSheet::lastOptions()->title, QStringLiteral("Choose Upload Method"));
    EXPECT_EQ(ChoiceSheet::lastOptions()->choices.at(1).subtitle,
              QStringLiteral("Browse Mac or device photos"));

    // Closing without a choice is enough here: the sheet still records its options.
    ChoiceSheet::setNextAnswer(std::nullopt);
    runTask(ImageUploadHelper::promptAndPick(&screen, true));
    EXPECT_EQ(ChoiceSheet::lastOptions()->title, QStringLiteral("اختيار طريقة رفع الصورة"));
    EXPECT_EQ(ChoiceSheet::lastOptions()->choices.at(0).title,
              QStringLiteral("التقاط صورة بالكاميرا"));
}

TEST_F(ImageUploadHelperTest, OnePickAtATime) {
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    ImageUploadHelper::setChooser(
        std::make_unique<FakeChooser>(log_, picked("a"), false, gate->future()));
    // A QCoro task starts running when it is created, so the first pick is already waiting at the
    // gate when the second is requested.
    QCoro::Task<std::optional<QString>> first =
        ImageUploadHelper::pickCompressedBase64(ImageSource::Gallery);
    QCoro::Task<std::optional<QString>> second =
        ImageUploadHelper::pickCompressedBase64(ImageSource::Gallery);
    // The second pick must be refused at once, not queued behind the first. If it were waiting,
    // runTask could not finish it, because the gate opens later; hence the assert.
    ASSERT_TRUE(second.isReady());
    EXPECT_EQ(runTask(std::move(second)), std::nullopt);
    gate->finish();
    EXPECT_EQ(runTask(std::move(first)), std::optional<QString>(QStringLiteral("YQ==")));
    EXPECT_EQ(log_->sources.size(), 1);
    // Free again afterwards.
    ImageUploadHelper::setChooser(std::make_unique<FakeChooser>(log_, picked("b")));
    // The chooser is replaced after the first pick has ended, not under a running one. A value
    // here shows that the helper accepts picks again.
    EXPECT_TRUE(runTask(ImageUploadHelper::pickCompressedBase64(ImageSource::Gallery)));
}

TEST(EncodePickedImage, ScalesDownOnlyAndFlattensOnWhite) {
    // The proportions are kept: 1600x1200 is halved, and 1000x3000 is bound by its height, so its
    // width is 1000 * 800 / 3000 = 266.67, cut to 266. Images within the limits, 800x800 included,
    // keep their size.
    const std::pair<QSize, QSize> cases[] = {{{1600, 1200}, {800, 600}},
                                             {{1000, 3000}, {266, 800}},
                                             {{300, 200}, {300, 200}},
                                             {{800, 800}, {800, 800}}};
    ImagePickOptions options;
    options.maxWidth = 800;
    options.maxHeight = 800;
    options.quality = 70;
    for (const auto& [in, out] : cases) {
        QImage image(in, QImage::Format_ARGB32);
        image.fill(QColor(0, 120, 200));
        const QByteArray bytes = encodePickedImage(image, options);
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        const QImage decoded = reader.read();
        EXPECT_EQ(decoded.size(), out) << in.width() << "x" << in.height();
    }
    QImage transparent(40, 40, QImage::Format_ARGB32);
    // Qt::transparent is black with zero alpha and JPEG has no alpha channel, so merely dropping
    // the alpha would give red 0. The limit of 240 leaves room for lossy compression.
    transparent.fill(Qt::transparent);
    const QImage decoded = QImage::fromData(encodePickedImage(transparent, options));
    EXPECT_GT(qRed(decoded.pixel(20, 20)), 240) << "transparent parts become white, not black";

    // Lower quality gives fewer bytes for the same picture.
    QImage noisy(400, 400, QImage::Format_RGB32);
    // A busy pattern, for example rgb(33, 2, 7) at (1, 2), gives the encoder detail to discard. At
    // 400x400 nothing is scaled, so only the quality differs between the two results.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            noisy.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 256, (x + y * 3) % 256));
    ImagePickOptions best = options;
    best.quality = 100;
    EXPECT_LT(encodePickedImage(noisy, options).size(), encodePickedImage(noisy, best).size());
}

TEST(FileDialogImageChooser, NoCameraAndFilesAreReadScaledOrRefused) {
    FileDialogImageChooser chooser;
    QCoro::Task<std::optional<PickedImage>> camera =
        chooser.pickImage(ImageSource::Camera, {}, nullptr);
    ASSERT_TRUE(camera.isReady());
    EXPECT_FALSE(runTask(std::move(camera)));

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    QImage big(2000, 1000, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    ASSERT_TRUE(big.save(png));
    ImagePickOptions options;
    options.maxWidth = 800;
    options.maxHeight = 800;
    options.quality = 70;
    // The width limit decides: 2000 to 800 is a factor of 0.4, so the height becomes 400. The PNG
    // also comes out as JPEG.
    const PickedImage image = FileDialogImageChooser::loadFile(png, options);
    EXPECT_EQ(image.mimeType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(QImage::fromData(image.bytes).size(), QSize(800, 400));

    // The name ends in .png but the content is text, so the refusal has to come from decoding and
    // not from the extension.
    const QString text = dir.filePath(QStringLiteral("notes.png"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();
    EXPECT_THROW(FileDialogImageChooser::loadFile(text, options), AppError);
    EXPECT_THROW(
        FileDialogImageChooser::loadFile(dir.filePath(QStringLiteral("missing.png")), options),
        AppError);
    EXPECT_TRUE(FileDialogImageChooser::nameFilter().contains(QStringLiteral("*.png")));
}

TEST_F(ImageUploadHelperTest, PreviewShowsTheTitleAndTheCachedImageAndCloses) {
    QWidget window;
    kittest::render(&window, QSize(600, 800));
    // QPointer turns null when the overlay is destroyed, which tells a closed preview from a
    // merely hidden one.
    QPointer<GlassOverlay> preview = ImageUploadHelper::showPreviewDialog(
        &window, QStringLiteral("ID card"), QStringLiteral("token"),
        QStringLiteral("not a valid address"));
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->isVisible());
    auto* image = preview->findChild<LocalCachedImage*>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->url(), QStringLiteral("not a valid address"));
    // At most 65 percent of the window height, 520 of the 800 set above.
    EXPECT_LE(image->maximumHeight(), int(800 * 0.65));
    bool titled = false;
    for (QLabel* label : preview->findChildren<QLabel*>())
        titled = titled || label->text() == QStringLiteral("ID card");
    EXPECT_TRUE(titled);

    auto* close = preview->findChild<GlassIconButton*>();
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    // deleteLater normally waits for the event loop; sending the DeferredDelete events by hand
    // carries it out now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(preview);

    // A path the service sent belongs to the token's origin; a full address stays as it is.
    struct Case {
        QString address;
        std::optional<QUrl> origin;
        QString shown;
    };
    // In order: a path is joined to the origin, a full address ignores the origin, and a path
    // without an origin is passed on unchanged.
    for (const Case& c :
         {Case{QStringLiteral("/api/v1/employee/documents/id_front"),
               QUrl(QStringLiteral("https://store.kavlora.test")),
               QStringLiteral("https://store.kavlora.test/api/v1/employee/documents/id_front")},
          Case{QStringLiteral("https://cdn.kavlora.test/a.png"),
               QUrl(QStringLiteral("https://store.kavlora.test")),
               QStringLiteral("https://cdn.kavlora.test/a.png")},
          Case{QStringLiteral("/api/v1/x.png"), std::nullopt, QStringLiteral("/api/v1/x.png")}}) {
        SCOPED_TRACE(c.address.toStdString());
        QPointer<GlassOverlay> resolved = ImageUploadHelper::showPreviewDialog(
            &window, QStringLiteral("ID card"), QStringLiteral("token"), c.address, c.origin);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->findChild<LocalCachedImage*>()->url(), c.shown);
        resolved->closeOverlay();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A tap outside closes it as well.
    preview = ImageUploadHelper::showPreviewDialog(&window, QStringLiteral("ID card"), std::nullopt,
                                                   QString());
    QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(2, 2));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(preview);
}

} // namespace
