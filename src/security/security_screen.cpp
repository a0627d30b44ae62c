/*
 * Loads the policy report through a guarded step and shows it in one state widget as loading,
 * failure, content or empty. The step's signals call render(), which picks the state from
 * started_, the step and report_. fetch() stores a new report first and then builds a fresh view
 * from it. Failures reach the user as one fixed text.
 */
#include "security/security_screen.h"

#include "app/page_navigator.h"
#include "app/screen_frame.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/guarded_step.h"
#include "design_system/kit_button.h"
#include "design_system/state_view.h"
#include "l10n/app_tr.h"
#include "platform/settings.h"
#include "security/security_center_view.h"
#include "shared/async.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

SecurityScreen::SecurityScreen(MobileSession session, QWidget* parent)
    : QWidget(parent)
    , session_(std::move(session)) {
    setObjectName(QStringLiteral("SecurityScreen"));
    step_ = new GuardedStep(this);
    // Every failure shows the one fixed text; the service's message never.
    step_->setUseServerMessage(false);
    connect(step_, &GuardedStep::busyChanged, this, [this] { render(); });
    connect(step_, &GuardedStep::errorChanged, this, [this] { render(); });

    const ScreenFrame frame = addScreenFrame(this);
    page_ = frame.page;
    GlassTopBar* bar = frame.bar;
    bar->setTransparent(false);
    setBoldTitle(bar);
    // fireAndForget() takes a task without a result, so a small coroutine awaits fetch() and drops
    // its bool. The task is passed as a parameter because parameters live in the coroutine frame,
    // while a capture would die with the temporary lambda.
    const auto reload = [this] {
        if (!isLoading())
            fireAndForget(
                [](QCoro::Task<bool> t) -> QCoro::Task<> { co_await std::move(t); }(fetch()),
                "SecurityScreen", "fetch");
    };
    refresh_ = addRefreshAction(this, bar, QStringLiteral("SecurityRefresh"), reload);

    state_ = new StateView;
    state_->setObjectName(QStringLiteral("SecurityState"));
    state_->retryButton()->setObjectName(QStringLiteral("SecurityRetry"));
    // The failure text stays the one text; the way to try again stands right under it.
    connect(state_, &StateView::retryRequested, this, reload);
    // The page itself does not scroll, because fetch() wraps each report view in its own scroll
    // area.
    GlassPage::BodyOptions options;
    options.scrollable = false;
    setPageBody(page_, state_, PageKind::List, options);

    // Runs while started_ is still false, so it sets only the title and tooltip; the constructor
    // draws the state itself at its end.
    retranslate();
    // Loading from the start; the first fetch begins at once.
    started_ = true;
    fireAndForget([](QCoro::Task<bool> t) -> QCoro::Task<> { co_await std::move(t); }(fetch()),
                  "SecurityScreen", "fetch");
    render();
}

QString SecurityScreen::failureText() {
    return QStringLiteral("تعذّر جلب تقرير الأمان أو ليس لديك صلاحية.");
}

// Counts as loading until the constructor sets started_, so reload does nothing before then.
bool SecurityScreen::isLoading() const {
    return !started_ || step_->isBusy();
}
QString SecurityScreen::errorText() const {
    return step_->error();
}

QUrl SecurityScreen::clientOrigin() const {
    return session_.origin.value_or(appSettings().serviceOrigin);
}

// Built on first use and then kept, so the origin is settled by the first fetch; callers get a
// copy.
SecurityApiClient SecurityScreen::client() {
    if (!client_)
        client_.emplace(clientOrigin());
    return *client_;
}

QCoro::Task<bool> SecurityScreen::fetch() {
    // The screen may be destroyed while the request is pending. The guarded pointer then turns
    // null, and the token is copied so that the request does not read it from the screen.
    const QPointer<SecurityScreen> self(this);
    const QString token = session_.token;
    return step_->run(
        [self, token]() -> QCoro::Task<> {
            if (!self)
                co_return;
            const SecurityApiClient api = self->client();
            SecurityPolicyReport report = co_await api.fetchAlerts(token);
            if (!self)
                co_return;
            // Reached only when the request succeeded, so a failed reload leaves the earlier
            // report and view in place.
            self->report_ = std::move(report);
            // A new view for the new report; the old one goes.
            if (self->view_)
                self->view_->parentWidget()->hide();
            auto* scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setAttribute(Qt::WA_TranslucentBackground);
            scroll->viewport()->setAutoFillBackground(false);
            self->view_ = new SecurityCenterView(*self->report_);
            self->view_->setAutoFillBackground(false);
            scroll->setWidget(self->view_);
            self->state_->setContent(scroll);
        },
        [](const std::exception&) { return failureText(); });
}

void SecurityScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void SecurityScreen::retranslate() {
    page_->topBar()->setTitle(
        appTr(QStringLiteral("مركز الأمان والسياسات"), QStringLiteral("Security & Policies")));
    refresh_->setToolTip(appTr(QStringLiteral("تحديث"), QStringLiteral("Refresh")));
    if (started_)
        render();
}

// The order of the checks matters: after a good load and a failed reload, report_ is still set,
// but the error is tested first and is what the user sees.
void SecurityScreen::render() {
    const bool loading = isLoading();
    refresh_->setEnabled(!loading);
    if (loading)
        state_->showLoading();
    else if (step_->hasError())
        state_->showError(step_->error(),
                          appTr(QStringLiteral("إعادة المحاولة"), QStringLiteral("Try again")));
    else if (report_)
        state_->showContent();
    else
        state_->showEmpty({});
}
