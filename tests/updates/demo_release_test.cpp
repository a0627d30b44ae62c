// The demo service's release management: what `make demo` gives the administrator.
#include "design_system/confirm_dialog.h"
#include "l10n/app_tr.h"
#include "platform/file_chooser.h"
#include "support/demo_release_routes.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"
#include "updates/published_release_card.h"
#include "updates/release_management_screen.h"
#include "updates/release_publish_form.h"
#include "updates/release_upload.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs each test against a fake service carrying the demo's release routes. The app language is
// shared state, so SetUp fixes English for the text comparisons and TearDown puts Arabic back for
// the tests that follow.
class DemoReleaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        setAppLanguage(QStringLiteral("en"));
        // The predicate decides who counts as administrator: "admin" passes, so the session for
        // "someone-else" is refused. The last argument is the release host, which reappears in the
        // URL an upload returns.
        installReleaseDemo(
            fake, [](const std::string& token) { return token == "admin"; }, "127.0.0.1");
    }
    void TearDown() override { setAppLanguage(QStringLiteral("ar")); }

    MobileSession session(const QString& token) const {
        MobileSession s;
        s.token = token;
        s.origin = fake.origin();
        return s;
    }

    FakeService fake;
};

} // namespace

TEST_F(DemoReleaseTest, AdministratorSeesThePublishedReleasesAndOthersAreRefused) {
    ReleaseManagementScreen screen(session("admin"));
    ASSERT_TRUE(waitUntil([&] { return screen.isLoaded(); }));
    for (ReleasePlatform platform :
         {ReleasePlatform::ios, ReleasePlatform::android, ReleasePlatform::windows})
        EXPECT_TRUE(
            screen.card(platform)->subtitleLabel()->text().startsWith("Version 1.1.0 · Build 47"));
    // The Windows form starts with a payload that passes the clients' record rules.
    ReleasePublishForm* windows = screen.form(ReleasePlatform::windows);
    // The lambda hands the parser the form's current text for each key. Nothing is typed here, so
    // the draft is judged purely on what the demo prefilled.
    const auto draft = parseReleaseDraft(
        ReleasePlatform::windows, [&](const QString& key) { return windows->fieldText(key); });
    EXPECT_TRUE(draft.has_value());

    ReleaseManagementScreen staff(session("someone-else"));
    // Waiting for idle alone could end before the refusal is shown, so the error text is part of
    // the condition.
    ASSERT_TRUE(waitUntil([&] { return !staff.isBusy() && !staff.error().isEmpty(); }));
    EXPECT_EQ(staff.error(), "Only the platform administrator manages releases.");
}

TEST_F(DemoReleaseTest, PublishedAndroidReleaseStaysForTheRun) {
    ReleaseManagementScreen screen(session("admin"));
    ASSERT_TRUE(waitUntil([&] { return screen.isLoaded(); }));
    ReleasePublishForm* android = screen.form(ReleasePlatform::android);
    android->setFieldText("version", "1.2.0");
    android->setFieldText("build", "48");
    ConfirmDialog::setNextAnswer(true);
    runTask(android->confirm());
    // Wait until the POST is recorded and the screen is idle; otherwise the second screen could
    // load before the new release is stored.
    ASSERT_TRUE(waitUntil([&] {
        return !screen.isBusy() && !fake.requestsTo("POST", "/api/v1/admin/releases").empty();
    }));

    // A new screen shares no state with the first, so 1.2.0 must come from the service. The iOS
    // check shows that publishing one platform leaves another's entry alone.
    ReleaseManagementScreen again(session("admin"));
    ASSERT_TRUE(waitUntil([&] { return again.isLoaded(); }));
    EXPECT_TRUE(again.card(ReleasePlatform::android)
                    ->subtitleLabel()
                    ->text()
                    .startsWith("Version 1.2.0 · Build 48"));
    EXPECT_TRUE(again.card(ReleasePlatform::ios)
                    ->subtitleLabel()
                    ->text()
                    .startsWith("Version 1.1.0 · Build 47"));
}

TEST_F(DemoReleaseTest, ChunksAreAssembledAndAnsweredOnTheReleaseHost) {
    QTemporaryDir dir;
    QFile file(dir.filePath("kavelora setup.exe"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 2 × 1,048,576 + 1 bytes, one more than 2 MiB, which is expected to go out as two POSTs.
    file.write(QByteArray(2'097'153, 'w'));
    file.close();
    const QString url =
        runTask(uploadWindowsInstaller(fake.origin(), "admin", file.fileName(), {}));
    // The space in the file name has to come back percent-encoded as %20.
    EXPECT_EQ(url, "https://127.0.0.1/releases/windows/kavelora%20setup.exe");
    EXPECT_EQ(fake.requestsTo("POST", "/api/v1/admin/releases/windows").size(), 2u);
}
