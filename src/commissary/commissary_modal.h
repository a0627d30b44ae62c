#pragma once

#include "design_system/glass_overlay.h"
#include "shared/json.h"
#include "shared/one_shot_promise.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

// Wide and narrow layouts of the commissary's tabs and sheets.
struct CommissaryResponsive {
    static constexpr int kDesktopWidth = 860;
    // Sheets open as dialogs from this width on, a little before the tabs go wide.
    static constexpr int kDialogWidth = 820;

    // The width of the window that holds `context` (the screen).
    static int screenWidth(const QWidget* context);
    static bool isDesktop(const QWidget* context);
};

// A commissary sheet: a centred dialog on a wide window, a bottom sheet that may take the full
// height on a narrow one. The content is built by the opener and closed through close().
class CommissaryModal : public GlassOverlay {
    Q_OBJECT
public:
    // Shows `content` at most `maxWidth` wide (0: the overlay's usual width).
    static CommissaryModal* open(QWidget* context, QWidget* content, int maxWidth);

    bool isSheet() const { return sheet_; }
    QWidget* content() const { return content_; }
    // The modal that shows `widget`, or none.
    static CommissaryModal* of(const QWidget* widget);
    // The modals open in `window`, the newest last.
    static QList<CommissaryModal*> openIn(const QWidget* window);

Q_SIGNALS:
    // Once, however it closes (close(), dismissal, the opener going away).
    void finished();

protected:
    void onDismissed() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CommissaryModal(QWidget* context, Placement placement, bool sheet);
    void fitContent();

    QWidget* content_ = nullptr;
    bool sheet_;
};

// What a sheet's content gets to end it with a value.
template <class T> class CommissaryModalCloser {
public:
    CommissaryModalCloser() = default;
    CommissaryModalCloser(std::shared_ptr<OneShotPromise<std::optional<T>>> promise,
                          std::shared_ptr<QPointer<CommissaryModal>> modal)
        : promise_(std::move(promise))
        , modal_(std::move(modal)) {}

    // Settles the answer and closes the modal (nothing when it is closed already).
    void close(std::optional<T> value = std::nullopt) const {
        if (promise_)
            promise_->settle(std::move(value));
        if (modal_ && *modal_)
            (*modal_)->closeOverlay();
    }
    CommissaryModal* modal() const { return modal_ ? modal_->data() : nullptr; }

private:
    std::shared_ptr<OneShotPromise<std::optional<T>>> promise_;
    std::shared_ptr<QPointer<CommissaryModal>> modal_;
};

// Opens the content that `builder` makes (given its closer) as a dialog or a bottom sheet
// (CommissaryResponsive) and completes with the value it was closed with; a dismissal or the
// opener going away completes with none. Resumes from the event loop.
template <class T>
QCoro::Task<std::optional<T>> showAdaptiveCommissaryModal(
    QWidget* context, std::function<QWidget*(CommissaryModalCloser<T>)> builder, int maxWidth) {
    auto promise = std::make_shared<OneShotPromise<std::optional<T>>>();
    auto modal = std::make_shared<QPointer<CommissaryModal>>();
    QWidget* content = builder(CommissaryModalCloser<T>(promise, modal));
    *modal = CommissaryModal::open(context, content, maxWidth);
    QObject::connect(modal->data(), &CommissaryModal::finished, modal->data(),
                     [promise] { promise->settle(std::nullopt); });
    QFuture<std::optional<T>> future = promise->future();
    co_return co_await future;
}

// The request of an entry sheet: sends `body`, then, only while the sheet still exists, calls
// `stored`, or `refused` with the failure's own text.
QCoro::Task<> commissarySubmitSheet(QWidget* sheet, std::function<QCoro::Task<>(Json)> send,
                                    Json body, std::function<void()> stored,
                                    std::function<void(const QString&)> refused);
// A stored entry sheet ends: its modal may be dismissed again and closes.
void commissaryCloseStoredSheet(QWidget* sheet);

class GlassIconButton;
class KitButton;
class QColor;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// An entry sheet of the commissary in a CommissaryModal: its column holds a head (icon, title,
// close button), the sheet's own fields and a footer (error line, submit button). One payload
// at a time goes through `onSubmit`; while it runs the sheet can be neither closed nor sent
// again, and a refusal shows in the error line with every entry kept.
class CommissaryEntrySheet : public QWidget {
    Q_OBJECT
public:
    using Submit = std::function<QCoro::Task<>(Json payload)>;

    bool isSaving() const { return saving_; }
    std::optional<QString> error() const { return error_; }
    GlassIconButton* closeButton() const { return close_; }
    KitButton* submitButton() const { return submit_; }
    QLabel* errorLabel() const { return errorLabel_; }

protected:
    CommissaryEntrySheet(const QString& objectName, Submit onSubmit, QWidget* parent);

    void keyPressEvent(QKeyEvent* event) override;
    QVBoxLayout* column() const { return column_; }
    // The head, named `<name>Title` and `<name>Close`: the icon (none without a name; the
    // theme's primary colour without a colour), the bold title and the close button.
    QLabel* addHead(const QString& name, const QString& title, const QString& icon = {},
                    const QColor* iconColor = nullptr);
    // The footer, named `<name>Error` and `<name>Submit`; `press` runs on a press. While a
    // payload is sent the button reads "جاري الحفظ...", or with `busyRing` shows it is busy.
    void addFooter(const QString& name, const QString& text, const QString& icon,
                   std::function<void()> press, bool busyRing = false);
    void setSaving(bool saving);
    // The sheet's own controls follow the saving state.
    virtual void enableEntries(bool enabled);
    void setError(std::optional<QString> error);
    // Marks `field` when its text is neither blank nor a number of 0 or more; true then.
    static bool markUnreadable(QLineEdit* field);
    // Sends `body`; once stored the sheet closes (or, with `closeWhenStored` false, is ready
    // again for its launcher to close it); a refusal shows after `failurePrefix`.
    QCoro::Task<> send(Json body, QString failurePrefix, bool closeWhenStored = true);

private:
    Submit onSubmit_;
    bool saving_ = false;
    std::optional<QString> error_;
    QString submitText_;
    bool busyRing_ = false;
    QVBoxLayout* column_;
    GlassIconButton* close_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    KitButton* submit_ = nullptr;
};
