// The account deletion page against the loopback fake service: the user's own request and
// the administrators' queue with its completion, paging and failures.
#include "app/page_navigator.h"
#include "auth/mobile_auth_failure.h"
#include "auth/mobile_json_request.h"
#include "design_system/confirm_dialog.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_motion.h"
#include "employee/account_deletion_entry.h"
#include "employee/account_deletion_screen.h"
#include "l10n/app_tr.h"
#include "support/app_harness.h"
#include "support/demo_employee_routes.h"
#include "support/dialog_keys.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QLabel>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

namespace {

using namespace harness;

// Request paths as the fake service records them. The page number is recorded apart in `query`,
// and a completion posts to `kQueue` + "/<id>/complete", so request 5 is "/5/complete" under the
// queue.
const std::string kOwn = "/api/v1/employee/account-deletion";
const std::string kQueue = "/api/v1/admin/account-deletions";

// A handler that holds its answer until the test lets it go; let go at the latest when the
// test's `GateRelease` ends, so a failed test never leaves the server waiting.
struct Gate {
    // `open` must stay declared above `opened`: members are initialised in declaration order, and
    // `opened` takes its future from it. `get_future()` may be called once per promise, hence the
    // shared future, on which more than one held request can wait.
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    // A second `set_value()` on a promise throws `std::future_error`. The flag makes `release()`
    // repeatable, since the test body opens the gate and `GateRelease` does it again at scope end.
    // It is a plain bool, so call `release()` from the test's own thread.
    bool released = false;
    void release() {
        if (!released) {
            released = true;
            open.set_value();
        }
    }
};
struct GateRelease {
    // Shared with the handler lambda, which captures its own copy. The service outlives the test
    // body, so the handler may still hold the gate after the test's locals are gone.
    std::shared_ptr<Gate> gate;
    // A failed ASSERT returns from the test function, which still runs this destructor. Declare
    // the `GateRelease` before the first request that can block on the gate.
    ~GateRelease() { gate->release(); }
};

// Shared setup for the page tests: a shown navigator and a fake service to which `session()`
// points. A test registers its answers with `service.on` first, because `open()` loads the page at
// once, and then drives the returned screen. The motion setting, language and prepared dialog
// answers are static or global state, so `TearDown` puts them back for the next test.
class AccountDeletionTest : public ::testing::Test {
protected:
    void SetUp() override {
        KitMotion::setReducedMotion(true);
        setAppLanguage(QStringLiteral("en"));
        navigator = std::make_unique<PageNavigator>();
        navigator->resize(800, 700);
        // A blank home page lies under the tested one, so a test can pop its page and open
        // another.
        navigator->setHome(new QWidget);
        // The window has to be shown: the helpers look for visible widgets, and `isVisible()` is
        // false while an ancestor is hidden.
        navigator->show();
    }
    void TearDown() override {
        // The pages go first, and events posted by their destruction are delivered while the
        // test's settings still hold.
        navigator.reset();
        deliverPostedEvents();
        // Drops an answer that a failed test prepared but never used; otherwise the next dialog of
        // another test would take it.
        ConfirmDialog::clearNextAnswers();
        KitMotion::setReducedMotion(std::nullopt);
        setAppLanguage(QStringLiteral("ar"));
    }

    // The token is a fixed string so that tests can expect the exact header "Bearer tok-del".
    MobileSession session() const {
        MobileSession s;
        s.token = QStringLiteral("tok-del");
        s.origin = service.origin();
        return s;
    }

    // An opened page whose first load has ended.
    AccountDeletionScreen* open(bool admin) {
        // The navigator takes the page over. Tests that pop it do not touch the returned pointer
        // afterwards.
        auto* screen =
            new AccountDeletionScreen(session(), admin, QStringLiteral("Delete account"));
        navigator->push(screen);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a timeout the test therefore goes on with a page that is still
        // loading.
        EXPECT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
        return screen;
    }

    static QString shownText(const QWidget* root, const QString& name) {
        auto* label = shown<QLabel>(root, name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Texts of the visible labels that share one object name, in the order of the widget tree.
    // Queue cards repeat their label names, so this yields one entry per card.
    static QStringList shownTexts(const QWidget* root, const QString& name) {
        QStringList texts;
        for (QLabel* label : root->findChildren<QLabel*>(name))
            if (label->isVisible())
                texts << label->text();
        return texts;
    }

    // Declared before `navigator` and so destroyed after it: the service is still there while the
    // pages that call it go away.
    FakeService service;
    std::unique_ptr<PageNavigator> navigator;
};

// ---- User form ---------------------------------------------------------------------------

TEST_F(AccountDeletionTest, UserSubmitsAfterConfirmingAndSeesThePendingLine) {
    // GET keeps answering "none" for the whole test. The pending line expected at the end can
    // therefore come just from the answer to the POST.
    service.on("GET", kOwn, FakeResponse::json(200, {{"status", "none"}}));
    service.on(
        "POST", kOwn,
        FakeResponse::json(201, {{"status", "pending"}, {"due_at", "2027-01-18T09:00:00Z"}}));
    AccountDeletionScreen* screen = open(false);
    EXPECT_EQ(service.requestsTo("GET", kOwn).at(0).header("authorization"), "Bearer tok-del");
    EXPECT_TRUE(service.requestsTo("GET", kOwn).at(0).body.empty());
    KitButton* submit = screen->submitButton();
    ASSERT_NE(submit, nullptr);
    EXPECT_TRUE(submit->isVisible());
    EXPECT_EQ(submit->text(), "Submit account deletion request");

    // The answer is prepared before the click, since the dialog takes it when the question is put.
    ConfirmDialog::setNextAnswer(true);
    submit->click();
    ASSERT_TRUE(waitUntil([&] { return screen->submitButton() == nullptr && !screen->isBusy(); }));
    EXPECT_EQ(ConfirmDialog::lastOptions()->title, "Delete account");
    EXPECT_EQ(ConfirmDialog::lastOptions()->message,
              "Request deletion of your account and personal data?");
    const auto posts = service.requestsTo("POST", kOwn);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].json(), Json({{"confirm", "yes"}}));
    EXPECT_EQ(posts[0].header("authorization"), "Bearer tok-del");
    // The expected date goes through the page's own formatter because it depends on the locale and
    // the local time zone. The check that it is not empty keeps the comparison below from passing
    // on a date that failed to parse.
    const QString due = AccountDeletionScreen::date(Json("2027-01-18T09:00:00Z"));
    EXPECT_FALSE(due.isEmpty());
    EXPECT_EQ(shownText(screen, "AccountDeletionPending"), "Request pending · Due " + due);
    EXPECT_TRUE(screen->error().isEmpty());
}

// The button appears for an explicit "none" alone: a completed request and an answer without a
// status show the explanation with no button. A pending request whose date is missing, null or
// unparsable keeps its line, which then ends after "Due ".
TEST_F(AccountDeletionTest, UserFormByStatusAndDueDate) {
    const QString explanation =
        "Request deletion of your account and personal data. Processing may take up to 30 days. "
        "We will email you when deletion is complete.";
    struct Case {
        const char* name;
        Json answer;
        QStringList lines;
        bool button;
    };
    const Case cases[] = {
        {"no due date", {{"status", "pending"}}, {explanation, "Request pending · Due "}, false},
        {"null due date",
         {{"status", "pending"}, {"due_at", nullptr}},
         {explanation, "Request pending · Due "},
         false},
        {"unparsable due date",
         {{"status", "pending"}, {"due_at", "next month"}},
         {explanation, "Request pending · Due "},
         false},
        {"completed", {{"status", "completed"}}, {explanation}, false},
        {"no status", Json::object(), {explanation}, false},
        {"none", {{"status", "none"}}, {explanation}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round replaces the answer and opens a new page, so no state of the previous case
        // carries over.
        service.on("GET", kOwn, FakeResponse::json(200, c.answer));
        AccountDeletionScreen* screen = open(false);
        EXPECT_EQ(screen->userLines(), c.lines);
        EXPECT_EQ(screen->submitButton() != nullptr, c.button);
        navigator->pop();
        deliverPostedEvents();
    }
}

TEST_F(AccountDeletionTest, CancelledDialogSendsNothing) {
    service.on("GET", kOwn, FakeResponse::json(200, {{"status", "none"}}));
    AccountDeletionScreen* screen = open(false);
    ConfirmDialog::setNextAnswer(false);
    screen->submitButton()->click();
    // Waits until the question has been put. Without this, the empty list of POSTs could just mean
    // that the click had not been handled yet.
    ASSERT_TRUE(waitUntil([] { return ConfirmDialog::lastOptions().has_value(); }));
    deliverPostedEvents();
    EXPECT_TRUE(service.requestsTo("POST", kOwn).empty());
    EXPECT_NE(screen->submitButton(), nullptr);
}

// Enter right after the question opened keeps the account: the question opens on Cancel.
TEST_F(AccountDeletionTest, EnterOnTheQuestionSendsNothing) {
    service.on("GET", kOwn, FakeResponse::json(200, {{"status", "none"}}));
    AccountDeletionScreen* screen = open(false);
    // Key focus belongs to the active window, so the focus check and the key press below need this
    // one active.
    navigator->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    // No answer is prepared here, so a real dialog opens and has to be closed by the key.
    screen->submitButton()->click();
    ConfirmDialog* dialog = shownDialog<ConfirmDialog>(navigator.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), dialog->cancelButton());
    ASSERT_TRUE(pressOnFocus(Qt::Key_Return));
    ASSERT_TRUE(waitUntil([&] { return !visibleDialog<ConfirmDialog>(navigator.get()); }));
    deliverPostedEvents();
    EXPECT_TRUE(service.requestsTo("POST", kOwn).empty());
    EXPECT_NE(screen->submitButton(), nullptr);
}

TEST_F(AccountDeletionTest, EntryOpensThePageInItsForm) {
    service.on("GET", kOwn, FakeResponse::json(200, {{"status", "none"}}));
    // The loop opens both forms, and each loads from its own path.
    service.on("GET", kQueue, FakeResponse::json(200, {{"items", Json::array()}}));
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin ? "administrator" : "user");
        auto* entry = new AccountDeletionEntry(session(), admin);
        navigator->setHome(entry);
        tap(entry);
        ASSERT_EQ(navigator->depth(), 2);
        auto* screen = qobject_cast<AccountDeletionScreen*>(navigator->top());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->isAdmin(), admin);
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
        EXPECT_NE(shown<QLabel>(screen, QString()), nullptr);
        // The empty-queue line belongs to the administrator form. Its absence for the user shows
        // that the entry passed `admin` on to the page.
        EXPECT_EQ(shownText(screen, "AccountDeletionQueueEmpty"),
                  admin ? "No requests." : "<none>");
        navigator->pop();
        deliverPostedEvents();
    }
}

// ---- Administrator form ------------------------------------------------------------------

TEST_F(AccountDeletionTest, QueueCardsAndTheCompletionOfAnErasedAccount) {
    // Request 4 still has an account; request 5, with a null `user_id`, belongs to an erased one.
    // The title falls back to "Deleted account" without a name, and the number is the user id when
    // there is one, else the request id: #31 and #5. U+200E keeps "#31" in left-to-right order
    // within right-to-left text.
    const Json page = {
        {"items",
         Json::array(
             {{{"id", 4}, {"user_id", 31}, {"name", "Omar"}, {"due_at", "2027-01-02T10:00:00Z"}},
              {{"id", 5}, {"user_id", nullptr}, {"name", nullptr}, {"due_at", "bad date"}}})},
        {"last_page", 1}};
    service.on("GET", kQueue, FakeResponse::json(200, page));
    service.on("POST", kQueue + "/5/complete", FakeResponse::json(200, {{"ok", true}}));
    AccountDeletionScreen* screen = open(true);
    ASSERT_EQ(service.requestsTo("GET", kQueue).size(), 1u);
    EXPECT_EQ(service.requestsTo("GET", kQueue)[0].query, "page=1");
    const QString due = AccountDeletionScreen::date(Json("2027-01-02T10:00:00Z"));
    EXPECT_EQ(shownTexts(screen, "AccountDeletionRequestTitle"),
              QStringList({"Omar", "Deleted account"}));
    EXPECT_EQ(shownTexts(screen, "AccountDeletionRequestSubtitle"),
              QStringList({"\u200E#31 · " + due, "\u200E#5 · "}));
    // A completion can be confirmed once the account is gone, so card 4 has no button and card 5
    // has one.
    EXPECT_EQ(shown<KitButton>(screen, "AccountDeletionComplete_4"), nullptr);
    KitButton* send = shown<KitButton>(screen, "AccountDeletionComplete_5");
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->text(), "Send confirmation");
    EXPECT_EQ(shown<QWidget>(screen, "AccountDeletionPager"), nullptr) << "page 1 of 1";

    // Clearing the record makes the count of one GET below mean the reload, not the first load.
    service.clearRequests();
    // Swapped in before the click, as the reload follows the completion without a further step of
    // the test.
    service.on("GET", kQueue, FakeResponse::json(200, {{"items", Json::array()}}));
    ConfirmDialog::setNextAnswer(true);
    send->click();
    ASSERT_TRUE(waitUntil(
        [&] { return service.requestsTo("GET", kQueue).size() == 1 && !screen->isBusy(); }));
    EXPECT_EQ(ConfirmDialog::lastOptions()->title, "Confirm completion");
    const auto posts = service.requestsTo("POST", kQueue + "/5/complete");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].json(), Json({{"confirm", "yes"}}));
    // The reload after a completion names no page.
    EXPECT_EQ(service.requestsTo("GET", kQueue)[0].query, "");
    EXPECT_EQ(screen->page(), 1);
    EXPECT_EQ(shownText(screen, "AccountDeletionQueueEmpty"), "No requests.");
}

TEST_F(AccountDeletionTest, OnlyAnIntegerIdIsEverWrittenIntoTheCompletionPath) {
    // The ids are, in turn, a string, a float, zero, a negative number and a missing one. The
    // first three have a null `user_id`, so it is the id alone that denies them the button.
    const Json page = {{"items", Json::array({{{"id", "5/../../x"}, {"user_id", nullptr}},
                                              {{"id", 6.0}, {"user_id", nullptr}},
                                              {{"id", 0}, {"user_id", nullptr}},
                                              {{"id", -3}},
                                              {{"user_id", nullptr}}})}};
    service.on("GET", kQueue, FakeResponse::json(200, page));
    AccountDeletionScreen* screen = open(true);
    ASSERT_NE(screen->queue(), nullptr);
    // A request with an unusable id is still listed; it just gets no action.
    EXPECT_EQ(screen->queue()->cards().size(), 5);
    for (QWidget* card : screen->queue()->cards())
        EXPECT_TRUE(card->findChildren<KitButton*>().isEmpty());
    // Parsed from text so that the JSON type is kept: "6.0" becomes a float and is refused,
    // although its value is whole.
    for (const char* id : {"\"5/../../x\"", "6.0", "0", "-3", "null"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(AccountDeletionQueue::requestId({{"id", Json::parse(id)}}), std::nullopt);
    }
    EXPECT_EQ(AccountDeletionQueue::requestId({{"id", 7}}), 7);
    // Even a direct call with an id below 1 asks nothing and sends nothing.
    ConfirmDialog::setNextAnswer(true);
    // An agreeing answer stands ready, so if the question were put it would be accepted and a POST
    // would turn up in the record checked below. It is cleared afterwards because it should remain
    // unused.
    EXPECT_FALSE(runTask(screen->confirm(0)));
    ConfirmDialog::clearNextAnswers();
    for (const RecordedRequest& r : service.requests())
        EXPECT_EQ(r.method, "GET") << r.path;
}

TEST_F(AccountDeletionTest, PagerFollowsThePageAndTheLastPage) {
    service.on("GET", kQueue, [](const RecordedRequest& request) {
        // A query other than "page=2", an empty one included, gets page 1. The page number shows
        // in the data: page 2 holds request 12 of user 42, hence "#42" below.
        const int page = request.query == "page=2" ? 2 : 1;
        return FakeResponse::json(
            200, {{"items", Json::array({{{"id", 10 + page}, {"user_id", 40 + page}}})},
                  {"last_page", 2}});
    });
    AccountDeletionScreen* screen = open(true);
    ASSERT_NE(screen->queue()->nextButton(), nullptr);
    EXPECT_FALSE(screen->queue()->previousButton()->isEnabled());
    EXPECT_TRUE(screen->queue()->nextButton()->isEnabled());
    EXPECT_EQ(shownText(screen, "AccountDeletionPage"), "1 / 2");

    screen->queue()->nextButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->page() == 2 && !screen->isBusy(); }));
    EXPECT_EQ(service.requestsTo("GET", kQueue).back().query, "page=2");
    EXPECT_EQ(shownText(screen, "AccountDeletionPage"), "2 / 2");
    EXPECT_TRUE(screen->queue()->previousButton()->isEnabled());
    EXPECT_FALSE(screen->queue()->nextButton()->isEnabled());
    EXPECT_EQ(shownTexts(screen, "AccountDeletionRequestSubtitle"), QStringList({"\u200E#42 · "}));

    screen->queue()->previousButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->page() == 1 && !screen->isBusy(); }));
    EXPECT_EQ(service.requestsTo("GET", kQueue).back().query, "page=1");

    // While a load runs, the pager and the actions wait and a page change is ignored.
    auto gate = std::make_shared<Gate>();
    const GateRelease releaseAtEnd{gate};
    service.on("GET", kQueue, [gate](const RecordedRequest&) {
        // Keeps the answer back, and with it the page's busy state, until `release()`. The test
        // goes on meanwhile and looks at the page in mid-load.
        gate->opened.wait();
        return FakeResponse::json(
            200, {{"items", Json::array({{{"id", 9}, {"user_id", nullptr}}})}, {"last_page", 2}});
    });
    // From here the record should hold the refresh alone. The single GET counted after the release
    // shows that `goToPage(2)` was dropped, not queued for later.
    service.clearRequests();
    screen->refreshButton()->click();
    // The page must be seen busy before `goToPage()` is tried, or the call could count as an
    // ordinary page change.
    ASSERT_TRUE(waitUntil([&] { return screen->isBusy(); }));
    screen->goToPage(2);
    EXPECT_EQ(screen->page(), 1);
    EXPECT_FALSE(screen->queue()->nextButton()->isEnabled());
    gate->release();
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    EXPECT_EQ(service.requestsTo("GET", kQueue).size(), 1u);
    KitButton* send = shown<KitButton>(screen, "AccountDeletionComplete_9");
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(send->isEnabled());
}

TEST_F(AccountDeletionTest, FailedCompletionSkipsTheReloadAndAFailedReloadKeepsTheList) {
    const Json page = {
        {"items", Json::array({{{"id", 5}, {"user_id", nullptr}, {"name", "Lina"}}})},
        {"last_page", 3}};
    service.on("GET", kQueue, FakeResponse::json(200, page));
    AccountDeletionScreen* screen = open(true);
    // The same items come back for each page; `last_page` 3 makes page 2 a valid target. Starting
    // from page 2 lets the test see whether the page number is kept or reset.
    screen->goToPage(2);
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy() && screen->page() == 2; }));

    service.clearRequests();
    service.on("POST", kQueue + "/5/complete",
               FakeResponse::json(422, {{"message", "Account still exists."}}));
    ConfirmDialog::setNextAnswer(true);
    shown<KitButton>(screen, "AccountDeletionComplete_5")->click();
    // Waits for the error as well as for idleness, because the page is also idle before the click
    // has taken effect.
    ASSERT_TRUE(waitUntil([&] { return !screen->error().isEmpty() && !screen->isBusy(); }));
    EXPECT_EQ(screen->error(), "Account still exists.");
    EXPECT_EQ(shownText(screen, "AccountDeletionError"), "Account still exists.");
    EXPECT_TRUE(service.requestsTo("GET", kQueue).empty()) << "no reload after a failure";
    EXPECT_EQ(screen->page(), 2);

    // Now the completion succeeds and the reload after it fails. The failed attempt sent no GET,
    // so the first one counted below is this reload.
    service.on("POST", kQueue + "/5/complete", FakeResponse::json(200, Json::object()));
    service.on("GET", kQueue, FakeResponse::json(500, Json::object()));
    ConfirmDialog::setNextAnswer(true);
    shown<KitButton>(screen, "AccountDeletionComplete_5")->click();
    ASSERT_TRUE(waitUntil(
        [&] { return service.requestsTo("GET", kQueue).size() == 1 && !screen->isBusy(); }));
    EXPECT_EQ(screen->error(), "Could not complete the request.");
    // The page number returns to 1 with the completion even though the reload brought nothing,
    // while the card of the earlier load stays on show.
    EXPECT_EQ(screen->page(), 1);
    EXPECT_EQ(shownTexts(screen, "AccountDeletionRequestTitle"), QStringList({"Lina"}));
}

// ---- Failures ----------------------------------------------------------------------------

TEST_F(AccountDeletionTest, FailureTextsByKindAndLanguage) {
    // A message from the server is shown as it is. Without one the page uses its own text, which
    // is Arabic for "ar" and English for both "en" and "ur". A list or an empty body counts as a
    // failure despite status 200, since the page expects a JSON object.
    struct Case {
        const char* name;
        const char* language;
        FakeResponse answer;
        QString error;
    };
    const Case cases[] = {
        {"server message", "en", FakeResponse::json(403, {{"message", "Not allowed."}}),
         QStringLiteral("Not allowed.")},
        {"no message, English", "en", FakeResponse::json(500, Json::object()),
         QStringLiteral("Could not complete the request.")},
        {"no message, Urdu", "ur", FakeResponse::json(500, Json::object()),
         QStringLiteral("Could not complete the request.")},
        {"no message, Arabic", "ar", FakeResponse::json(500, Json::object()),
         QStringLiteral("تعذّر إكمال العملية. حاول مرة أخرى.")},
        {"a list", "en", FakeResponse::text(200, "[1,2]", "application/json"),
         QStringLiteral("Could not complete the request.")},
        {"an empty body", "en", FakeResponse::text(200, "", "application/json"),
         QStringLiteral("Could not complete the request.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the page opens, because the error text is made during its first load.
        setAppLanguage(QString::fromLatin1(c.language));
        service.on("GET", kOwn, c.answer);
        AccountDeletionScreen* screen = open(false);
        EXPECT_EQ(screen->error(), c.error);
        // With the first load failed there is no earlier answer to keep, so `data()` stays empty.
        EXPECT_FALSE(screen->data().has_value());
        navigator->pop();
        deliverPostedEvents();
    }
}

TEST_F(AccountDeletionTest, AFailedRefreshKeepsTheShownDataAndRefreshWaitsWhileBusy) {
    service.on("GET", kOwn, FakeResponse::json(200, {{"status", "none"}}));
    AccountDeletionScreen* screen = open(false);
    ASSERT_NE(screen->submitButton(), nullptr);

    auto gate = std::make_shared<Gate>();
    const GateRelease releaseAtEnd{gate};
    service.on("GET", kOwn, [gate](const RecordedRequest&) {
        gate->opened.wait();
        // Valid JSON with status 200, but a string instead of an object: the refresh must fail on
        // the shape of the answer.
        return FakeResponse::text(200, "\"not an object\"", "application/json");
    });
    screen->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->isBusy(); }));
    EXPECT_FALSE(screen->refreshButton()->isEnabled());
    EXPECT_FALSE(screen->submitButton()->isEnabled());
    screen->refreshButton()->click(); // disabled: nothing more is asked
    gate->release();
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    // The first load and the held refresh make two; the click on the disabled button added none.
    EXPECT_EQ(service.requestsTo("GET", kOwn).size(), 2u);
    EXPECT_EQ(screen->error(), "Could not complete the request.");
    // The object from the first load survives the failed refresh, which is why the submit button
    // is still there.
    EXPECT_EQ(screen->data(), Json({{"status", "none"}}));
    EXPECT_NE(screen->submitButton(), nullptr);
    EXPECT_TRUE(screen->refreshButton()->isEnabled());
    EXPECT_EQ(screen->refreshButton()->toolTip(), "Refresh");
}

TEST_F(AccountDeletionTest, DatesInTheShortFormOfTheLocale) {
    setAppLanguage(QStringLiteral("en"));
    // The expected text is built from the local date, not the UTC one, so the test holds in any
    // time zone. At UTC-10, for example, 09:00 on 18 January is 23:00 on the 17th, and the 17th is
    // shown.
    const QString english = AccountDeletionScreen::date(Json("2027-01-18T09:00:00Z"));
    EXPECT_EQ(
        english,
        QLocale(QLocale::English, QLocale::UnitedStates)
            .toString(QDateTime(QDate(2027, 1, 18), QTime(9, 0), Qt::UTC).toLocalTime().date(),
                      QLocale::ShortFormat));
    setAppLanguage(QStringLiteral("ar"));
    EXPECT_NE(AccountDeletionScreen::date(Json("2027-01-18T09:00:00Z")), english);
    // Null, a word, a number and an impossible month and day each give an empty string, not an
    // error.
    for (const Json& bad : {Json(), Json("soon"), Json(20270118), Json("2027-13-40T00:00:00Z")})
        EXPECT_EQ(AccountDeletionScreen::date(bad), QString()) << bad.dump();
}

} // namespace

namespace {

// ---- Demo service ------------------------------------------------------------------------

TEST(AccountDeletionDemo, OwnRequestsAndTheQueueWithItsCompletion) {
    FakeService service;
    // The demo asks this function who a token belongs to. There are two people, a user with id 11
    // and an administrator with id 1; another token yields nothing, and the request with it fails.
    installAccountDeletionDemo(service,
                               [](const std::string& token) -> std::optional<DemoEmployee> {
                                   DemoEmployee who;
                                   if (token == "user") {
                                       who.userId = 11;
                                       who.name = "Salma";
                                   } else if (token == "admin") {
                                       who.userId = 1;
                                       who.name = "Platform Admin";
                                       who.platformAdmin = true;
                                   } else {
                                       return std::nullopt;
                                   }
                                   return who;
                               });
    // Sends one request through the app's own client and parses the answer. Paths are given
    // without the "/api/v1/" prefix. POST alone carries the confirmation body, and a refusal
    // surfaces as `MobileAuthFailure` thrown out of `runTask`.
    const auto call = [&](const char* method, const QString& path, const char* token) {
        MobileJsonOptions options;
        if (QByteArray(method) == "POST")
            options.data = Json{{"confirm", "yes"}};
        return json::parse(
            runTask(mobileJsonRequest(service.origin(), QString::fromLatin1(method), path,
                                      QString::fromLatin1(token), std::move(options))));
    };
    EXPECT_EQ(call("GET", "employee/account-deletion", "user"), Json({{"status", "none"}}));
    const Json pending = call("POST", "employee/account-deletion", "user");
    EXPECT_EQ(pending["status"], "pending");
    EXPECT_FALSE(AccountDeletionScreen::date(pending["due_at"]).isEmpty());
    EXPECT_EQ(call("GET", "employee/account-deletion", "user"), pending);
    // The user's request is kept per account: the administrator's own status is still "none".
    EXPECT_EQ(call("GET", "employee/account-deletion", "admin"), Json({{"status", "none"}}));

    // Five requests per page: 5 + 3 = 8, of which 7 were there from the start and the last is the
    // one posted above.
    const Json first = call("GET", "admin/account-deletions?page=1", "admin");
    EXPECT_EQ(first["items"].size(), 5u);
    EXPECT_EQ(first["last_page"], 2);
    const Json second = call("GET", "admin/account-deletions?page=2", "admin");
    ASSERT_EQ(second["items"].size(), 3u);
    EXPECT_TRUE(second["items"][1]["user_id"].is_null()) << "the erased account";
    EXPECT_EQ(second["items"][2]["user_id"], 11) << "the request just made";
    // Both ids are read before the completion, since removing the erased request moves the later
    // one up a place.
    const auto erased = second["items"][1]["id"].get<long>();
    const auto alive = second["items"][2]["id"].get<long>();
    EXPECT_EQ(call("POST", QStringLiteral("admin/account-deletions/%1/complete").arg(erased),
                   "admin")["status"],
              "completed");
    // Seven requests remain, 5 + 2, so there are still two pages and the second holds two.
    EXPECT_EQ(call("GET", "admin/account-deletions", "admin")["last_page"], 2);
    EXPECT_EQ(call("GET", "admin/account-deletions?page=2", "admin")["items"].size(), 2u);
    // Completion is refused while the account exists: this request still has user 11.
    EXPECT_THROW(
        call("POST", QStringLiteral("admin/account-deletions/%1/complete").arg(alive), "admin"),
        MobileAuthFailure);
    // A known user without administrator rights cannot read the queue, and an unknown token cannot
    // read even its own status.
    EXPECT_THROW(call("GET", "admin/account-deletions", "user"), MobileAuthFailure);
    EXPECT_THROW(call("GET", "employee/account-deletion", "nobody"), MobileAuthFailure);
}

} // namespace
