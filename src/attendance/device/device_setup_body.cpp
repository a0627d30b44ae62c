/*
 * Draws the device setup column from a single DeviceSetupView. setView stores the copy, and
 * refresh then rewrites texts, visibility and enabled states from it, so nothing depends on what
 * was drawn before. Clicks only leave as signals; the owner does the work and answers with a new
 * view. The typed name lives in the field alone, and refresh leaves it untouched.
 */
#include "attendance/device/device_setup_body.h"

#include "design_system/inline_banner.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_text_field.h"
#include "design_system/linear_progress.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

const QColor kApproved(0x10, 0xB9, 0x81);

// The text format is fixed because a QLabel otherwise guesses it, and an error or name holding
// angle brackets could be drawn as markup.
QLabel* plainLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// False when there is no status at all, so without one the three flags in refresh are all false
// and the column falls back to the first request form.
bool is(const DeviceSetupView& view, const char* status) {
    return view.status && view.status->status == QLatin1String(status);
}

} // namespace

DeviceSetupBody::DeviceSetupBody(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("DeviceSetupBody"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    banner_ = new InlineBanner(BannerKind::Info, {}, this);
    banner_->setObjectName(QStringLiteral("DeviceSetupBanner"));
    column->addWidget(banner_);
    noneText_ = plainLabel(this, "DeviceSetupNoneText");
    column->addWidget(noneText_);

    name_ = new KitTextField({}, this);
    name_->setObjectName(QStringLiteral("DeviceSetupName"));
    name_->setMaxLength(kMaxNameLength);
    name_->setCounterVisible(true);
    column->addWidget(name_);

    statusLine_ = plainLabel(this, "DeviceSetupStatusLine");
    column->addWidget(statusLine_);

    main_ = new KitButton({}, ButtonVariant::Filled, {}, this);
    main_->setObjectName(QStringLiteral("DeviceSetupMain"));
    column->addWidget(main_);

    unlinkBox_ = new InlineBanner(BannerKind::Warning, {}, this);
    unlinkBox_->setObjectName(QStringLiteral("DeviceSetupUnlinkBox"));
    unlinkBox_->setIconName(QStringLiteral("hourglass"));
    column->addWidget(unlinkBox_);
    unlink_ = new KitButton({}, ButtonVariant::Outlined, QStringLiteral("link_off"), this);
    unlink_->setObjectName(QStringLiteral("DeviceSetupUnlink"));
    column->addWidget(unlink_);
    reset_ = new KitButton({}, ButtonVariant::Text, QStringLiteral("refresh"), this);
    reset_->setObjectName(QStringLiteral("DeviceSetupReset"));
    column->addWidget(reset_);

    progress_ = new LinearProgress(this);
    progress_->setObjectName(QStringLiteral("DeviceSetupProgress"));
    column->addWidget(progress_);
    error_ = plainLabel(this, "DeviceSetupError");
    column->addWidget(error_);
    column->addStretch();

    // The main button emits the same signal whatever its label says. The receiver decides from the
    // status whether that means a new request or a status check.
    connect(main_, &QPushButton::clicked, this, &DeviceSetupBody::registerRequested);
    connect(unlink_, &QPushButton::clicked, this, &DeviceSetupBody::unlinkRequested);
    connect(reset_, &QPushButton::clicked, this, &DeviceSetupBody::resetRequested);
    // Enter in the name field asks for approval, as the main button does.
    KitMainAction::set(this, main_);
    // Gives the widgets their texts and hides the unused ones for the empty view, before any
    // setView arrives.
    refresh();
}

void DeviceSetupBody::setView(const DeviceSetupView& view) {
    view_ = view;
    refresh();
}

QString DeviceSetupBody::name() const {
    return name_->text();
}

void DeviceSetupBody::setName(const QString& name) {
    name_->setText(name);
}

void DeviceSetupBody::changeEvent(QEvent* event) {
    // The texts are set by code and the error colour is copied from the theme, so both must be
    // written again on these events. The setPalette call in refresh targets the error label, so
    // its own palette event goes to that label and does not come back here as a loop.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        refresh();
    QWidget::changeEvent(event);
}

void DeviceSetupBody::refresh() {
    const DeviceSetupView& v = view_;
    const bool approved = is(v, "approved");
    const bool pending = is(v, "pending");
    const bool revoked = is(v, "revoked");

    // Cleared first because the branches set only the parts they use. Going from approved to
    // pending, for example, would otherwise keep the approved title above the waiting message.
    banner_->setTitle({});
    banner_->setIconName({});
    // Refusal is tested ahead of the status, so it decides the banner even if a status is present.
    if (v.refused) {
        banner_->setKind(BannerKind::Error);
        banner_->setMessage(
            appTr(QStringLiteral("لا يمكن إعداد جهاز الحضور لهذا الحساب."),
                  QStringLiteral("The attendance device cannot be set up for this account.")));
    } else if (approved) {
        banner_->setKind(BannerKind::Success);
        banner_->setIconName(QStringLiteral("check_circle"));
        banner_->setTitle(
            appTr(QStringLiteral("الجهاز معتمد وموثق"), QStringLiteral("Device Approved")));
        banner_->setMessage(
            appTr(QStringLiteral("هذا الجهاز معتمد رسمياً لدى الإدارة لتسجيل الحضور."),
                  QStringLiteral("This device is officially approved for attendance.")));
    } else if (pending) {
        banner_->setKind(BannerKind::Warning);
        banner_->setIconName(QStringLiteral("hourglass"));
        banner_->setMessage(
            appTr(QStringLiteral("طلبك بانتظار موافقة الإدارة في لوحة التحكم."),
                  QStringLiteral("Waiting for administrator approval in the dashboard.")));
    } else if (revoked) {
        banner_->setKind(BannerKind::Error);
        banner_->setIconName(QStringLiteral("cancel"));
        banner_->setMessage(appTr(QStringLiteral("تم إلغاء اعتماد هذا الجهاز من قبل الإدارة."),
                                  QStringLiteral("Device approval has been revoked by admin.")));
    }
    // With no status the banner is a plain line, not a coloured box.
    const bool plain = !v.refused && !v.status;
    // Banner and plain line exclude each other: exactly one of them is shown.
    banner_->setVisible(!plain);
    noneText_->setVisible(plain);
    noneText_->setText(
        appTr(QStringLiteral("يظهر طلبك في قائمة الأجهزة لدى إدارة المتجر للاعتماد."),
              QStringLiteral("Your request appears in the store administrator’s device list.")));

    name_->setLabel(appTr(QStringLiteral("اسم الجهاز"), QStringLiteral("Device name")));
    name_->setHint(
        appTr(QStringLiteral("مثال: هاتفي الشخصي"), QStringLiteral("For example: My phone")));
    // The name stays editable without a status, while pending and after a revocation. It is locked
    // once approved, during a run and for a refused account.
    name_->setEnabled(!v.busy && !approved && !v.refused);

    // Without a status none of the branches below runs. The label then keeps its old text, which
    // is why it has to be hidden.
    statusLine_->setVisible(v.status.has_value());
    if (pending)
        statusLine_->setText(appTr(QStringLiteral("بانتظار اعتماد الإدارة"),
                                   QStringLiteral("Waiting for administrator approval")));
    else if (approved)
        statusLine_->setText(appTr(QStringLiteral("تم الاعتماد من الإدارة"),
                                   QStringLiteral("Approved by the administrator")));
    else if (revoked)
        statusLine_->setText(appTr(QStringLiteral("تم إلغاء اعتماد الجهاز"),
                                   QStringLiteral("Device approval revoked")));

    if (approved)
        main_->setText(
            appTr(QStringLiteral("الجهاز معتمد بالفعل ✓"), QStringLiteral("Device is approved ✓")));
    else if (pending)
        main_->setText(appTr(QStringLiteral("تحديث الحالة"), QStringLiteral("Refresh status")));
    else if (revoked)
        main_->setText(
            appTr(QStringLiteral("إعادة طلب الاعتماد"), QStringLiteral("Request again")));
    else
        main_->setText(appTr(QStringLiteral("طلب اعتماد هذا الجهاز"),
                             QStringLiteral("Request device approval")));
    // Pending keeps the button enabled, since there it serves to refresh the status.
    main_->setEnabled(!v.busy && !approved && !v.refused);
    // The approved button stays disabled on a pale green rather than the plain disabled grey.
    main_->setStyleSheet(
        approved ? QStringLiteral("QPushButton:disabled { background: %1; }")
                       .arg(KaveloraTheme::withOpacity(kApproved, 0.3).name(QColor::HexArgb))
                 : QString());

    // Reading v.status is allowed only because approved is tested first: it can be true only when
    // a status is present.
    const bool unlinkAsked = approved && v.status->unlinkRequested;
    unlinkBox_->setVisible(unlinkAsked);
    if (unlinkAsked) {
        // A missing reason counts as an empty one, so the message is still shown, with no reason
        // in its brackets.
        const QString reason = v.status->unlinkReason.value_or(QString());
        QString message =
            appTr(QStringLiteral("تم إرسال طلب إلغاء ربط الجهاز (%1) وبانتظار موافقة الإدارة."),
                  QStringLiteral("Unlink request sent (%1). Waiting for admin approval."));
        // The Urdu text leaves the reason out.
        if (message.contains(QLatin1String("%1")))
            message = message.arg(isolatedRun(reason));
        unlinkBox_->setMessage(message);
    }
    // The offer and the waiting box are never visible together. Approved without a request shows
    // the button, approved with one shows the box, and any other status hides both.
    unlink_->setVisible(approved && !unlinkAsked);
    unlink_->setText(appTr(QStringLiteral("طلب إلغاء ربط وتغيير الجهاز"),
                           QStringLiteral("Request device unlink")));
    unlink_->setEnabled(!v.busy);

    // Only a revoked device gets this offer; the other states leave the button hidden.
    reset_->setVisible(revoked);
    reset_->setText(
        appTr(QStringLiteral("تسجيل جهاز جديد"), QStringLiteral("Register new device")));
    reset_->setEnabled(!v.busy);

    progress_->setVisible(v.busy);

    // The error is independent of the banner, so a failed request can show its text beside any
    // status.
    error_->setVisible(!v.error.isEmpty());
    error_->setText(v.error);
    // Only the text role is replaced in a copy of the label's palette, so the other roles stay as
    // they are. The colour is looked up on each refresh to follow a theme change.
    QPalette palette = error_->palette();
    palette.setColor(QPalette::WindowText, themeFor(this).error);
    error_->setPalette(palette);
}
