/*
 * Shows one request to change personal data: the new phone number, a badge per flagged photo, and
 * either the decision buttons or a notice. The constructor settles which badges and which of the
 * two endings exist, since item_ stays the same for the card's life, and render() writes the
 * texts. Approval goes from the click straight to onApprove_, while rejection first passes through
 * the frame's reason dialog and then reaches onReject_. Both routes are closed while busy_ or
 * item_.isSelf is set.
 */
#include "approvals/approval_profile_card.h"

#include "approvals/approval_attendance_card.h"
#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"
#include "design_system/text_input_dialog.h"
#include "l10n/app_tr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ApprovalProfileCard::ApprovalProfileCard(ApprovalProfileItem item, bool busy,
                                         std::function<void()> onApprove, RejectHandler onReject,
                                         QWidget* parent)
    : ApprovalCardFrame(QStringLiteral("ApprovalProfileCard"),
                        {QStringLiteral("badge"), kPurple, -1, 10,
                         QStringLiteral("ApprovalProfileName"),
                         QStringLiteral("ApprovalProfileSubtitle")},
                        parent)
    , item_(std::move(item))
    , busy_(busy)
    , onApprove_(std::move(onApprove))
    , onReject_(std::move(onReject)) {
    phoneRow_ = new QWidget(card());
    auto* phoneLine = new QHBoxLayout(phoneRow_);
    phoneLine->setContentsMargins(0, 0, 0, 0);
    phoneLine->setSpacing(8);
    phoneLine->addWidget(new KitIconView(QStringLiteral("smartphone"), 16, phoneRow_));
    phone_ = textLabel(phoneRow_);
    phone_->setObjectName(QStringLiteral("ApprovalProfilePhone"));
    // Lets the user select the number and copy it.
    phone_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    phoneLine->addWidget(phone_, 1);
    column()->addWidget(phoneRow_);

    // The badges only tell that a new photo is part of the request; no photo is shown.
    badgeRow_ = new QWidget(card());
    auto* badgeLine = new QHBoxLayout(badgeRow_);
    badgeLine->setContentsMargins(0, 0, 0, 0);
    badgeLine->setSpacing(6);
    // Only flagged photos get a badge, so badges_ has no gaps and a badge's index depends on the
    // flags before it. render() relies on the order of the three calls below.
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
    // Without badges the row is hidden, so it leaves no empty line in the column.
    badgeRow_->setVisible(!badges_.isEmpty());
    column()->addWidget(badgeRow_);

    selfNotice_ = textLabel(card(), QStringLiteral("caption"));
    selfNotice_->setObjectName(QStringLiteral("ApprovalProfileSelf"));
    setTextColor(selfNotice_, kAmber);
    column()->addWidget(selfNotice_);

    // Reject is added before Approve, which places Approve at the trailing edge.
    decisionRow_ = addDecisionRow();
    // Named per request: the wait of a decision rings this card's button, not every card's.
    reject_ =
        addDecision(decisionRow_, false, QStringLiteral("ApprovalProfileReject%1").arg(item_.id));
    approve_ =
        addDecision(decisionRow_, true, QStringLiteral("ApprovalProfileApprove%1").arg(item_.id));
    // showRejectDialog() makes the busy and own-request tests itself, so none are needed here.
    connect(reject_, &QPushButton::clicked, this, [this] { showRejectDialog(); });
    connect(approve_, &QPushButton::clicked, this, [this] {
        if (onApprove_ && !busy_ && !item_.isSelf)
            onApprove_();
    });

    // The signed-in user's own request: the notice in place of the buttons.
    selfNotice_->setVisible(item_.isSelf);
    // The buttons are created even for the user's own request and only hidden with their row, so
    // setBusy() and render() can use them without null tests.
    decisionRow_->setVisible(!item_.isSelf);
    render();
}

void ApprovalProfileCard::setBusy(bool busy) {
    busy_ = busy;
    reject_->setEnabled(!busy_);
    approve_->setEnabled(!busy_);
}

QString ApprovalProfileCard::nameText() const {
    return nameLabel()->text();
}

QString ApprovalProfileCard::subtitleText() const {
    return subtitleLabel()->text();
}

QString ApprovalProfileCard::phoneText() const {
    return phoneRow_->isHidden() ? QString() : phone_->text();
}

QString ApprovalProfileCard::selfNoticeText() const {
    return selfNotice_->isHidden() ? QString() : selfNotice_->text();
}

KitButton* ApprovalProfileCard::approveButton() const {
    // The button exists but is withheld on the user's own request, so callers must expect null.
    return item_.isSelf ? nullptr : approve_;
}

KitButton* ApprovalProfileCard::rejectButton() const {
    return item_.isSelf ? nullptr : reject_;
}

void ApprovalProfileCard::render() {
    nameLabel()->setText(item_.userName);
    subtitleLabel()->setText(appTr(QStringLiteral("طلب تعديل البيانات الشخصية"),
                                   QStringLiteral("Profile Update Request")));

    // A missing number and an empty one are treated alike: the row is hidden. The label still gets
    // its prefix, which is why phoneText() asks the row and not the label.
    const QString phone = item_.phone.value_or(QString());
    phoneRow_->setVisible(!phone.isEmpty());
    // Arabic or English by the language code alone: Urdu reads the English line.
    phone_->setText((appLanguage() == QLatin1String("ar") ? QStringLiteral("الهاتف الجديد: ")
                                                          : QStringLiteral("New Phone: ")) +
                    leftToRightRun(phone));

    // Counts badges, not flags. Without a portrait but with both ID sides, badges_ holds two
    // entries: "ID Front" goes to index 0 and "ID Back" to index 1. The flags must be tested in
    // the constructor's order, and a new photo kind must be added in both places, or texts land on
    // the wrong badge or the index runs past the end.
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
    // Puts the stored state on both buttons, which also applies the constructor's busy argument
    // the first time.
    setBusy(busy_);
}

TextInputDialog* ApprovalProfileCard::showRejectDialog() {
    // The result is null when no dialog was opened.
    if (busy_ || item_.isSelf)
        return nullptr;
    return openRejectDialog(
        appTr(QStringLiteral("رفض طلب تعديل البيانات"), QStringLiteral("Reject Profile Request")),
        0, false, onReject_); // no limit, unlike the attendance request's reason
}
