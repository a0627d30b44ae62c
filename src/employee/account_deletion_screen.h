#pragma once

#include "auth/mobile_auth_api.h"
#include "design_system/kit_button.h"
#include "shared/json.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassIconButton;
class GlassPage;
class GuardedStep;
class QLabel;
class QVBoxLayout;

// One page of the administrators' queue of deletion requests: a card per request, the
// completion action on those whose account is already erased, and a pager.
class AccountDeletionQueue : public QWidget {
    Q_OBJECT
public:
    struct Args {
        std::optional<Json> data;
        bool busy = false;
        int page = 1;
        std::function<void(int)> onPage;
        std::function<void(qint64)> onComplete;
        std::function<QString(const Json&)> formatDate;
    };

    explicit AccountDeletionQueue(Args args, QWidget* parent = nullptr);

    // The id a completion may be addressed to: a JSON integer of 1 or more, never a text
    // (which would be written into the request's path).
    static std::optional<qint64> requestId(const Json& item);
    // "last_page" when it is an integer of 1 or more, else 1.
    static int lastPage(const std::optional<Json>& data);

    QList<QWidget*> cards() const { return cards_; }
    GlassIconButton* previousButton() const { return previous_; }
    GlassIconButton* nextButton() const { return next_; }

private:
    QList<QWidget*> cards_;
    GlassIconButton* previous_ = nullptr;
    GlassIconButton* next_ = nullptr;
};

// The account deletion page. The user form shows the state of the user's own request and
// submits it; the administrator form shows one page of the queue and confirms completed
// deletions. Every operation runs through the guarded step, one at a time.
class AccountDeletionScreen : public QWidget {
    Q_OBJECT
public:
    AccountDeletionScreen(MobileSession session, bool admin, QString title,
                          QWidget* parent = nullptr);

    // The load of the form: the user's status, or the current page of the queue.
    QCoro::Task<bool> load();
    // Asks, then submits (no id) or completes the request `id`; nothing on cancel.
    QCoro::Task<bool> confirm(std::optional<qint64> id = std::nullopt);
    // Another page of the queue; ignored while an operation runs.
    void goToPage(int page);

    // The value's date in the short form of the user's locale; empty when it is not one.
    static QString date(const Json& value);
    // Arabic texts of the few parts that choose between Arabic and English only.
    static bool ar();

    bool isAdmin() const { return admin_; }
    bool isBusy() const;
    QString error() const;
    const std::optional<Json>& data() const { return data_; }
    int page() const { return page_; }
    QUrl origin() const { return origin_; }
    GlassIconButton* refreshButton() const { return refresh_; }
    // The submit button of the user form, when shown.
    KitButton* submitButton() const { return submit_; }
    // The queue of the administrator form.
    AccountDeletionQueue* queue() const { return queue_; }
    // The lines of the user form, top to bottom.
    QStringList userLines() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    using Operation = std::function<QCoro::Task<>()>;
    QCoro::Task<bool> run(Operation action);
    // One call; the answer must be a JSON object.
    static QCoro::Task<Json> request(QUrl origin, QString token, QString method, QString path);
    void render();
    void renderBody();
    QWidget* userItems();

    MobileSession session_;
    bool admin_;
    QString title_;
    QUrl origin_;
    std::optional<Json> data_;
    int page_ = 1;

    GuardedStep* step_;
    GlassPage* pageFrame_;
    GlassIconButton* refresh_;
    QLabel* error_;
    QVBoxLayout* content_;
    QPointer<QWidget> shown_;
    QPointer<KitButton> submit_;
    QPointer<AccountDeletionQueue> queue_;
};
