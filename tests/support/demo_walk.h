#pragma once

// A person's walk through the demo that `make demo` runs: the demo service as a child process,
// the root's stores in one language and appearance, a root signed in with a demo account and
// its workspace. The screen tour takes its pictures along such a walk; the dialog key table
// opens the same dialogs along it.
#include "app/kavelora_app.h"
#include "app/page_navigator.h"
#include "auth/sign_in_screen.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_text_field.h"
#include "employee/employee_shell.h"
#include "l10n/app_tr.h"
#include "support/app_harness.h"
#include "support/demo_process.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace demo_walk {

struct Account {
    const char* email;
    const char* password;
};
inline constexpr Account kOwner{"owner@demo.kavlora.test", "demo-owner-2026"};
inline constexpr Account kCommissary{"commissary@demo.kavlora.test", "demo-commissary-2026"};
inline constexpr Account kKiosk{"kiosk@demo.kavlora.test", "demo-kiosk-2026"};
inline constexpr Account kAdmin{"admin@demo.kavlora.test", "demo-admin-2026"};

class DemoWalk {
public:
    // Started by start() only, so a walk that is not taken costs nothing.
    std::optional<DemoProcess> demo;
    harness::Stores stores;

    // Starts the demo service and sets the stores' language and appearance; the text is why
    // the walk cannot be taken (the service is not built), empty when it can.
    std::string start(const char* language, ThemeMode mode) {
        demo.emplace();
        if (!demo->built())
            return "kavelora_demo_service is not built next to this test";
        if (!demo->origin().isValid())
            return "the demo service named no origin";
        harness::useServiceOrigin(demo->origin());
        KitMotion::setReducedMotion(true);
        stores.preferences->setString("app.language", QString::fromLatin1(language));
        stores.preferences->setBool("app.darkMode", mode == ThemeMode::Dark);
        return {};
    }
    // Puts back what start() changed for the tests that follow.
    static void finish() {
        KitMotion::setReducedMotion(std::nullopt);
        applyKaveloraTheme(qApp, ThemeMode::Light, QStringLiteral("ar"));
        setAppLanguage(QStringLiteral("ar"));
    }

    std::unique_ptr<KaveloraApp> makeRoot(QSize size) {
        auto root = std::make_unique<KaveloraApp>(stores.preferences, stores.secure, nullptr);
        root->resize(size);
        root->show();
        return root;
    }

    static void signIn(KaveloraApp& root, Account account) {
        ASSERT_TRUE(waitUntil([&] { return root.route() == KaveloraApp::Route::SignIn; }));
        auto* screen = qobject_cast<SignInScreen*>(root.navigator()->home());
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
        screen->emailField()->setText(QString::fromLatin1(account.email));
        screen->passwordField()->setText(QString::fromLatin1(account.password));
        ASSERT_TRUE(harness::clickShown(&root, "SignInSubmit"));
        ASSERT_TRUE(waitUntil([&] { return screen->session().has_value() && !screen->isBusy(); }))
            << screen->error().toStdString();
    }

    // The signed-in workspace once its overview is in; none when it never came.
    static EmployeeShell* workspace(KaveloraApp& root) {
        EmployeeShell* shell = nullptr;
        waitUntil([&] {
            shell = qobject_cast<EmployeeShell*>(root.navigator()->top());
            if (!shell)
                shell = harness::shown<EmployeeShell>(&root);
            return shell && shell->overview().has_value() && !shell->isLoading();
        });
        return shell;
    }
};

} // namespace demo_walk
