// Release management against the loopback fake: loading, publishing, drafts and uploads.
#include "updates/release_management_screen.h"

#include "design_system/confirm_dialog.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/guarded_step.h"
#include "design_system/snack_bar_host.h"
#include "l10n/app_tr.h"
#include "platform/file_chooser.h"
#include "release_signer.h"
#include "shared/errors.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"
#include "updates/published_release_card.h"
#include "updates/release_publish_form.h"

#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>

namespace {

// Loading uses GET and publishing uses POST on this one path, so the tests always name the method
// when counting requests.
const std::string kReleases = "/api/v1/admin/releases";

// Builds an entry as the service lists it. It serves the iOS test too, since the fields read there
// are the same.
Json androidEntry(const std::string& version, qint64 build, const std::string& url,
                  const std::string& ar, const std::string& en) {
    return Json{{"package", "com.tuvani.kavelora"},
                {"version", version},
                {"build", build},
                {"url", url},
                {"notes", {{"ar", ar}, {"en", en}}}};
}

// Gives each test a fresh fake service and an English interface. Dialog answers and file choices
// are queued globally, outside the fixture object, so they are emptied around the tests.
class ReleaseScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        setAppLanguage(QStringLiteral("en"));
        // An answer left over from an earlier test would otherwise confirm or cancel the first
        // dialog of this one.
        ConfirmDialog::clearNextAnswers();
        clearFileChoices();
    }
    void TearDown() override {
        setAppLanguage(QStringLiteral("ar"));
        clearFileChoices();
    }

    // The token comes back as the bearer header in the loading test, and the origin points the
    // screen at the fake.
    MobileSession session() const {
        MobileSession s;
        s.token = QStringLiteral("admin-token");
        s.isPlatformAdmin = true;
        s.origin = fake.origin();
        return s;
    }

    // Opens the screen and waits for its first request to end.
    std::unique_ptr<ReleaseManagementScreen> open() {
        auto screen = std::make_unique<ReleaseManagementScreen>(session());
        screen->resize(1000, 760);
        screen->show();
        // Waits for idle and not for isLoaded(), because a failed load never becomes loaded and
        // the failure tests open their screens here too. Register the GET answer before calling
        // this.
        EXPECT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
        return screen;
    }

    // Returns an empty string when no bar is showing, so a missing message fails the comparison.
    // The host is looked up from the widget, which lets callers pass a form as well as the screen.
    QString snack(QWidget* screen) const {
        SnackBarHost* host = SnackBarHost::forWidget(screen);
        return host->isShowing() ? host->currentText() : QString();
    }

    FakeService fake;
};

} // namespace

TEST_F(ReleaseScreenTest, LoadsTheThreeTabsAndShowsWhatIsPublished) {
    // Overrides the fixture's English before the screen is built, so the tab labels and the card
    // text are checked in Arabic.
    setAppLanguage(QStringLiteral("ar"));
    fake.on("GET", kReleases, FakeResponse::json(200, Json{{"platforms", Json::object()}}));
    auto screen = open();
    ASSERT_TRUE(screen->isLoaded());
    // Fatal, because the next lines index the three tabs.
    ASSERT_EQ(screen->tabBar()->count(), 3);
    EXPECT_EQ(screen->tabBar()->tabs()[0].label, "آيفون");
    EXPECT_EQ(screen->tabBar()->tabs()[1].label, "أندرويد");
    EXPECT_EQ(screen->tabBar()->tabs()[2].label, "ويندوز");
    EXPECT_EQ(screen->pages()->currentIndex(), 0);
    EXPECT_EQ(screen->card(ReleasePlatform::ios)->subtitleLabel()->text(), "لا يوجد إصدار منشور.");
    const auto requests = fake.requestsTo("GET", kReleases);
    // Opening the screen must load exactly once, and the request has to carry the session's token.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer admin-token");
}

TEST_F(ReleaseScreenTest, RefreshWhileARequestRunsDoesNothing) {
    // The handler blocks on this gate, which keeps the first request running for as long as the
    // test needs. A shared future is used because it can be copied into the handler.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    fake.on("GET", kReleases, [gate](const RecordedRequest&) {
        gate.wait();
        return FakeResponse::json(200, Json{{"platforms", Json::object()}});
    });
    ReleaseManagementScreen screen(session());
    screen.show();
    // Once the request is recorded, the handler is holding its answer back and the screen stays
    // busy until the gate opens.
    ASSERT_TRUE(waitUntil([&] { return fake.requestsTo("GET", kReleases).size() == 1; }));
    EXPECT_TRUE(screen.isBusy());
    EXPECT_FALSE(screen.refreshButton()->isEnabled());
    // A second request made by code is turned down with false; the click below tries the same
    // through the disabled button.
    EXPECT_FALSE(runTask(screen.request()));
    screen.refreshButton()->click();
    // Opens the gate. Everything that depends on the busy state has to be checked above this line.
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return screen.isLoaded() && !screen.isBusy(); }));
    // Still one request: neither attempt was sent, nor was it queued to run after the first had
    // finished.
    EXPECT_EQ(fake.requestsTo("GET", kReleases).size(), 1u);
    EXPECT_TRUE(screen.refreshButton()->isEnabled());
}

// The text shown is the server's own message when the answer has one, and otherwise a fixed
// sentence. An answer with status 200 but an unusable body counts as a failure too.
TEST_F(ReleaseScreenTest, FailuresShowTheServersMessageElseTheScreensText) {
    struct Case {
        const char* name;
        FakeResponse answer;
        QString shown;
    };
    const Case cases[] = {
        {"refused with a message",
         FakeResponse::json(403, Json{{"message", "Administrators only."}}),
         "Administrators only."},
        {"refused without one", FakeResponse::json(500, Json::object()),
         "Could not reach release management."},
        {"no platforms object", FakeResponse::json(200, Json{{"platforms", Json::array()}}),
         "Could not reach release management."},
        {"not JSON", FakeResponse::text(200, "<html>"), "Could not reach release management."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before open(), since opening the screen sends the request.
        fake.on("GET", kReleases, c.answer);
        auto screen = open();
        EXPECT_EQ(screen->error(), c.shown);
        EXPECT_EQ(screen->errorLabel()->text(), c.shown);
        EXPECT_FALSE(screen->isLoaded());
        // After a failed first load the forms stay hidden, so nobody can publish from blank
        // fields, while refresh remains available for another try.
        EXPECT_TRUE(screen->pages()->isHidden());
        EXPECT_TRUE(screen->refreshButton()->isEnabled());
    }
}

// Uses three sets of values so that every text reveals its source: 1.3.0 build 50 from loading,
// 1.4.0 build 52 as typed, and 1.4.1 build 53 in the answer to publishing.
TEST_F(ReleaseScreenTest, PublishingPostsTheManifestAndRefreshesUntouchedFields) {
    fake.on("GET", kReleases,
            FakeResponse::json(
                200, Json{{"platforms",
                           {{"android", androidEntry("1.3.0", 50, "https://play.example/old",
                                                     "قديم", "Old")}}}}));
    fake.on("POST", kReleases,
            FakeResponse::json(
                200, Json{{"platforms",
                           {{"android", androidEntry("1.4.1", 53, "https://play.example/new",
                                                     "جديد", "New")}}}}));
    auto screen = open();
    ReleasePublishForm* form = screen->form(ReleasePlatform::android);
    // Fatal, as every later step goes through this pointer.
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->fieldText("version"), "1.3.0");
    EXPECT_EQ(form->fieldText("build"), "50");
    EXPECT_EQ(form->fieldText("en"), "Old");
    // The person edits version and build; url and notes stay as published.
    form->setFieldText("version", " 1.4.0 ");
    form->setFieldText("build", "52");

    // The answer has to be queued before confirm(), which opens the dialog and takes it from
    // there.
    ConfirmDialog::setNextAnswer(true);
    runTask(form->confirm());
    // Waits for the recorded POST as well as the idle state, because the screen may still be idle
    // just before sending.
    ASSERT_TRUE(waitUntil(
        [&] { return !screen->isBusy() && !fake.requestsTo("POST", kReleases).empty(); }));
    const auto posts = fake.requestsTo("POST", kReleases);
    ASSERT_EQ(posts.size(), 1u);
    const Json body = posts[0].json();
    ASSERT_TRUE(body.is_object());
    // The body has a single member, "manifest", whose value is JSON text and not a nested object.
    ASSERT_EQ(body.size(), 1u);
    // Compared as text, so key order, the build as a number and the unescaped Arabic all matter.
    // The url and notes are the loaded ones, as they were not edited.
    EXPECT_EQ(
        body["manifest"].get<std::string>(),
        R"({"schema":1,"platforms":{"android":{"package":"com.tuvani.kavelora","version":"1.4.0","build":52,)"
        R"("url":"https://play.example/old","notes":{"ar":"قديم","en":"Old"}}}})");
    EXPECT_EQ(ConfirmDialog::lastOptions()->title, "Publish Android release");
    // The dialog shows the trimmed version, the same value that is sent.
    EXPECT_EQ(ConfirmDialog::lastOptions()->message, "Version 1.4.0 · Build 52");
    EXPECT_EQ(snack(screen.get()), "Release manifest published.");

    // An edited field keeps the person's text even though the answer says 1.4.1; replacing it
    // would throw away typing.
    EXPECT_EQ(form->fieldText("version"), " 1.4.0 "); // edited: kept as typed
    EXPECT_EQ(form->fieldText("build"), "52");
    EXPECT_EQ(form->fieldText("url"), "https://play.example/new"); // untouched: the new value
    EXPECT_EQ(form->fieldText("ar"), "جديد");
    EXPECT_EQ(form->fieldText("en"), "New");
    // The card follows the service's answer and not the form, so it shows 1.4.1 where the version
    // field still reads 1.4.0.
    EXPECT_EQ(screen->card(ReleasePlatform::android)->subtitleLabel()->text(),
              "Version 1.4.1 · Build 53\nNew");
}

TEST_F(ReleaseScreenTest, CancelledReviewSendsNothing) {
    // A complete published entry prefills the form, so the draft gets as far as the dialog and is
    // stopped by the cancelled answer, not by a failed check.
    fake.on(
        "GET", kReleases,
        FakeResponse::json(
            200, Json{{"platforms",
                       {{"ios", androidEntry("2.0.0", 7, "https://apps.example/k", "", "")}}}}));
    auto screen = open();
    ReleasePublishForm* form = screen->form(ReleasePlatform::ios);
    ConfirmDialog::setNextAnswer(false);
    runTask(form->confirm());
    // Lets queued events run first; a POST started from one of them would otherwise go unnoticed.
    deliverPostedEvents();
    EXPECT_TRUE(fake.requestsTo("POST", kReleases).empty());
    // Cancelling is a choice and not a mistake, so no hint appears in the form.
    EXPECT_TRUE(form->error().isEmpty());
}

// Calls the parser directly with a table of fields, without opening a screen. Each refused row
// departs from an acceptable draft in one respect, except the last, which is empty.
TEST_F(ReleaseScreenTest, DraftsAreCheckedWithTheClientsRules) {
    ReleaseSigner signer;
    const QByteArray payload = json::dumpUtf8(windowsRecord());
    const Json signedEntry = signer.entry(payload);
    const QString goodPayload = QString::fromStdString(signedEntry["payload"].get<std::string>());
    const QString goodSignature =
        QString::fromStdString(signedEntry["signature"].get<std::string>());
    Json otherRecord = windowsRecord();
    // Only the payload of this record is used below; it decodes properly but names a package the
    // client does not accept.
    otherRecord["package"] = "something-else";
    const QString otherPayload = QString::fromStdString(
        signer.entry(json::dumpUtf8(otherRecord))["payload"].get<std::string>());

    using Fields = std::map<QString, QString>;
    const Fields android{{"version", "1.2.0"},
                         {"build", "12"},
                         {"url", "https://play.example/a"},
                         {"ar", "ملاحظة"},
                         {"en", "Note"}};
    // Takes the fields by value, so each row changes its own copy of the Android draft.
    const auto with = [](Fields fields, const QString& key, const QString& value) {
        fields[key] = value;
        return fields;
    };
    struct Case {
        const char* name;
        ReleasePlatform platform;
        Fields fields;
        bool accepted;
    };
    // 3,000,000,000 is above the signed 32-bit maximum of 2,147,483,647 and is refused for Android
    // but accepted for iOS. The download address must use https, and port 8080 is refused as well.
    // The shortened signature has 40 Base64 characters, which carry only 30 bytes.
    const Case cases[] = {
        {"android as typed", ReleasePlatform::android, android, true},
        {"android build with letters", ReleasePlatform::android, with(android, "build", "12a"),
         false},
        {"android over plain http", ReleasePlatform::android,
         with(android, "url", "http://play.example/a"), false},
        {"android on port 8080", ReleasePlatform::android,
         with(android, "url", "https://play.example:8080/a"), false},
        {"android build of 3,000,000,000", ReleasePlatform::android,
         with(android, "build", "3000000000"), false},
        {"ios build of 3,000,000,000", ReleasePlatform::ios, with(android, "build", "3000000000"),
         true},
        {"ios without a version", ReleasePlatform::ios, with(android, "version", ""), false},
        {"windows signed by the tool",
         ReleasePlatform::windows,
         {{"payload", goodPayload}, {"signature", goodSignature}},
         true},
        {"windows payload of 11,001 characters",
         ReleasePlatform::windows,
         {{"payload", QString(11001, QLatin1Char('A'))}, {"signature", goodSignature}},
         false},
        {"windows of another package",
         ReleasePlatform::windows,
         {{"payload", otherPayload}, {"signature", goodSignature}},
         false},
        {"windows signature too short",
         ReleasePlatform::windows,
         {{"payload", goodPayload}, {"signature", goodSignature.left(40)}},
         false},
        {"windows nothing pasted", ReleasePlatform::windows, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::pair<AppRelease, Json>> draft;
        try {
            draft = parseReleaseDraft(c.platform, [&](const QString& key) {
                // A key missing from the row reads as an empty string, as an untouched field
                // would. That is how the row with nothing pasted gets its two blank inputs.
                const auto it = c.fields.find(key);
                return it == c.fields.end() ? QString() : it->second;
            });
        } catch (const FormatError&) {
            // The parser may refuse a draft by returning nothing or by throwing FormatError, and
            // both count as not accepted. Any other exception still fails the test.
            draft.reset();
        }
        EXPECT_EQ(draft.has_value(), c.accepted);
    }
}

TEST_F(ReleaseScreenTest, InvalidDraftsShowTheHintAndSendNothing) {
    ReleaseSigner signer;
    const Json signedEntry = signer.entry(json::dumpUtf8(windowsRecord()));
    fake.on("GET", kReleases, FakeResponse::json(200, Json{{"platforms", Json::object()}}));
    // Publishing is given a working answer, so the absence of a POST further down is due to the
    // form and not to the service.
    fake.on("POST", kReleases, FakeResponse::json(200, Json{{"platforms", Json::object()}}));
    auto screen = open();

    ReleasePublishForm* android = screen->form(ReleasePlatform::android);
    android->setFieldText("version", "1.2.0");
    // Only the build is wrong here; the version and the address would pass.
    android->setFieldText("build", "twelve");
    android->setFieldText("url", "https://play.example/a");
    // No dialog answer is queued, since the draft has to be stopped before the dialog opens.
    runTask(android->confirm());
    EXPECT_EQ(android->error(), "Check the version, build, and download URL (https://).");

    ReleasePublishForm* windows = screen->form(ReleasePlatform::windows);
    // The signature beside it is genuine, so the payload is what gets refused. For comparison, the
    // 8,192 bytes the client allows in a payload take 10,924 Base64 characters.
    windows->setFieldText("payload", QString(11001, QLatin1Char('A')));
    windows->setFieldText("signature",
                          QString::fromStdString(signedEntry["signature"].get<std::string>()));
    runTask(windows->confirm());
    EXPECT_EQ(windows->error(), "Paste the generated installer payload and signature.");
    // Must stay ahead of the correct draft below, which does send a POST.
    EXPECT_TRUE(fake.requestsTo("POST", kReleases).empty());

    // A correct draft, pasted with blanks around it, goes out trimmed.
    windows->setFieldText(
        "payload", "  " + QString::fromStdString(signedEntry["payload"].get<std::string>()) + "\n");
    windows->setFieldText(
        "signature", QString::fromStdString(signedEntry["signature"].get<std::string>()) + " ");
    ConfirmDialog::setNextAnswer(true);
    runTask(windows->confirm());
    ASSERT_TRUE(waitUntil(
        [&] { return !fake.requestsTo("POST", kReleases).empty() && !screen->isBusy(); }));
    // The hint from the failed attempt has to disappear once a draft is accepted.
    EXPECT_TRUE(windows->error().isEmpty());
    // Parsed twice: the request body is JSON, and its manifest member is JSON text in turn.
    const Json manifest =
        Json::parse(fake.requestsTo("POST", kReleases)[0].json()["manifest"].get<std::string>());
    // The entry that goes out equals the signer's, without the blanks, because a changed payload
    // would no longer match its signature. The extra parentheses keep the macro from splitting the
    // braces at their commas.
    EXPECT_EQ(manifest, (Json{{"schema", 1}, {"platforms", {{"windows", signedEntry}}}}));
}

TEST_F(ReleaseScreenTest, UploadsFromTheForm) {
    QTemporaryDir dir;
    // Creates a real file of 1,000 bytes in the temporary directory. The QFile closes when the
    // lambda returns, which writes the content out before the upload reads it.
    const auto makeFile = [&](const QString& name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'k'));
        return file.fileName();
    };
    fake.on("GET", kReleases, FakeResponse::json(200, Json{{"platforms", Json::object()}}));
    fake.on("POST", "/api/v1/admin/releases/windows",
            FakeResponse::json(201, Json{{"url", "https://127.0.0.1/releases/windows/k.exe"}}));
    auto screen = open();
    ReleasePublishForm* windows = screen->form(ReleasePlatform::windows);
    ReleasePublishForm* android = screen->form(ReleasePlatform::android);
    ASSERT_NE(windows->uploadButton(), nullptr);
    // iOS offers no upload, so its form has no such button and the pointer is null.
    EXPECT_EQ(screen->form(ReleasePlatform::ios)->uploadButton(), nullptr);

    // A wrong type and a cancelled choice send nothing.
    queueFileChoice(makeFile("kavelora.msi"));
    runTask(windows->pickAndUpload());
    EXPECT_EQ(windows->error(), "Please select a .exe file only.");
    // An empty choice stands for a cancelled file dialog.
    queueFileChoice(std::nullopt);
    runTask(windows->pickAndUpload());
    // The message is still the one from the .msi attempt: cancelling changes nothing, not even an
    // earlier error.
    EXPECT_EQ(windows->error(), "Please select a .exe file only.");
    EXPECT_TRUE(fake.requestsTo("POST", "/api/v1/admin/releases/windows").empty());

    // Capitals pass; the address is not used, the signed payload carries it.
    queueFileChoice(makeFile("SETUP.EXE"));
    runTask(windows->pickAndUpload());
    EXPECT_TRUE(windows->error().isEmpty());
    EXPECT_FALSE(windows->isUploading());
    // Progress stays at 1.0 after a finished upload and is not reset; isUploading() is what tells
    // that nothing is running.
    EXPECT_EQ(windows->uploadProgress(), 1.0);
    EXPECT_EQ(snack(windows), "Windows installer uploaded.");
    EXPECT_EQ(fake.requestsTo("POST", "/api/v1/admin/releases/windows").size(), 1u);
    // Unlike the APK upload below, this one fills in no field.
    EXPECT_TRUE(windows->fieldText("payload").isEmpty());

    struct Case {
        const char* name;
        FakeResponse answer;
        QString error;
        QString url;
    };
    // A failure is shown as a fixed sentence with the reason in brackets. An empty url counts as a
    // failure despite status 200. The last reply is one byte over 1 MiB and is reported with the
    // general text.
    const Case cases[] = {
        {"filled in", FakeResponse::json(200, Json{{"url", "https://cdn.example/k.apk"}}), "",
         "https://cdn.example/k.apk"},
        {"refused with a message", FakeResponse::json(500, Json{{"message", "Disk full"}}),
         "Could not upload APK file. (Disk full)", ""},
        {"no url", FakeResponse::json(200, Json{{"url", ""}}),
         "Could not upload APK file. (Missing uploaded file URL)", ""},
        {"oversized reply", FakeResponse::text(200, std::string(1'048'577, 'x')),
         "Could not upload APK file. (" + generalFailureText() + ")", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared on every round because the first row fills it in; otherwise the old address
        // would remain and the failing rows could not show that they leave the field blank.
        android->setFieldText("url", "");
        fake.on("POST", "/api/v1/admin/releases/apk", c.answer);
        queueFileChoice(makeFile("app-release.apk"));
        runTask(android->pickAndUpload());
        EXPECT_EQ(android->error(), c.error);
        EXPECT_EQ(android->fieldText("url"), c.url);
        EXPECT_FALSE(android->isUploading());
        // The success message is checked only where an upload succeeded, as the failing rows
        // report through the form's error.
        if (c.error.isEmpty())
            EXPECT_EQ(snack(android), "APK uploaded and URL filled.");
    }
}

TEST_F(ReleaseScreenTest, CardTextsArePlainAndInTheUsersLanguage) {
    // The markup in the version is a probe: it has to appear letter by letter in the card and must
    // not turn into bold text.
    const Json entry = androidEntry("<b>9.9</b>", 99, "https://x.example", "ميزة", "Feature");
    struct Case {
        const char* language;
        std::optional<Json> entry;
        QString subtitle;
    };
    // Arabic and English get their own note, while Urdu uses the English labels and shows no note.
    // In Arabic the version and the build are wrapped in U+2066 and U+2069, which keep them left
    // to right inside the line. A missing build leaves the space after "Build" empty.
    const Case cases[] = {
        {"ar", std::nullopt, "لا يوجد إصدار منشور."},
        {"en", std::nullopt, "No release published."},
        {"ur", std::nullopt, "No release published."},
        {"ar", entry, "الإصدار \u2066<b>9.9</b>\u2069 · البناء \u206699\u2069\nميزة"},
        {"en", entry, "Version <b>9.9</b> · Build 99\nFeature"},
        {"ur", entry, "Version <b>9.9</b> · Build 99"},
        {"en", Json{{"version", "1.0.0"}}, "Version 1.0.0 · Build "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before the card is created, so that its texts are made in this row's language.
        setAppLanguage(QString::fromLatin1(c.language));
        PublishedReleaseCard card(QStringLiteral("Android"), c.entry);
        EXPECT_EQ(card.subtitleLabel()->text(), c.subtitle);
        // Plain text is set explicitly, because a QLabel otherwise guesses the format and would
        // render the tags.
        EXPECT_EQ(card.subtitleLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(card.titleLabel()->textFormat(), Qt::PlainText);
    }
    // Language keys are looked up in the notes and other keys in the entry itself, and the number
    // 99 comes back as text. Notes that are not an object, or no entry at all, give an empty
    // string and no error.
    EXPECT_EQ(publishedReleaseField(entry, "en"), "Feature");
    EXPECT_EQ(publishedReleaseField(entry, "build"), "99");
    EXPECT_EQ(publishedReleaseField(Json{{"notes", "text"}}, "ar"), "");
    EXPECT_EQ(publishedReleaseField(std::nullopt, "version"), "");
}
