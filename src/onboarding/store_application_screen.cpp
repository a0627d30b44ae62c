/*
 * Keeps an applicant's page in step with the last answer of the application service. Each
 * operation runs as a coroutine inside the guarded step; those that fetch or change the
 * application put the JSON answer in status_ and call render(), which picks the form or card for
 * its state. Widgets only start operations through callbacks, so the flow is click, operation,
 * answer, render. tracking_ ties the operations together: restore() or submit() fills it,
 * startNewApplication() clears it, and the calls in between do nothing without it. Code after a
 * co_await checks a QPointer, because the page may be gone by then.
 */
#include "onboarding/store_application_screen.h"

#include "app/page_navigator.h"
#include "app/screen_frame.h"
#include "auth/store_origin.h"
#include "design_system/glass_card.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/guarded_step.h"
#include "design_system/inline_banner.h"
#include "design_system/kit_button.h"
#include "design_system/linear_progress.h"
#include "l10n/app_tr.h"
#include "onboarding/store_activation_form.h"
#include "onboarding/store_application_form.h"
#include "shared/async.h"
#include "shared/errors.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using State = StoreApplicationStatus::State;

// Reading, writing and removing all use this one key, so startNewApplication() removes exactly
// what submit() stored.
const QString kTrackingKey = QString::fromLatin1(StoreApplicationApi::kTrackingKey);

// Shown: alive and still on the navigator's stack (a closed page lingers until deleted).
bool shown(const QPointer<StoreApplicationScreen>& page) {
    // A page that sits in no navigator counts as not shown, the same as a deleted one.
    const PageNavigator* navigator = page ? PageNavigator::of(page) : nullptr;
    return navigator && navigator->contains(page);
}

QLabel* wrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // QLabel guesses rich text by default. The decline reason and the store address come from the
    // service, so they must be shown literally and not as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Called inside the operations, so a null storage reaches the guarded step as a StorageError, just
// like a failing read or write.
SecureStorage& storageOf(const std::shared_ptr<SecureStorage>& storage) {
    if (!storage)
        throw StorageError("Secure storage is not available.");
    return *storage;
}

void discardBool(QCoro::Task<bool> task, const char* operation) {
    // The task is a parameter of the lambda and not a capture: parameters are moved into the
    // coroutine frame, while captures would die with the temporary lambda at the first suspension.
    fireAndForget(
        [](QCoro::Task<bool> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)),
        "StoreApplicationScreen", operation);
}

} // namespace

StoreApplicationScreen::StoreApplicationScreen(std::shared_ptr<SecureStorage> storage,
                                               QWidget* parent)
    : QWidget(parent)
    , storage_(std::move(storage)) {
    setObjectName(QStringLiteral("StoreApplicationScreen"));
    step_ = new GuardedStep(this);
    connect(step_, &GuardedStep::busyChanged, this, [this](bool busy) {
        // The notice stays only until the next operation clears the line.
        if (busy)
            notice_ = false;
        render();
    });
    // Errors are drawn by render() alone, which reads them back from the step, so operations never
    // touch the banner themselves.
    connect(step_, &GuardedStep::errorChanged, this, [this] { render(); });

    const ScreenFrame frame = addScreenFrame(this);
    page_ = frame.page;

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    progress_ = new LinearProgress(body);
    progress_->setObjectName(QStringLiteral("StoreApplicationProgress"));
    column->addWidget(progress_);
    banner_ = new InlineBanner(BannerKind::Error, {}, body);
    banner_->setObjectName(QStringLiteral("StoreApplicationMessage"));
    column->addWidget(banner_);
    contentLayout_ = new QVBoxLayout;
    contentLayout_->setSpacing(12);
    column->addLayout(contentLayout_);
    column->addStretch();

    GlassPage::BodyOptions options;
    // The cap keeps text lines and form fields readable on a wide window.
    options.maxWidth = 560;
    page_->setBody(body, options);
    retranslate();
    render();
}

QString StoreApplicationScreen::fallbackText() {
    return appLanguage() == QLatin1String("ar")
               ? QStringLiteral("تعذّر إكمال الطلب. حاول مرة أخرى.")
               : QStringLiteral("Could not complete the request. Try again.");
}

bool StoreApplicationScreen::isBusy() const {
    return step_->isBusy();
}
QString StoreApplicationScreen::message() const {
    return step_->error();
}

// Parsed again on each call, so status_ stays the single source and no parsed copy can fall behind
// it. Without an answer yet, the default status is returned.
StoreApplicationStatus StoreApplicationScreen::status() const {
    return status_ ? StoreApplicationStatus::fromJson(*status_) : StoreApplicationStatus{};
}

// The cast gives null when the content is a card, the other form, or already deleted.
// renderContent() relies on this to tell the kinds apart.
StoreApplicationForm* StoreApplicationScreen::applicationForm() const {
    return qobject_cast<StoreApplicationForm*>(content_.data());
}

StoreActivationForm* StoreApplicationScreen::activationForm() const {
    return qobject_cast<StoreActivationForm*>(content_.data());
}

// Built on first use and not in the constructor, so an origin that fails validation throws inside
// the calling operation. It is returned by value: each coroutine keeps its own copy across a
// co_await, even if the page is deleted meanwhile.
StoreApplicationApi StoreApplicationScreen::client() {
    if (!client_)
        client_.emplace(validateStoreOrigin(StoreApplicationApi::platformOrigin()));
    return *client_;
}

QCoro::Task<bool> StoreApplicationScreen::run(std::function<QCoro::Task<>()> operation) {
    // Whatever the exception, the user sees the same general text; its own message is not passed
    // on to the page.
    return step_->run(std::move(operation), [](const std::exception&) { return fallbackText(); });
}

QCoro::Task<bool> StoreApplicationScreen::restore() {
    const QPointer<StoreApplicationScreen> self(this);
    // A copy of the shared pointer keeps the storage alive for the operation even if the page is
    // deleted.
    const std::shared_ptr<SecureStorage> storage = storage_;
    return run([self, storage]() -> QCoro::Task<> {
        std::optional<QString> stored = storageOf(storage).read(kTrackingKey);
        // An empty stored value counts as none, so the service is not asked about it and a later
        // submit() creates a new one.
        if (stored && stored->isEmpty())
            stored.reset();
        if (!self)
            co_return;
        self->tracking_ = stored;
        if (!stored)
            co_return;
        const StoreApplicationApi api = self->client();
        const std::optional<Json> answer = co_await api.status(*stored);
        // 404: no application the service knows; what the page showed stays.
        if (self && answer) {
            self->status_ = *answer;
            self->render();
        }
    });
}

// Asks again with the value already in memory, without reading storage. An empty answer leaves the
// shown status alone, as in restore().
QCoro::Task<bool> StoreApplicationScreen::refresh() {
    const QPointer<StoreApplicationScreen> self(this);
    return run([self]() -> QCoro::Task<> {
        if (!self || !self->tracking_)
            co_return;
        const StoreApplicationApi api = self->client();
        const QString tracking = *self->tracking_;
        const std::optional<Json> answer = co_await api.status(tracking);
        if (self && answer) {
            self->status_ = *answer;
            self->render();
        }
    });
}

QCoro::Task<bool> StoreApplicationScreen::submit(TextFields request) {
    const QPointer<StoreApplicationScreen> self(this);
    const std::shared_ptr<SecureStorage> storage = storage_;
    return run([self, storage, request]() -> QCoro::Task<> {
        if (!self)
            co_return;
        const StoreApplicationApi api = self->client();
        // Only the first attempt creates a value. If the write below throws, nothing has been sent
        // and tracking_ keeps the value, so the next attempt stores and sends that same one.
        if (!self->tracking_)
            self->tracking_ = StoreApplicationApi::newTrackingValue();
        const QString tracking = *self->tracking_;
        // Stored before the call: a submit lost on the network is retried with the same value.
        storageOf(storage).write(kTrackingKey, tracking);
        // Captures are const in this lambda, so the fields are copied first and the copy is moved
        // into the call.
        TextFields body = request;
        const Json answer = co_await api.submit(tracking, std::move(body));
        if (self) {
            self->status_ = answer;
            self->render();
        }
    });
}

// Changes no application state, so status_ stays and the activation form remains with what was
// typed.
QCoro::Task<bool> StoreApplicationScreen::sendCode() {
    const QPointer<StoreApplicationScreen> self(this);
    return run([self]() -> QCoro::Task<> {
        if (!self || !self->tracking_)
            co_return;
        const StoreApplicationApi api = self->client();
        const QString tracking = *self->tracking_;
        co_await api.sendCode(tracking);
        if (self) {
            // Set before setError(), so the render that follows the changed text already finds the
            // Info kind. The flag is cleared when busy turns true, not when it ends, so the notice
            // outlives this operation.
            self->notice_ = true;
            self->step_->setError(appTr(QStringLiteral("أرسلنا رمز التحقق إلى بريدك."),
                                        QStringLiteral("We sent a code to your email.")));
        }
    });
}

QCoro::Task<bool> StoreApplicationScreen::activate(TextFields request) {
    const QPointer<StoreApplicationScreen> self(this);
    return run([self, request]() -> QCoro::Task<> {
        if (!self || !self->tracking_)
            co_return;
        const StoreApplicationApi api = self->client();
        const QString tracking = *self->tracking_;
        TextFields body = request;
        const Json answer = co_await api.activate(tracking, std::move(body));
        if (self) {
            // The answer replaces the Approved status. If it parses as Activated, render() swaps
            // the form for the card with the store address.
            self->status_ = answer;
            self->render();
        }
    });
}

QCoro::Task<bool> StoreApplicationScreen::startNewApplication() {
    const QPointer<StoreApplicationScreen> self(this);
    const std::shared_ptr<SecureStorage> storage = storage_;
    return run([self, storage]() -> QCoro::Task<> {
        // A failed delete keeps the value and the rejected status: nothing is forgotten
        // that is still stored.
        storageOf(storage).remove(kTrackingKey);
        if (self) {
            // With tracking_ empty, the next submit() creates a fresh value instead of reusing the
            // declined application's.
            self->tracking_.reset();
            self->status_.reset();
            self->render();
        }
        co_return;
    });
}

// Makes no service call, but still runs through the step so that it cannot overlap another
// operation and a bad store address shows as an error.
QCoro::Task<bool> StoreApplicationScreen::continueToSignIn() {
    const QPointer<StoreApplicationScreen> self(this);
    return run([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        const StoreApplicationStatus status = self->status();
        if (status.state != State::Activated || !status.storeUrl)
            co_return;
        // Worked out before the pop: if it throws, the page stays open. The origin then becomes
        // the page's result.
        const QUrl origin = self->client().storeOrigin(*status.storeUrl);
        if (shown(self))
            PageNavigator::of(self)->pop(QVariant::fromValue(origin));
        co_return;
    });
}

void StoreApplicationScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget can be shown many times. The flag is set before the task starts, so a later show
    // event does not start a second restore.
    if (!restored_) {
        restored_ = true;
        discardBool(restore(), "restore");
    }
}

void StoreApplicationScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void StoreApplicationScreen::retranslate() {
    page_->topBar()->setTitle(
        appTr(QStringLiteral("طلب الانضمام إلى كافلورا"), QStringLiteral("Join Kavlora")));
    // The stateless contents carry texts of the old language; the forms translate themselves.
    if (contentKind_ != int(State::None) && contentKind_ != int(State::Approved))
        contentKind_ = -1;
    // A card now has kind -1 and is rebuilt in the new language. A form still matches its kind, so
    // it only gets setBusy() and keeps the typed text.
    render();
}

// Draws everything from step_, notice_ and status_, so it may be called at any time and
// repeatedly. Operations call it while still busy, and the busy signal calls it again at the end.
void StoreApplicationScreen::render() {
    const bool busy = step_->isBusy();
    progress_->setVisible(busy);
    const QString message = step_->error();
    banner_->setKind(notice_ ? BannerKind::Info : BannerKind::Error);
    banner_->setMessage(message);
    banner_->setVisible(!message.isEmpty());
    renderContent();
}

void StoreApplicationScreen::renderContent() {
    const StoreApplicationStatus status = this->status();
    const bool busy = step_->isBusy();
    const int kind = int(status.state);
    // Same state, same widget: only the enabled state is updated. content_ is checked too, since
    // the QPointer turns null if the widget was deleted elsewhere.
    if (kind == contentKind_ && content_) {
        if (auto* form = applicationForm())
            form->setBusy(busy);
        else if (auto* form = activationForm())
            form->setBusy(busy);
        else
            for (auto* button : content_->findChildren<KitButton*>())
                if (!button->property("alwaysEnabled").toBool())
                    button->setEnabled(!busy);
        return;
    }
    if (content_) {
        // deleteLater() waits for the event loop, as the old content may hold the button whose
        // click is being handled. Hiding it first keeps both contents from showing together.
        content_->hide();
        content_->deleteLater();
    }
    contentKind_ = kind;
    // The forms take plain callbacks that Qt does not disconnect when the page dies, so each one
    // checks this pointer first.
    const QPointer<StoreApplicationScreen> self(this);

    switch (status.state) {
    case State::None: {
        content_ = new StoreApplicationForm(busy, [self](const TextFields& request) {
            if (self)
                discardBool(self->submit(request), "submit");
        });
        break;
    }
    case State::Approved: {
        content_ = new StoreActivationForm(
            busy,
            [self] {
                if (self)
                    discardBool(self->sendCode(), "send code");
            },
            [self](const TextFields& request) {
                if (self)
                    discardBool(self->activate(request), "activate");
            });
        break;
    }
    case State::Pending:
    case State::Rejected:
    case State::Activated: {
        auto* card = new GlassCard;
        card->setObjectName(QStringLiteral("StoreApplicationState"));
        QVBoxLayout* inside = card->contentLayout();
        inside->setSpacing(12);
        // Stays null for an activated application without a store address; that card then shows
        // only its text.
        KitButton* button = nullptr;
        if (status.state == State::Pending) {
            inside->addWidget(
                wrappedLabel(appTr(QStringLiteral("استلمنا طلبك وهو بانتظار مراجعة إدارة المنصة."),
                                   QStringLiteral("Your application is awaiting platform review.")),
                             card));
            button = new KitButton(
                appTr(QStringLiteral("تحديث الحالة"), QStringLiteral("Refresh status")),
                ButtonVariant::Text, QStringLiteral("refresh"), card);
            button->setObjectName(QStringLiteral("StoreApplicationRefresh"));
            connect(button, &QPushButton::clicked, this, [self] {
                if (self)
                    discardBool(self->refresh(), "refresh");
            });
        } else if (status.state == State::Rejected) {
            inside->addWidget(wrappedLabel(appTr(QStringLiteral("لم تتم الموافقة على الطلب."),
                                                 QStringLiteral("Your application was declined.")),
                                           card));
            if (status.reason) {
                auto* reason = wrappedLabel(*status.reason, card);
                reason->setObjectName(QStringLiteral("StoreApplicationReason"));
                reason->setProperty("kitRole", QStringLiteral("muted"));
                inside->addWidget(reason);
            }
            button = new KitButton(
                appTr(QStringLiteral("تقديم طلب جديد"), QStringLiteral("Start a new application")),
                ButtonVariant::Text, QStringLiteral("add"), card);
            button->setObjectName(QStringLiteral("StoreApplicationStartNew"));
            connect(button, &QPushButton::clicked, this, [self] {
                if (self)
                    discardBool(self->startNewApplication(), "start new");
            });
        } else {
            inside->addWidget(
                wrappedLabel(appTr(QStringLiteral("حسابك ومتجرك جاهزان."),
                                   QStringLiteral("Your account and store are ready.")),
                             card));
            if (status.storeUrl) {
                auto* host = wrappedLabel(*status.storeUrl, card);
                host->setObjectName(QStringLiteral("StoreApplicationStoreUrl"));
                // An address reads left to right even in the Arabic layout. Fixing the direction
                // also keeps AlignLeft from being mirrored.
                host->setLayoutDirection(Qt::LeftToRight);
                host->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                host->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                              Qt::TextSelectableByKeyboard);
                inside->addWidget(host);
                button = new KitButton(appTr(QStringLiteral("الذهاب لتسجيل الدخول"),
                                             QStringLiteral("Continue to sign in")),
                                       ButtonVariant::Filled, QStringLiteral("login"), card);
                button->setObjectName(QStringLiteral("StoreApplicationContinue"));
                // Always enabled; the guarded step itself ignores it while busy.
                button->setProperty("alwaysEnabled", true);
                connect(button, &QPushButton::clicked, this, [self] {
                    if (self)
                        discardBool(self->continueToSignIn(), "continue");
                });
            }
        }
        if (button) {
            // A card is often built by an operation that is still running: when refresh() turns
            // Pending into Rejected, the new button starts disabled and the render at the end of
            // the step enables it.
            if (!button->property("alwaysEnabled").toBool())
                button->setEnabled(!busy);
            inside->addWidget(button, 0, Qt::AlignLeading);
        }
        content_ = card;
        break;
    }
    }
    // The new content was made without a parent; adding it to the layout gives it one, and with it
    // an owner.
    contentLayout_->addWidget(content_);
}
