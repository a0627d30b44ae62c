#include "approvals/approval_profile_card.h"

#include "approvals/approval_attendance_card.h"
#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"
#include "design_system/text_input_dialog.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* textLabel(QWidget* parent, const QString& role = {}) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!role.isEmpty())
        label->setProperty("kitRole", role);
    alignToReading(label);
    return label;
}

} // namespace

ApprovalProfileCard::ApprovalProfileCard(ApprovalProfileItem item, bool busy,
                                         std::function<void()> onApprove, RejectHandler onReject,
                                         QWidget* parent)
    : QWidget(parent)
    , item_(std::move(item))
    , busy_(busy)
    , onApprove_(std::move(onApprove))
    , onReject_(std::move(onReject)) {
    setObjectName(QStringLiteral("ApprovalProfileCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    card_ = new GlassCard(this);
    card_->setRadius(20);
    outer->addWidget(card_);
    QVBoxLayout* column = card_->contentLayout();
    column->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* avatar = new KitIconView(QStringLiteral("badge"), 20, card_);
    avatar->setBox(40, QColor(kPurple.red(), kPurple.green(), kPurple.blue(), 0x26), -1);
    avatar->setColor(kPurple);
    head->addWidget(avatar, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    name_ = textLabel(card_, QStringLiteral("heading"));
    name_->setObjectName(QStringLiteral("ApprovalProfileName"));
    subtitle_ = textLabel(card_, QStringLiteral("caption"));
    subtitle_->setObjectName(QStringLiteral("ApprovalProfileSubtitle"));
    names->addWidget(name_);
    names->addWidget(subtitle_);
    head->addLayout(names, 1);
    column->addLayout(head);

    phoneRow_ = new QWidget(card_);
    auto* phoneLine = new QHBoxLayout(phoneRow_);
    phoneLine->setContentsMargins(0, 0, 0, 0);
    phoneLine->setSpacing(8);
    phoneLine->addWidget(new KitIconView(QStringLiteral("smartphone"), 16, phoneRow_));
    phone_ = textLabel(phoneRow_);
    phone_->setObjectName(QStringLiteral("ApprovalProfilePhone"));
    phone_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    phoneLine->addWidget(phone_, 1);
    column->addWidget(phoneRow_);

    // The badges only tell that a new photo is part of the request; no photo is shown.
    badgeRow_ = new QWidget(card_);
    auto* badgeLine = new QHBoxLayout(badgeRow_);
    badgeLine->setContentsMargins(0, 0, 0, 0);
    badgeLine->setSpacing(6);
    const auto add = [&](bool flag, const char* icon, const QColor& color) {
        if (!flag)
            return;
        auto* badge = new ApprovalStatusBadge({}, color, QString::fromLatin1(icon), badgeRow_);
        badgeLine->addWidget(badge);
        badges_.append(badge);
    };
    add(item_.hasPortrait, "person", kPurple);
    add(item_.hasIdFront, "badge", kTeal);
    add(item_.hasIdBack, "badge", kTeal);
    badgeLine->addStretch(1);
    badgeRow_->setVisible(!badges_.isEmpty());
    column->addWidget(badgeRow_);

    selfNotice_ = textLabel(card_, QStringLiteral("caption"));
    selfNotice_->setObjectName(QStringLiteral("ApprovalProfileSelf"));
    setTextColor(selfNotice_, kAmber);
    column->addWidget(selfNotice_);

    decisionRow_ = new QWidget(card_);
    auto* decisions = new QHBoxLayout(decisionRow_);
    decisions->setContentsMargins(0, 0, 0, 0);
    decisions->setSpacing(8);
    decisions->addStretch(1);
    reject_ = new KitButton({}, ButtonVariant::Outlined, QStringLiteral("close"), decisionRow_);
    // Named per request: the wait of a decision rings this card's button, not every card's.
    reject_->setObjectName(QStringLiteral("ApprovalProfileReject%1").arg(item_.id));
    reject_->setDanger(true);
    approve_ = new KitButton({}, ButtonVariant::Filled, QStringLiteral("check"), decisionRow_);
    approve_->setObjectName(QStringLiteral("ApprovalProfileApprove%1").arg(item_.id));
    decisions->addWidget(reject_);
    decisions->addWidget(approve_);
    column->addWidget(decisionRow_);
    connect(reject_, &QPushButton::clicked, this, [this] { showRejectDialog(); });
    connect(approve_, &QPushButton::clicked, this, [this] {
        if (onApprove_ && !busy_ && !item_.isSelf)
            onApprove_();
    });

    // The signed-in user's own request: the notice in place of the buttons.
    selfNotice_->setVisible(item_.isSelf);
    decisionRow_->setVisible(!item_.isSelf);
    render();
}

void ApprovalProfileCard::setBusy(bool busy) {
    busy_ = busy;
    reject_->setEnabled(!busy_);
    approve_->setEnabled(!busy_);
}

QString ApprovalProfileCard::nameText() const {
    return name_->text();
}

QString ApprovalProfileCard::subtitleText() const {
    return subtitle_->text();
}

QString ApprovalProfileCard::phoneText() const {
    return phoneRow_->isHidden() ? QString() : phone_->text();
}

QString ApprovalProfileCard::selfNoticeText() const {
    return selfNotice_->isHidden() ? QString() : selfNotice_->text();
}

KitButton* ApprovalProfileCard::approveButton() const {
    return item_.isSelf ? nullptr : approve_;
}

KitButton* ApprovalProfileCard::rejectButton() const {
    return item_.isSelf ? nullptr : reject_;
}

void ApprovalProfileCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        render();
    QWidget::changeEvent(event);
}

void ApprovalProfileCard::render() {
    name_->setText(item_.userName);
    subtitle_->setText(appTr(QStringLiteral("طلب تعديل البيانات الشخصية"),
                             QStringLiteral("Profile Update Request")));

    const QString phone = item_.phone.value_or(QString());
    phoneRow_->setVisible(!phone.isEmpty());
    // Arabic or English by the language code alone: Urdu reads the English line.
    phone_->setText((appLanguage() == QLatin1String("ar") ? QStringLiteral("الهاتف الجديد: ")
                                                          : QStringLiteral("New Phone: ")) +
                    leftToRightRun(phone));

    int at = 0;
    const auto label = [&](bool flag, const QString& text) {
        if (flag)
            badges_[at++]->setText(text);
    };
    label(item_.hasPortrait, appTr(QStringLiteral("الصورة الشخصية"), QStringLiteral("Portrait")));
    label(item_.hasIdFront, appTr(QStringLiteral("الهوية (الوجه)"), QStringLiteral("ID Front")));
    label(item_.hasIdBack, appTr(QStringLiteral("الهوية (الظهر)"), QStringLiteral("ID Back")));

    selfNotice_->setText(appTr(QStringLiteral("لا يمكنك مراجعة طلبك بنفسك"),
                               QStringLiteral("You cannot review your own request")));
    reject_->setText(appTr(QStringLiteral("رفض"), QStringLiteral("Reject")));
    approve_->setText(appTr(QStringLiteral("اعتماد"), QStringLiteral("Approve")));
    setBusy(busy_);
}

TextInputDialog* ApprovalProfileCard::showRejectDialog() {
    if (busy_ || item_.isSelf)
        return nullptr;
    TextInputOptions options;
    options.title =
        appTr(QStringLiteral("رفض طلب تعديل البيانات"), QStringLiteral("Reject Profile Request"));
    options.label =
        appTr(QStringLiteral("سبب الرفض (اختياري)"), QStringLiteral("Rejection Reason (optional)"));
    options.cancelText = appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    options.submitText = appTr(QStringLiteral("تأكيد الرفض"), QStringLiteral("Confirm Reject"));
    options.dangerSubmit = true;
    options.maxLines = 2;
    options.maxLength = 0; // no limit, unlike the attendance request's reason
    options.requireText = false;
    // The dialog answers only while this card exists.
    return TextInputDialog::open(this, options, [this](std::optional<QString> answer) {
        if (!answer || !onReject_)
            return;
        onReject_(answer->isEmpty() ? std::nullopt : std::optional<QString>(*answer));
    });
}
