// The attendance reviews page against the loopback fake service: paging, the step back from
// an emptied last page, failures, decisions per card and overlapping reloads.
#include "app/page_navigator.h"
#include "approvals/approval_attendance_card.h"
#include "approvals/attendance_review_card.h"
#include "approvals/attendance_reviews_screen.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "design_system/snack_bar_host.h"
#include "design_system/state_view.h"
#include "design_system/text_input_dialog.h"
#include "l10n/app_tr.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace {

const std::string kReviews = "/api/v1/admin/approvals/attendance-reviews";
// A pattern for onPattern. The handlers take the id from the end of the path through idOf, not
// from the capture group.
const std::string kDecision = "/api/v1/admin/approvals/attendance-request/([0-9]+)";

// Holds a fake answer until the test lets it go (the fake answers on its own threads).
class Gate {
public:
    // Gives up after 30 seconds, so a test that ends before open() cannot hold the fake's
    // answering thread for good. With the predicate, a wait that starts after open() returns at
    // once.
    void wait() {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(30), [&] { return open_; });
    }
    // The flag changes under the mutex, so a waiter cannot read it as closed and then miss the
    // notification. Nothing closes a gate again: each gate serves one hold.
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// The store's pending items, ten to a page as the service pages them.
struct Store {
    // page() and remove() take it because the fake may run several handlers at once on its own
    // threads.
    std::mutex mutex;
    std::vector<long> items;
    // With two to a page, five items make the pages {1, 2}, {3, 4} and {5}. Tests that need a
    // longer list raise it before open().
    int perPage = 2;
    int failLoads = 0; // status to answer loads with; 0: answer normally

    // Pages count from 1. A page past the end is not an error: it answers an empty list, still
    // with the full count, which is what lets a test empty the last page.
    Json page(int page) {
        std::lock_guard lock(mutex);
        Json list = Json::array();
        // Page 3 at two to a page starts at index 4, so of five items it lists only the fifth.
        const size_t from = size_t((page - 1) * perPage);
        for (size_t i = from; i < items.size() && i < from + size_t(perPage); ++i)
            list.push_back(
                {{"id", items[i]}, {"user_name", "Employee " + std::to_string(items[i])}});
        // The count covers all pages, not just this one. has_more is a strict comparison: with
        // four items, page 2 ends exactly at 4 and reports false; with five it reports true.
        return {{"attendance_requests", list},
                {"counts", {{"pending_attendance", items.size()}}},
                {"has_more", items.size() > from + size_t(perPage)}};
    }
    void remove(long id) {
        std::lock_guard lock(mutex);
        std::erase(items, id);
    }
};

// Accepts only a query that begins with "page=". Any other query gives -1, which matches no
// expected page and so shows up as a failed comparison in the tests.
int pageOf(const RecordedRequest& request) {
    const std::string prefix = "page=";
    return request.query.rfind(prefix, 0) == 0 ? std::stoi(request.query.substr(prefix.size()))
                                               : -1;
}

// Reads the digits after the last slash, so a path ending in "/attendance-request/5" gives 5. stol
// throws on a path without a number there, which the pattern rules out.
long idOf(const RecordedRequest& request) {
    return std::stol(request.path.substr(request.path.rfind('/') + 1));
}

// SetUp registers default answers backed by the store; a test fills the store, calls open() and
// then drives the screen. Registering a route again in a test replaces the default answer, before
// or after open().
class ReviewsScreenTest : public ::testing::Test {
protected:
    FakeService service;
    PageNavigator navigator;
    // Does not own the screen; it turns null by itself if the screen is deleted.
    QPointer<AttendanceReviewsScreen> screen;
    // Shared with the handlers, which capture their own copy. As the last member it is released
    // first, while the service still exists, so a late handler needs that copy to stay valid.
    std::shared_ptr<Store> store = std::make_shared<Store>();

    void SetUp() override {
        // The expectations compare literal English texts, so the language has to be set before any
        // widget is made.
        setAppLanguage(QStringLiteral("en"));
        navigator.setHome(new QLabel(QStringLiteral("home")));
        navigator.resize(600, 900);
        navigator.show();
        service.on("GET", kReviews, [store = store](const RecordedRequest& r) {
            // Read anew for each request, so a test can make one load fail and the next succeed
            // without registering the route again.
            if (store->failLoads)
                return FakeResponse::json(store->failLoads, {{"message", "down"}});
            return FakeResponse::json(200, store->page(pageOf(r)));
        });
        service.onPattern("POST", kDecision, [store = store](const RecordedRequest& r) {
            // The item goes before the answer is sent, so the reload that follows a decision
            // already lists the page without it.
            store->remove(idOf(r));
            return FakeResponse::json(200, {{"ok", true}});
        });
    }
    // Keeps the English set above from carrying over into tests that run later in the same
    // process.
    void TearDown() override { setAppLanguage(QStringLiteral("ar")); }

    // Loads the first page and returns when that load has ended. settle() can only wait for a load
    // that has begun by the time push() returns; otherwise it would pass at once.
    void open() {
        MobileSession session;
        session.token = QStringLiteral("manager-token");
        session.origin = service.origin();
        screen = new AttendanceReviewsScreen(session, service.origin());
        navigator.push(screen);
        settle();
    }
    // The ASSERT leaves only this helper. On a timeout the test is marked as failed, but the
    // calling test body still runs on.
    void settle() {
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    }

    // Pages asked for since the last clearRequests(), in order of arrival. A reload that steps
    // back counts as two entries, such as 3 and then 2.
    std::vector<int> pagesLoaded() const {
        std::vector<int> pages;
        for (const RecordedRequest& r : service.requestsTo("GET", kReviews))
            pages.push_back(pageOf(r));
        return pages;
    }
    // Covers only rows that have a card at the moment, so on a long page it is not the whole list.
    // Decided cards are left out because one may still exist until the list drops it.
    std::vector<long> shownIds() const {
        std::vector<long> ids;
        for (AttendanceReviewCard* card : screen->cards())
            if (!card->isDecided())
                ids.push_back(long(card->item().id));
        return ids;
    }
    // Returns null when no card shows this id now. Cards are reused for other rows, so look the
    // card up again after a scroll or a reload instead of trusting an earlier pointer.
    AttendanceReviewCard* cardOf(long id) const {
        for (AttendanceReviewCard* card : screen->cards())
            if (card->item().id == id)
                return card;
        return nullptr;
    }
    SnackBarHost* snackBars() const { return screen->findChild<GlassPage*>()->snackBars(); }
};

} // namespace

TEST_F(ReviewsScreenTest, DecidingTheLastItemOfTheLastPageStepsBack) {
    store->items = {1, 2, 3, 4, 5};
    open();
    EXPECT_EQ(shownIds(), (std::vector<long>{1, 2}));
    EXPECT_EQ(screen->storeLine()->text(), QStringLiteral("Current store · 5"));
    // Items 1 to 5 at two to a page leave only item 5 on page 3, so a single decision empties it.
    runTask(screen->load(3));
    EXPECT_EQ(screen->page(), 3);
    EXPECT_EQ(shownIds(), (std::vector<long>{5}));
    // From here the first recorded request is the decision, and pagesLoaded() starts with the
    // reload it causes.
    service.clearRequests();

    cardOf(5)->card()->approveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->page() == 2 && !screen->isLoading(); }));
    // The reload asks for page 3 again, gets an empty list and only then asks for page 2. Four
    // items are left, so page 2 holds 3 and 4 and has nothing after it.
    EXPECT_EQ(pagesLoaded(), (std::vector<int>{3, 2}));
    EXPECT_EQ(shownIds(), (std::vector<long>{3, 4}));
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Content);
    ASSERT_TRUE(screen->previousButton());
    EXPECT_FALSE(screen->nextButton()) << "page 2 is the last one now";
    const RecordedRequest decision = service.requests().front();
    EXPECT_EQ(decision.path, "/api/v1/admin/approvals/attendance-request/5");
    EXPECT_EQ(decision.body, R"({"decision":"approve"})");
    EXPECT_EQ(decision.header("authorization"), "Bearer manager-token");
}

TEST_F(ReviewsScreenTest, EmptyFirstPageShowsTheEmptyText) {
    open();
    // One request only: an empty first page has no page before it, so there is no step back.
    EXPECT_EQ(pagesLoaded(), (std::vector<int>{1}));
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Empty);
    EXPECT_EQ(screen->stateView()->message(), QStringLiteral("No pending attendance reviews"));
}

TEST_F(ReviewsScreenTest, PreviousAndNextFollowThePageAndHasMore) {
    struct Case {
        int items;
        int page;
        bool previous;
        bool next;
    };
    // The edges of has_more at two to a page: 2 items on page 1 fill it exactly, 3 leave one over;
    // of 5 items, page 2 ends at 4 with one left, and page 3 is the last.
    const Case cases[] = {
        {2, 1, false, false},
        {3, 1, false, true},
        {5, 2, true, true},
        {5, 3, true, false},
    };
    store->items = {};
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items, page " + std::to_string(c.page));
        store->items.clear();
        for (long id = 1; id <= c.items; ++id)
            store->items.push_back(id);
        runTask(screen->load(c.page));
        // Guards the checks below, which mean nothing if the screen is on another page.
        ASSERT_EQ(screen->page(), c.page);
        // A button that has no page to lead to does not exist at all, so the pointer itself is the
        // check, not its enabled state.
        EXPECT_EQ(bool(screen->previousButton()), c.previous);
        EXPECT_EQ(bool(screen->nextButton()), c.next);
        if (screen->previousButton())
            EXPECT_EQ(screen->previousButton()->text(), QStringLiteral("Previous"));
        if (screen->nextButton())
            EXPECT_EQ(screen->nextButton()->text(), QStringLiteral("Next"));
    }
    // The buttons load the neighbouring pages.
    store->items = {1, 2, 3, 4, 5};
    // Page 2 of three is the only one with both buttons. Each click below is followed by a wait,
    // because the buttons are looked up again for the newly shown page.
    runTask(screen->load(2));
    screen->nextButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->page() == 3 && !screen->isLoading(); }));
    screen->previousButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->page() == 2 && !screen->isLoading(); }));
}

TEST_F(ReviewsScreenTest, FailedLoadShowsRetryThatLoadsTheSamePage) {
    store->items = {1, 2, 3};
    open();
    runTask(screen->load(2));
    store->failLoads = 500;
    service.clearRequests();
    // The click starts the load before it returns, so the loading state can be checked right away,
    // with no event loop run in between.
    screen->refreshButton()->click();
    EXPECT_TRUE(screen->isLoading());
    EXPECT_FALSE(screen->refreshButton()->isEnabled()) << "refresh does nothing while loading";
    settle();
    EXPECT_TRUE(screen->hasFailed());
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Error);
    EXPECT_EQ(screen->stateView()->retryButton()->text(),
              QStringLiteral("Could not load reviews. Retry"));
    EXPECT_EQ(screen->stateView()->message(), QString()) << "the failure's own text is not shown";
    // A failed load leaves the page number alone; the retry below depends on it.
    EXPECT_EQ(screen->page(), 2);

    store->failLoads = 0;
    screen->stateView()->retryButton()->click();
    settle();
    // The failed refresh and the retry both asked for page 2, whose only entry among three items
    // is 3.
    EXPECT_EQ(pagesLoaded(), (std::vector<int>{2, 2}));
    EXPECT_EQ(shownIds(), (std::vector<long>{3}));
}

TEST_F(ReviewsScreenTest, ValidationErrorShowsInASnackBarAndKeepsTheCard) {
    store->items = {1, 2};
    // Replaces the default answer, which would have removed the item. The reply carries a general
    // message and two field texts, to show which one wins.
    service.onPattern("POST", kDecision, [](const RecordedRequest&) {
        return FakeResponse::json(
            422, {{"message", "The given data was invalid."},
                  {"errors", {{"decision", {"This request was already decided.", "x"}}}}});
    });
    open();
    service.clearRequests();
    cardOf(1)->card()->approveButton()->click();
    // The card is busy from the click on, so this waits for the refusal instead of passing before
    // the request is sent.
    ASSERT_TRUE(waitUntil([&] { return !cardOf(1)->isBusy(); }));
    // The first text of the field's errors is shown, ahead of the general message and without the
    // second entry.
    EXPECT_EQ(snackBars()->currentText(), QStringLiteral("This request was already decided."));
    EXPECT_EQ(snackBars()->currentDuration(), std::chrono::milliseconds(4000));
    EXPECT_FALSE(cardOf(1)->isDecided());
    EXPECT_FALSE(cardOf(1)->isHidden());
    EXPECT_TRUE(pagesLoaded().empty()) << "a failed decision reloads nothing";
}

TEST_F(ReviewsScreenTest, BlankFailureTextsShowTheGeneralText) {
    store->items = {1};
    // An answer over the size cap fails without a message.
    service.onPattern("POST", kDecision, [](const RecordedRequest&) {
        // One byte more than 128 KiB (131072). The status is 200, so the failure comes from the
        // size alone and brings no text to show.
        return FakeResponse::text(200, std::string(131073, ' '));
    });
    open();
    cardOf(1)->card()->approveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return snackBars()->isShowing(); }));
    EXPECT_EQ(snackBars()->currentText(),
              QStringLiteral("The request could not be completed. Check the connection and try "
                             "again."));
}

TEST_F(ReviewsScreenTest, EachCardIsBusyOnItsOwn) {
    store->items = {1, 2};
    auto gate = std::make_shared<Gate>();
    service.onPattern("POST", kDecision, [gate, store = store](const RecordedRequest& r) {
        // Only the decision on item 1 is held, so card 1 stays busy for as long as the test needs.
        if (idOf(r) == 1)
            gate->wait();
        store->remove(idOf(r));
        return FakeResponse::json(200, {{"ok", true}});
    });
    open();
    AttendanceReviewCard* first = cardOf(1);
    AttendanceReviewCard* second = cardOf(2);
    first->card()->approveButton()->click();
    // The fake has now received the decision and is holding it, so the busy checks below do not
    // depend on timing.
    ASSERT_TRUE(waitUntil([&] { return service.requests().size() == 2; })); // load + decision
    EXPECT_TRUE(first->isBusy());
    EXPECT_FALSE(first->card()->approveButton()->isEnabled());
    EXPECT_FALSE(first->card()->rejectButton()->isEnabled());
    EXPECT_TRUE(second->card()->approveButton()->isEnabled());
    EXPECT_TRUE(second->card()->rejectButton()->isEnabled());
    // The task finishes although the gate is still closed: a review on a busy card returns without
    // waiting for the one under way.
    runTask(first->review(QStringLiteral("approve")));
    EXPECT_EQ(service.requests().size(), 2u) << "a second approve while busy sends nothing";
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return shownIds() == std::vector<long>{2}; }));
}

TEST_F(ReviewsScreenTest, RejectWithAnEmptyNoteSendsTheDecisionAlone) {
    store->items = {7};
    open();
    service.clearRequests();
    // Calls the card directly, without the dialog. The state is checked below with no further
    // wait, so the task has to last until the reload has ended.
    runTask(cardOf(7)->review(QStringLiteral("reject"), QString()));
    const auto decisions =
        service.requestsTo("POST", "/api/v1/admin/approvals/attendance-request/7");
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].body, R"({"decision":"reject"})");
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Empty);
}

TEST_F(ReviewsScreenTest, AnOlderReloadAnsweringLastIsDropped) {
    store->items = {1, 2};
    open();
    // The reload after each decision waits at the fake until the test lets it answer; each
    // answer is the list as it stood when its request arrived.
    auto firstReload = std::make_shared<Gate>();
    auto secondReload = std::make_shared<Gate>();
    // Atomic because both held reloads run in handlers on the fake's threads while the test reads
    // it. The handler is swapped after open(), so the count starts at the first reload.
    auto loads = std::make_shared<std::atomic<int>>(0);
    service.on("GET", kReviews, [=, store = store](const RecordedRequest& r) {
        // Copied before the wait. Taken after it, the first reload would also list nothing, and an
        // old answer wrongly applied would go unnoticed.
        const Json page = store->page(pageOf(r));
        // Raised only after the list is copied: once the test sees 1, the first answer is fixed as
        // item 2 alone and the second decision can no longer change it.
        const int n = ++*loads;
        (n == 1 ? firstReload : secondReload)->wait();
        return FakeResponse::json(200, page);
    });
    // Made after open(), so the first load is not counted. The signal's argument tells whether
    // that load's result was applied.
    QSignalSpy ended(screen.data(), &AttendanceReviewsScreen::loadEnded);
    cardOf(1)->card()->approveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return *loads == 1; }));
    cardOf(2)->card()->approveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return *loads == 2; }));

    // The newer reload answers first, with an empty list.
    secondReload->open();
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 1; }));
    EXPECT_EQ(ended[0][0].toBool(), true);
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Empty);

    firstReload->open(); // still listing item 2
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 2; }));
    EXPECT_EQ(ended[1][0].toBool(), false) << "overtaken by the newer load";
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Empty);
    EXPECT_TRUE(shownIds().empty());
    EXPECT_FALSE(screen->isLoading());
}

TEST_F(ReviewsScreenTest, AFailureIsShownAfterAReloadReplacedItsCard) {
    store->items = {1, 2};
    auto gate = std::make_shared<Gate>();
    service.onPattern("POST", kDecision, [gate, store = store](const RecordedRequest& r) {
        if (idOf(r) == 1) {
            gate->wait();
            return FakeResponse::json(409, {{"message", "Decided elsewhere."}});
        }
        store->remove(idOf(r));
        return FakeResponse::json(200, {{"ok", true}});
    });
    open();
    // The reload after the other decision may delete this card while its own request is still
    // held.
    QPointer<AttendanceReviewCard> first = cardOf(1);
    first->card()->approveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return service.requests().size() == 2; }));
    cardOf(2)->card()->approveButton()->click();
    // Item 1 is still in the store, since its decision has not been answered, so the reload lists
    // it again as undecided. The two loads are the one from open() and this reload.
    ASSERT_TRUE(waitUntil([&] {
        return pagesLoaded().size() == 2 && !screen->isLoading() &&
               shownIds() == std::vector<long>{1};
    })) << "the reload after the second decision showed the page again";
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return snackBars()->isShowing(); }));
    // The message appears on the page's snack bar, so it does not depend on the card that sent the
    // request.
    EXPECT_EQ(snackBars()->currentText(), QStringLiteral("Decided elsewhere."));
}

TEST_F(ReviewsScreenTest, AStepBackOvertakenByANewerLoadIsDropped) {
    store->items = {1, 2, 3, 4, 5};
    open();
    runTask(screen->load(3));
    // Page 3 has emptied; the step back to page 2 waits at the fake while page 1 is asked
    // for and answered.
    store->items = {1, 2, 3};
    auto stepBack = std::make_shared<Gate>();
    service.on("GET", kReviews, [=, store = store](const RecordedRequest& r) {
        const Json page = store->page(pageOf(r));
        // Only page 2 is held, so the newer load of page 1 can overtake it.
        if (pageOf(r) == 2)
            stepBack->wait();
        return FakeResponse::json(200, page);
    });
    QSignalSpy ended(screen.data(), &AttendanceReviewsScreen::loadEnded);
    screen->refreshButton()->click();
    // The refresh found page 3 empty, since three items end before index 4, and its second
    // request, for page 2, is now waiting at the fake.
    ASSERT_TRUE(waitUntil([&] { return pagesLoaded().back() == 2; }));
    runTask(screen->load(1));
    ASSERT_EQ(screen->page(), 1);
    stepBack->open();
    // Two signals for three requests: the refresh and its step back count as one load, and load(1)
    // is the other.
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 2; }));
    EXPECT_EQ(screen->page(), 1) << "the older load's step back does not apply";
    EXPECT_EQ(shownIds(), (std::vector<long>{1, 2}));
}

TEST_F(ReviewsScreenTest, F5LoadsTheCurrentPageAgain) {
    store->items = {1, 2, 3};
    open();
    runTask(screen->load(2));
    // The shortcut needs an active window with the focus inside the page; without these steps the
    // key press might not reach it.
    navigator.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    screen->setFocus(Qt::ShortcutFocusReason);
    service.clearRequests();
    QTest::keyClick(screen.data(), Qt::Key_F5);
    EXPECT_TRUE(screen->isLoading());
    // Sent while the first load is running, which is why one request is expected below and not
    // two.
    QTest::keyClick(screen.data(), Qt::Key_F5);
    settle();
    EXPECT_EQ(pagesLoaded(), (std::vector<int>{2})) << "F5 while loading does nothing";
}

TEST_F(ReviewsScreenTest, ALargePageMakesCardsOnlyOnScreenAndADecisionKeepsTheOthers) {
    // The page size is the service's: 600 requests on one page, as the size cap allows.
    store->perPage = 600;
    for (long id = 1; id <= 600; ++id)
        store->items.push_back(id);
    open();
    // Lays the rows out now, so the cards exist without waiting for a paint or a timer.
    screen->listView()->relayoutNow();
    const QList<AttendanceReviewCard*> before = screen->cards();
    ASSERT_FALSE(before.isEmpty());
    EXPECT_LT(before.size(), 40) << "cards only for the rows on screen";
    EXPECT_EQ(before.first()->item().id, 1);

    // A request far down is reached by scrolling, and the page keeps its place when the
    // decision's reload shows the same page again.
    const int row = 300;
    screen->listView()->scrollToRow(row);
    AttendanceReviewCard* far = cardOf(row + 1);
    ASSERT_NE(far, nullptr);
    // Kept only to compare pointers after the reload; its cards are not used through this list,
    // since some may be gone by then.
    const QList<AttendanceReviewCard*> around = screen->cards();
    far->card()->approveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return pagesLoaded().size() == 2 && !screen->isLoading(); }));
    // Both outcomes are accepted: the decided card has left, or it is still there but marked as
    // decided.
    ASSERT_TRUE(waitUntil([&] { return !cardOf(row + 1) || cardOf(row + 1)->isDecided(); }));
    EXPECT_EQ(screen->storeLine()->text(), QStringLiteral("Current store · 599"));
    ASSERT_NE(cardOf(row + 2), nullptr) << "the rows around the decided one stay in view";
    int kept = 0;
    for (AttendanceReviewCard* card : screen->cards())
        kept += around.contains(card) ? 1 : 0;
    // Allows for the decided card and one more at the edge of the view. With ten cards before, at
    // least eight must be the same objects.
    EXPECT_GE(kept, around.size() - 2) << "the other cards were kept, not made anew";
}

// A press moves the focus to the button it lands on: the list does not scroll that card into
// view then, so the release lands on the same button and the click decides at once. The
// decided card leaves; the cards under it stay where they were on screen and the focus goes
// to the list, not to another person's card.
TEST_F(ReviewsScreenTest, AClickOnACardScrolledPartlyOutDecidesAtOnceAndTheViewStays) {
    store->perPage = 30;
    for (long id = 1; id <= 30; ++id)
        store->items.push_back(id);
    open();
    navigator.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    KitListView* list = screen->listView();
    list->relayoutNow();
    AttendanceReviewCard* card = cardOf(6);
    ASSERT_TRUE(card);
    KitButton* approve = card->card()->approveButton();
    // The card's top above the view, its approve button still in it.
    const int buttonTop = approve->mapTo(card, QPoint()).y();
    // card->y() is relative to the view, so this scrolls the button's top to 4 pixels below the
    // view's upper edge. With the bar at 0, the card at 900 and the button 120 down, the value is
    // 1016: the card then sits at -116 and the button at 4.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + card->y() + buttonTop -
                                        4);
    list->relayoutNow();
    // Without these two conditions, a card cut off at the top and a button still in view, the
    // click would not test anything special.
    ASSERT_LT(card->y(), 0);
    // Kept in screen coordinates, as a real pointer stays put even when widgets move beneath it.
    const QPoint pointer = approve->mapToGlobal(approve->rect().center());
    ASSERT_TRUE(list->viewport()->rect().contains(list->viewport()->mapFromGlobal(pointer)));
    AttendanceReviewCard* below = cardOf(7);
    ASSERT_TRUE(below);
    const int belowY = below->y();
    const int scrolled = list->verticalScrollBar()->value();

    // As the mouse does it: the release goes to the pressed button, where the pointer is.
    QTest::mousePress(approve, Qt::LeftButton, {}, approve->mapFromGlobal(pointer));
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    // Mapped again at the release: had the press scrolled the list, this point would lie outside
    // the button and no click would follow.
    QTest::mouseRelease(approve, Qt::LeftButton, {}, approve->mapFromGlobal(pointer));
    ASSERT_TRUE(waitUntil([&] { return pagesLoaded().size() == 2 && !screen->isLoading(); }));
    ASSERT_TRUE(waitUntil([&] { return !cardOf(6) || cardOf(6)->isDecided(); }));
    ASSERT_EQ(service.requestsTo("POST", "/api/v1/admin/approvals/attendance-request/6").size(),
              1u);
    list->relayoutNow();
    ASSERT_TRUE(cardOf(7));
    // The same request at the same height, even though the row above it has gone.
    EXPECT_EQ(cardOf(7)->y(), belowY) << "the view stays where the user was";
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    // Focus on the list itself or anywhere outside the cards is accepted.
    EXPECT_TRUE(focused == list || !list->cardContaining(focused))
        << "the focus is on no other person's card";
}

// The reject dialog is open while the list moves on: the card that opened it shows another
// request by the time the manager confirms, and the decision still goes to the first one.
TEST_F(ReviewsScreenTest, AConfirmedRejectionGoesToItsRequestAfterTheCardMovedOn) {
    store->perPage = 40;
    for (long id = 1; id <= 40; ++id)
        store->items.push_back(id);
    open();
    screen->listView()->scrollToRow(9);
    AttendanceReviewCard* asked = cardOf(10);
    ASSERT_NE(asked, nullptr);
    service.clearRequests();
    asked->card()->rejectButton()->click();
    auto* dialog = navigator.findChild<TextInputDialog*>();
    ASSERT_NE(dialog, nullptr);

    // Scrolled on and the window made taller: the card is reused for another request.
    screen->listView()->scrollToRow(28);
    navigator.resize(600, 1000);
    screen->listView()->relayoutNow();
    // Checked before the pointer is used again: it proves the card was reused, not deleted. The
    // next check proves it shows another request.
    ASSERT_TRUE(screen->cards().contains(asked));
    ASSERT_NE(asked->item().id, 10);
    const qint64 shownThen = asked->item().id;
    // The blanks around the note check that it is trimmed before it is sent.
    dialog->setText(QStringLiteral("  wrong branch "));
    dialog->submitButton()->click();

    // The requests were cleared before the dialog opened, so the one load counted here is the
    // reload after the decision.
    ASSERT_TRUE(waitUntil([&] { return pagesLoaded().size() == 1 && !screen->isLoading(); }));
    std::vector<RecordedRequest> decisions;
    for (const RecordedRequest& r : service.requests())
        if (r.method == "POST")
            decisions.push_back(r);
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].path, "/api/v1/admin/approvals/attendance-request/10");
    EXPECT_EQ(decisions[0].body, R"({"decision":"reject","note":"wrong branch"})");
    EXPECT_EQ(screen->storeLine()->text(), QStringLiteral("Current store · 39"));
    EXPECT_EQ(cardOf(10), nullptr);
    ASSERT_NE(cardOf(shownThen), nullptr) << "the request the card showed stays undecided";
    EXPECT_FALSE(cardOf(shownThen)->isDecided());
}

// A reload took the request off the page while its dialog was open: the decision is still
// sent for it, and the service's answer is shown.
TEST_F(ReviewsScreenTest, ARejectionOfARequestThatLeftThePageIsStillSentAndAnswered) {
    store->perPage = 40;
    for (long id = 1; id <= 40; ++id)
        store->items.push_back(id);
    open();
    AttendanceReviewCard* asked = cardOf(2);
    ASSERT_NE(asked, nullptr);
    asked->card()->rejectButton()->click();
    auto* dialog = navigator.findChild<TextInputDialog*>();
    ASSERT_NE(dialog, nullptr);
    // Taken straight out of the store, so no decision request is recorded for it.
    store->remove(2); // decided elsewhere meanwhile
    service.onPattern("POST", kDecision, [](const RecordedRequest&) {
        // Has no general message, so the text in the snack bar can only come from the field's
        // errors.
        return FakeResponse::json(422, {{"errors", {{"decision", {"Already decided"}}}}});
    });
    screen->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return pagesLoaded().size() == 2 && !screen->isLoading(); }));
    // The request has no card any more, so the decision below has to be sent by the id the dialog
    // was opened for.
    ASSERT_EQ(cardOf(2), nullptr);
    service.clearRequests();
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return snackBars()->isShowing(); }));
    EXPECT_EQ(snackBars()->currentText(), QStringLiteral("Already decided"));
    const auto decisions =
        service.requestsTo("POST", "/api/v1/admin/approvals/attendance-request/2");
    ASSERT_EQ(decisions.size(), 1u);
    // The dialog was confirmed without a text, so the body has no note key at all.
    EXPECT_EQ(decisions[0].body, R"({"decision":"reject"})");
}
