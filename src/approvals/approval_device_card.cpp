/*
 * Shows one device record with a status pill, an optional unlink line and a single button whose
 * meaning follows the record. The constructor builds the widgets without texts and render() fills
 * them from item_. The record never changes after construction, so a new status needs a new card;
 * only busy_ can change, through setBusy().
 */
#include "approvals/approval_device_card.h"

#include "design_system/glass_card.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"
#include "l10n/app_tr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ApprovalDeviceCard::ApprovalDeviceCard(ApprovalDeviceItem item, bool busy, ActionHandler onAction,
                                       QWidget* parent)
    : ApprovalCardFrame(QStringLiteral("ApprovalDeviceCard"),
                        {QStringLiteral("smartphone"), QColor(0x3B, 0x82, 0xF6), -1, 10,
                         QStringLiteral("ApprovalDeviceName"),
                         QStringLiteral("ApprovalDeviceUser")},
                        parent)
    , item_(std::move(item))
    , busy_(busy)
    , onAction_(std::move(onAction)) {
    status_ = new StatusPill({}, {}, {}, card());
    status_->setObjectName(QStringLiteral("ApprovalDeviceStatus"));
    head()->addWidget(status_, 0, Qt::AlignTop);

    auto* unlinkCard = new GlassCard(card(), GlassSurface::Tinted);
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
    column()->addWidget(unlinkRow_);

    // Named per device: the wait of a decision rings this card's button, not every card's.
    action_ =
        addDecision(addDecisionRow(), true, QStringLiteral("ApprovalDeviceAction%1").arg(item_.id));
    // The word is worked out at the click, from the same isApproved() test that render() uses for
    // the button's text, so the two agree. busy_ is tested here as well, so the rule does not rest
    // on the button's enabled state alone.
    connect(action_, &QPushButton::clicked, this, [this] {
        if (onAction_ && !busy_)
            onAction_(action());
    });

    // This has to come last, because render() writes to the pill, the unlink line and the button.
    render();
}

void ApprovalDeviceCard::setBusy(bool busy) {
    busy_ = busy;
    action_->setEnabled(!busy_);
}

QString ApprovalDeviceCard::nameText() const {
    return nameLabel()->text();
}

QString ApprovalDeviceCard::userText() const {
    return subtitleLabel()->text();
}

QString ApprovalDeviceCard::unlinkText() const {
    // isHidden() tells whether the row itself was hidden, so the text is right even before the
    // card is on screen; isVisible() would be false until then.
    return unlinkRow_->isHidden() ? QString() : unlink_->text();
}

QString ApprovalDeviceCard::action() const {
    return item_.isApproved() ? QStringLiteral("revoke") : QStringLiteral("approve");
}

void ApprovalDeviceCard::render() {
    nameLabel()->setText(item_.name);
    subtitleLabel()->setText(item_.userName);
    if (item_.isApproved()) {
        status_->setText(appTr(QStringLiteral("معتمد"), QStringLiteral("Approved")));
        status_->setColor(kGreen);
    } else if (item_.isRevoked()) {
        status_->setText(appTr(QStringLiteral("ملغى"), QStringLiteral("Revoked")));
        status_->setColor(kRed);
    } else {
        // Whatever is neither approved nor revoked counts as pending.
        status_->setText(appTr(QStringLiteral("بانتظار الاعتماد"), QStringLiteral("Pending")));
        status_->setColor(kAmber);
    }

    // Only the flag decides whether the line shows; a request without a reason keeps the line and
    // puts in an empty text.
    unlinkRow_->setVisible(item_.unlinkRequested);
    const QString reason = item_.unlinkReason.value_or(QString());
    unlink_->setText(
        appTr(QStringLiteral("طلب إلغاء ربط الجهاز: %1"), QStringLiteral("Unlink requested: %1"))
            .arg(isolatedRun(reason)));

    // Both branches set text, variant, icon and danger, because addDecision() built the button as
    // an approving one and an approved device needs all four the other way.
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
    // During construction this is what first carries the busy argument to the button.
    setBusy(busy_);
}
