// The device setup screen against the loopback fake: the states the service reports and the
// operations on them, the accounts that have no device record of their own, the device
// record kept through failures, and back navigation held while an operation runs.
#include "app/page_navigator.h"
#include "attendance/device/device_setup_screen.h"
#include "attendance/device/device_storage.h"
#include "auth/signed_in_actions.h"
#include "design_system/glass_page.h"
#include "design_system/inline_banner.h"
#include "design_system/kit_button.h"
#include "design_system/kit_text_field.h"
#include "design_system/linear_progress.h"
#include "design_system/snack_bar_host.h"
#include "design_system/text_input_dialog.h"
#include "l10n/app_tr.h"
#include "support/app_harness.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace harness;

namespace {

constexpr qint64 kStore = 5;
constexpr qint64 kUser = 9;
const std::string kDevicePath = "/api/v1/attendance/device";
const std::string kUnlinkPath = "/api/v1/attendance/device/unlink-request";

std::string str(const QString& text) {
    return text.toStdString();
}

// A device answer that by default belongs to account(). Passing another store or user makes an
// answer that the screen has to turn away.
Json device(const std::string& status, qint64 id = 7, const std::string& name = "Front desk",
            qint64 cafe = kStore, qint64 user = kUser) {
    return {{"enrolled", true}, {"id", id},     {"cafe_id", cafe},
            {"user_id", user},  {"name", name}, {"status", status}};
}

// Without a reason the key is left out altogether instead of being sent empty.
Json unlinkAsked(std::optional<std::string> reason) {
    Json answer = device("approved");
    answer["unlink_requested"] = true;
    if (reason)
        answer["unlink_reason"] = *reason;
    return answer;
}

FakeResponse answer(const Json& body) {
    return FakeResponse::json(200, body);
}

// Either id may be missing, which gives the accounts that have no device scope.
MobileSession account(std::optional<qint64> cafe = kStore, std::optional<qint64> user = kUser) {
    MobileSession s;
    s.token = QStringLiteral("device-token");
    s.name = QStringLiteral("Lina");
    s.cafeId = cafe;
    s.userId = user;
    s.role = QStringLiteral("staff");
    return s;
}

// Holds the service, the storage and the navigator for one screen at a time. Tests act through the
// body's widgets and then compare three things: what is shown, what was sent and what the secure
// store holds.
class DeviceSetupTest : public ::testing::Test {
protected:
    FakeService service;
    Stores stores;
    PageNavigator navigator;
    // Becomes null when the screen is destroyed; the last test waits for exactly that.
    QPointer<DeviceSetupScreen> screen;

    void SetUp() override {
        setAppLanguage(QStringLiteral("en"));
        TextInputDialog::clearNextAnswers();
        // A page below the screen gives back navigation somewhere to go.
        navigator.setHome(new QLabel(QStringLiteral("home")));
        navigator.resize(600, 900);
        navigator.show();
    }
    void TearDown() override {
        TextInputDialog::clearNextAnswers();
        setAppLanguage(QStringLiteral("ar"));
    }

    // The scope that the screen should build for account(), made separately here so that a wrong
    // record key in the screen shows up as a missing record.
    AttendanceOutboxScope scope() const {
        return AttendanceOutboxScope(service.origin(), kStore, kUser);
    }
    std::optional<QString> record() const {
        return stores.secure->read(AttendanceDeviceStorage::recordKey(scope()));
    }
    // For whole records only: text that is not JSON makes the parser throw, so the damaged record
    // test reads the raw text.
    std::optional<Json> recordJson() const {
        const auto text = record();
        if (!text)
            return std::nullopt;
        return Json::parse(text->toStdString());
    }
    // Empty when there is no record, which then fails the check for 64 characters instead of
    // crashing.
    std::string storedSecret() const {
        const auto json = recordJson();
        return json ? (*json)["secret"].get<std::string>() : std::string();
    }

    // Pushes a new screen and waits for its first status load. Service answers and stored records
    // must be in place before this call.
    void open(const MobileSession& session = account()) {
        screen = new DeviceSetupScreen(MobileAuthApi(service.origin()), session, stores.options());
        navigator.push(screen);
        settle();
    }
    // Waits for the running operation to end. A destroyed screen never satisfies the condition, so
    // this fails instead of using a dead pointer.
    void settle() {
        ASSERT_TRUE(waitUntil([&] { return screen && !screen->isBusy(); }));
    }
    DeviceSetupBody* body() const { return screen->body(); }
    // Texts of the body as the user sees them; an element hidden by the body reads as empty.
    static QString visibleText(const QLabel* label) {
        // Asks whether the label is hidden within its own parent, so the result does not depend on
        // the window being on the screen.
        return label->isVisibleTo(label->parentWidget()) ? label->text() : QString();
    }
    static QString visibleText(const InlineBanner* banner) {
        return banner->isVisibleTo(banner->parentWidget()) ? banner->message() : QString();
    }
    // Whether a button is shown at all; whether it can be pressed is checked separately with
    // isEnabled().
    static bool offered(const QWidget* widget) {
        return widget->isVisibleTo(widget->parentWidget());
    }
    // Empty when no message is showing, so a row with no expected message also proves that none
    // appeared.
    QString snack() const {
        SnackBarHost* host = screen->page()->snackBars();
        return host->isShowing() ? host->currentText() : QString();
    }
};

// ---- States and operations, one row each -------------------------------------------------

enum class Step { None, Register, Unlink, Reset };

// The whole visible state after a row's step. Fields with a default mean "not shown", so a row
// lists a box, button or message only when it expects one.
struct Expect {
    std::optional<const char*> status; // none: no status shown
    const char* banner;                // the box (or the plain line without a status)
    const char* main;
    bool mainEnabled;
    bool nameEnabled;
    bool unlinkButton = false;
    const char* unlinkBox = "";
    bool resetButton = false;
    const char* error = "";
    const char* snack = "";
};

// One scenario: the status answers, one user step, the answer to that step and the expected state.
// Rows are filled by position, so a new field in the middle shifts the values after it.
struct Row {
    const char* name;
    std::vector<FakeResponse> statusAnswers; // in turn, the last repeated
    Step step = Step::None;
    // Used only when a row stops before this field. A row that writes {} here gets a default-built
    // FakeResponse instead.
    FakeResponse stepAnswer = answer(Json::object());
    // Empty means that the dialog is cancelled, not that an empty reason is given.
    std::optional<QString> reason; // the unlink dialog's answer
    Expect expect{};
    // The sum over both paths. Zero is a real check: the step must not have sent a POST.
    int posts = 0; // requests to the registration or unlink path
};

// The texts are written out here instead of being taken from the app's translations, so a changed
// wording or a wrong key fails the test.
const char* const kNone = "Your request appears in the store administrator’s device list.";
const char* const kPending = "Waiting for administrator approval in the dashboard.";
const char* const kApproved = "This device is officially approved for attendance.";
const char* const kRevoked = "Device approval has been revoked by admin.";

// The base states that rows share. After the three texts come main button enabled and name field
// enabled, then the unlink button, the unlink box and the reset button. Approved, for example, is
// false, false, true: nothing left to request, but unlinking is offered.
const Expect kShowsNone{std::nullopt, kNone, "Request device approval", true, true};
const Expect kShowsPending{"pending", kPending, "Refresh status", true, true};
const Expect kShowsApproved{"approved", kApproved, "Device is approved ✓", false, false, true};
// The one base state with the reset button, which is why the unlink fields before it have to be
// filled in.
const Expect kShowsRevoked{"revoked", kRevoked, "Request again", true, true, false, "", true};

// Takes a copy, so the shared base state stays unchanged. A failed step should leave the screen as
// it was and add only the error text.
Expect withError(Expect e, const char* error) {
    e.error = error;
    return e;
}

// The step Register means a click on the main button, whatever it says at that moment. For a
// pending device it says "Refresh status", so that row clicks it and still expects 0 posts.
// Answers for another store or user must not be shown: as a status they count as no device, as a
// registration reply they count as a failure.
const Row kRows[] = {
    {"NoRecordAtTheService", {answer({{"enrolled", false}})}, Step::None, {}, {}, kShowsNone},
    {"Pending", {answer(device("pending"))}, Step::None, {}, {}, kShowsPending},
    {"Approved", {answer(device("approved"))}, Step::None, {}, {}, kShowsApproved},
    {"ApprovedWithUnlinkAskedWithoutReason",
     {answer(unlinkAsked(std::nullopt))},
     Step::None,
     {},
     {},
     {"approved", kApproved, "Device is approved ✓", false, false, false,
      "Unlink request sent (). Waiting for admin approval."}},
    {"Revoked", {answer(device("revoked"))}, Step::None, {}, {}, kShowsRevoked},
    {"AnswerOfAnotherStoreShowsNothing",
     {answer(device("approved", 7, "Front desk", kStore + 1))},
     Step::None,
     {},
     {},
     kShowsNone},
    {"ServiceDownShowsNothing",
     {FakeResponse::json(500, {{"message", "down"}})},
     Step::None,
     {},
     {},
     kShowsNone},
    {"RegisterFromNone",
     {answer({{"enrolled", false}})},
     Step::Register,
     answer(device("pending")),
     {},
     kShowsPending,
     1},
    {"RegisterRefusedWith403",
     {answer({{"enrolled", false}})},
     Step::Register,
     FakeResponse::json(403, {{"message", "Forbidden by policy"}}),
     {},
     withError(kShowsNone, "Device approval request is not allowed for this account."),
     1},
    {"RegisterFails",
     {answer({{"enrolled", false}})},
     Step::Register,
     FakeResponse::json(500, {{"message", "boom"}}),
     {},
     withError(kShowsNone, "Could not verify device status. The local key was preserved."),
     1},
    {"RegisterAnsweredForAnotherUser",
     {answer({{"enrolled", false}})},
     Step::Register,
     answer(device("pending", 7, "Front desk", kStore, kUser + 1)),
     {},
     withError(kShowsNone, "Could not verify device status. The local key was preserved."),
     1},
    {"RevokedAsksAgain",
     {answer(device("revoked"))},
     Step::Register,
     answer(device("pending")),
     {},
     kShowsPending,
     1},
    {"RefreshOfPendingOnlyAsksTheStatus",
     {answer(device("pending")), answer(device("approved"))},
     Step::Register,
     {},
     {},
     kShowsApproved,
     0},
    {"UnlinkRequest",
     {answer(device("approved")), answer(unlinkAsked("New phone"))},
     Step::Unlink,
     answer({{"ok", true}}),
     QStringLiteral("New phone"),
     {"approved", kApproved, "Device is approved ✓", false, false, false,
      "Unlink request sent (New phone). Waiting for admin approval.", false, "",
      "Unlink request sent to admin."},
     1},
    {"UnlinkDialogCancelled",
     {answer(device("approved"))},
     Step::Unlink,
     answer({{"ok", true}}),
     std::nullopt,
     kShowsApproved,
     0},
    {"UnlinkRequestFails",
     {answer(device("approved"))},
     Step::Unlink,
     FakeResponse::json(500, {{"message", "boom"}}),
     QStringLiteral("New phone"),
     withError(kShowsApproved, "Could not send request."),
     1},
    {"RegisterNewDeviceAfterRevocation",
     {answer(device("revoked")), answer({{"enrolled", false}})},
     Step::Reset,
     {},
     {},
     kShowsNone,
     0},
};

// Adds the row parameter to the fixture; the plain tests keep using DeviceSetupTest itself.
class DeviceSetupStates : public DeviceSetupTest, public ::testing::WithParamInterface<Row> {};

TEST_P(DeviceSetupStates, ShowWhatTheServiceReports) {
    const Row& row = GetParam();
    // Opening the screen uses up the first answer, so a row with two answers shows the second one
    // after its step.
    service.onSequence("GET", kDevicePath, row.statusAnswers);
    // Both POST paths give the row's step answer. A step that posts to the wrong path would still
    // get a reply, but the request checks below would find its body missing.
    service.on("POST", kDevicePath, row.stepAnswer);
    service.on("POST", kUnlinkPath, row.stepAnswer);
    open();
    // Read before the step, because a reset replaces it. Opening alone must already have made a
    // key of 64 characters, even when the service is down or knows no device.
    const std::string firstSecret = storedSecret();
    ASSERT_EQ(firstSecret.size(), 64u);

    switch (row.step) {
    case Step::None:
        break;
    case Step::Register:
        body()->mainButton()->click();
        break;
    case Step::Unlink:
        // Must be queued before the click, which opens the dialog that takes the answer.
        TextInputDialog::setNextAnswer(row.reason);
        body()->unlinkButton()->click();
        break;
    case Step::Reset:
        body()->resetButton()->click();
        break;
    }
    // Passes at once when the step started nothing, as in the rows without a step.
    settle();

    const Expect& e = row.expect;
    if (e.status) {
        // Stops the test here, since the next line reads through the optional.
        ASSERT_TRUE(screen->status());
        EXPECT_EQ(str(screen->status()->status), *e.status);
    } else {
        EXPECT_FALSE(screen->status());
    }
    // The text without a device is a plain line and not the box, so the place to look depends on
    // the expected status.
    const QString banner =
        e.status ? visibleText(body()->banner()) : visibleText(body()->noneText());
    EXPECT_EQ(str(banner), e.banner);
    EXPECT_EQ(str(body()->mainButton()->text()), e.main);
    EXPECT_EQ(body()->mainButton()->isEnabled(), e.mainEnabled);
    EXPECT_EQ(body()->nameField()->lineEdit()->isEnabled(), e.nameEnabled);
    EXPECT_EQ(offered(body()->unlinkButton()), e.unlinkButton);
    EXPECT_EQ(str(visibleText(body()->unlinkBox())), e.unlinkBox);
    EXPECT_EQ(offered(body()->resetButton()), e.resetButton);
    EXPECT_EQ(str(visibleText(body()->errorText())), e.error);
    // The label and the screen's own error must agree, so neither can keep an old message.
    EXPECT_EQ(str(screen->error()), e.error);
    EXPECT_EQ(str(snack()), e.snack);
    EXPECT_FALSE(offered(body()->progress()));

    // Counts both paths together, so a row that posts once must not also have posted to the other
    // path.
    const auto posts = service.requestsTo("POST", kDevicePath).size() +
                       service.requestsTo("POST", kUnlinkPath).size();
    EXPECT_EQ(int(posts), row.posts);

    // Every status query and registration carried this account's token and the stored key.
    const std::string secret = storedSecret();
    for (const RecordedRequest& request : service.requests()) {
        EXPECT_EQ(request.header("authorization"), "Bearer device-token");
        // After a reset the first query carried the old key and the later one the new key, so
        // either is accepted. In the other rows the two are the same.
        if (request.method == "GET")
            EXPECT_TRUE(request.query == "secret=" + firstSecret ||
                        request.query == "secret=" + secret)
                << request.query;
    }
    // The count leaves out the refresh row, which clicks the same button but has no POST to look
    // at.
    if (row.step == Step::Register && row.posts == 1) {
        const Json sent = service.requestsTo("POST", kDevicePath).front().json();
        EXPECT_EQ(sent["secret"], firstSecret) << "a failed or repeated request keeps the key";
        EXPECT_EQ(secret, firstSecret);
    }
    if (row.step == Step::Unlink && row.posts == 1)
        EXPECT_EQ(service.requestsTo("POST", kUnlinkPath).front().json(),
                  Json({{"reason", "New phone"}}));
    // The old key belongs to a revoked device, so the reset must not use it again. The name field
    // is emptied as well.
    if (row.step == Step::Reset) {
        EXPECT_NE(secret, firstSecret) << "the reset makes a new key";
        EXPECT_EQ(body()->name(), QString());
    }

    // A reported device is bound to its id; anything else leaves the record unbound.
    const Json stored = *recordJson();
    if (screen->status())
        EXPECT_EQ(stored["id"], screen->status()->id);
    else
        EXPECT_TRUE(stored["id"].is_null());
}

// Row names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Service, DeviceSetupStates, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Names ------------------------------------------------------------------------------

TEST_F(DeviceSetupTest, RegistrationNames) {
    // Surrounding spaces are cut before sending. When nothing is left, a default name in the
    // current language is sent instead.
    struct Case {
        const char* language;
        QString typed;
        const char* sent;
    };
    const Case cases[] = {
        {"en", QStringLiteral("   "), "My device"},
        {"ar", QString(), "جهازي"},
        {"en", QStringLiteral("  Till 2  "), "Till 2"},
    };
    service.on("GET", kDevicePath, answer({{"enrolled", false}}));
    // The failure keeps the screen without a device, so the next case can press the same button
    // again.
    service.on("POST", kDevicePath, FakeResponse::json(500, Json::object()));
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        setAppLanguage(QString::fromLatin1(c.language));
        // Without this the count would grow from case to case and the check for one request would
        // fail at the second.
        service.clearRequests();
        body()->setName(c.typed);
        body()->mainButton()->click();
        settle();
        const auto posts = service.requestsTo("POST", kDevicePath);
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts.front().json()["name"], c.sent);
    }

    // The field takes at most 100 characters; the status load fills a blank field only.
    body()->nameField()->lineEdit()->setText(QString(120, QLatin1Char('x')));
    // Setting 120 characters leaves 100, so the limit holds for text set by the program as well as
    // for typing.
    EXPECT_EQ(body()->name().size(), 100);
    service.on("GET", kDevicePath, answer(device("pending", 7, "Service name")));
    body()->setName(QStringLiteral("Mine"));
    runTask(screen->loadStatus());
    // The service's name is offered but does not overwrite what the user typed.
    EXPECT_EQ(body()->name(), QStringLiteral("Mine"));
    // Spaces count as blank here, as they do when the name is sent.
    body()->setName(QStringLiteral("  "));
    runTask(screen->loadStatus());
    EXPECT_EQ(body()->name(), QStringLiteral("Service name"));
}

// Enter in the name field asks for approval as the main button does; once approved the field
// and the button are off and Enter sends nothing.
TEST_F(DeviceSetupTest, EnterInTheNameFieldRequestsApproval) {
    service.on("GET", kDevicePath, answer({{"enrolled", false}}));
    service.on("POST", kDevicePath, answer(device("pending", 7, "Till 2")));
    open();
    // Focus is checked below, and a window that is not active has no focus widget.
    navigator.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    QLineEdit* name = body()->nameField()->lineEdit();
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Till 2"));
    QTest::keyClick(name, Qt::Key_Return);
    settle();
    const auto posts = service.requestsTo("POST", kDevicePath);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts.front().json()["name"], "Till 2");
    // Focus has moved from the field to the button, so the keyboard user is not left in a field
    // that was disabled during the request.
    EXPECT_EQ(QApplication::focusWidget(), body()->mainButton());

    service.on("GET", kDevicePath, answer(device("approved", 7, "Till 2")));
    runTask(screen->loadStatus());
    EXPECT_FALSE(body()->mainButton()->isEnabled());
    // Sent straight to the field although it is disabled, to show that no path from Enter to a
    // request is left.
    QTest::keyClick(name, Qt::Key_Return);
    settle();
    // Still the one request from before the approval.
    EXPECT_EQ(service.requestsTo("POST", kDevicePath).size(), 1u);
}

TEST_F(DeviceSetupTest, UnlinkDialogFollowsTheLanguage) {
    struct Case {
        const char* language;
        Qt::LayoutDirection direction;
        const char* title;
    };
    // The last row has no title, so only its direction and the limits are checked.
    const Case cases[] = {
        {"ar", Qt::RightToLeft, "طلب إلغاء ربط الجهاز"},
        {"en", Qt::LeftToRight, "Request Device Unlink"},
        {"ur", Qt::LeftToRight, nullptr},
    };
    service.on("GET", kDevicePath, answer(device("approved")));
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        setAppLanguage(QString::fromLatin1(c.language));
        // Cancelling keeps the device as it is, so the unlink button is still there for the next
        // language.
        TextInputDialog::setNextAnswer(std::nullopt);
        body()->unlinkButton()->click();
        settle();
        // The options of the dialog just opened; they can be read after it has closed.
        const auto options = TextInputDialog::lastOptions();
        ASSERT_TRUE(options);
        EXPECT_EQ(options->direction, c.direction);
        if (c.title)
            EXPECT_EQ(str(options->title), c.title);
        EXPECT_EQ(options->maxLength, 300);
        EXPECT_EQ(options->maxLines, 2);
        EXPECT_TRUE(options->requireText);
    }
    // Three cancelled dialogs must have sent nothing.
    EXPECT_TRUE(service.requestsTo("POST", kUnlinkPath).empty());
}

// ---- Accounts without a device record of their own -------------------------------------

TEST_F(DeviceSetupTest, AccountWithoutStoreOrUserIsRefusedAndTouchesNoRecord) {
    // Another account's record, stored under the scope that "taken as 1" would build.
    const AttendanceOutboxScope other(service.origin(), 1, 1);
    const QString otherKey = AttendanceDeviceStorage::recordKey(other);
    // A complete record for store 1 and user 1. If missing ids were replaced by 1, the screen
    // would find it and show or change another account's device.
    const QString otherRecord = QStringLiteral(R"({"scope":"%1","secret":"%2","id":3})")
                                    .arg(other.id(), QString(64, QLatin1Char('a')));
    stores.secure->write(otherKey, otherRecord);
    // The service would even confirm that device, so a wrong request would lead to a visible
    // status and not to a harmless error.
    service.on("GET", kDevicePath, answer(device("approved", 3, "Other", 1, 1)));
    service.on("POST", kDevicePath, answer(device("pending", 3, "Other", 1, 1)));

    struct Case {
        const char* name;
        std::optional<qint64> cafe;
        std::optional<qint64> user;
    };
    // Zero and negative ids count as missing, just like an empty value.
    const Case cases[] = {
        {"no store", std::nullopt, kUser},
        {"store 0", 0, kUser},
        {"store -4", -4, kUser},
        {"no user", kStore, std::nullopt},
        {"user 0", kStore, 0},
        {"neither", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(account(c.cafe, c.user));
        EXPECT_FALSE(screen->scope());
        EXPECT_EQ(str(visibleText(body()->banner())),
                  "The attendance device cannot be set up for this account.");
        EXPECT_FALSE(body()->mainButton()->isEnabled());
        EXPECT_FALSE(body()->nameField()->lineEdit()->isEnabled());
        // Called directly, because disabled buttons would hide a missing check inside the
        // operations themselves.
        runTask(screen->registerDevice());
        runTask(screen->resetDevice());
        runTask(screen->loadStatus());
        EXPECT_FALSE(screen->status());
        // Takes the refused screen away, so that each case starts from the home page.
        navigator.pop();
    }
    EXPECT_TRUE(service.requests().empty());
    // The list of keys shows that no new record was made, and the next check that the old one is
    // unchanged to the letter.
    EXPECT_EQ(stores.secure->keys(), QStringList{otherKey});
    EXPECT_EQ(stores.secure->read(otherKey), otherRecord);
}

TEST_F(DeviceSetupTest, HubSessionOpensTheRefusingPage) {
    // A user id but no store, so the hub can open the page although no device scope can be built
    // from the session.
    MobileSession hubSession = account(std::nullopt, 12);
    QWidget* home = new QWidget;
    auto* hub = new SignedInActions(
        MobileAuthApi(service.origin()), hubSession, false, [] {},
        std::make_shared<SecureEmployeeLocalStore>(stores.options()), home);
    navigator.setHome(home);
    tap(hub->findChild<QWidget*>(QStringLiteral("HubDevice")));
    // Gives null when the tap opened some other page or none; the check below then stops before
    // the screen is used.
    screen = qobject_cast<DeviceSetupScreen*>(navigator.top());
    ASSERT_NE(screen, nullptr);
    settle();
    EXPECT_FALSE(screen->scope());
    EXPECT_FALSE(body()->mainButton()->isEnabled());
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(stores.secure->keys().isEmpty());
}

// ---- The device record through failures ------------------------------------------------

TEST_F(DeviceSetupTest, UnreadableSecureStorageKeepsTheRecord) {
    service.on("GET", kDevicePath, answer({{"enrolled", false}}));
    service.on("POST", kDevicePath, answer(device("pending")));
    open();
    // Copied while storage still works, to compare with afterwards.
    const std::optional<QString> before = record();
    ASSERT_TRUE(before);

    // Switched on only after the first load, so that the fault hits the registration and not the
    // opening.
    stores.secure->setFailing(true);
    body()->mainButton()->click();
    settle();
    // Must be lifted before record() is called, since that reads from the same store.
    stores.secure->setFailing(false);
    EXPECT_EQ(str(screen->error()), "Could not securely prepare this device.");
    EXPECT_FALSE(screen->status());
    // Without a readable key there is nothing to register, so the request must not leave the
    // device.
    EXPECT_TRUE(service.requestsTo("POST", kDevicePath).empty());
    EXPECT_EQ(record(), before) << "a passing read fault must not cost the enrolled key";
}

TEST_F(DeviceSetupTest, DamagedRecordIsReplacedAtRegistration) {
    const QString key = AttendanceDeviceStorage::recordKey(scope());
    // Written before open(), so the first load already meets the damaged text.
    stores.secure->write(key, QStringLiteral("not json"));
    service.on("GET", kDevicePath, answer({{"enrolled", false}}));
    service.on("POST", kDevicePath, answer(device("pending")));
    open();
    EXPECT_TRUE(service.requestsTo("GET", kDevicePath).empty()) << "no key to ask about";
    // Opening only reads: it neither repairs nor removes the damaged record. Replacing it is left
    // to the user's own request.
    EXPECT_EQ(stores.secure->read(key), QStringLiteral("not json"));

    body()->mainButton()->click();
    settle();
    ASSERT_TRUE(screen->status());
    EXPECT_EQ(str(screen->status()->status), "pending");
    const auto posts = service.requestsTo("POST", kDevicePath);
    ASSERT_EQ(posts.size(), 1u);
    // The key sent is the key kept. A new one made only for the request would leave the device
    // registered under a key that is lost.
    EXPECT_EQ(posts.front().json()["secret"], storedSecret());
    EXPECT_EQ((*recordJson())["id"], 7);
}

// ---- Busy --------------------------------------------------------------------------------

TEST_F(DeviceSetupTest, BackIsHeldWhileAnOperationRuns) {
    // The delay keeps the registration running long enough to test the screen while it is busy.
    FakeResponse slow = answer(device("pending"));
    slow.delayMs = 400;
    service.on("GET", kDevicePath, answer({{"enrolled", false}}));
    service.on("POST", kDevicePath, slow);
    open();

    body()->mainButton()->click();
    // Checked directly after the click: the busy state must be set at once, or a second click
    // could start another request.
    ASSERT_TRUE(screen->isBusy());
    EXPECT_TRUE(offered(body()->progress()));
    EXPECT_FALSE(body()->mainButton()->isEnabled());
    EXPECT_FALSE(body()->nameField()->lineEdit()->isEnabled());
    EXPECT_FALSE(navigator.maybePop());
    // Ends without a request of its own; the count below stays at one.
    runTask(screen->registerDevice()); // ignored while busy
    settle();
    EXPECT_EQ(service.requestsTo("POST", kDevicePath).size(), 1u);
    // Back works again as soon as the operation is over.
    EXPECT_TRUE(navigator.maybePop());
}

TEST_F(DeviceSetupTest, ClosingMidRegistrationStillBindsTheKey) {
    // Id 11 instead of the usual 7, so the record can have got it only from this answer.
    FakeResponse slow = answer(device("pending", 11));
    slow.delayMs = 200;
    service.on("GET", kDevicePath, answer({{"enrolled", false}}));
    service.on("POST", kDevicePath, slow);
    open();
    body()->mainButton()->click();
    // pop() removes the page even while it is busy, unlike maybePop(), which the test above shows
    // being refused.
    navigator.pop();
    // The service already knows the key at this point, so its id must reach the record even though
    // the user has left the screen.
    ASSERT_TRUE(waitUntil([&] { return recordJson() && (*recordJson())["id"] == 11; }));
    // The screen must also go away in the end, and not be kept alive by the finished operation.
    EXPECT_TRUE(waitUntil([&] { return screen.isNull(); }));
}

} // namespace
