/*
 * Shows one of two things in a stacked layout: the sign-in page, or an EmployeeShell when the
 * session has a store. Restoring, signing in and signing out each run as a step of the shared
 * GuardedStep and on success change session_ and api_. render() then builds the visible views from
 * those two, the remember flag and the step's busy state and error. The three text fields are the
 * exception: they are made once and moved from one set of views to the next. Steps hold a QPointer
 * to the screen and test it after waiting, as the screen may be gone by then.
 */
#include "auth/sign_in_screen.h"

#include "app/screen_frame.h"
#include "auth/mobile_auth_failure.h"
#include "auth/platform_dashboard.h"
#include "auth/session_controller.h"
#include "auth/session_storage.h"
#include "auth/sign_in_app_bar.h"
#include "auth/sign_in_body.h"
#include "auth/sign_in_error_banner.h"
#include "auth/sign_in_fields.h"
#include "auth/sign_in_panel.h"
#include "auth/signed_in_actions.h"
#include "auth/store_origin.h"
#include "design_system/glass_page.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_text_field.h"
#include "design_system/progress_ring.h"
#include "design_system/reading_alignment.h"
#include "employee/employee_shell.h"
#include "l10n/app_tr.h"
#include "onboarding/store_application_entry.h"
#include "shared/async.h"
#include "shared/errors.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The text of a failure without a server message.
QString failureText(const std::exception& failure) {
    // The type decides: a refused request has a status to show, so 422 gets its own text and a 503
    // reads "Failed (503).", while other exceptions fall through to the general text.
    if (const auto* service = dynamic_cast<const MobileAuthFailure*>(&failure)) {
        const int status = service->statusCode();
        if (status == 422)
            return appTr(QStringLiteral("بيانات غير صحيحة."), QStringLiteral("Check details."));
        return appTr(QStringLiteral("تعذّر الطلب (%1)."), QStringLiteral("Failed (%1)."))
            .arg(leftToRightRun(QString::number(status)));
    }
    // No connection, a time-out, an oversized or malformed answer, a refused origin: nothing
    // with a status to name.
    return appTr(QStringLiteral("تعذّر إكمال الطلب. تحقّق من الاتصال وحاول مجددًا."),
                 QStringLiteral("The request could not be completed. Check the connection and "
                                "try again."));
}

// A cafeId of 0 or below counts as no store, just like an unset one.
bool hasStore(const MobileSession& session) {
    return session.cafeId && *session.cafeId > 0;
}

// Decides whether render() may keep the running workspace. A field of the session that the
// workspace depends on belongs in this comparison, or a change to it would leave the old workspace
// on screen.
bool sameSession(const MobileSession& a, const MobileSession& b) {
    return a.token == b.token && a.cafeId == b.cafeId && a.origin == b.origin && a.role == b.role &&
           a.userId == b.userId && a.name == b.name && a.isPlatformAdmin == b.isPlatformAdmin;
}

// Turns a step's Task<bool> into the plain task that is started without waiting, dropping the
// result. Taking it by value keeps the inner task alive in this coroutine until it ends.
QCoro::Task<> discard(QCoro::Task<bool> task) {
    co_await std::move(task);
}

} // namespace

SignInScreen::SignInScreen(StorageOptions storage, SecureLocalIdentityStore identityStore,
                           std::shared_ptr<EmployeeLocalStore> localStore,
                           std::function<void()> onChangeLanguage,
                           std::function<void()> onChangeAppearance, QWidget* parent)
    : QWidget(parent)
    , storage_(std::move(storage))
    , identityStore_(std::move(identityStore))
    , localStore_(std::move(localStore))
    , onChangeLanguage_(std::move(onChangeLanguage))
    , onChangeAppearance_(std::move(onChangeAppearance)) {
    setObjectName(QStringLiteral("SignInScreen"));
    // Made before anything else, because render() asks it for the busy state and the error.
    step_ = new GuardedStep(this, QStringLiteral("SignIn"));
    connect(step_, &GuardedStep::busyChanged, this, &SignInScreen::render);
    connect(step_, &GuardedStep::errorChanged, this, &SignInScreen::render);

    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    page_ = new GlassPage(this);
    page_->setObjectName(QStringLiteral("SignInPage"));
    stack_->addWidget(page_);

    const QPointer<SignInScreen> self(this);
    appBar_ = new SignInAppBar(onChangeLanguage_, onChangeAppearance_, page_);
    connect(appBar_, &GlassTopBar::backRequested, this, [self] {
        if (PageNavigator* navigator = self ? PageNavigator::of(self) : nullptr)
            navigator->maybePop();
    });
    page_->setTopBar(appBar_);
    body_ = new SignInBody;
    GlassPage::BodyOptions options;
    options.padding = QMargins(SignInBody::kPadding, SignInBody::kPadding, SignInBody::kPadding,
                               SignInBody::kPadding);
    options.scrollable = true;
    options.centreVertically = true;
    setPageBody(page_, body_, PageKind::Form, options);

    // Made once for the life of the screen, so what was typed survives the panels that render()
    // replaces.
    email_ = new KitTextField({}, this);
    password_ = new KitTextField({}, this);
    code_ = new KitTextField({}, this);
    SignInFields::prepareEmail(email_);
    SignInFields::preparePassword(password_);
    SignInFields::prepareCode(code_);
    // Enter in the e-mail field moves on to the password; there it signs in.
    email_->setSubmitsOnEnter(false);
    connect(email_->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { password_->lineEdit()->setFocus(); });
    detachFields();

    // Draws the form first, then starts the restore. The restore has to come last: its step can
    // signal a busy change, and render() needs the bar, the body and the fields to exist.
    render();
    fireAndForget(discard(restore()), "SignIn", "restore");
}

bool SignInScreen::isBusy() const {
    return step_->isBusy();
}

QString SignInScreen::error() const {
    return step_->error();
}

// Rendering replaces the panel that holds the box whose signal led here. That works because the
// old views are deleted later and not at once.
void SignInScreen::setRemember(bool remember) {
    if (remember_ == remember)
        return;
    remember_ = remember;
    render();
}

bool SignInScreen::canGoBack() const {
    return !step_->isBusy() && !session_;
}

// An unset api_ stands for the configured default service; it is set when a session is tied to a
// client of its own.
MobileAuthApi SignInScreen::currentClient() const {
    return api_ ? *api_ : MobileAuthApi::configured();
}

// Asks the store remembered from the last sign-in, or the default service if none is saved,
// whether the stored token still gives a session.
QCoro::Task<bool> SignInScreen::restore() {
    const QPointer<SignInScreen> self(this);
    const StorageOptions storage = storage_;
    const SecureLocalIdentityStore identityStore = identityStore_;
    return step_->run(
        [self, storage, identityStore]() -> QCoro::Task<> {
            std::optional<MobileAuthApi> client;
            if (storage.secure)
                client = StoreApplicationEntry::savedStoreApi(*storage.secure);
            const SessionController controller(client.value_or(MobileAuthApi::configured()),
                                               PlatformSessionStorage(storage), identityStore);
            const std::optional<MobileSession> session = co_await controller.restoreSession();
            // The screen can be destroyed during the wait above, which turns self null; hence the
            // test here and again before the members are written.
            if (!session && self)
                self->loadSavedCredentials();
            if (!self)
                co_return;
            self->session_ = session;
            // Session and client go together: without a session the remembered store's client is
            // dropped, and currentClient() returns to the default.
            self->api_ = session ? client : std::nullopt;
        },
        failureText);
}

// Fills empty fields only, so text typed while the restore was running is kept. After a sign-out
// the password comes back this way, since signing in had emptied it, while an e-mail still in its
// field stays.
void SignInScreen::loadSavedCredentials() {
    const std::optional<SavedCredentials> saved =
        PlatformSessionStorage(storage_).readSavedCredentials();
    if (!saved)
        return;
    if (email_->text().isEmpty())
        email_->setText(saved->email);
    if (password_->text().isEmpty())
        password_->setText(saved->password);
}

QCoro::Task<bool> SignInScreen::signIn() {
    // The e-mail is trimmed, so one made of spaces counts as missing. The password is taken as
    // typed, because spaces can be part of it.
    const QString email = email_->text().trimmed();
    const QString password = password_->text();
    if (email.isEmpty() || password.isEmpty()) {
        step_->setError(appTr(QStringLiteral("أدخل البريد وكلمة المرور."),
                              QStringLiteral("Enter email and password.")));
        // The person is on this screen: on to what is missing.
        if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            (email.isEmpty() ? email_ : password_)->setFocus(Qt::OtherFocusReason);
        // This function is not a coroutine itself, so an early exit has to build a finished task
        // that yields false.
        return []() -> QCoro::Task<bool> { co_return false; }();
    }
    if (step_->isBusy())
        return []() -> QCoro::Task<bool> { co_return false; }();

    const QPointer<SignInScreen> self(this);
    const StorageOptions storage = storage_;
    const SecureLocalIdentityStore identityStore = identityStore_;
    const QString code = code_->text().trimmed();
    // The step works on these copies and not on the widgets, which may be gone when the answer
    // arrives.
    const bool remember = remember_;
    return step_->run(
        [self, storage, identityStore, code, email, password, remember]() -> QCoro::Task<> {
            // Always the default service origin: a remembered store does not decide where
            // one signs in.
            MobileAuthApi client = MobileAuthApi::configured();
            const SessionController controller(client, PlatformSessionStorage(storage),
                                               identityStore);
            const MobileSession session = co_await controller.signIn(code, email, password);
            // The session may belong to a store at another origin than the one signed in to; later
            // calls then go there. A session without an origin keeps the default client.
            if (session.origin && validateStoreOrigin(*session.origin) != client.origin())
                client = MobileAuthApi(validateStoreOrigin(*session.origin));
            // restore() picks its client from this saved store at the next start.
            if (storage.secure)
                StoreApplicationEntry::saveStore(*storage.secure, client.origin());
            const PlatformSessionStorage sessionStorage(storage);
            // An unticked box also removes credentials that an earlier sign-in had saved.
            if (remember)
                sessionStorage.writeSavedCredentials(email, password);
            else
                sessionStorage.deleteSavedCredentials();
            // The storage work above comes before this test, so a sign-in that succeeds after the
            // screen has closed is still remembered.
            if (!self)
                co_return;
            // Emptied on success only: after a failure the step has raised before this point, and
            // the person can correct what was typed.
            self->password_->setText({});
            self->code_->setText({});
            self->api_ = client;
            self->session_ = session;
            self->render();
        },
        failureText);
}

// Takes the session by value, as the views that hold the original may be replaced while the server
// is answering.
QCoro::Task<bool> SignInScreen::signOut(MobileSession session) {
    const QPointer<SignInScreen> self(this);
    const StorageOptions storage = storage_;
    const SecureLocalIdentityStore identityStore = identityStore_;
    const std::optional<MobileAuthApi> api = api_;
    return step_->run(
        [self, storage, identityStore, api, session]() -> QCoro::Task<> {
            const SessionController controller(api.value_or(MobileAuthApi::configured()),
                                               PlatformSessionStorage(storage), identityStore);
            // Raises before anything local goes when the server refuses (401 counts as done).
            co_await controller.signOut(session);
            if (!self)
                co_return;
            // Not reached if the server call raised, in which case session_ stays and the person
            // remains signed in. Otherwise the fields are filled before render() brings the form
            // back.
            self->loadSavedCredentials();
            self->api_.reset();
            self->session_.reset();
            self->render();
        },
        failureText);
}

// Takes over the session of another store, as reported by the workspace. Both checks on the origin
// come before the first write, so a refused one leaves the token, the saved store and the current
// session unchanged. A throw here reaches the workspace when it awaits the task.
QCoro::Task<> SignInScreen::storeChanged(MobileSession session) {
    if (!session.origin)
        throw StateError(QStringLiteral("The switched session carries no store origin."));
    const QUrl origin = validateStoreOrigin(*session.origin);
    PlatformSessionStorage(storage_).writeToken(session.token);
    if (storage_.secure)
        StoreApplicationEntry::saveStore(*storage_.secure, origin);
    api_ = MobileAuthApi(origin);
    session_ = session;
    // The new session differs from the workspace's, so this replaces the very workspace that is
    // waiting for this call; it is deleted later, once control is back in the event loop.
    render();
    co_return;
}

// Captures its own copy of the session and a guarded pointer, so a view may keep the action for as
// long as it likes, even past the screen's end.
std::function<void()> SignInScreen::signOutAction(const MobileSession& session) {
    const QPointer<SignInScreen> self(this);
    return [self, session] {
        // While a step runs this does nothing: run() drops it.
        if (self)
            fireAndForget(discard(self->signOut(session)), "SignIn", "sign-out");
    };
}

// Drops the secrets typed so far and any old error when another store is chosen; the e-mail stays.
void SignInScreen::storeSelected() {
    password_->setText({});
    code_->setText({});
    step_->clearError();
}

void SignInScreen::detachFields() {
    // The fields belong to the screen, not to the views that come and go around them.
    for (KitTextField* field : {email_, password_, code_}) {
        // A widget deletes its children, so a field left inside an old panel would be destroyed
        // with it and the screen's pointer would dangle.
        field->setParent(this);
        // As a direct child of the screen a field has no place in a layout and would otherwise
        // show up over the page.
        field->hide();
    }
}

// Brings the screen in line with the current state and may run at any time. With a store it ends
// early at the workspace; otherwise it removes any workspace and builds the page's views afresh.
void SignInScreen::render() {
    const bool busy = step_->isBusy();
    if (session_ && hasStore(*session_)) {
        // An unchanged session keeps its workspace, and with it whatever is open there, when a
        // step merely starts or ends.
        if (!workspace_ || !sameSession(workspace_->session(), *session_)) {
            if (workspace_) {
                stack_->removeWidget(workspace_);
                workspace_->hide();
                workspace_->deleteLater();
            }
            const QPointer<SignInScreen> self(this);
            EmployeeShell::SessionChanged onSessionChanged =
                [self](MobileSession changed) -> QCoro::Task<> {
                if (!self)
                    throw StateError(QStringLiteral("The sign-in screen has closed."));
                co_await self->storeChanged(std::move(changed));
            };
            workspace_ = new EmployeeShell(*session_, signOutAction(*session_), std::nullopt,
                                           localStore_, identityStore_, std::move(onSessionChanged),
                                           onChangeLanguage_, onChangeAppearance_);
            // The layout makes the workspace a child of the screen, which is why it is created
            // without a parent.
            stack_->addWidget(workspace_);
        }
        stack_->setCurrentWidget(workspace_);
        // The page shows again only after a sign-out, and then from its top.
        page_->scrollToTop();
        return;
    }
    if (workspace_) {
        stack_->removeWidget(workspace_);
        workspace_->hide();
        workspace_->deleteLater();
        // Reset so that a later session with a store gets a new workspace instead of the one about
        // to be deleted.
        workspace_ = nullptr;
    }
    stack_->setCurrentWidget(page_);
    // Signed in, the page turns into a list, opened from its top; signed out again, a form.
    setPageKind(page_, session_ ? PageKind::List : PageKind::Form);

    const QString language = appLanguage();
    const bool arabic = language == QLatin1String("ar");
    const PageNavigator* navigator = PageNavigator::of(this);
    const QWidget* ownPage = navigator ? navigator->pageOf(this) : nullptr;
    // Back needs a page underneath: it is off on the navigator's home page and also when the
    // screen is in no navigator, where ownPage is null.
    const bool pageBelow = ownPage && ownPage != navigator->home();
    appBar_->configure(language, themeFor(this).dark(), !session_ && pageBelow);

    // Has to come before setViews() below, which schedules the old panel, and whatever it still
    // contains, for deletion.
    detachFields();
    SignInFields::translate(email_, password_, code_);
    QList<QWidget*> views;
    const QString error = step_->error();
    SignInPanel* panel = nullptr;
    if (!session_) {
        const QPointer<SignInScreen> self(this);
        auto* fields =
            new SignInFields(email_, password_, code_, !busy, remember_, [self](bool on) {
                // Looks at the busy state at the time of the click, since the box belongs to a
                // panel built earlier.
                if (self && !self->isBusy())
                    self->setRemember(on);
            });
        std::function<void()> submit;
        if (!busy)
            submit = [self] {
                if (self)
                    fireAndForget(discard(self->signIn()), "SignIn", "sign-in");
            };
        panel = new SignInPanel(
            arabic, fields, busy, storage_.secure,
            [self](const QUrl&) {
                if (self)
                    self->storeSelected();
            },
            std::move(submit), error);
        views.append(panel);
    } else if (session_->isPlatformAdmin && !session_->cafeId) {
        // Asks whether cafeId is unset, not whether it is positive, so an administrator's session
        // with a cafeId of 0 gets the other view.
        views.append(new PlatformDashboard(currentClient(), *session_, busy,
                                           signOutAction(*session_), localStore_));
    } else {
        views.append(new SignedInActions(currentClient(), *session_, busy, signOutAction(*session_),
                                         localStore_));
    }
    // The spinner takes precedence over an error. The banner below is for signed-in views alone,
    // because signed out the panel shows the error itself.
    if (busy) {
        auto* spinner = new QWidget;
        auto* row = new QVBoxLayout(spinner);
        row->setContentsMargins(0, 16, 0, 0);
        auto* ring = new ProgressRing(28, spinner);
        ring->setObjectName(QStringLiteral("SignInSpinner"));
        row->addWidget(ring, 0, Qt::AlignHCenter);
        views.append(spinner);
    } else if (!error.isEmpty() && session_) {
        auto* holder = new QWidget;
        auto* row = new QVBoxLayout(holder);
        row->setContentsMargins(0, 12, 0, 0);
        row->addWidget(new SignInErrorBanner(error, holder));
        views.append(holder);
    }
    // Each view in the list is new, so the previous ones all go, including one whose signal may
    // have caused this render.
    body_->setViews(views);
    // Signing in is what the page is for: its button shows even at the smallest window.
    page_->setMainAction(panel ? panel->submitButton() : nullptr);
}

void SignInScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The views fix their texts when they are built, so a new language means building them again.
    // A palette change just refreshes the bar, handing its current back state in again.
    if (event->type() == QEvent::LanguageChange)
        render();
    else if (event->type() == QEvent::PaletteChange)
        appBar_->configure(appLanguage(), themeFor(this).dark(), appBar_->isBackVisible());
}

// Applies the same rule for the back control as render(); the two have to be changed together.
void SignInScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Whether a page lies below is known only once the screen sits in the navigator.
    const PageNavigator* navigator = PageNavigator::of(this);
    const QWidget* ownPage = navigator ? navigator->pageOf(this) : nullptr;
    appBar_->setBackVisible(!session_ && ownPage && ownPage != navigator->home());
}
