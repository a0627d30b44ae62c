#pragma once

#include "design_system/kit_dialog_flow.h"

#include <QList>
#include <QPair>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class KitButton;
class KitTextField;
class QLabel;
class QPlainTextEdit;

struct TextInputOptions {
    QString title;
    QString label;
    QString hint;
    QString initialText;
    QString submitText;
    QString cancelText;
    int maxLength = 0; // 0: no limit
    int maxLines = 1;  // more than one: a small multi-line field
    // Under a multi-line field with a maxLength: "<used>/<maxLength>" as the text grows.
    bool showCounter = false;
    // The submit button in the error colour (a rejection, a deletion).
    bool dangerSubmit = false;
    // Submit with a blank text does nothing (the dialog stays open).
    bool requireText = true;
    // Shown under the field when a required text is blank at submit; empty shows nothing.
    QString requiredMessage;
    // Submit with a trimmed text shorter than this (UTF-16 code units) does nothing.
    int minLength = 0;
    bool leftToRight = false;
    // Shown after a one-line field (a unit).
    QString suffix;
    // A line under the title that says what to type.
    QString message;
    // Buttons under a one-line field, each a label and the text it puts into the field.
    QList<QPair<QString, QString>> presets;
    std::optional<Qt::LayoutDirection> direction;
};

// Asks for one text. The answer is the trimmed text on submit, none on cancel, a tap
// outside, Escape or when the opener goes away.
class TextInputDialog : public GlassOverlay {
    Q_OBJECT
public:
    static TextInputDialog* open(QWidget* context, const TextInputOptions& options,
                                 std::function<void(std::optional<QString>)> onAnswer = {});
    static QCoro::Task<std::optional<QString>> ask(QWidget* context, TextInputOptions options);

    static void setNextAnswer(std::optional<QString> answer);
    static void clearNextAnswers();
    static std::optional<TextInputOptions> lastOptions();

    QFuture<std::optional<QString>> answer() const { return answer_.future(); }
    QString text() const;
    void setText(const QString& text);
    // The message under the field (the required message after a blank submit), or empty.
    QString errorText() const;
    // Runs the submit button's rule: nothing happens while a required text is blank.
    void submit();
    void cancel();
    KitButton* submitButton() const { return submit_; }
    KitButton* cancelButton() const { return cancel_; }
    // The counter's text, or empty without one.
    QString counterText() const;

Q_SIGNALS:
    void answered(const std::optional<QString>& answer);

protected:
    void onDismissed() override;

private:
    friend class KitDialogFlow<TextInputDialog, TextInputOptions, std::optional<QString>>;
    TextInputDialog(QWidget* context, const TextInputOptions& options);
    ~TextInputDialog() override = default;
    void finish(const std::optional<QString>& answer);
    void updateCounter();

    TextInputOptions options_;
    KitAnswerPromise<std::optional<QString>> answer_;
    KitTextField* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    QLabel* multiError_ = nullptr;
    QLabel* counter_ = nullptr;
    KitButton* submit_;
    KitButton* cancel_ = nullptr;
};
