#pragma once

#include "design_system/glass_overlay.h"
#include "design_system/guarded_step.h"
#include "design_system/kit_dialog_flow.h"
#include "shared/async.h"

#include <QPointer>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QVBoxLayout;

// A see-through scroll area, without frame or horizontal bar, around a column of its own:
// for a form that may be taller than the window. `column` is the content's layout, without
// margins; the caller sets its spacing and places the area. `contentHeight`: the area asks for
// its whole content's height (for its width), so a card sized to its content shows all of it
// where the window has room and scrolls only where it has not.
QScrollArea* kitScrolledColumn(QWidget* parent, QVBoxLayout** column, bool contentHeight = false);

// The request of a form: awaits `send` with the body, then, only while `shown` says the form is
// still there, calls `sent`, or `refused` with the failure's own text.
template <class Body>
QCoro::Task<>
kitSubmitWhileShown(std::function<bool()> shown, std::function<QCoro::Task<>(Body)> send, Body body,
                    std::function<void()> sent, std::function<void(const QString&)> refused) {
    std::exception_ptr failure;
    try {
        if (send)
            co_await send(std::move(body));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!shown())
        co_return;
    if (!failure)
        sent();
    else
        refused(ownFailureText(failure));
}

// The request of a form sheet: as above, while the sheet is neither gone nor closing.
template <class Body>
QCoro::Task<> kitSubmitForm(QPointer<GlassOverlay> form, std::function<QCoro::Task<>(Body)> send,
                            Body body, std::function<void()> sent,
                            std::function<void(const QString&)> refused) {
    return kitSubmitWhileShown<Body>([form] { return form && !form->isClosing(); }, std::move(send),
                                     std::move(body), std::move(sent), std::move(refused));
}

// A form sheet that sends one request and answers true once it is stored, none when closed
// otherwise. While the request runs the sheet stays busy and cannot be closed; a refusal
// shows inline and the form keeps its content.
class KitFormSheet : public GlassOverlay {
    Q_OBJECT
public:
    QFuture<std::optional<bool>> answer() const { return answer_.future(); }
    bool isBusy() const { return busy_; }
    QString errorText() const { return error_; }
    void close();

Q_SIGNALS:
    void answered(std::optional<bool> answer);

protected:
    KitFormSheet(QWidget* context, Placement placement)
        : GlassOverlay(context, placement) {}
    void onDismissed() override;
    void finish(std::optional<bool> answer);
    // The sheet's parts as its state says (busy, error).
    virtual void render() = 0;
    void refuse(const QString& error);

    // The form's column, scrolled in the card, opened by the head every form sheet shares: the
    // close button and the centred title, the bold line of whom the form is for, a muted hint
    // and the error line. `name` names the close button `<name>Close` and the error line
    // `<name>Error`. The caller adds its fields to the column.
    QVBoxLayout* openFormColumn(const QString& name, const QString& hint);
    QWidget* formContent() const { return content_; }
    void setFormHeading(const QString& title, const QString& subject);
    QString formTitle() const;
    QString formSubject() const;
    // The error line shows error_, and hides without one.
    void renderFormError();
    // After a success busy stays set until the sheet is gone.
    template <class Body>
    void submitBody(std::function<QCoro::Task<>(Body)> send, Body body, const char* component) {
        busy_ = true;
        error_.clear();
        render();
        fireAndForget(kitSubmitForm<Body>(
                          this, std::move(send), std::move(body), [this] { finish(true); },
                          [this](const QString& failure) {
                              busy_ = false;
                              refuse(failure);
                          }),
                      component, "submit");
    }

    bool busy_ = false;
    QString error_;

private:
    KitAnswerPromise<std::optional<bool>> answer_;
    QWidget* content_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subject_ = nullptr;
    QLabel* errorLine_ = nullptr;
};
