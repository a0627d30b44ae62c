#include "app/kavelora_app.h"

#include "app/page_navigator.h"
#include "app/start_page.h"
#include "app/startup_error_page.h"
#include "auth/session_storage.h"
#include "auth/sign_in_screen.h"
#include "auth/store_origin.h"
#include "design_system/kit_motion.h"
#include "employee/employee_shell.h"
#include "l10n/app_tr.h"
#include "l10n/qt_texts.h"
#include "onboarding/store_application_entry.h"
#include "platform/settings.h"
#include "platform/window_chrome.h"
#include "shared/async.h"
#include "shared/errors.h"
#include "station/station_setup_screen.h"
#include "updates/update_surface.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString storedLanguage(const Preferences& preferences) {
    const auto value = preferences.getString(QString::fromLatin1(KaveloraApp::kLanguageKey));
    if (value && (*value == QLatin1String("ar") || *value == QLatin1String("en") ||
                  *value == QLatin1String("ur")))
        return *value;
    return QStringLiteral("ar");
}

QString nextLanguage(const QString& language) {
    if (language == QLatin1String("ar"))
        return QStringLiteral("en");
    if (language == QLatin1String("en"))
        return QStringLiteral("ur");
    return QStringLiteral("ar");
}

bool sameIdentity(const std::optional<LocalIdentityRecord>& a,
                  const std::optional<LocalIdentityRecord>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || a->toJson() == b->toJson();
}

// The callbacks are run from buttons, where an exception would end the program: a failure
// to store the preference is logged instead (the change itself has already taken effect).
std::function<void()> logged(std::function<void()> action, const char* what) {
    return [action = std::move(action), what] {
        try {
            action();
        } catch (const std::exception& error) {
            qWarning().noquote() << QStringLiteral("[KaveloraApp] %1 error: %2")
                                        .arg(QLatin1String(what), QString::fromUtf8(error.what()));
        }
    };
}

// Runs `change` (a new language or appearance) with the keyboard focus kept on the control
// that had it. Screens rebuilt for the new look, at once or from the event loop, put a new
// control of the same name where the old one stood, and Qt hands the focus of a hidden
// control to whatever comes next (the top bar's refresh, the tab bar), where the next Space
// would act.
void keepingFocus(QWidget* window, const std::function<void()>& change) {
    const QPointer<QWidget> focused = QApplication::focusWidget();
    if (!focused || !window || !window->isAncestorOf(focused)) {
        change();
        return;
    }
    const QString name = focused->objectName();
    const QByteArray kind = focused->metaObject()->className();
    const QPointer<QWidget> root(window);
    const auto restore = [root, focused, name, kind] {
        if (!root)
            return;
        const auto usable = [](const QWidget* w) {
            return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
        };
        QWidget* now = QApplication::focusWidget();
        if (now && (now == focused || (!name.isEmpty() && now->objectName() == name)) &&
            usable(now))
            return;
        QWidget* target = focused && usable(focused) ? focused.data() : nullptr;
        if (!target && !name.isEmpty())
            for (QWidget* w : root->findChildren<QWidget*>(name))
                if (w != focused && w->metaObject()->className() == kind && usable(w)) {
                    target = w;
                    break;
                }
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    };
    change();
    restore();
    // Once more after the rebuilds the change queued.
    QMetaObject::invokeMethod(window, restore, Qt::QueuedConnection);
}

} // namespace

KaveloraApp::KaveloraApp(std::shared_ptr<Preferences> preferences,
                         std::shared_ptr<SecureStorage> secure, MethodMessenger* chrome,
                         QWidget* parent)
    : QWidget(parent)
    , preferences_(std::move(preferences))
    , storage_{std::move(secure), preferences_}
    , chrome_(chrome)
    , identityStore_(storage_) {
    setObjectName(QStringLiteral("KaveloraApp"));
    locale_ = storedLanguage(*preferences_);
    const auto dark = preferences_->getBool(QString::fromLatin1(kDarkModeKey));
    mode_ = dark && *dark ? ThemeMode::Dark : ThemeMode::Light;
    applyLook();
    sendWindowTheme();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator_ = new PageNavigator;
    layout->addWidget(
        new UpdateSurface(preferences_, navigator_, ReleaseClient{}, navigator_, this));
    rebuild();

    // Not waited for: the start page shows until the record has been read.
    QTimer::singleShot(0, this, &KaveloraApp::loadIdentity);
}

std::shared_ptr<EmployeeLocalStore> KaveloraApp::localStore() {
    if (!localStore_)
        localStore_ = std::make_shared<SecureEmployeeLocalStore>(storage_);
    return localStore_;
}

void KaveloraApp::loadIdentity() {
    identity_ = identityStore_.loadCurrent();
    if (identity_ && !identity_->origin.isEmpty()) {
        // Records are stored only with origins that passed the rules; one that no longer
        // does (edited, or left by an older version) cannot be used: signed out locally.
        try {
            validateStoreOrigin(QUrl(identity_->origin, QUrl::StrictMode));
        } catch (const std::exception& error) {
            qWarning().noquote() << "[KaveloraApp] stored identity refused:" << error.what();
            PlatformSessionStorage(storage_).deleteToken();
            identityStore_.clearCurrent();
            identity_.reset();
        }
    }
    identityChecked_ = true;
    rebuild();
}

void KaveloraApp::changeLanguage() {
    locale_ = nextLanguage(locale_);
    keepingFocus(window(), [this] {
        applyLook();
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(this, &change);
    });
    sendWindowTheme();
    preferences_->setString(QString::fromLatin1(kLanguageKey), locale_);
}

void KaveloraApp::changeAppearance() {
    mode_ = mode_ == ThemeMode::Light ? ThemeMode::Dark : ThemeMode::Light;
    // The new theme fades in over the old one (200 ms, linear), as the frame promises.
    keepingFocus(window(), [this] { KitMotion::crossFadeWindows([this] { applyLook(); }); });
    sendWindowTheme();
    preferences_->setBool(QString::fromLatin1(kDarkModeKey), mode_ == ThemeMode::Dark);
}

QCoro::Task<> KaveloraApp::signOut() {
    const QPointer<KaveloraApp> self(this);
    const std::optional<MobileSession> session =
        shownIdentity_ ? std::optional(shownIdentity_->toSession()) : std::nullopt;
    const StorageOptions storage = storage_;
    const SecureLocalIdentityStore identityStore = identityStore_;

    if (session && session->origin) {
        try {
            const MobileAuthApi api(*session->origin);
            co_await api.signOut(*session);
        } catch (const std::exception& error) {
            // Best effort: the local sign-out goes ahead whatever the server said.
            qDebug().noquote() << "[KaveloraApp] server sign-out error:" << error.what();
        }
    }
    PlatformSessionStorage(storage).deleteToken();
    identityStore.clearCurrent();
    if (!self)
        co_return;
    self->identity_.reset();
    self->rebuild();
}

QCoro::Task<> KaveloraApp::sessionChanged(MobileSession session) {
    if (!session.origin)
        throw StateError(QStringLiteral("The switched session carries no store origin."));
    PlatformSessionStorage(storage_).writeToken(session.token);
    if (storage_.secure)
        StoreApplicationEntry::saveStore(*storage_.secure, *session.origin);
    identity_ = LocalIdentityRecord::fromSession(session, *session.origin);
    if (route_ == Route::Workspace && routeOf(identity_) == Route::Workspace) {
        // The workspace that switched already holds the new session; a new one would drop
        // its tab, its message and its state. Sign-out now goes with the new session.
        shownIdentity_ = identity_;
        co_return;
    }
    rebuild();
}

KaveloraApp::Route KaveloraApp::routeOf(const std::optional<LocalIdentityRecord>& identity) {
    if (!identity || (identity->isPlatformAdmin && identity->cafeId == 0))
        return Route::SignIn;
    const bool kiosk = identity->isKiosk ||
                       identity->role == std::optional(QStringLiteral("kiosk")) ||
                       identity->toSession().isKiosk;
    return kiosk ? Route::StationSetup : Route::Workspace;
}

void KaveloraApp::rebuild() {
    const Route route = identityChecked_ ? routeOf(identity_) : Route::Start;
    std::optional<MobileSession> session;
    if (route == Route::StationSetup || route == Route::Workspace)
        session = identity_->toSession();
    // The sign-in screen keeps its own state across identities; the other homes are made
    // for one identity.
    const std::optional<LocalIdentityRecord> forIdentity =
        route == Route::SignIn || route == Route::Start ? std::nullopt : identity_;
    if (navigator_->home() && route == route_ && sameIdentity(forIdentity, shownIdentity_))
        return;
    route_ = route;
    shownIdentity_ = forIdentity;
    navigator_->setHome(buildHome(route, session));
}

QWidget* KaveloraApp::buildHome(Route route, const std::optional<MobileSession>& session) {
    switch (route) {
    case Route::Start:
        break;
    case Route::SignIn:
        return new SignInScreen(storage_, identityStore_, localStore(), languageAction(),
                                appearanceAction());
    case Route::StationSetup:
        try {
            return new StationSetupScreen(
                MobileAuthApi(session->origin.value_or(appSettings().serviceOrigin)), *session,
                storage_, signOutAction(), languageAction(), appearanceAction());
        } catch (const std::exception& error) {
            // Only a default service origin that breaks the origin rules gets here.
            return new StartupErrorPage(QString::fromUtf8(error.what()));
        }
    case Route::Workspace: {
        const QPointer<KaveloraApp> self(this);
        EmployeeShell::SessionChanged onSessionChanged =
            [self](MobileSession changed) -> QCoro::Task<> {
            if (!self)
                throw StateError(QStringLiteral("The application has closed."));
            co_await self->sessionChanged(std::move(changed));
        };
        return new EmployeeShell(*session, signOutAction(), std::nullopt, localStore(),
                                 identityStore_, std::move(onSessionChanged), languageAction(),
                                 appearanceAction());
    }
    }
    return new StartPage;
}

void KaveloraApp::applyLook() {
    setAppLanguage(locale_);
    applyQtTexts(locale_);
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        applyKaveloraTheme(application, mode_, locale_);
    setLayoutDirection(layoutDirectionForLanguage(locale_));
}

void KaveloraApp::sendWindowTheme() {
    windowChrome::sendWindowTheme(chrome_, mode_ == ThemeMode::Dark, locale_);
}

std::function<void()> KaveloraApp::languageAction() {
    const QPointer<KaveloraApp> self(this);
    return logged(
        [self] {
            if (self)
                self->changeLanguage();
        },
        "language preference");
}

std::function<void()> KaveloraApp::appearanceAction() {
    const QPointer<KaveloraApp> self(this);
    return logged(
        [self] {
            if (self)
                self->changeAppearance();
        },
        "appearance preference");
}

std::function<void()> KaveloraApp::signOutAction() {
    const QPointer<KaveloraApp> self(this);
    return [self] {
        if (self)
            fireAndForget(self->signOut(), "KaveloraApp", "sign-out");
    };
}
