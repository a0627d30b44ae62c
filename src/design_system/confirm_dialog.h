#pragma once

#include "design_system/kit_dialog_flow.h"

#include <QColor>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class KitButton;
class QLabel;

struct ConfirmOptions {
    QString title;
    QString message;
    QString confirmText;
    QString confirmIconName;
    // Empty: a single-button message dialog.
    QString cancelText;
    QString iconName;
    QColor iconColor;
    // Deleting, revoking, cancelling: the confirm button in the error colour, and the cancel
    // button the default (focused at opening, pressed by Enter); Tab reaches the confirm one.
    bool destructive = false;
    // The cancel button the default as with `destructive`, the confirm button's colour kept
    // (an irreversible step the screen shows in its own colour).
    bool cancelByDefault = false;
    // A highlighted line under the message (a guarantee, a warning), on a tint of its colour.
    QString notice;
    QString noticeIconName;
    QColor noticeColor;
    // The confirm button's own fill; invalid follows the variant.
    QColor confirmColor;
    bool dismissible = true;
    // None follows the widget that opens the dialog.
    std::optional<Qt::LayoutDirection> direction;
};

// A question with a confirm and a cancel button, or a message with one button. The answer is
// true only for the confirm button; cancel, a tap outside, Escape and the opener going away
// answer false.
class ConfirmDialog : public GlassOverlay {
    Q_OBJECT
public:
    // Opens the dialog and returns at once; `onAnswer` runs once with the answer while
    // `context` still exists. Returns the dialog, or none when a queued test answer was used.
    static ConfirmDialog* open(QWidget* context, const ConfirmOptions& options,
                               std::function<void(bool)> onAnswer = {});
    // The same as an awaitable. Resumes from the event loop, never inside the dialog's
    // destruction, so the caller's own "still shown" check stays valid.
    static QCoro::Task<bool> ask(QWidget* context, ConfirmOptions options);

    // Test hooks: the next dialogs answer these at once, without showing.
    static void setNextAnswer(bool answer);
    static void clearNextAnswers();
    // The options of the last dialog asked for, shown or answered by the hook.
    static std::optional<ConfirmOptions> lastOptions();

    QFuture<bool> answer() const { return answer_.future(); }
    void answerWith(bool answer);
    KitButton* confirmButton() const { return confirm_; }
    KitButton* cancelButton() const { return cancel_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    // None without a notice.
    QLabel* noticeLabel() const { return notice_; }

Q_SIGNALS:
    void answered(bool answer);

protected:
    void onDismissed() override;

private:
    friend class KitDialogFlow<ConfirmDialog, ConfirmOptions, bool>;
    ConfirmDialog(QWidget* context, const ConfirmOptions& options);
    ~ConfirmDialog() override = default;

    KitAnswerPromise<bool> answer_;
    KitButton* confirm_;
    KitButton* cancel_ = nullptr;
    QLabel* title_;
    QLabel* message_;
    QLabel* notice_ = nullptr;
};
