// The store application flow as the sign-in screen offers it: the page works over the sign-in
// screen's own secure storage, and an activated store brings the applicant back to a clean
// sign-in panel without touching the remembered sign-in store.
#include "auth/sign_in_screen.h"
#include "design_system/kit_text_field.h"
#include "employee/employee_local_store.h"
#include "employee/employee_shell.h"
#include "onboarding/onboarding_fixture.h"
#include "onboarding/store_application_entry.h"
#include "onboarding/store_application_screen.h"
#include "support/ui_wait.h"

#include <QPointer>

using namespace harness;

TEST_F(OnboardingTest, SignInPanelOpensTheFlowOverItsStorage) {
    Stores stores;
    stores.secure->write("kavelora.store_application_tracking", QString(64, '9'));
    service.on("GET", "/api/v1/store-applications/status",
               FakeResponse::json(200, {{"status", "activated"}, {"store_url", "new.127.0.0.1"}}));
    auto* screen = new SignInScreen(
        stores.options(), stores.identityStore(),
        std::make_shared<SecureEmployeeLocalStore>(stores.options()), [] {}, [] {});
    navigator.setHome(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    screen->passwordField()->setText("typed");

    ASSERT_TRUE(clickShown(screen, "StoreApplicationEntryButton"));
    QPointer<StoreApplicationScreen> page = qobject_cast<StoreApplicationScreen*>(navigator.top());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
    const auto asked = service.requestsTo("GET", "/api/v1/store-applications/status");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("authorization"), "Bearer " + std::string(64, '9'));

    ASSERT_TRUE(clickShown(page, "StoreApplicationContinue"));
    ASSERT_TRUE(waitUntil([&] { return navigator.depth() == 1; }));
    EXPECT_EQ(screen->passwordField()->text(), "");
    EXPECT_FALSE(stores.secret(StoreApplicationEntry::kSignInStoreKey));
    // Kept: reopening the page still shows the activated store.
    EXPECT_EQ(stores.secret("kavelora.store_application_tracking"), QString(64, '9'));
}
