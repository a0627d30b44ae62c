// The administrators' review against the loopback fake: the list, both decisions with their
// dialogs (answered by the kit's hooks, or typed into the real dialog), and what a failure
// leaves on the page.
#include "design_system/confirm_dialog.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kit_button.h"
#include "design_system/text_input_dialog.h"
#include "onboarding/onboarding_fixture.h"
#include "onboarding/store_application_review_card.h"
#include "onboarding/store_application_review_entry.h"
#include "onboarding/store_application_review_screen.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace harness;

namespace {

// Runs the administrators' review page inside the fixture's navigator, from loading the list
// through a decision to the reload that follows it. A case sets up the fake's answers, opens the
// page, clicks a button on a card and answers the dialog, either with a preset answer or in the
// dialog itself. It then waits until the page is idle and compares cards, stored applications,
// error text and recorded requests. Both kinds of answers have to be in place before the click
// that uses them. The preset ones are static to the dialog classes, so the fixture clears them
// after each case.
const char* kList = "/api/v1/admin/store-applications";

// The id is taken as Json and not as an integer, so a case can also build an application whose id
// is the string "17".
Json application(Json id, const char* store, const char* kind = "restaurant") {
    return {{"id", std::move(id)},
            {"kind", kind},
            {"store_name", store},
            {"name", "Sara Ali"},
            {"email", "sara@x.test"},
            {"phone", "0770 000 0000"},
            {"province", "Baghdad"},
            {"address", "Karrada"},
            {"created_at", "2026-03-04T09:30:00.000000Z"}};
}

// Starts from an explicit array and object, so an empty list gives {"items":[]} and not a null.
Json items(std::initializer_list<Json> list) {
    Json array = Json::array();
    for (const Json& entry : list)
        array.push_back(entry);
    Json answer = Json::object();
    answer["items"] = array;
    return answer;
}

class ReviewTest : public OnboardingTest {
protected:
    // Turns null when the page is deleted, for instance once the navigator has dropped it.
    QPointer<StoreApplicationReviewScreen> screen;

    void TearDown() override {
        // A preset answer that no dialog used up would otherwise answer a dialog in a later case.
        ConfirmDialog::clearNextAnswers();
        TextInputDialog::clearNextAnswers();
        OnboardingTest::TearDown();
    }

    // The origin is optional because a session may come without one; the entry then falls back to
    // the default origin.
    static MobileSession admin(std::optional<QUrl> origin) {
        MobileSession s;
        s.token = QStringLiteral("admin-token");
        s.name = QStringLiteral("Platform Admin");
        s.isPlatformAdmin = true;
        s.origin = std::move(origin);
        return s;
    }

    void open() {
        screen = new StoreApplicationReviewScreen(admin(service.origin()), service.origin());
        navigator.push(screen);
        // The page is busy from its construction on, so this wait cannot end before the first load
        // has begun. It ends when that load is over, whether it succeeded or failed.
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    }

    // Waits for work that has already begun. Call it after something that makes the page busy at
    // once, such as a click on refresh; otherwise it can return before the work starts.
    void settle() {
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    }

    // Looks the card up anew on each call, so after a reload it gives the card now at that index,
    // or null past the end.
    StoreApplicationReviewCard* card(int index) const {
        const auto cards = screen->cards();
        return index < cards.size() ? cards[index] : nullptr;
    }

    // A dialog that was answered or cancelled can still be among the navigator's children while it
    // closes, so those are skipped.
    TextInputDialog* openReasonDialog() const {
        for (auto* dialog : navigator.findChildren<TextInputDialog*>())
            if (!dialog->isClosing())
                return dialog;
        return nullptr;
    }

    // Pairs each label's object name with its text as "name=text", so one contains() checks that
    // the right text sits in the right label.
    QStringList cardTexts(StoreApplicationReviewCard* c) const {
        QStringList texts;
        for (auto* label : c->findChildren<QLabel*>())
            texts << label->objectName() + "=" + label->text();
        return texts;
    }
};

} // namespace

TEST_F(ReviewTest, EmptyListShowsTheNoticeAndNoCard) {
    service.on("GET", kList, FakeResponse::json(200, items({})));
    open();
    EXPECT_TRUE(screen->cards().isEmpty());
    auto* empty = shown<QLabel>(screen, "StoreApplicationReviewEmpty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), "No pending applications.");
    EXPECT_EQ(service.requestsTo("GET", kList).at(0).header("authorization"), "Bearer admin-token");
}

TEST_F(ReviewTest, CardsShowEachApplication) {
    // The second application has no phone key and a date that does not parse; the third below has
    // a phone that is present but empty.
    Json noPhone = application(2, "Nour Café", "cafe");
    noPhone.erase("phone");
    noPhone["created_at"] = "yesterday";
    Json emptyPhone = application(3, "Third");
    emptyPhone["phone"] = "";
    service.on(
        "GET", kList,
        FakeResponse::json(200, items({application(1, "Tigris Grill"), noPhone, emptyPhone})));
    open();
    ASSERT_EQ(screen->cards().size(), 3);
    const QStringList first = cardTexts(card(0));
    // The expected title begins with U+200E, the invisible left-to-right mark, which is part of
    // the label's text; without it here the comparison fails. The place line has it too.
    EXPECT_TRUE(first.contains("ReviewCardTitle=\u200ETigris Grill · Restaurant"))
        << first.join(" | ").toStdString();
    EXPECT_TRUE(first.contains("ReviewCardName=Sara Ali"));
    EXPECT_TRUE(first.contains("ReviewCardEmail=sara@x.test"));
    EXPECT_TRUE(first.contains("ReviewCardPhone=0770 000 0000"));
    EXPECT_TRUE(first.contains("ReviewCardPlace=\u200EBaghdad · Karrada"));
    EXPECT_TRUE(first.contains("ReviewCardDate=Mar 4, 2026")) << first.join(" | ").toStdString();
    const QStringList second = cardTexts(card(1));
    EXPECT_TRUE(second.contains("ReviewCardTitle=\u200ENour Café · Café"));
    // Null means that no label was made at all, not that an empty one is hidden. A date that does
    // not parse is left out likewise, instead of showing "yesterday" as it came.
    EXPECT_EQ(card(1)->findChild<QLabel*>("ReviewCardPhone"), nullptr);
    EXPECT_EQ(card(1)->findChild<QLabel*>("ReviewCardDate"), nullptr);
    EXPECT_EQ(card(2)->findChild<QLabel*>("ReviewCardPhone"), nullptr);
}

TEST_F(ReviewTest, SubmissionTimesThatParse) {
    struct Case {
        const char* text;
        bool parses;
    };
    // The accepted rows lie within one second of each other: 12:30 at +03:00 is 09:30 UTC. An
    // empty text or another date format gives no value.
    const Case cases[] = {
        {"2026-03-04T09:30:00Z", true},
        {"2026-03-04T09:30:00.123Z", true},
        {"2026-03-04T09:30:00.123456Z", true},
        {"2026-03-04T12:30:00+03:00", true},
        {"04/03/2026", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto when = StoreApplicationReviewCard::submittedAt(Json{{"created_at", c.text}});
        EXPECT_EQ(when.has_value(), c.parses);
        // Rows with ".123" or ".123456" both expect 123 ms on top of 09:30, so digits beyond the
        // milliseconds are dropped.
        if (when)
            EXPECT_EQ(when->toUTC(), QDateTime(QDate(2026, 3, 4), QTime(9, 30), Qt::UTC)
                                         .addMSecs(QString(c.text).contains(".123") ? 123 : 0));
    }
    // A number in place of the text gives no value either, and does not throw.
    EXPECT_FALSE(StoreApplicationReviewCard::submittedAt(Json{{"created_at", 5}}));
}

TEST_F(ReviewTest, ApprovingSendsOnlyTheDecisionAndTheApplicationLeavesTheList) {
    // The second answer serves the reload after the decision and no longer lists application 17.
    service.onSequence(
        "GET", kList,
        {FakeResponse::json(200, items({application(17, "A"), application(18, "B")})),
         FakeResponse::json(200, items({application(18, "B")}))});
    service.on("POST", "/api/v1/admin/store-applications/17",
               FakeResponse::json(200, Json::object()));
    open();
    // Has to come before the click: with an answer preset, the dialog does not wait for anyone to
    // press a button.
    ConfirmDialog::setNextAnswer(true);
    card(0)->approveButton()->click();
    // Counting the list requests ties the wait to the reload after the decision; idle alone would
    // not show that a reload had taken place.
    ASSERT_TRUE(waitUntil(
        [&] { return service.requestsTo("GET", kList).size() == 2 && !screen->isBusy(); }));
    const auto sent = service.requestsTo("POST", "/api/v1/admin/store-applications/17");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"decision":"approved"})");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer admin-token");
    // The options are kept after the dialog has been answered, so its title can still be checked
    // here.
    EXPECT_EQ(ConfirmDialog::lastOptions()->title, "Approve application");
    ASSERT_EQ(screen->applications().size(), 1);
    EXPECT_EQ(screen->applications()[0]["id"], 18);
}

// From the keyboard alone: Enter confirms the dialog, the decided card goes, and Escape then
// still leaves the page (the focus is not lost with the card).
TEST_F(ReviewTest, KeyboardDecisionThenEscapeLeavesThePage) {
    service.onSequence("GET", kList,
                       {FakeResponse::json(200, items({application(17, "A")})),
                        FakeResponse::json(200, items({}))});
    service.on("POST", "/api/v1/admin/store-applications/17",
               FakeResponse::json(200, Json::object()));
    open();
    // QApplication::focusWidget() is null while none of the application's windows is active, so
    // the key events below need an active window first.
    navigator.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    KitButton* approve = card(0)->approveButton();
    approve->setFocus(Qt::TabFocusReason);
    QTest::keyClick(approve, Qt::Key_Return);
    const auto dialogs = navigator.findChildren<ConfirmDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    // The focus must already be inside the dialog; otherwise the next Return would go to the page
    // instead of confirming.
    ASSERT_TRUE(dialogs.first()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] { return service.requestsTo("GET", kList).size() == 2 && !screen->isBusy(); }));
    // Two presses of Return make one decision: the first opens the dialog, the second confirms it.
    EXPECT_EQ(service.requestsTo("POST", "/api/v1/admin/store-applications/17").size(), 1u);
    EXPECT_TRUE(screen->cards().isEmpty());
    // The button that had the focus went away with its card, so the focus must now be on the page
    // or on something inside it for Escape to work.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "the focus must not vanish with the card";
    EXPECT_TRUE(focused == screen || screen->isAncestorOf(focused));
    QTest::keyClick(focused, Qt::Key_Escape);
    // A depth of 1 is the home page alone, so Escape has closed the review.
    EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(ReviewTest, DecliningNeedsAReasonAndSendsItTrimmed) {
    // The reload gets the same list again, so this case looks at the posted body and not at the
    // card leaving.
    service.on("GET", kList, FakeResponse::json(200, items({application(5, "A")})));
    service.on("POST", "/api/v1/admin/store-applications/5",
               FakeResponse::json(200, Json::object()));
    open();
    card(0)->declineButton()->click();
    TextInputDialog* dialog = openReasonDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextInputDialog::lastOptions()->title, "Decline application");

    // Both an empty reason and one of spaces and line breaks are refused, and the same dialog
    // stays open with its message for the next try.
    for (const QString& blank : {QString(), QStringLiteral("   \n  ")}) {
        dialog->setText(blank);
        dialog->submit();
        EXPECT_FALSE(dialog->isClosing());
        EXPECT_EQ(dialog->errorText(), "Enter a reason");
    }
    // 501 characters cannot be typed.
    dialog->setText(QString(501, 'r'));
    EXPECT_EQ(dialog->text().size(), 500);
    // Two refused submits and the long text have sent nothing so far, so the single request
    // counted below comes from the last submit.
    EXPECT_TRUE(service.requestsTo("POST", "/api/v1/admin/store-applications/5").empty());

    dialog->setText("  Duplicate of application 4  ");
    dialog->submit();
    ASSERT_TRUE(waitUntil([&] {
        return !service.requestsTo("POST", "/api/v1/admin/store-applications/5").empty() &&
               !screen->isBusy();
    }));
    const auto sent = service.requestsTo("POST", "/api/v1/admin/store-applications/5");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"decision":"rejected","reason":"Duplicate of application 4"})");
}

TEST_F(ReviewTest, CancellingEitherDialogSendsNothing) {
    service.on("GET", kList, FakeResponse::json(200, items({application(5, "A")})));
    open();
    ConfirmDialog::setNextAnswer(false);
    card(0)->approveButton()->click();
    // nullopt presets a cancelled dialog.
    TextInputDialog::setNextAnswer(std::nullopt);
    card(0)->declineButton()->click();
    // There is no event to wait for when nothing should happen, so the loop runs for 50 ms to give
    // an unwanted request time to go out.
    spinEventLoop(std::chrono::milliseconds(50));
    // The preset answer was used up by the first decline, so this click opens the real dialog; its
    // text must be thrown away on cancel.
    card(0)->declineButton()->click();
    TextInputDialog* dialog = openReasonDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->setText("changed my mind");
    dialog->cancel();
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_TRUE(service.requestsTo("POST", "/api/v1/admin/store-applications/5").empty());
    // Still only the first load: cancelling does not reload the list.
    EXPECT_EQ(service.requestsTo("GET", kList).size(), 1u);
}

TEST_F(ReviewTest, FailuresKeepWhatTheyShould) {
    // The list loads once and then answers 500; the decision is refused with 422 first and
    // accepted at the second try.
    service.onSequence("GET", kList,
                       {FakeResponse::json(200, items({application(1, "A"), application(2, "B")})),
                        FakeResponse::json(500, Json::object())});
    service.onSequence("POST", "/api/v1/admin/store-applications/1",
                       {FakeResponse::json(422, {{"message", "Already decided."}}),
                        FakeResponse::json(200, Json::object())});
    open();

    // A refused decision: the application stays, the server's message shows, no reload.
    ConfirmDialog::setNextAnswer(true);
    card(0)->approveButton()->click();
    // Waits for the post and not for a second list request, because a refused decision causes no
    // reload.
    ASSERT_TRUE(waitUntil([&] {
        return service.requestsTo("POST", "/api/v1/admin/store-applications/1").size() == 1 &&
               !screen->isBusy();
    }));
    EXPECT_EQ(screen->error(), "Already decided.");
    EXPECT_EQ(screen->applications().size(), 2);
    EXPECT_EQ(service.requestsTo("GET", kList).size(), 1u);

    // Accepted, then the reload fails: the decided one is gone, the other stays.
    ConfirmDialog::setNextAnswer(true);
    // Index 0 is still application 1, since the refusal left the list alone.
    card(0)->approveButton()->click();
    // The reload request has to arrive first; settle() then waits until its 500 has been handled.
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo("GET", kList).size() == 2; }));
    settle();
    EXPECT_EQ(screen->error(), "Request failed.");
    // The failed reload brought no list, so the page itself must have taken out application 1 once
    // the decision was accepted.
    ASSERT_EQ(screen->applications().size(), 1);
    EXPECT_EQ(screen->applications()[0]["id"], 2);
    EXPECT_EQ(screen->cards().size(), 1);

    // A list that is not all objects fails whole; what was shown stays.
    service.on("GET", kList, FakeResponse::json(200, Json::parse(R"({"items":[{"id":9},7]})")));
    // The new list holds a valid entry with id 9, but the 7 beside it makes the whole load fail,
    // so application 2 stays on the page.
    screen->refreshButton()->click();
    settle();
    EXPECT_EQ(screen->error(), "Request failed.");
    EXPECT_EQ(screen->applications().size(), 1);
}

TEST_F(ReviewTest, AnApplicationWithoutAnIntegerIdCannotBeDecided) {
    // The id is the text "17": it looks like a number but is not a JSON integer, so a confirmed
    // approval must still send nothing.
    service.on("GET", kList, FakeResponse::json(200, items({application("17", "A")})));
    open();
    ConfirmDialog::setNextAnswer(true);
    card(0)->approveButton()->click();
    spinEventLoop(std::chrono::milliseconds(100));
    EXPECT_FALSE(screen->isBusy());
    EXPECT_EQ(service.requests().size(), 1u); // the list alone
    EXPECT_EQ(screen->applications().size(), 1);
}

TEST_F(ReviewTest, BusyFromTheStartAndWhileLoading) {
    FakeResponse slow = FakeResponse::json(200, items({application(1, "A")}));
    // The delay of 300 ms keeps the load running long enough for the checks of the busy state.
    slow.delayMs = 300;
    service.on("GET", kList, slow);
    screen = new StoreApplicationReviewScreen(admin(service.origin()), service.origin());
    // Checked before the push: the page counts as busy even before the navigator has it.
    EXPECT_TRUE(screen->isBusy());
    navigator.push(screen);
    EXPECT_FALSE(screen->refreshButton()->isEnabled());
    // Calling review() directly gets past the disabled buttons; while the page is busy it has to
    // return false and post nothing, which the last check confirms.
    EXPECT_FALSE(runTask(screen->review(1, "approved", std::nullopt)));
    settle();
    EXPECT_TRUE(screen->refreshButton()->isEnabled());
    EXPECT_TRUE(card(0)->approveButton()->isEnabled());
    screen->refreshButton()->click();
    // The card stays visible during a reload, but its buttons are disabled, so no decision can
    // start on a list that is about to change.
    EXPECT_FALSE(card(0)->approveButton()->isEnabled());
    settle();
    EXPECT_TRUE(service.requestsTo("POST", "/api/v1/admin/store-applications/1").empty());
}

TEST_F(ReviewTest, EntryOpensTheReviewOnTheSessionsOriginElseTheDefault) {
    service.on("GET", kList, FakeResponse::json(200, items({})));
    // A second fake with its own origin plays the session's store, while the fixture's service is
    // the default. The two lists differ, and both fakes record their requests.
    FakeService store;
    store.on("GET", kList, FakeResponse::json(200, items({application(3, "Store side")})));
    struct Case {
        std::optional<QUrl> sessionOrigin;
        QUrl called;
    };
    const Case cases[] = {{std::nullopt, service.origin()}, {store.origin(), store.origin()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.called.toString().toStdString());
        auto* entry = new StoreApplicationReviewEntry(admin(c.sessionOrigin), navigator.home());
        entry->show();
        EXPECT_EQ(entry->reviewOrigin(), c.called);
        tap(entry);
        screen = qobject_cast<StoreApplicationReviewScreen*>(navigator.top());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->origin(), c.called);
        settle();
        navigator.pop();
        delete entry;
    }
    // One load on each fake: the session without an origin went to the default, the other to its
    // own store, and neither called both.
    EXPECT_EQ(service.requestsTo("GET", kList).size(), 1u);
    EXPECT_EQ(store.requestsTo("GET", kList).size(), 1u);
}

TEST_F(ReviewTest, ARefusedOriginFailsEveryCallWithTheFallback) {
    screen = new StoreApplicationReviewScreen(admin(QUrl("http://shop.example")),
                                              QUrl("http://shop.example"));
    navigator.push(screen);
    // The page has to finish its load with the fallback text instead of staying busy.
    settle();
    EXPECT_EQ(screen->error(), "Request failed.");
    // Switched before the second attempt, so the same failure must now show the Arabic fallback.
    setAppLanguage("ar");
    screen->refreshButton()->click();
    settle();
    EXPECT_EQ(screen->error(), QString::fromUtf8("تعذّر تحميل الطلبات أو حفظ القرار."));
}
