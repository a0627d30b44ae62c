/*
 * Builds an overlay card that asks for one text, around either a multi-line editor or a one-line
 * field. The constructor creates one of the two and leaves the other pointer null, and the text
 * and error methods branch on that. Submit, cancel and dismissal all end in finish(), which
 * settles the answer, closes the card and then emits the signal. The static functions share a
 * single flow object, so they all act on the same queued answers and last options.
 */
#include "design_system/text_input_dialog.h"

#include "design_system/glass_card.h"
#include "design_system/kit_button.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_text_area.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

using Flow = KitDialogFlow<TextInputDialog, TextInputOptions, std::optional<QString>>;

// Constructed on first use, which avoids depending on the order in which static objects of
// different source files are initialised.
Flow& flow() {
    static Flow instance;
    return instance;
}

} // namespace

void TextInputDialog::setNextAnswer(std::optional<QString> answer) {
    flow().setNextAnswer(std::move(answer));
}
void TextInputDialog::clearNextAnswers() {
    flow().clearNextAnswers();
}
std::optional<TextInputOptions> TextInputDialog::lastOptions() {
    return flow().lastOptions();
}

TextInputDialog::TextInputDialog(QWidget* context, const TextInputOptions& options)
    : GlassOverlay(context, Placement::Centre)
    , options_(options) {
    setObjectName(QStringLiteral("kitTextInputDialog"));
    // Set before the fields are built, because the counter's alignment below depends on
    // layoutDirection().
    if (options.direction)
        setLayoutDirection(*options.direction);

    QVBoxLayout* column = cardLayout();
    auto* title = new QLabel(options.title, card());
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setProperty("kitRole", QStringLiteral("title"));
    // The title label exists even when empty and is just hidden; the message label below is
    // created only when there is a message.
    title->setVisible(!options.title.isEmpty());
    alignToReading(title);
    column->addWidget(title);
    if (!options.message.isEmpty()) {
        auto* message = new QLabel(options.message, card());
        message->setObjectName(QStringLiteral("kitTextInputMessage"));
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        alignToReading(message);
        column->addWidget(message);
    }

    // The two branches use different options: showCounter matters only for the multi-line editor,
    // suffix and presets only for the one-line field. A maxLines of 1 or less gives the one-line
    // field.
    if (options.maxLines > 1) {
        auto* area = new KitTextArea(options.label, options.maxLines, card());
        // multi_ is the editor inside the area, not the area itself. text(), setText() and the
        // counter work on it directly.
        multi_ = area->editor();
        multi_->setPlaceholderText(options.hint);
        if (options.leftToRight)
            area->setLeftToRight(true);
        area->setMaxLength(options.maxLength);
        area->setText(options.initialText);
        // Connected whether or not a counter follows, since updateCounter() does nothing without
        // one. The first count is written by the explicit call below, as the initial text is
        // already in place.
        connect(area, &KitTextArea::textChanged, this, [this] { updateCounter(); });
        // Enter is a new line here; Ctrl+Enter submits.
        KitMainAction::submitOnCtrlEnter(multi_);
        column->addWidget(area);
        if (options.showCounter && options.maxLength > 0) {
            counter_ = new QLabel(card());
            counter_->setObjectName(QStringLiteral("kitTextInputCounter"));
            counter_->setProperty("kitRole", QStringLiteral("caption"));
            // Digits read left to right; the counter stands at the field's end.
            counter_->setLayoutDirection(Qt::LeftToRight);
            // This asks for the dialog's direction, not the label's. Qt swaps left and right
            // alignment in a right-to-left label, so the left-to-right setting above is also what
            // keeps these two flags literal.
            counter_->setAlignment(layoutDirection() == Qt::RightToLeft
                                       ? Qt::AlignLeft | Qt::AlignVCenter
                                       : Qt::AlignRight | Qt::AlignVCenter);
            column->addWidget(counter_);
            updateCounter();
        }
        multiError_ = new QLabel(card());
        multiError_->setProperty("kitRole", QStringLiteral("fieldError"));
        multiError_->setTextFormat(Qt::PlainText);
        multiError_->setWordWrap(true);
        multiError_->setVisible(false);
        alignToReading(multiError_);
        column->addWidget(multiError_);
    } else {
        line_ = new KitTextField(options.label, card());
        line_->setHint(options.hint);
        line_->setText(options.initialText);
        line_->setLeftToRight(options.leftToRight);
        // Zero stands for no limit, so it is not handed to the field as a length.
        if (options.maxLength > 0)
            line_->setMaxLength(options.maxLength);
        if (options.suffix.isEmpty()) {
            column->addWidget(line_);
        } else {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(line_, 1);
            auto* suffix = new QLabel(options.suffix, card());
            suffix->setObjectName(QStringLiteral("kitTextInputSuffix"));
            suffix->setTextFormat(Qt::PlainText);
            suffix->setProperty("kitRole", QStringLiteral("muted"));
            row->addWidget(suffix, 0, Qt::AlignBottom);
            column->addLayout(row);
        }
        if (!options.presets.isEmpty()) {
            auto* presets = new QHBoxLayout;
            presets->setSpacing(6);
            for (const auto& [label, value] : options.presets) {
                auto* preset = new KitButton(label, ButtonVariant::Tonal, {}, card());
                preset->setObjectName(QStringLiteral("kitTextInputPreset"));
                // A structured binding cannot be captured portably by a C++17 lambda, hence the
                // plain variable. The lambda holds its own copy because the options belong to the
                // caller and may be gone by the time of the click.
                const QString text = value;
                // A preset replaces the whole text and leaves the dialog open, so the user can
                // still edit it before submitting.
                connect(preset, &QPushButton::clicked, this, [this, text] { setText(text); });
                presets->addWidget(preset);
            }
            presets->addStretch(1);
            column->addLayout(presets);
        }
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    if (!options.cancelText.isEmpty()) {
        cancel_ = new KitButton(options.cancelText, ButtonVariant::Text, {}, card());
        buttons->addWidget(cancel_);
        connect(cancel_, &QPushButton::clicked, this, &TextInputDialog::cancel);
    }
    submit_ = new KitButton(options.submitText, ButtonVariant::Filled, {}, card());
    submit_->setDanger(options.dangerSubmit);
    buttons->addWidget(submit_);
    connect(submit_, &QPushButton::clicked, this, &TextInputDialog::submit);
    // Enter in the one-line field submits, as the button does.
    KitMainAction::set(this, submit_);
    column->addSpacing(4);
    column->addLayout(buttons);
}

// The constructor always creates one of the two inputs, so line_ is set whenever multi_ is null.
QString TextInputDialog::text() const {
    return multi_ ? multi_->toPlainText() : line_->text();
}

void TextInputDialog::setText(const QString& text) {
    if (multi_)
        multi_->setPlainText(text);
    else
        line_->setText(text);
}

// Counts the untrimmed text in UTF-16 code units: two spaces and "ab" with a limit of 20 show
// "4/20", although submitting would answer with just "ab". A character outside the basic plane,
// such as most emoji, counts as two.
void TextInputDialog::updateCounter() {
    if (counter_ && multi_)
        counter_->setText(
            QStringLiteral("%1/%2").arg(multi_->toPlainText().size()).arg(options_.maxLength));
}

QString TextInputDialog::counterText() const {
    return counter_ ? counter_->text() : QString();
}

QString TextInputDialog::errorText() const {
    return multiError_ ? multiError_->text() : line_->errorText();
}

// The rules apply to the trimmed text. Three spaces count as blank and are stopped when text is
// required; "ab" with a minLength of 3 is stopped without a message. If text is not required and
// minLength is 0, a blank input is answered with an empty string, which is distinct from the
// missing value that cancel gives.
void TextInputDialog::submit() {
    const QString trimmed = text().trimmed();
    const bool blank = options_.requireText && trimmed.isEmpty();
    const QString error = blank ? options_.requiredMessage : QString();
    // Written on each submit, also with an empty error, so that a message from an earlier blank
    // attempt disappears once there is text.
    if (multiError_) {
        multiError_->setText(error);
        multiError_->setVisible(!error.isEmpty());
    } else {
        line_->setErrorText(error);
    }
    // Tests blank and not the error text, because requiredMessage may be empty and the dialog must
    // stay open even then.
    if (blank)
        return;
    // Too short a text does nothing either, and says nothing.
    if (trimmed.size() < options_.minLength)
        return;
    finish(trimmed);
}

void TextInputDialog::cancel() {
    finish(std::nullopt);
}

// Dismissing the overlay gives the same answer as the cancel button.
void TextInputDialog::onDismissed() {
    finish(std::nullopt);
}

void TextInputDialog::finish(const std::optional<QString>& answer) {
    // The gate shared by submit, cancel and dismissal: when settle() returns false, nothing is
    // closed and no signal is sent.
    if (!answer_.settle(answer))
        return;
    // Closed first: the focus is back with the opener when its handler runs.
    closeOverlay();
    Q_EMIT answered(answer);
}

TextInputDialog* TextInputDialog::open(QWidget* context, const TextInputOptions& options,
                                       std::function<void(std::optional<QString>)> onAnswer) {
    return flow().open(context, options, std::move(onAnswer));
}

// Takes the options by value, since the returned task can outlast the caller's own object.
QCoro::Task<std::optional<QString>> TextInputDialog::ask(QWidget* context,
                                                         TextInputOptions options) {
    return flow().ask(context, std::move(options));
}
