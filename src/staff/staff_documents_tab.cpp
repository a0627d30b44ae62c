/*
 * Shows one card per identity document and keeps each card's pill and buttons in step with the
 * employee record and the uploads in flight. The constructor fills three maps keyed by document
 * type, and refresh() alone writes the state of member_ and uploading_ to the widgets in them. An
 * upload click goes through handleUpload() to a static coroutine that picks a photo, marks the
 * type as uploading, awaits the callback and reports the outcome. The upload itself leaves member_
 * alone, so the pill and the View button follow a new document only once setMember() brings a
 * reloaded employee.
 */
#include "staff/staff_documents_tab.h"

#include "design_system/glass_card.h"
#include "design_system/guarded_step.h"
#include "design_system/image_upload_helper.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "design_system/status_pill.h"
#include "l10n/app_tr.h"
#include "shared/async.h"
#include "staff/staff_profile_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

struct DocumentInfo {
    const char* type;
    const char* icon;
    QString title;
    QString description;
};

// Builds the list anew on each call, so titleOf() gives a title in the language of that moment,
// while the cards keep the texts they were built with. The type keys must match types():
// setMember() refreshes by those keys, and a key without a card would make refresh() use a null
// widget.
QList<DocumentInfo> documents() {
    return {
        {"portrait", "person",
         appTr(QStringLiteral("الصورة الشخصية"), QStringLiteral("Portrait Photo")),
         appTr(QStringLiteral("صورة الموظف الرسمية المعتمدة"),
               QStringLiteral("Official employee profile portrait"))},
        {"id_front", "badge",
         appTr(QStringLiteral("البطاقة الوطنية (الوجه الأمامي)"),
               QStringLiteral("National ID (Front Side)")),
         appTr(QStringLiteral("صورة واضحة للوجه الأمامي للبطاقة"),
               QStringLiteral("Clear front side of National ID"))},
        {"id_back", "payments",
         appTr(QStringLiteral("البطاقة الوطنية (الوجه الخلفي)"),
               QStringLiteral("National ID (Back Side)")),
         appTr(QStringLiteral("صورة واضحة للوجه الخلفي للبطاقة"),
               QStringLiteral("Clear back side of National ID"))},
    };
}

} // namespace

StaffDocumentsTab::StaffDocumentsTab(StaffMember member, Upload upload, QString token,
                                     std::optional<QUrl> origin, QWidget* parent)
    : QWidget(parent)
    , member_(std::move(member))
    , upload_(std::move(upload))
    , token_(std::move(token))
    , origin_(std::move(origin)) {
    setObjectName(QStringLiteral("StaffDocumentsTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);
    const QColor primary = themeFor(this).primary;
    for (const DocumentInfo& doc : documents()) {
        // The click handlers below capture this copy by value, because the list that `doc` refers
        // to is gone once the loop ends.
        const QString type = QLatin1String(doc.type);
        auto* card = new GlassCard(this);
        card->setObjectName(QStringLiteral("StaffDocument_") + type);
        QVBoxLayout* inner = card->contentLayout();
        inner->setSpacing(10);
        auto* head = new QHBoxLayout;
        head->setSpacing(10);
        auto* icon = new KitIconView(QString::fromLatin1(doc.icon), 24, card);
        icon->setColor(primary);
        head->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(doc.title, card);
        title->setTextFormat(Qt::PlainText);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        alignToReading(title);
        texts->addWidget(title);
        auto* description = new QLabel(doc.description, card);
        description->setTextFormat(Qt::PlainText);
        description->setWordWrap(true);
        description->setProperty("kitRole", QStringLiteral("muted"));
        alignToReading(description);
        texts->addWidget(description);
        head->addLayout(texts, 1);
        // The pill starts empty; refresh() at the end of the loop gives it its text and colour.
        auto* state = new StatusPill({}, QColor(), {}, card);
        state->setCompact(true);
        state->setOpacities(0.15, 0.0);
        head->addWidget(state, 0, Qt::AlignTop);
        // The maps only point at the widgets. The cards own them through the Qt parent chain, so
        // nothing here deletes them.
        tags_[type] = state;
        inner->addLayout(head);
        inner->addWidget(new GlassDivider(card));
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* view = new KitButton(appTr(QStringLiteral("معاينة"), QStringLiteral("View")),
                                   ButtonVariant::Outlined, QStringLiteral("visibility"), card);
        view->setObjectName(QStringLiteral("StaffDocumentView_") + type);
        connect(view, &QPushButton::clicked, this, [this, type] { preview(type); });
        buttons->addWidget(view);
        views_[type] = view;
        auto* send = new KitButton({}, ButtonVariant::Filled, QStringLiteral("camera"), card);
        send->setObjectName(QStringLiteral("StaffDocumentUpload_") + type);
        connect(send, &QPushButton::clicked, this,
                [this, type] { fireAndForget(handleUpload(type), "StaffDocumentsTab", "upload"); });
        buttons->addWidget(send);
        uploads_[type] = send;
        inner->addLayout(buttons);
        column->addWidget(card);
        // Has to come after all three maps hold an entry for `type`, since refresh() uses the
        // looked-up widgets without a null check.
        refresh(type);
    }
    column->addStretch(1);
}

void StaffDocumentsTab::setMember(StaffMember member) {
    // uploading_ is left as it is, so refresh() still finds a running upload and keeps that card's
    // button busy.
    member_ = std::move(member);
    for (const QString& type : types())
        refresh(type);
}

QStringList StaffDocumentsTab::types() {
    return {QStringLiteral("portrait"), QStringLiteral("id_front"), QStringLiteral("id_back")};
}

// Any key other than the first two is answered as "id_back"; addressOf() falls through in the same
// way, so the two agree on a document.
bool StaffDocumentsTab::onFile(const QString& type) const {
    if (type == QLatin1String("portrait"))
        return member_.has_portrait;
    if (type == QLatin1String("id_front"))
        return member_.has_id_front;
    return member_.has_id_back;
}

std::optional<QString> StaffDocumentsTab::addressOf(const QString& type) const {
    if (type == QLatin1String("portrait"))
        return member_.portrait_url;
    if (type == QLatin1String("id_front"))
        return member_.id_front_url;
    return member_.id_back_url;
}

QString StaffDocumentsTab::titleOf(const QString& type) const {
    for (const DocumentInfo& doc : documents())
        if (type == QLatin1String(doc.type))
            return doc.title;
    return {};
}

// Expects a type whose card is already built. It can be called repeatedly, as it derives
// everything from member_ and uploading_ and changes neither.
void StaffDocumentsTab::refresh(const QString& type) {
    const bool stored = onFile(type);
    StatusPill* state = tags_.value(type);
    if (stored) {
        state->setText(appTr(QStringLiteral("معتمدة"), QStringLiteral("Verified")));
        state->setColor(QColor::fromRgba(KitColors::green));
    } else {
        state->setText(appTr(QStringLiteral("بانتظار الرفع"), QStringLiteral("Pending Upload")));
        state->setColor(QColor::fromRgba(KitColors::amber));
    }
    const std::optional<QString> address = addressOf(type);
    // Being on file is not enough for a preview: with has_portrait true and an empty portrait_url
    // the pill reads "Verified", but the View button stays hidden.
    views_.value(type)->setVisible(stored && address && !address->isEmpty());
    KitButton* send = uploads_.value(type);
    send->setText(stored ? appTr(QStringLiteral("تحديث الوثيقة"), QStringLiteral("Update"))
                         : appTr(QStringLiteral("رفع الوثيقة"), QStringLiteral("Upload")));
    const bool busy = uploading_.contains(type);
    send->setEnabled(!busy);
    send->setBusy(busy);
}

void StaffDocumentsTab::preview(const QString& type) {
    const QString address = staffImageAddress(addressOf(type), origin_);
    if (address.isEmpty())
        return;
    // The token goes to the client's own origin only.
    ImageUploadHelper::showPreviewDialog(this, titleOf(type), token_, address, origin_);
}

// Passes a guarded pointer to a static coroutine, so that the steps after a wait do not depend on
// `this` still being alive. `type` is taken by value because a reference could dangle once the
// coroutine is suspended.
QCoro::Task<> StaffDocumentsTab::handleUpload(QString type) {
    return uploadOf(QPointer<StaffDocumentsTab>(this), std::move(type));
}

// The tab can be destroyed during either wait, so `self` is tested again after each one before it
// is used.
QCoro::Task<> StaffDocumentsTab::uploadOf(QPointer<StaffDocumentsTab> self, QString type) {
    if (!self || self->uploading_.contains(type))
        co_return;
    const std::optional<QString> photo =
        co_await ImageUploadHelper::promptAndPick(self, appLanguage() == QLatin1String("ar"));
    // The type is marked only after a pick, so two prompts for the same document can be open at
    // once. The first photo to arrive starts the upload and the second one ends here.
    if (!self || !photo || !self->upload_ || self->uploading_.contains(type))
        co_return;
    // Marked after the pick rather than before, so a cancelled prompt leaves no busy state to
    // undo.
    self->uploading_.insert(type);
    self->refresh(type);
    // A local copy keeps the callable alive for the whole wait, even if the tab and its upload_
    // are destroyed meanwhile.
    const Upload upload = self->upload_;
    // Holding the exception lets success and failure share the check on `self` and the clean-up at
    // the end.
    std::exception_ptr failure;
    try {
        co_await upload(type, *photo);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure)
        showSnackBar(self,
                     appTr(QStringLiteral("تم رفع الوثيقة بنجاح."),
                           QStringLiteral("Document uploaded successfully.")),
                     SnackBarDuration::Standard, QColor::fromRgba(KitColors::green));
    else
        showSnackBar(
            self, appTr(QStringLiteral("فشل رفع الوثيقة: "), QStringLiteral("Failed to upload: ")) +
                      ownFailureText(failure));
    // Runs after success and failure alike; without it the button would stay disabled and later
    // uploads of this type would be turned away at the top.
    self->uploading_.remove(type);
    self->refresh(type);
}
