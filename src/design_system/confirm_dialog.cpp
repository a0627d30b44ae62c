/*
 * Builds a centred yes-or-no dialog from its options and reports the result as a bool. The confirm
 * button, the cancel button and a dismissal all end in answerWith, which settles the answer,
 * closes the dialog and then emits the signal. The static functions pass through one shared flow
 * object, which also holds the preset answers and the last options.
 */
#include "design_system/confirm_dialog.h"

#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_main_action.h"
#include "design_system/reading_alignment.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using Flow = KitDialogFlow<ConfirmDialog, ConfirmOptions, bool>;

Flow& flow() {
    static Flow instance;
    return instance;
}

} // namespace

void ConfirmDialog::setNextAnswer(bool answer) {
    flow().setNextAnswer(answer);
}
void ConfirmDialog::clearNextAnswers() {
    flow().clearNextAnswers();
}
std::optional<ConfirmOptions> ConfirmDialog::lastOptions() {
    return flow().lastOptions();
}

// The title and message labels are built even for empty texts and merely hidden, so title_ and
// message_ can be used after construction. The notice and the cancel button are built only when
// their text is given, so check notice_ and cancel_ before use.
ConfirmDialog::ConfirmDialog(QWidget* context, const ConfirmOptions& options)
    : GlassOverlay(context, Placement::Centre) {
    setObjectName(QStringLiteral("kitConfirmDialog"));
    if (options.direction)
        setLayoutDirection(*options.direction);
    setDismissible(options.dismissible);

    QVBoxLayout* column = cardLayout();
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    if (!options.iconName.isEmpty()) {
        auto* icon = new KitIconView(options.iconName, 24, card());
        if (options.iconColor.isValid())
            icon->setColor(options.iconColor);
        header->addWidget(icon, 0, Qt::AlignVCenter);
    }
    title_ = new QLabel(options.title, card());
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setProperty("kitRole", QStringLiteral("title"));
    alignToReading(title_);
    header->addWidget(title_, 1);
    column->addLayout(header);
    title_->setVisible(!options.title.isEmpty());

    message_ = new QLabel(options.message, card());
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setVisible(!options.message.isEmpty());
    alignToReading(message_);
    column->addWidget(message_);

    if (!options.notice.isEmpty()) {
        // Without a valid colour the notice takes the green with red 16, green 185 and blue 129.
        // The tint colours the box, its icon and its text alike.
        const QColor tint =
            options.noticeColor.isValid() ? options.noticeColor : QColor::fromRgba(0xFF10B981);
        auto* box = new QFrame(card());
        box->setObjectName(QStringLiteral("kitConfirmNotice"));
        // Each arg call fills both places of its number, so three calls serve the fill and the
        // border; the default tint gives rgba(16,185,129,0.12) for the fill. The tint's own alpha
        // is not used. The selector is the object name because QLabel derives from QFrame, and a
        // QFrame rule would draw the box around the label as well.
        box->setStyleSheet(QStringLiteral("#kitConfirmNotice { background: rgba(%1,%2,%3,0.12); "
                                          "border: 1px solid rgba(%1,%2,%3,0.35); "
                                          "border-radius: 12px; }")
                               .arg(tint.red())
                               .arg(tint.green())
                               .arg(tint.blue()));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(8);
        if (!options.noticeIconName.isEmpty()) {
            auto* icon = new KitIconView(options.noticeIconName, 20, box);
            icon->setColor(tint);
            row->addWidget(icon, 0, Qt::AlignTop);
        }
        notice_ = new QLabel(options.notice, box);
        notice_->setTextFormat(Qt::PlainText);
        notice_->setWordWrap(true);
        alignToReading(notice_);
        setTextColor(notice_, tint);
        row->addWidget(notice_, 1);
        column->addWidget(box);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The stretch comes first and takes the spare width, so the buttons sit together at the
    // trailing end.
    buttons->addStretch(1);
    if (!options.cancelText.isEmpty()) {
        cancel_ = new KitButton(options.cancelText, ButtonVariant::Text, {}, card());
        buttons->addWidget(cancel_);
        connect(cancel_, &QPushButton::clicked, this, [this] { answerWith(false); });
    }
    confirm_ =
        new KitButton(options.confirmText, ButtonVariant::Filled, options.confirmIconName, card());
    confirm_->setDanger(options.destructive);
    // name() gives #rrggbb, so an alpha in confirmColor is dropped.
    if (options.confirmColor.isValid())
        confirm_->setStyleSheet(QStringLiteral("KitButton { background-color: %1; color: white; "
                                               "border: none; }")
                                    .arg(options.confirmColor.name()));
    buttons->addWidget(confirm_);
    connect(confirm_, &QPushButton::clicked, this, [this] { answerWith(true); });
    // Enter presses the default, on which the dialog opens: the confirm button, or the cancel
    // button when confirming destroys something (an Enter meant for the page must not).
    KitButton* main =
        cancel_ && (options.destructive || options.cancelByDefault) ? cancel_ : confirm_;
    // A destructive dialog with a cancel button opens on cancel; one without a cancel text still
    // falls to confirm, as there is no other button. The same button goes to KitMainAction, so
    // both agree on the main one.
    main->setDefault(true);
    KitMainAction::set(this, main);
    column->addSpacing(4);
    column->addLayout(buttons);
}

// When the promise refuses the answer, the call ends before closing or emitting, so a second click
// or a dismissal after an answer changes nothing.
void ConfirmDialog::answerWith(bool answer) {
    if (!answer_.settle(answer))
        return;
    // Closed first: the focus is back with the opener when its handler runs.
    closeOverlay();
    Q_EMIT answered(answer);
}

// A dismissal counts as a refusal: the caller gets false and cannot tell it from a press on
// cancel.
void ConfirmDialog::onDismissed() {
    answerWith(false);
}

ConfirmDialog* ConfirmDialog::open(QWidget* context, const ConfirmOptions& options,
                                   std::function<void(bool)> onAnswer) {
    return flow().open(context, options, std::move(onAnswer));
}

QCoro::Task<bool> ConfirmDialog::ask(QWidget* context, ConfirmOptions options) {
    return flow().ask(context, std::move(options));
}
