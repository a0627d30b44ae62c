/*
 * Lists the applications awaiting review and sends the administrator's decisions. Loads and
 * decisions both run through one GuardedStep, whose busy and error signals lead to render(), so
 * the whole screen shares one busy state and one error. Data flows one way: a call replaces
 * applications_, renderCards() rebuilds the cards from it, and a card's decision comes back
 * through review(). The screen can be destroyed while a call is waiting, so the coroutines check a
 * guarded pointer after each wait before they touch it.
 */
#include "onboarding/store_application_review_screen.h"

#include "app/page_navigator.h"
#include "app/screen_frame.h"
#include "auth/store_origin.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/guarded_step.h"
#include "design_system/linear_progress.h"
#include "l10n/app_tr.h"
#include "onboarding/store_application_review_card.h"
#include "shared/async.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Starts a task whose result nobody needs. The wrapping lambda captures nothing and takes the task
// as a parameter, which places it in the coroutine's own frame; a captured task would be lost with
// the temporary lambda.
void discardBool(QCoro::Task<bool> task, const char* operation) {
    fireAndForget(
        [](QCoro::Task<bool> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)),
        "StoreApplicationReviewScreen", operation);
}

QString failedText() {
    return appTr(QStringLiteral("تعذّر تحميل الطلبات أو حفظ القرار."),
                 QStringLiteral("Request failed."));
}

} // namespace

StoreApplicationReviewScreen::StoreApplicationReviewScreen(MobileSession session, QUrl origin,
                                                           QWidget* parent)
    : QWidget(parent)
    , session_(std::move(session))
    , origin_(std::move(origin)) {
    setObjectName(QStringLiteral("StoreApplicationReviewScreen"));
    step_ = new GuardedStep(this);
    connect(step_, &GuardedStep::busyChanged, this, [this] { render(); });
    connect(step_, &GuardedStep::errorChanged, this, [this] { render(); });

    const ScreenFrame frame = addScreenFrame(this);
    page_ = frame.page;
    GlassTopBar* bar = frame.bar;
    refresh_ = new GlassIconButton(QStringLiteral("refresh"), {}, bar);
    refresh_->setObjectName(QStringLiteral("StoreApplicationReviewRefresh"));
    connect(refresh_, &QAbstractButton::clicked, this, [this] {
        // reload() does not check the busy state itself, so the check is made here. review() has
        // its own.
        if (!isBusy())
            discardBool(reload(), "load");
    });
    bar->addAction(refresh_);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    progress_ = new LinearProgress(body);
    progress_->setObjectName(QStringLiteral("StoreApplicationReviewProgress"));
    column->addWidget(progress_);
    error_ = new QLabel(body);
    error_->setObjectName(QStringLiteral("StoreApplicationReviewError"));
    error_->setWordWrap(true);
    error_->setTextFormat(Qt::PlainText);
    error_->setProperty("kitRole", QStringLiteral("error"));
    column->addWidget(error_);
    empty_ = new QLabel(body);
    empty_->setObjectName(QStringLiteral("StoreApplicationReviewEmpty"));
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setProperty("kitRole", QStringLiteral("muted"));
    column->addWidget(empty_);
    cardsLayout_ = new QVBoxLayout;
    cardsLayout_->setSpacing(12);
    column->addLayout(cardsLayout_);
    column->addStretch();
    setPageBody(page_, body, PageKind::List);

    // Ends in renderCards() and render(), so the page, its widgets, the cards layout and step_
    // must all exist by now. started_ is still false, which makes this first pass show the screen
    // as busy.
    retranslate();
    // Busy from the start: nothing can be decided before the first load has ended.
    started_ = true;
    discardBool(reload(), "load");
    render();
}

bool StoreApplicationReviewScreen::isBusy() const {
    return !started_ || step_->isBusy();
}
QString StoreApplicationReviewScreen::error() const {
    return step_->error();
}

QList<StoreApplicationReviewCard*> StoreApplicationReviewScreen::cards() const {
    QList<StoreApplicationReviewCard*> result;
    // Reads the cards from the layout rather than from a separate list, so cards already taken out
    // and waiting for deletion are not counted.
    for (int i = 0; i < cardsLayout_->count(); ++i)
        if (auto* card =
                qobject_cast<StoreApplicationReviewCard*>(cardsLayout_->itemAt(i)->widget()))
            result.append(card);
    return result;
}

// The client is made on first use, inside a guarded action, so an exception from
// validateStoreOrigin arises there and not in the constructor. Callers get a copy and keep it in
// their coroutine, where it stays usable across a wait even if the screen goes away.
StoreApplicationApi StoreApplicationReviewScreen::client() {
    if (!client_)
        client_.emplace(validateStoreOrigin(origin_));
    return *client_;
}

// The actions passed in are coroutine lambdas with captures. Those captures live in the function
// object, not in the coroutine frame, so the object has to stay alive until the returned task has
// finished.
QCoro::Task<bool> StoreApplicationReviewScreen::perform(std::function<QCoro::Task<>()> action) {
    return step_->run(std::move(action), [](const std::exception&) { return failedText(); });
}

QCoro::Task<bool> StoreApplicationReviewScreen::reload() {
    const QPointer<StoreApplicationReviewScreen> self(this);
    const QString token = session_.token;
    return perform([self, token]() -> QCoro::Task<> {
        if (!self)
            co_return;
        const StoreApplicationApi api = self->client();
        QList<Json> applications = co_await api.list(token);
        if (self) {
            self->applications_ = std::move(applications);
            self->renderCards();
        }
    });
}

QCoro::Task<bool> StoreApplicationReviewScreen::review(qint64 id, QString decision,
                                                       std::optional<QString> reason) {
    // A second decision during a running call is turned away with false and sends nothing.
    if (isBusy())
        return []() -> QCoro::Task<bool> { co_return false; }();
    const QPointer<StoreApplicationReviewScreen> self(this);
    const QString token = session_.token;
    return perform([self, token, id, decision, reason]() -> QCoro::Task<> {
        if (!self)
            co_return;
        const StoreApplicationApi api = self->client();
        // If this call throws, the steps below do not run, so the application keeps its card and
        // can be decided again.
        co_await api.decide(id, token, decision, reason);
        if (!self)
            co_return;
        // Gone at once, whatever the reload below brings.
        self->applications_.removeIf(
            [id](const Json& application) { return json::integer(application, "id") == id; });
        self->renderCards();
        // A failure of this second call leaves the shortened list from above on screen: the
        // decision has been sent, and only the refresh is missing.
        QList<Json> applications = co_await api.list(token);
        if (self) {
            self->applications_ = std::move(applications);
            self->renderCards();
        }
    });
}

void StoreApplicationReviewScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void StoreApplicationReviewScreen::retranslate() {
    page_->topBar()->setTitle(
        appTr(QStringLiteral("طلبات انضمام المتاجر"), QStringLiteral("Store applications")));
    refresh_->setToolTip(appTr(QStringLiteral("تحديث"), QStringLiteral("Refresh")));
    empty_->setText(appTr(QStringLiteral("لا توجد طلبات بانتظار المراجعة."),
                          QStringLiteral("No pending applications.")));
    // The cards set their texts only when they are built, so a new language means building them
    // again.
    renderCards();
}

void StoreApplicationReviewScreen::render() {
    const bool busy = isBusy();
    refresh_->setEnabled(!busy);
    progress_->setVisible(busy);
    error_->setText(step_->error());
    error_->setVisible(step_->hasError());
    // The empty message waits for an idle screen without an error, so an unfinished or failed load
    // is not shown as "no applications".
    empty_->setVisible(!busy && !step_->hasError() && applications_.isEmpty());
    for (StoreApplicationReviewCard* card : cards())
        card->setBusy(busy);
}

void StoreApplicationReviewScreen::renderCards() {
    // cards() returns its own list, so taking cards out of the layout does not disturb the loop.
    // Hiding each one makes it ignore a dialog answer that arrives before its deletion. Deletion
    // is deferred because the rebuild can start from a card's own callback.
    for (StoreApplicationReviewCard* card : cards()) {
        cardsLayout_->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    const QPointer<StoreApplicationReviewScreen> self(this);
    for (const Json& application : applications_) {
        const std::optional<qint64> id = json::integer(application, "id");
        // A card built while a call is still running starts with its buttons disabled; the
        // render() that follows busyChanged enables them.
        auto* card = new StoreApplicationReviewCard(
            application, isBusy(),
            [self, id](const QString& decision, const std::optional<QString>& reason) {
                // Without an integer id there is nothing to address the decision to.
                if (self && id)
                    discardBool(self->review(*id, decision, reason), "review");
            });
        cardsLayout_->addWidget(card);
    }
    render();
}
