/*
 * Shows the profile-change requests as a list of tinted boxes and lets the user ask for a new
 * phone number. The constructor draws the list from the overview and keeps the callback and the
 * current phone for later. The edit button leads to showDialog, which fills a text dialog with
 * that phone and passes the confirmed text to the callback. The list is not touched by this: a new
 * request appears when the card is built again from a newer overview.
 */
#include "employee/account_requests_card.h"

#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"
#include "design_system/text_input_dialog.h"
#include "employee/account_view.h"
#include "l10n/app_tr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// The phone is copied into a member because the dialog opens long after the constructor, when
// `overview` may no longer exist.
AccountRequestsCard::AccountRequestsCard(const EmployeeOverview& overview,
                                         std::function<void(QString)> onRequestPhoneChange,
                                         QWidget* parent)
    : QWidget(parent)
    , onRequestPhoneChange_(std::move(onRequestPhoneChange))
    , currentPhone_(overview.user.phone) {
    setObjectName(QStringLiteral("AccountRequestsCard"));
    const KaveloraTheme& theme = themeFor(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new GlassCard(this);
    outer->addWidget(card);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* icon = new KitIconView(QStringLiteral("history"), 20, card);
    icon->setColor(theme.primary);
    heading->addWidget(icon);
    auto* title = new QLabel(
        appTr(QStringLiteral("طلبات تعديل البيانات"), QStringLiteral("Profile Change Requests")),
        card);
    title->setProperty("kitRole", QStringLiteral("heading"));
    title->setWordWrap(true);
    alignToReading(title);
    heading->addWidget(title, 1);
    auto* edit = new KitButton(appTr(QStringLiteral("طلب تعديل"), QStringLiteral("Request edit")),
                               ButtonVariant::Text, {}, card);
    edit->setObjectName(QStringLiteral("AccountRequestEdit"));
    edit->setIconName(QStringLiteral("edit"));
    // The dialog that showDialog returns is not needed here; the answer arrives through the
    // callback given to the dialog.
    connect(edit, &QPushButton::clicked, this, [this] { showDialog(); });
    heading->addWidget(edit);
    column->addLayout(heading);

    // A missing profile and a profile without requests are treated alike: both give an empty list
    // and the hint below.
    const QList<EmployeeProfileRequestItem> requests =
        overview.profile ? overview.profile->requests : QList<EmployeeProfileRequestItem>();
    if (requests.isEmpty()) {
        auto* empty = new QLabel(appTr(QStringLiteral("لا توجد طلبات تعديل سابقة."),
                                       QStringLiteral("No previous change requests.")),
                                 card);
        empty->setObjectName(QStringLiteral("AccountRequestsEmpty"));
        empty->setProperty("kitRole", QStringLiteral("muted"));
        empty->setWordWrap(true);
        alignToReading(empty);
        column->addWidget(empty);
        // The constructor ends here for an empty list, so anything meant for both cases has to be
        // added above this branch.
        return;
    }
    for (const EmployeeProfileRequestItem& request : requests) {
        auto* box = new GlassCard(card, GlassSurface::Tinted);
        box->setObjectName(QStringLiteral("AccountRequest"));
        box->setTint(KaveloraTheme::withOpacity(theme.onSurface, 0.04));
        box->setRadius(14);
        box->setPadding(12);
        QVBoxLayout* lines = box->contentLayout();
        lines->setSpacing(6);
        auto* top = new QHBoxLayout;
        // A request that carries a phone is titled with the number, kept as a left-to-right run so
        // that its digits and signs hold their order in an Arabic line. A request without one gets
        // the general title.
        const QString titleText =
            request.phone ? appTr(QStringLiteral("هاتف"), QStringLiteral("Phone")) +
                                QStringLiteral(": ") + leftToRightRun(*request.phone)
                          : appTr(QStringLiteral("طلب تعديل"), QStringLiteral("Edit Request"));
        auto* requestTitle = new QLabel(titleText, box);
        requestTitle->setObjectName(QStringLiteral("AccountRequestTitle"));
        requestTitle->setTextFormat(Qt::PlainText);
        requestTitle->setWordWrap(true);
        QFont f = requestTitle->font();
        f.setWeight(QFont::DemiBold);
        requestTitle->setFont(f);
        alignToReading(requestTitle);
        top->addWidget(requestTitle, 1);
        // badge() is static and returns a pill without a parent, so the box is made its owner
        // here.
        StatusPill* pill = badge(request.status);
        pill->setParent(box);
        top->addWidget(pill);
        lines->addLayout(top);
        // The note is optional and its line is left out when absent. It is shown as plain text,
        // since it is free text from the service.
        if (request.review_note) {
            auto* note =
                new QLabel(appTr(QStringLiteral("ملاحظة الإدارة"), QStringLiteral("Admin note")) +
                               QStringLiteral(": ") + *request.review_note,
                           box);
            note->setObjectName(QStringLiteral("AccountRequestNote"));
            note->setTextFormat(Qt::PlainText);
            note->setWordWrap(true);
            setTextColor(note, QColor::fromRgba(KitColors::amber));
            alignToReading(note);
            lines->addWidget(note);
        }
        column->addWidget(box);
    }
}

// The comparison is exact and in lower case. A status that is not known here, an empty one
// included, falls into the last branch and reads as pending, so a new status needs its own branch
// to look different.
StatusPill* AccountRequestsCard::badge(const QString& status) {
    QString text;
    QRgb color;
    if (status == QLatin1String("approved")) {
        text = appTr(QStringLiteral("تم الاعتماد"), QStringLiteral("Approved"));
        color = KitColors::green;
    } else if (status == QLatin1String("rejected")) {
        text = appTr(QStringLiteral("مرفوض"), QStringLiteral("Rejected"));
        color = KitColors::red;
    } else {
        text = appTr(QStringLiteral("قيد المراجعة"), QStringLiteral("Pending"));
        color = KitColors::amber;
    }
    auto* pill = new StatusPill(text, QColor::fromRgba(color));
    pill->setObjectName(QStringLiteral("AccountRequestBadge"));
    pill->setCompact(true);
    pill->setOpacities(0.15, 0);
    return pill;
}

TextInputDialog* AccountRequestsCard::showDialog() {
    // Set anew at each opening, so text typed into an earlier dialog does not come back. A user
    // without a phone starts with an empty field.
    phoneText_ = currentPhone_.value_or(QString());
    TextInputOptions options;
    options.title =
        appTr(QStringLiteral("طلب تحديث رقم الهاتف"), QStringLiteral("Request Phone Update"));
    options.label = appTr(QStringLiteral("رقم الهاتف الجديد"), QStringLiteral("New phone number"));
    options.initialText = phoneText_;
    options.submitText = appTr(QStringLiteral("إرسال الطلب"), QStringLiteral("Submit Request"));
    options.cancelText = appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    options.requireText = true;
    options.leftToRight = true;
    // Opened on the page, not on this card, which a new overview may replace meanwhile.
    const std::function<void(QString)> onRequest = onRequestPhoneChange_;
    // The lambda captures only the copied callback, not `this`, so an answer given after the card
    // was replaced still arrives. holderOf finds the page around the card; if there is none it
    // returns the card itself.
    return TextInputDialog::open(AccountView::holderOf(this), options,
                                 [onRequest](const std::optional<QString>& phone) {
                                     // No value means the dialog was cancelled. The check for
                                     // empty text stands here as well, so the callback does not
                                     // depend on the dialog's own requireText.
                                     if (phone && !phone->isEmpty() && onRequest)
                                         onRequest(*phone);
                                 });
}
