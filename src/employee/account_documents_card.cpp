/*
 * Builds the account page's documents card: a heading, then one row per identity document with its
 * state, and behind the upload button the coroutine that picks an image. The constructor reads the
 * profile into arrays lined up with the table of documents, and docRow turns one position of them
 * into widgets. A tap on Upload starts showUploadDialog, which waits for the picker and then calls
 * the callback given at construction. That wait can outlast the card, so whatever is needed
 * afterwards is copied before it begins.
 */
#include "employee/account_documents_card.h"

#include "design_system/glass_card.h"
#include "design_system/image_upload_helper.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/local_cached_image.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"
#include "employee/account_view.h"
#include "l10n/app_tr.h"
#include "shared/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The two labels hold Arabic and English text in UTF-8 and are decoded with fromUtf8. The type is
// plain ASCII: it is handed to the upload callback and also ends the object names of the row's
// widgets.
struct DocSpec {
    const char* arabic;
    const char* english;
    const char* type;
};

// The order is binding: position i here belongs to position i of `flags` and `paths` in the
// constructor. A document added or moved here has to be added or moved there too, and the loop's
// count of 3 has to follow.
const DocSpec kDocs[] = {
    {"الصورة الشخصية", "Portrait Photo", "portrait"},
    {"البطاقة — الوجه الأمامي", "National ID Front", "id_front"},
    {"البطاقة — الوجه الخلفي", "National ID Back", "id_back"},
};

} // namespace

AccountDocumentsCard::AccountDocumentsCard(const EmployeeOverview& overview,
                                           const MobileSession& session,
                                           UploadDocument onUploadDocument,
                                           std::optional<QUrl> tokenOrigin, QWidget* parent)
    : QWidget(parent)
    , onUploadDocument_(std::move(onUploadDocument))
    , tokenOrigin_(std::move(tokenOrigin)) {
    setObjectName(QStringLiteral("AccountDocumentsCard"));
    const KaveloraTheme& theme = themeFor(this);
    const bool arabic = appLanguage() == QLatin1String("ar");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new GlassCard(this);
    outer->addWidget(card);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(4);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* icon = new KitIconView(QStringLiteral("shield"), 20, card);
    icon->setColor(theme.primary);
    heading->addWidget(icon);
    auto* title = new QLabel(appTr(QStringLiteral("البطاقة الوطنية والوثائق الرسمية"),
                                   QStringLiteral("National ID & Official Documents")),
                             card);
    title->setProperty("kitRole", QStringLiteral("heading"));
    title->setWordWrap(true);
    alignToReading(title);
    heading->addWidget(title, 1);
    column->addLayout(heading);

    const std::optional<EmployeeProfileData>& profile = overview.profile;
    // Without a profile the three flags are false, so each row offers an upload instead of a
    // badge.
    const bool flags[] = {profile && profile->has_portrait, profile && profile->has_id_front,
                          profile && profile->has_id_back};
    // An absent URL becomes an empty string, which docRow takes as "no thumbnail".
    const QString paths[] = {
        profile ? profile->portrait_url.value_or(QString()) : QString(),
        profile ? profile->id_front_url.value_or(QString()) : QString(),
        profile ? profile->id_back_url.value_or(QString()) : QString(),
    };
    // The divider goes in front of the second and third row, so three rows get two lines and none
    // at the top or bottom.
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            column->addWidget(AccountEmploymentCard::divider(theme));
        column->addWidget(docRow(
            arabic, appTr(QString::fromUtf8(kDocs[i].arabic), QString::fromUtf8(kDocs[i].english)),
            session.token, QString::fromLatin1(kDocs[i].type), paths[i], flags[i]));
    }
}

// The row is created without a parent; the layout it is added to takes it over. `verified` decides
// the whole right-hand part: thumbnail and badge, or the upload button.
QWidget* AccountDocumentsCard::docRow(bool arabic, const QString& label, const QString& token,
                                      const QString& docType, const QString& imagePath,
                                      bool verified) {
    Q_UNUSED(arabic);
    const KaveloraTheme& theme = themeFor(this);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("AccountDoc_") + docType);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(10);
    auto* state = new KitIconView(
        verified ? QStringLiteral("check_circle") : QStringLiteral("hourglass"), 20, row);
    state->setColor(verified ? QColor::fromRgba(KitColors::green) : theme.error);
    layout->addWidget(state);
    auto* name = new QLabel(label, row);
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    alignToReading(name);
    layout->addWidget(name, 1);

    if (verified) {
        // A verified document may come without a path; it then shows the badge alone.
        if (!imagePath.isEmpty()) {
            auto* thumb = new QPushButton(row);
            thumb->setObjectName(QStringLiteral("AccountDocThumb_") + docType);
            thumb->setFixedSize(26, 26);
            thumb->setFlat(true);
            thumb->setCursor(Qt::PointingHandCursor);
            thumb->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
            thumb->setToolTip(label);
            thumb->setAccessibleName(label);
            auto* thumbLayout = new QVBoxLayout(thumb);
            thumbLayout->setContentsMargins(0, 0, 0, 0);
            auto* image = new LocalCachedImage(thumb);
            image->setViewSize(26, 26);
            image->setFit(LocalCachedImage::Fit::Cover);
            image->setCornerRadius(6);
            auto* placeholder = new KitIconView(QStringLiteral("image"), 16);
            placeholder->setColor(theme.onSurfaceMuted);
            image->setPlaceholder(placeholder);
            // The image covers the button, so it has to let clicks through; otherwise the preview
            // would not open.
            image->setAttribute(Qt::WA_TransparentForMouseEvents);
            image->setSource(imagePath, token, tokenOrigin_);
            thumbLayout->addWidget(image);
            // A local copy lets the lambda capture the origin by value, together with the label,
            // token and path of this row.
            const std::optional<QUrl> origin = tokenOrigin_;
            connect(thumb, &QPushButton::clicked, this, [this, label, token, imagePath, origin] {
                ImageUploadHelper::showPreviewDialog(window(), label, token, imagePath, origin);
            });
            layout->addWidget(thumb);
        }
        const QColor green = QColor::fromRgba(KitColors::green);
        auto* badge =
            new StatusPill(appTr(QStringLiteral("معتمدة ومقفلة"), QStringLiteral("Verified")),
                           green, QStringLiteral("lock"), row);
        badge->setObjectName(QStringLiteral("AccountDocVerified_") + docType);
        badge->setCompact(true);
        badge->setOpacities(0.12, 0);
        layout->addWidget(badge);
    } else {
        auto* upload = new KitButton(appTr(QStringLiteral("رفع الوثيقة"), QStringLiteral("Upload")),
                                     ButtonVariant::Tonal, {}, row);
        upload->setObjectName(QStringLiteral("AccountDocUpload_") + docType);
        upload->setIconName(QStringLiteral("upload"));
        // The picker's own texts are Arabic only on an Arabic screen (English for Urdu).
        const bool pickerArabic = appLanguage() == QLatin1String("ar");
        // The type and language are captured by value, as docRow's arguments are gone by the time
        // of the tap. With the card as context object, the connection ends with the card.
        connect(upload, &QPushButton::clicked, this, [this, docType, pickerArabic] {
            fireAndForget(showUploadDialog(docType, pickerArabic), "AccountDocumentsCard",
                          "upload");
        });
        layout->addWidget(upload);
    }
    return row;
}

// The type is taken by value because a coroutine suspends: a reference could point to a string
// that is gone when it resumes.
QCoro::Task<> AccountDocumentsCard::showUploadDialog(QString docType, bool arabic) {
    // The card is rebuilt with every new overview, possibly while the picker is open; the
    // page that holds it stays, and the callback belongs to the shell behind that page.
    const QPointer<QWidget> alive(AccountView::holderOf(this));
    // Copied out of the member, since `this` may be deleted during the wait; below the co_await no
    // member is touched. The page, too, is looked up before it: a rebuild detaches the card, and a
    // later walk up the parents would no longer reach the page.
    const UploadDocument onUpload = onUploadDocument_;
    const std::optional<QString> image = co_await ImageUploadHelper::promptAndPick(this, arabic);
    // Three cases end without a call: the user cancelled, no callback was given, or the page
    // itself has gone.
    if (image && onUpload && alive)
        onUpload(docType, *image);
}
