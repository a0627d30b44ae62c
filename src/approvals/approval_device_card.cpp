#include "approvals/approval_device_card.h"

#include "design_system/glass_card.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"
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

ApprovalDeviceCard::ApprovalDeviceCard(ApprovalDeviceItem item, bool busy, ActionHandler onAction,
                                       QWidget* parent)
    : QWidget(parent)
    , item_(std::move(item))
    , busy_(busy)
    , onAction_(std::move(onAction)) {
    setObjectName(QStringLiteral("ApprovalDeviceCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    card_ = new GlassCard(this);
    card_->setRadius(20);
    outer->addWidget(card_);
    QVBoxLayout* column = card_->contentLayout();
    column->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* avatar = new KitIconView(QStringLiteral("smartphone"), 20, card_);
    avatar->setBox(40, QColor(0x3B, 0x82, 0xF6, 0x26), -1);
    avatar->setColor(QColor(0x3B, 0x82, 0xF6));
    head->addWidget(avatar, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    name_ = textLabel(card_, QStringLiteral("heading"));
    name_->setObjectName(QStringLiteral("ApprovalDeviceName"));
    user_ = textLabel(card_, QStringLiteral("caption"));
    user_->setObjectName(QStringLiteral("ApprovalDeviceUser"));
    names->addWidget(name_);
    names->addWidget(user_);
    head->addLayout(names, 1);
    status_ = new StatusPill({}, {}, {}, card_);
    status_->setObjectName(QStringLiteral("ApprovalDeviceStatus"));
    head->addWidget(status_, 0, Qt::AlignTop);
    column->addLayout(head);

    auto* unlinkCard = new GlassCard(card_, GlassSurface::Tinted);
    unlinkCard->setTint(kAmber);
    unlinkCard->setRadius(12);
    unlinkCard->setPadding(10);
    unlinkRow_ = unlinkCard;
    auto* unlinkLine = new QHBoxLayout;
    unlinkLine->setSpacing(8);
    auto* unlinkIcon = new KitIconView(QStringLiteral("link_off"), 18, unlinkCard);
    unlinkIcon->setColor(kAmber);
    unlinkLine->addWidget(unlinkIcon, 0, Qt::AlignTop);
    unlink_ = textLabel(unlinkCard);
    unlink_->setObjectName(QStringLiteral("ApprovalDeviceUnlink"));
    unlinkLine->addWidget(unlink_, 1);
    unlinkCard->contentLayout()->addLayout(unlinkLine);
    column->addWidget(unlinkRow_);

    auto* decisions = new QHBoxLayout;
    decisions->addStretch(1);
    action_ = new KitButton({}, ButtonVariant::Filled, QStringLiteral("check"), card_);
    // Named per device: the wait of a decision rings this card's button, not every card's.
    action_->setObjectName(QStringLiteral("ApprovalDeviceAction%1").arg(item_.id));
    decisions->addWidget(action_);
    column->addLayout(decisions);
    connect(action_, &QPushButton::clicked, this, [this] {
        if (onAction_ && !busy_)
            onAction_(action());
    });

    render();
}

void ApprovalDeviceCard::setBusy(bool busy) {
    busy_ = busy;
    action_->setEnabled(!busy_);
}

QString ApprovalDeviceCard::nameText() const {
    return name_->text();
}

QString ApprovalDeviceCard::userText() const {
    return user_->text();
}

QString ApprovalDeviceCard::unlinkText() const {
    return unlinkRow_->isHidden() ? QString() : unlink_->text();
}

QString ApprovalDeviceCard::action() const {
    return item_.isApproved() ? QStringLiteral("revoke") : QStringLiteral("approve");
}

void ApprovalDeviceCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        render();
    QWidget::changeEvent(event);
}

void ApprovalDeviceCard::render() {
    name_->setText(item_.name);
    user_->setText(item_.userName);
    if (item_.isApproved()) {
        status_->setText(appTr(QStringLiteral("معتمد"), QStringLiteral("Approved")));
        status_->setColor(kGreen);
    } else if (item_.isRevoked()) {
        status_->setText(appTr(QStringLiteral("ملغى"), QStringLiteral("Revoked")));
        status_->setColor(kRed);
    } else {
        status_->setText(appTr(QStringLiteral("بانتظار الاعتماد"), QStringLiteral("Pending")));
        status_->setColor(kAmber);
    }

    unlinkRow_->setVisible(item_.unlinkRequested);
    const QString reason = item_.unlinkReason.value_or(QString());
    unlink_->setText(appTr(QStringLiteral("طلب إلغاء ربط الجهاز: ") + reason,
                           QStringLiteral("Unlink requested: ") + reason));

    if (item_.isApproved()) {
        action_->setText(appTr(QStringLiteral("إلغاء الاعتماد"), QStringLiteral("Revoke")));
        action_->setVariant(ButtonVariant::Outlined);
        action_->setIconName(QStringLiteral("close"));
        action_->setDanger(true);
    } else {
        // A revoked device may be approved again; a pending one cannot be rejected here.
        action_->setText(appTr(QStringLiteral("اعتماد الجهاز"), QStringLiteral("Approve")));
        action_->setVariant(ButtonVariant::Filled);
        action_->setIconName(QStringLiteral("check"));
        action_->setDanger(false);
    }
    setBusy(busy_);
}
