#include "design_system/confirm_dialog.h"

#include "design_system/glass_card.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorofuture.h>

namespace {

KitAnswerQueue<bool>& answers() {
    static KitAnswerQueue<bool> queue;
    return queue;
}

std::optional<ConfirmOptions>& last() {
    static std::optional<ConfirmOptions> options;
    return options;
}

} // namespace

void ConfirmDialog::setNextAnswer(bool answer) {
    answers().push(answer);
}
void ConfirmDialog::clearNextAnswers() {
    answers().clear();
}
std::optional<ConfirmOptions> ConfirmDialog::lastOptions() {
    return last();
}

ConfirmDialog::ConfirmDialog(QWidget* context, const ConfirmOptions& options)
    : GlassOverlay(context, Placement::Centre) {
    setObjectName(QStringLiteral("kitConfirmDialog"));
    if (options.direction)
        setLayoutDirection(*options.direction);
    setDismissible(options.dismissible);
    future_ = promise_.future();
    promise_.start();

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
    header->addWidget(title_, 1);
    column->addLayout(header);
    title_->setVisible(!options.title.isEmpty());

    message_ = new QLabel(options.message, card());
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setVisible(!options.message.isEmpty());
    column->addWidget(message_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    if (!options.cancelText.isEmpty()) {
        cancel_ = new KitButton(options.cancelText, ButtonVariant::Text, {}, card());
        buttons->addWidget(cancel_);
        connect(cancel_, &QPushButton::clicked, this, [this] { answerWith(false); });
    }
    confirm_ = new KitButton(options.confirmText, ButtonVariant::Filled, {}, card());
    confirm_->setDanger(options.destructive);
    confirm_->setDefault(true);
    buttons->addWidget(confirm_);
    connect(confirm_, &QPushButton::clicked, this, [this] { answerWith(true); });
    column->addSpacing(4);
    column->addLayout(buttons);
}

ConfirmDialog::~ConfirmDialog() {
    // The awaiting side always gets an answer, also when the window goes down first.
    if (!done_) {
        done_ = true;
        promise_.addResult(false);
        promise_.finish();
    }
}

void ConfirmDialog::answerWith(bool answer) {
    if (done_)
        return;
    done_ = true;
    promise_.addResult(answer);
    promise_.finish();
    Q_EMIT answered(answer);
    closeOverlay();
}

void ConfirmDialog::onDismissed() {
    answerWith(false);
}

ConfirmDialog* ConfirmDialog::open(QWidget* context, const ConfirmOptions& options,
                                   std::function<void(bool)> onAnswer) {
    last() = options;
    if (std::optional<bool> queued = answers().take()) {
        if (onAnswer && context) {
            // Later, like a real answer, so the caller never runs inside its own call.
            QTimer::singleShot(0, context, [onAnswer = std::move(onAnswer), answer = *queued] {
                onAnswer(answer);
            });
        }
        return nullptr;
    }
    auto* dialog = new ConfirmDialog(context, options);
    if (onAnswer) {
        QPointer<QWidget> guard(context);
        connect(dialog, &ConfirmDialog::answered, dialog,
                [guard, onAnswer = std::move(onAnswer)](bool answer) {
                    if (guard)
                        onAnswer(answer);
                });
    }
    dialog->GlassOverlay::open();
    return dialog;
}

QCoro::Task<bool> ConfirmDialog::ask(QWidget* context, ConfirmOptions options) {
    last() = options;
    if (std::optional<bool> queued = answers().take())
        co_return *queued;
    auto* dialog = new ConfirmDialog(context, options);
    QFuture<bool> future = dialog->answer();
    dialog->GlassOverlay::open();
    co_return co_await future;
}
