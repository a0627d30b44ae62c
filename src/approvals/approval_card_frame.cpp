/*
 * Builds the parts the approval cards share and leaves the texts to the subclass. The constructor
 * nests a GlassCard in the widget and puts the head row first in its column, so rows that a
 * subclass adds to column() land below it. render() is still pure virtual while this constructor
 * runs, so a subclass calls it once its own widgets exist, and changeEvent() calls it again later.
 */
#include "approvals/approval_card_frame.h"

#include "design_system/glass_card.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"
#include "design_system/text_input_dialog.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ApprovalCardFrame::ApprovalCardFrame(const QString& objectName, const Head& head, QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    card_ = new GlassCard(this);
    card_->setRadius(20);
    outer->addWidget(card_);
    column_ = card_->contentLayout();
    column_->setSpacing(head.spacing);

    head_ = new QHBoxLayout;
    head_->setSpacing(12);
    auto* avatar = new KitIconView(head.icon, 20, card_);
    QColor box = head.accent;
    // 0x26 is 38 of 255, so the box behind the icon gets the accent at about 15% opacity while the
    // icon keeps the full colour.
    box.setAlpha(0x26);
    avatar->setBox(40, box, head.iconRadius);
    avatar->setColor(head.accent);
    head_->addWidget(avatar, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    name_ = textLabel(card_, QStringLiteral("heading"));
    name_->setObjectName(head.nameObject);
    subtitle_ = textLabel(card_, QStringLiteral("caption"));
    subtitle_->setObjectName(head.subtitleObject);
    names->addWidget(name_);
    names->addWidget(subtitle_);
    // The names take the spare width, so a widget added to head() afterwards sits at the trailing
    // end.
    head_->addLayout(names, 1);
    column_->addLayout(head_);
}

QLabel* ApprovalCardFrame::textLabel(QWidget* parent, const QString& role) {
    auto* label = new QLabel(parent);
    // Names and reasons are data: a text such as "<b>" is shown as typed, where QLabel's default
    // could take it for markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!role.isEmpty())
        label->setProperty("kitRole", role);
    alignToReading(label);
    return label;
}

QWidget* ApprovalCardFrame::addDecisionRow() {
    auto* row = new QWidget(card_);
    auto* decisions = new QHBoxLayout(row);
    decisions->setContentsMargins(0, 0, 0, 0);
    decisions->setSpacing(8);
    // The stretch goes in first and takes the free width, which pushes the buttons to the trailing
    // end in the order they are added.
    decisions->addStretch(1);
    column_->addWidget(row);
    return row;
}

KitButton* ApprovalCardFrame::addDecision(QWidget* row, bool approve, const QString& objectName) {
    auto* button = new KitButton({}, approve ? ButtonVariant::Filled : ButtonVariant::Outlined,
                                 approve ? QStringLiteral("check") : QStringLiteral("close"), row);
    button->setObjectName(objectName);
    button->setDanger(!approve);
    // The row must already have a layout, as the one from addDecisionRow() does.
    row->layout()->addWidget(button);
    return button;
}

TextInputDialog* ApprovalCardFrame::openRejectDialog(const QString& title, int maxLength,
                                                     bool showCounter,
                                                     const RejectHandler& onReject) {
    TextInputOptions options;
    options.title = title;
    options.label =
        appTr(QStringLiteral("سبب الرفض (اختياري)"), QStringLiteral("Rejection Reason (optional)"));
    options.cancelText = appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    options.submitText = appTr(QStringLiteral("تأكيد الرفض"), QStringLiteral("Confirm Reject"));
    options.dangerSubmit = true;
    options.maxLines = 2;
    options.maxLength = maxLength;
    options.showCounter = showCounter;
    options.requireText = false;
    // The dialog answers only while this card exists.
    return TextInputDialog::open(this, options, [onReject](std::optional<QString> answer) {
        // No answer and an empty answer differ: the first stops here, while the second still
        // rejects, with "" passed on as no note and "late" as "late".
        if (!answer || !onReject)
            return;
        onReject(answer->isEmpty() ? std::nullopt : std::optional<QString>(*answer));
    });
}

void ApprovalCardFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        render();
    QWidget::changeEvent(event);
}
