// The approvals center against the loopback fake service: sections and counts in three
// languages, the decisions one at a time with the reload after each, failures, and loads that
// overlap.
#include "app/page_navigator.h"
#include "approvals/approval_attendance_card.h"
#include "approvals/approval_device_card.h"
#include "approvals/approval_profile_card.h"
#include "approvals/approvals_list_view.h"
#include "approvals/approvals_screen.h"
#include "design_system/choice_chip.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "design_system/snack_bar_host.h"
#include "design_system/state_view.h"
#include "design_system/text_input_dialog.h"
#include "l10n/app_tr.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Drives the approvals page through its chips, buttons and handlers, and checks both the requests
// it sends and what it shows afterwards. A shared store plays the service's data: a posted
// decision changes the store, and the reload that follows reads the changed lists back into the
// cards and chips. Tests that need a slow, failing or different answer register their own handler
// over the fixture's. The fake keeps a log of requests until it is cleared, so each expected
// number of posts or loads counts from the last clear, or from the start of the test.
const std::string kApprovals = "/api/v1/admin/approvals";
// The decision paths are patterns because the id is part of the path. They end in digits only,
// which idOf relies on.
const std::string kDevice = "/api/v1/admin/approvals/device/[0-9]+";
const std::string kProfile = "/api/v1/admin/approvals/profile-request/[0-9]+";
const std::string kAttendance = "/api/v1/admin/approvals/attendance-request/[0-9]+";

// Holds a fake answer until the test lets it go (the fake answers on its own threads).
class Gate {
public:
    // The predicate covers a gate opened before anyone waits as well as spurious wake-ups. The 30
    // seconds are an upper bound: if a test stops early and never opens the gate, the fake's
    // thread still goes on and answers instead of hanging.
    void wait() {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(30), [&] { return open_; });
    }
    // A gate opens once and stays open, so later waits pass straight through. The flag changes
    // under the mutex, so a waiter cannot miss it between its check and its sleep.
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

// Reads the number after the last slash: ".../approvals/device/3" gives 3. std::stol throws when
// no digits follow, so this belongs only in handlers whose pattern ends in a number.
long idOf(const RecordedRequest& request) {
    return std::stol(request.path.substr(request.path.rfind('/') + 1));
}

// The store's pending approvals as the service keeps them: devices change status, decided
// requests leave their list.
struct Store {
    // Guards the three lists, which handlers read and change on the fake's threads while a test
    // may be changing them on its own.
    std::mutex mutex;
    Json devices = Json::array();
    Json profiles = Json::array();
    Json attendance = Json::array();

    // Device 1 has no status and so offers Approve; device 2 is approved with an unlink request
    // and offers Revoke. Together they cover both directions of the device button.
    Store() {
        devices.push_back({{"id", 1}, {"name", "Galaxy A54"}, {"user_name", "Sara"}});
        devices.push_back({{"id", 2},
                           {"name", "Pixel 8"},
                           {"user_name", "Omar"},
                           {"status", "approved"},
                           {"unlink_requested", true}});
        profiles.push_back({{"id", 5}, {"user_name", "Huda"}, {"phone", "0770 123 4567"}});
        // Three requests, so that a test can decide one, drop another behind the page's back and
        // still have one left to look for.
        for (long id : {11, 12, 13})
            attendance.push_back(
                {{"id", id}, {"user_name", "Employee " + std::to_string(id)}, {"shift_id", id}});
    }

    // Builds the whole answer under one lock, so the lists belong to the same moment. The profile
    // and attendance counts are the list sizes, which is why dropping a request also lowers its
    // chip with the next load.
    Json answer() {
        std::lock_guard lock(mutex);
        long pending = 0;
        for (const Json& d : devices)
            pending += d.value("status", "pending") != "approved" ? 1 : 0;
        return {{"devices", devices},
                {"profile_requests", profiles},
                {"attendance_requests", attendance},
                {"counts",
                 {{"pending_devices", 2},
                  {"pending_profiles", profiles.size()},
                  {"pending_attendance", attendance.size()}}}};
    }
    // The device stays in the list and only its status changes, so its card is still there after
    // the reload with the opposite action. An id that is not in the list changes nothing.
    void setDevice(long id, const std::string& status) {
        std::lock_guard lock(mutex);
        for (Json& d : devices)
            if (d["id"].get<long>() == id)
                d["status"] = status;
    }
    // Takes no lock itself: the caller must already hold the mutex, and since std::mutex is not
    // recursive, locking here as well would block the callers that do. An unknown id leaves the
    // list as it is.
    static void drop(Json& list, long id) {
        for (auto it = list.begin(); it != list.end(); ++it)
            if ((*it)["id"].get<long>() == id) {
                list.erase(it);
                // Leaves at once because erase has invalidated the iterator; going round the loop
                // again would use it.
                return;
            }
    }
    void dropProfile(long id) {
        std::lock_guard lock(mutex);
        drop(profiles, id);
    }
    void dropAttendance(long id) {
        std::lock_guard lock(mutex);
        drop(attendance, id);
    }
};

class ApprovalsScreenTest : public ::testing::Test {
protected:
    // Declared before the navigator and therefore destroyed after it, so the service is still
    // there while the pages are torn down.
    FakeService service;
    PageNavigator navigator;
    // Becomes null when the page is deleted, which is how tests see that a popped page is really
    // gone.
    QPointer<ApprovalsScreen> screen;
    // Shared because the handlers hold their own copies of the pointer and run on other threads;
    // the store lives as long as the last of them.
    std::shared_ptr<Store> store = std::make_shared<Store>();

    void SetUp() override {
        setAppLanguage(QStringLiteral("en"));
        navigator.setHome(new QLabel(QStringLiteral("home")));
        navigator.resize(600, 900);
        navigator.show();
        // The answer is built when the request arrives, not when the handler is registered, so
        // each load sees the decisions made before it.
        service.on("GET", kApprovals, [store = store](const RecordedRequest&) {
            return FakeResponse::json(200, store->answer());
        });
        service.onPattern("POST", kDevice, [store = store](const RecordedRequest& r) {
            const std::string action = r.json().value("action", "");
            // Any action but "approve" ends as "revoked", and a revoked device offers Approve
            // again.
            store->setDevice(idOf(r), action == "approve" ? "approved" : "revoked");
            return FakeResponse::json(200, {{"ok", true}});
        });
        // The decision itself is not looked at: approved and rejected requests both leave the
        // list. Tests that care about the difference check the body that was sent.
        service.onPattern("POST", kProfile, [store = store](const RecordedRequest& r) {
            store->dropProfile(idOf(r));
            return FakeResponse::json(200, {{"ok", true}});
        });
        service.onPattern("POST", kAttendance, [store = store](const RecordedRequest& r) {
            store->dropAttendance(idOf(r));
            return FakeResponse::json(200, {{"ok", true}});
        });
    }
    // The language and the prepared dialog answers are shared by the whole process, so one left
    // over here would reach the next test.
    void TearDown() override {
        setAppLanguage(QStringLiteral("ar"));
        TextInputDialog::clearNextAnswers();
    }

    // Returns while the first load is still under way, which lets a test look at the loading
    // state. The navigator takes the page over; popping it leads to its deletion.
    void open(ApprovalsLimits limits = {}) {
        MobileSession session;
        session.token = QStringLiteral("manager-token");
        session.origin = service.origin();
        screen = new ApprovalsScreen(session, service.origin(), nullptr, limits);
        navigator.push(screen);
    }
    void openAndSettle() {
        open();
        settle();
    }
    // Waits for loads and decisions alike. It may follow a click directly because a decision marks
    // the page busy within the click and stays busy until its reload has ended. A failed ASSERT
    // here leaves only this helper, not the calling test.
    void settle() {
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && !screen->isBusy(); }));
    }

    QStringList chipTexts() const {
        QStringList texts;
        for (int i = 0; i < 3; ++i)
            texts << screen->sectionChip(i)->text();
        return texts;
    }
    ApprovalsListView* list() const { return screen->listView(); }
    // Searches the cards shown right now, so it gives null when another section is chosen or the
    // device has left the list. Ask again after a reload rather than keeping the pointer.
    ApprovalDeviceCard* deviceCard(long id) const {
        for (ApprovalDeviceCard* card : list()->deviceCards())
            if (card->item().id == id)
                return card;
        return nullptr;
    }
    SnackBarHost* snackBars() const { return screen->page()->snackBars(); }
    // Counts decisions of all three kinds. A request is logged when it arrives, before its handler
    // answers, so a test can wait for a post that is still held at a gate.
    size_t posts() const {
        size_t n = 0;
        for (const RecordedRequest& r : service.requests())
            n += r.method == "POST" ? 1 : 0;
        return n;
    }
    size_t loads() const { return service.requestsTo("GET", kApprovals).size(); }
};

} // namespace

TEST_F(ApprovalsScreenTest, OneLoadAtOpenAndChipsWithTheCounts) {
    // The first answer waits at the fake: the chips read (0) until it comes.
    auto gate = std::make_shared<Gate>();
    // Replaces the fixture's handler before the page opens; afterwards the first load would
    // already have gone to the old one.
    service.on("GET", kApprovals, [gate, store = store](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json(200, store->answer());
    });
    open();
    EXPECT_EQ(screen->page()->topBar()->title(), QStringLiteral("Approvals & Reviews"));
    EXPECT_EQ(screen->refreshButton()->toolTip(), QStringLiteral("Refresh"));
    EXPECT_TRUE(screen->isLoading());
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Loading);
    EXPECT_EQ(chipTexts(),
              (QStringList{QStringLiteral("Devices (0)"), QStringLiteral("Profiles (0)"),
                           QStringLiteral("Shifts (0)")}));
    gate->open();
    settle();
    EXPECT_EQ(loads(), 1u);
    // Counts requests of every method and path, so opening the page is shown to send this load and
    // nothing else.
    EXPECT_EQ(service.requests().size(), 1u);
    const RecordedRequest request = service.requests().front();
    EXPECT_EQ(request.path, kApprovals);
    EXPECT_EQ(request.header("authorization"), "Bearer manager-token");
    EXPECT_EQ(chipTexts(),
              (QStringList{QStringLiteral("Devices (2)"), QStringLiteral("Profiles (1)"),
                           QStringLiteral("Shifts (3)")}));
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Content);
    EXPECT_EQ(screen->section(), ApprovalsScreen::Devices);
    EXPECT_TRUE(screen->sectionChip(0)->isChecked());
    EXPECT_EQ(screen->sectionChip(0)->labelWeight(), QFont::Bold);
    EXPECT_EQ(screen->sectionChip(1)->labelWeight(), QFont::Normal);
    ASSERT_EQ(list()->deviceCards().size(), 2);
    EXPECT_EQ(list()->deviceCards()[0]->item().id, 1) << "the server's order";
    EXPECT_EQ(list()->deviceCards()[1]->item().id, 2);

    // The chips and the empty texts in the other languages: Urdu reads the English labels.
    setAppLanguage(QStringLiteral("ur"));
    // sendEvent delivers the change before it returns, so the texts can be checked on the next
    // line without waiting.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(screen.data(), &change);
    EXPECT_EQ(chipTexts(),
              (QStringList{QStringLiteral("Devices (2)"), QStringLiteral("Profiles (1)"),
                           QStringLiteral("Shifts (3)")}));
    // Unlike the chips, the title has a text of its own in Urdu.
    EXPECT_EQ(screen->page()->topBar()->title(), QStringLiteral("منظوری اور جائزے کی درخواستیں"));
    setAppLanguage(QStringLiteral("ar"));
    QCoreApplication::sendEvent(screen.data(), &change);
    // The number stands between U+2066 and U+2069, a left-to-right isolate and its end, so it
    // keeps its own direction inside the right-to-left label. The marks are part of the text and
    // must match in the comparison.
    EXPECT_EQ(chipTexts(), (QStringList{QStringLiteral("الأجهزة (\u20662\u2069)"),
                                        QStringLiteral("البيانات (\u20661\u2069)"),
                                        QStringLiteral("الورديات (\u20663\u2069)")}));
    EXPECT_EQ(screen->page()->topBar()->title(), QStringLiteral("طلبات الاعتماد والمراجعة"));
    EXPECT_EQ(loads(), 1u) << "a language change loads nothing";
}

// The language comes in as an argument, so the labels are checked without a page and without
// changing the app's language.
TEST_F(ApprovalsScreenTest, SectionLabelsChooseByTheLanguageCode) {
    struct Case {
        const char* language;
        QStringList labels;
    };
    const Case cases[] = {
        {"en",
         {QStringLiteral("Devices (4)"), QStringLiteral("Profiles (4)"),
          QStringLiteral("Shifts (4)")}},
        {"ur",
         {QStringLiteral("Devices (4)"), QStringLiteral("Profiles (4)"),
          QStringLiteral("Shifts (4)")}},
        {"ar",
         {QStringLiteral("الأجهزة (\u20664\u2069)"), QStringLiteral("البيانات (\u20664\u2069)"),
          QStringLiteral("الورديات (\u20664\u2069)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        QStringList labels;
        for (int section = 0; section < 3; ++section)
            labels << ApprovalsScreen::sectionLabel(section, QString::fromLatin1(c.language), 4);
        EXPECT_EQ(labels, c.labels);
    }
}

TEST_F(ApprovalsScreenTest, ChipsSwitchWithoutARequestAndEmptySectionsSayWhy) {
    {
        // Emptied before the page opens, so that its first and only load already finds nothing.
        std::lock_guard lock(store->mutex);
        store->devices = Json::array();
        store->profiles = Json::array();
        store->attendance = Json::array();
    }
    openAndSettle();
    service.clearRequests();
    struct Case {
        int section;
        QString en;
        QString ar;
    };
    // Section 1 comes twice on purpose: clicking the chip that is already chosen must leave it
    // checked, not switch it off. Section 0 comes last because the page starts there, and only
    // after another section does its click switch anything.
    const Case cases[] = {
        {1, QStringLiteral("No profile requests"), QStringLiteral("لا توجد طلبات تعديل بيانات")},
        {1, QStringLiteral("No profile requests"), QStringLiteral("لا توجد طلبات تعديل بيانات")},
        {2, QStringLiteral("No attendance requests"), QStringLiteral("لا توجد طلبات ورديات معلقة")},
        {0, QStringLiteral("No devices"), QStringLiteral("لا توجد أجهزة للمراجعة")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        setAppLanguage(QStringLiteral("en"));
        QTest::mouseClick(screen->sectionChip(c.section), Qt::LeftButton);
        EXPECT_EQ(screen->section(), c.section);
        EXPECT_TRUE(screen->sectionChip(c.section)->isChecked());
        EXPECT_EQ(list()->emptyText(), c.en);
        setAppLanguage(QStringLiteral("ar"));
        QEvent change(QEvent::LanguageChange);
        // Sent to the list and not to the page, because the check is that the list renews its own
        // empty text.
        QCoreApplication::sendEvent(list(), &change);
        EXPECT_EQ(list()->emptyText(), c.ar);
    }
    EXPECT_TRUE(service.requests().empty()) << "a chip never reloads";
}

TEST_F(ApprovalsScreenTest, EachSectionShowsItsCards) {
    openAndSettle();
    service.clearRequests();
    screen->sectionChip(1)->click();
    ASSERT_EQ(list()->profileCards().size(), 1);
    EXPECT_EQ(list()->profileCards()[0]->phoneText(), QStringLiteral("New Phone: 0770 123 4567"));
    EXPECT_TRUE(list()->deviceCards().isEmpty());
    screen->sectionChip(2)->click();
    ASSERT_EQ(list()->attendanceCards().size(), 3);
    EXPECT_EQ(list()->attendanceCards()[2]->item().id, 13);
    EXPECT_EQ(list()->emptyText(), QString());
    // Any other value shows the attendance requests.
    screen->setSection(7);
    // The section number 7 belongs to no chip, yet it shows the same three cards as section 2.
    EXPECT_EQ(list()->attendanceCards().size(), 3);
    screen->sectionChip(0)->click();
    EXPECT_EQ(list()->deviceCards().size(), 2);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ApprovalsScreenTest, DeviceActionsPostAndTheReloadDecidesWhatShows) {
    openAndSettle();
    ASSERT_TRUE(deviceCard(2));
    EXPECT_EQ(deviceCard(2)->unlinkText(), QStringLiteral("Unlink requested: "));
    EXPECT_EQ(deviceCard(2)->action(), QStringLiteral("revoke"));
    // Forgets the opening load, so the single load counted further down is the reload after the
    // decision.
    service.clearRequests();

    deviceCard(1)->actionButton()->click();
    settle();
    auto decisions = service.requestsTo("POST", "/api/v1/admin/approvals/device/1");
    ASSERT_EQ(decisions.size(), 1u);
    // The body is compared as text, so an added field or a space would fail here.
    EXPECT_EQ(decisions[0].body, R"({"action":"approve"})");
    EXPECT_EQ(decisions[0].header("authorization"), "Bearer manager-token");
    EXPECT_EQ(loads(), 1u) << "one reload after the decision";
    ASSERT_TRUE(deviceCard(1));
    // The card is looked up again because the reload may have replaced it. The change runs the
    // full circle: the post sets device 1 to "approved" in the store, the reload reads it, and the
    // card turns from Approve to Revoke.
    EXPECT_EQ(deviceCard(1)->action(), QStringLiteral("revoke"))
        << "the approved device now offers Revoke";
    EXPECT_EQ(deviceCard(1)->actionButton()->text(), QStringLiteral("Revoke"));
    EXPECT_FALSE(snackBars()->isShowing()) << "no success message";

    service.clearRequests();
    deviceCard(2)->actionButton()->click();
    settle();
    decisions = service.requestsTo("POST", "/api/v1/admin/approvals/device/2");
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].body, R"({"action":"revoke"})");
    EXPECT_EQ(deviceCard(2)->action(), QStringLiteral("approve"));
}

// The two clicks of one double-click on "Approve": the first decides and the reload takes its
// device out, so the next device's button moves under the pointer; the second click is no
// decision on it. A click after the double-click interval is.
TEST_F(ApprovalsScreenTest, ADoubleClickOnADecisionDecidesOnlyTheFirstDevice) {
    {
        std::lock_guard lock(store->mutex);
        store->devices = Json::array();
        // Ids 1, 3 and 4 all wait for approval. Once 1 is decided, 3 moves up into its place with
        // the same button, which is just what the second click must not hit.
        for (long id : {1, 3, 4})
            store->devices.push_back(
                {{"id", id}, {"name", "Phone " + std::to_string(id)}, {"user_name", "Sara"}});
    }
    // Decided devices leave the pending list.
    service.onPattern("POST", kDevice, [store = store](const RecordedRequest& r) {
        // Locked here because drop leaves that to its caller.
        std::lock_guard lock(store->mutex);
        Store::drop(store->devices, idOf(r));
        return FakeResponse::json(200, {{"ok", true}});
    });
    openAndSettle();
    struct Interval {
        const int was = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        // Restores the interval in a destructor so that a failing ASSERT, which returns from the
        // test early, restores it too. The setting belongs to the application and would otherwise
        // change later tests.
        ~Interval() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(was); }
    } restore;
    // Every two clicks of the test fall within one double-click, whatever the machine's pace.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(1000000);
    auto* rows = list()->findChild<KitListView*>(QStringLiteral("ApprovalsList"));
    ASSERT_TRUE(rows);
    KitButton* first = deviceCard(1)->actionButton();
    // Kept in the viewport's coordinates, which stay put while rows move beneath them, like a
    // pointer that is held still. It is taken before the first click, as that card is gone after
    // the reload.
    const QPoint place = first->mapTo(rows->viewport(), first->rect().center());
    // Looks up the widget under the place anew at each click and translates the point into its
    // coordinates, so the second click lands on whatever has moved there.
    const auto clickThere = [&] {
        QWidget* target = rows->viewport()->childAt(place);
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(rows->viewport(), place));
    };
    service.clearRequests();
    clickThere();
    settle();
    ASSERT_EQ(posts(), 1u);
    ASSERT_FALSE(deviceCard(1));
    KitButton* next = deviceCard(3)->actionButton();
    QWidget* under = rows->viewport()->childAt(place);
    // childAt gives the innermost widget, which can be a child of the button, so either counts.
    // Without this check the test could pass merely because the second click hit empty space.
    ASSERT_TRUE(under == next || next->isAncestorOf(under))
        << "the next device's button is under the pointer now";

    clickThere();
    // Asked straight after the click, before settle: a decision would have made the page busy
    // already.
    EXPECT_FALSE(screen->isBusy()) << "no decision started";
    settle();
    EXPECT_EQ(posts(), 1u);
    EXPECT_EQ(service.requestsTo("POST", "/api/v1/admin/approvals/device/1").size(), 1u);
    EXPECT_TRUE(deviceCard(3));

    // With an interval of 0 the next click counts as a separate one at once, so the test need not
    // wait out the double-click time.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    clickThere();
    settle();
    EXPECT_EQ(service.requestsTo("POST", "/api/v1/admin/approvals/device/3").size(), 1u);
}

TEST_F(ApprovalsScreenTest, ProfileDecisionsAndTheRejectDialog) {
    {
        std::lock_guard lock(store->mutex);
        // Marked as the reviewer's own request: its card shows a notice and has no approve button.
        store->profiles.push_back({{"id", 6}, {"user_name", "Omar Manager"}, {"is_self", true}});
        store->profiles.push_back({{"id", 7}, {"user_name", "Ali"}});
    }
    openAndSettle();
    screen->sectionChip(1)->click();
    ASSERT_EQ(list()->profileCards().size(), 3);
    ApprovalProfileCard* self = list()->profileCards()[1];
    EXPECT_EQ(self->selfNoticeText(), QStringLiteral("You cannot review your own request"));
    EXPECT_EQ(self->approveButton(), nullptr);
    service.clearRequests();

    // Cancel sends nothing.
    TextInputDialog::setNextAnswer(std::nullopt);
    // The prepared answer stands for a cancelled dialog, so none has to be operated here.
    list()->profileCards()[0]->rejectButton()->click();
    // Gives a request sent by mistake the chance to leave before the count of zero is taken.
    spinEventLoop(std::chrono::milliseconds(0));
    deliverPostedEvents();
    EXPECT_EQ(posts(), 0u);

    // Confirm Reject with spaces only: the decision alone (the dialog trims the text).
    list()->profileCards()[0]->rejectButton()->click();
    // No answer is prepared this time, so the real dialog opens. It is looked for under the page
    // first and then under the whole window, so the test does not depend on which is its parent.
    auto* dialog = screen->findChild<TextInputDialog*>();
    if (!dialog)
        dialog = navigator.window()->findChild<TextInputDialog*>();
    ASSERT_TRUE(dialog);
    dialog->setText(QStringLiteral("    "));
    dialog->submitButton()->click();
    // The decision follows the dialog's answer and may not start within the click. Until it does
    // the page is idle, and settle alone could return too early.
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    settle();
    auto decisions = service.requestsTo("POST", "/api/v1/admin/approvals/profile-request/5");
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].body, R"({"decision":"reject"})");
    ASSERT_EQ(list()->profileCards().size(), 2);
    EXPECT_EQ(screen->sectionChip(1)->text(), QStringLiteral("Profiles (2)"));
    EXPECT_EQ(screen->section(), 1) << "the section survives the reload";

    // A reason travels as the review note; approve sends the decision alone.
    service.clearRequests();
    TextInputDialog::setNextAnswer(QStringLiteral("blurred photo"));
    // Index 1 is request 7 now: with 5 rejected, the list holds 6 and 7.
    list()->profileCards()[1]->rejectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    settle();
    decisions = service.requestsTo("POST", "/api/v1/admin/approvals/profile-request/7");
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].body, R"({"decision":"reject","review_note":"blurred photo"})");
    store->profiles.push_back({{"id", 8}, {"user_name", "Zainab"}});
    // Brings the added request onto the page; the lists then hold 6 and 8, so the last card is the
    // new one. The log is cleared afterwards to leave this load out.
    runTask(screen->load());
    service.clearRequests();
    // Approving asks for no note, so the decision starts within the click and settle is enough.
    list()->profileCards().back()->approveButton()->click();
    settle();
    decisions = service.requestsTo("POST", "/api/v1/admin/approvals/profile-request/8");
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].body, R"({"decision":"approve"})");
}

TEST_F(ApprovalsScreenTest, AttendanceDecisionsAndAnEmptiedSection) {
    {
        std::lock_guard lock(store->mutex);
        // Json::array makes the outer braces a list with one element; the inner pairs become that
        // one object.
        store->attendance = Json::array({{{"id", 11}, {"user_name", "Sara"}}});
    }
    openAndSettle();
    screen->sectionChip(2)->click();
    service.clearRequests();
    // Calls the handler itself instead of a button. The task ends only after the reload, so the
    // cards can be checked straight away.
    runTask(screen->handleAttendance(11, QStringLiteral("reject")));
    auto decisions = service.requestsTo("POST", "/api/v1/admin/approvals/attendance-request/11");
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].body, R"({"decision":"reject"})");
    EXPECT_TRUE(list()->attendanceCards().isEmpty());
    EXPECT_EQ(list()->emptyText(), QStringLiteral("No attendance requests"))
        << "a section the server answers empty shows its empty text";
    EXPECT_EQ(screen->sectionChip(2)->text(), QStringLiteral("Shifts (0)"));
}

TEST_F(ApprovalsScreenTest, OneDecisionAtATimeAcrossAllSections) {
    auto gate = std::make_shared<Gate>();
    // Waits before touching the store, so the held decision does not keep its mutex and block
    // other answers.
    service.onPattern("POST", kDevice, [gate, store = store](const RecordedRequest& r) {
        gate->wait();
        store->setDevice(idOf(r), "approved");
        return FakeResponse::json(200, {{"ok", true}});
    });
    openAndSettle();
    service.clearRequests();
    deviceCard(1)->actionButton()->click();
    // From here the decision is known to have reached the fake and to be waiting at the gate, so
    // the page stays busy until the gate opens.
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    EXPECT_TRUE(screen->isBusy());
    EXPECT_FALSE(deviceCard(1)->actionButton()->isEnabled());
    EXPECT_FALSE(deviceCard(2)->actionButton()->isEnabled());

    screen->sectionChip(1)->click();
    ASSERT_EQ(list()->profileCards().size(), 1);
    EXPECT_FALSE(list()->profileCards()[0]->approveButton()->isEnabled());
    EXPECT_FALSE(list()->profileCards()[0]->rejectButton()->isEnabled());
    // click() on a disabled button does nothing; the call makes sure the blocked button leads to
    // no post.
    list()->profileCards()[0]->approveButton()->click();
    screen->sectionChip(2)->click();
    ASSERT_EQ(list()->attendanceCards().size(), 3);
    for (ApprovalAttendanceCard* card : list()->attendanceCards()) {
        EXPECT_FALSE(card->approveButton()->isEnabled());
        EXPECT_FALSE(card->rejectButton()->isEnabled());
    }
    // A second decision from anywhere sends nothing, also past the buttons.
    runTask(screen->handleAttendance(11, QStringLiteral("approve")));
    // The handlers refuse on their own while a decision runs, so the rule does not rest on
    // disabled buttons. Each task returns at once, although the gate is still closed.
    runTask(screen->handleProfile(5, QStringLiteral("approve")));
    runTask(screen->handleDevice(2, QStringLiteral("revoke")));
    EXPECT_EQ(posts(), 1u);

    gate->open();
    settle();
    EXPECT_EQ(posts(), 1u);
    EXPECT_EQ(loads(), 1u);
    // The attendance section is still the chosen one, and its cards after the reload accept
    // decisions again.
    for (ApprovalAttendanceCard* card : list()->attendanceCards())
        EXPECT_TRUE(card->approveButton()->isEnabled());
    screen->sectionChip(0)->click();
    EXPECT_EQ(deviceCard(1)->action(), QStringLiteral("revoke"));
    EXPECT_TRUE(deviceCard(1)->actionButton()->isEnabled());
}

TEST_F(ApprovalsScreenTest, AFailedDecisionShowsItsTextAndKeepsTheList) {
    // Carries both a general message and an error for one field; the page is expected to show the
    // field's text, which says what went wrong.
    service.onPattern("POST", kAttendance, [](const RecordedRequest&) {
        return FakeResponse::json(
            422, {{"message", "The given data was invalid."},
                  {"errors", {{"decision", {"This request was already decided."}}}}});
    });
    openAndSettle();
    screen->sectionChip(2)->click();
    // Watched through a QPointer so that a rebuilt list would show: the old card would be deleted
    // and the pointer null, even if three equal cards took its place.
    QPointer<ApprovalAttendanceCard> first = list()->attendanceCards()[0];
    service.clearRequests();
    first->approveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return posts() == 1 && !screen->isBusy(); }));
    EXPECT_TRUE(snackBars()->isShowing());
    EXPECT_EQ(snackBars()->currentText(), QStringLiteral("This request was already decided."));
    EXPECT_EQ(snackBars()->currentDuration(), std::chrono::milliseconds(4000));
    EXPECT_EQ(loads(), 0u) << "a failed decision reloads nothing";
    EXPECT_TRUE(first) << "the list stays as it was";
    EXPECT_EQ(list()->attendanceCards().size(), 3);
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Content);
    EXPECT_TRUE(first->approveButton()->isEnabled());
}

TEST_F(ApprovalsScreenTest, LoadFailuresShowTheirOwnTextAndRefreshLoadsAgain) {
    struct Case {
        const char* what;
        FakeResponse response;
        QString shown;
    };
    // Each case takes its text from a different place: the message in the answer, the bare status
    // when the body is no JSON, and a general sentence when there is neither. The last body has
    // 131073 characters, one more than 128 × 1024, and fails despite its status 200.
    const Case cases[] = {
        {"server message", FakeResponse::json(403, {{"message", "Managers only."}}),
         QStringLiteral("Managers only.")},
        {"status only", FakeResponse::text(500, "<html>down</html>", "text/html"),
         QStringLiteral("MobileAuthFailure(500)")},
        {"no text (oversized answer)", FakeResponse::text(200, std::string(131073, ' ')),
         QStringLiteral("The request could not be completed. Check the connection and try "
                        "again.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.on("GET", kApprovals, c.response);
        open();
        settle();
        EXPECT_EQ(screen->stateView()->state(), StateView::State::Error);
        EXPECT_EQ(screen->stateView()->message(), c.shown);
        // The error view offers no retry of its own here; loading again is left to the refresh
        // button.
        EXPECT_FALSE(screen->stateView()->retryButton()->isVisible());
        // The chips still switch, and nothing is loaded by them.
        service.clearRequests();
        // Switching during an error only records the section. After the successful refresh below,
        // its one profile card shows rather than the devices.
        screen->sectionChip(1)->click();
        EXPECT_EQ(screen->section(), 1);
        EXPECT_EQ(screen->stateView()->state(), StateView::State::Error);
        EXPECT_TRUE(service.requests().empty());
        // The refresh button is no dead end.
        service.on("GET", kApprovals, [store = store](const RecordedRequest&) {
            return FakeResponse::json(200, store->answer());
        });
        EXPECT_TRUE(screen->refreshButton()->isEnabled());
        screen->refreshButton()->click();
        settle();
        EXPECT_EQ(loads(), 1u);
        EXPECT_EQ(screen->stateView()->state(), StateView::State::Content);
        EXPECT_EQ(list()->profileCards().size(), 1) << "the chosen section shows";
        navigator.pop();
        // Waits for the old page to be deleted, so the next round starts with a fresh page and
        // section.
        ASSERT_TRUE(waitUntil([&] { return !screen; }));
    }
}

TEST_F(ApprovalsScreenTest, AStalledServiceEndsInTheTimeOutText) {
    // The lambda is called on the spot: on() receives a finished response with the stall set, not
    // a handler.
    service.on("GET", kApprovals, [] {
        FakeResponse stalled;
        stalled.stall = true;
        return stalled;
    }());
    ApprovalsLimits limits;
    // Shortens the page's own limit to 300 ms so the test ends quickly. The 20 seconds below are
    // only the most the test waits for that to happen.
    limits.overall = std::chrono::milliseconds(300);
    open(limits);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, std::chrono::seconds(20)));
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Error);
    EXPECT_EQ(screen->stateView()->message(), QStringLiteral("Request timed out."));
}

TEST_F(ApprovalsScreenTest, F5LoadsAgainAndReopeningLoadsAnew) {
    openAndSettle();
    navigator.activateWindow();
    // Key presses reach shortcuts only in an active window, and activation may take a while.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    screen->setFocus(Qt::ShortcutFocusReason);
    QTest::keyClick(screen.data(), Qt::Key_F5);
    settle();
    // The log is not cleared in this test: the opening load and F5 make 2, and the page opened
    // again makes 3.
    EXPECT_EQ(loads(), 2u);
    navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return !screen; }));
    openAndSettle();
    EXPECT_EQ(loads(), 3u) << "a page opened again loads anew";
}

TEST_F(ApprovalsScreenTest, AnOlderLoadAnsweringLastIsDropped) {
    openAndSettle();
    // The decision's reload waits at the fake with the lists as they stood when it arrived;
    // then request 12 is decided elsewhere and a refresh asks again.
    auto decisionReload = std::make_shared<Gate>();
    // Atomic because the handler counts on the fake's threads while the test reads it.
    auto answered = std::make_shared<std::atomic<int>>(0);
    service.on("GET", kApprovals, [=, store = store](const RecordedRequest&) {
        // Taken before the wait: the held answer must keep request 12, which the test drops while
        // it is waiting. Built after the wait, it would be as new as the refresh and prove
        // nothing.
        const Json answer = store->answer();
        // Only the first request through this handler waits, and that is the decision's reload,
        // since the opening load was answered by the fixture's handler. The refresh counts as 2
        // and is answered at once.
        if (++*answered == 1)
            decisionReload->wait();
        return FakeResponse::json(200, answer);
    });
    screen->sectionChip(2)->click();
    // Set up after the opening load, so its first signal belongs to the refresh and its second to
    // the held reload.
    QSignalSpy ended(screen.data(), &ApprovalsScreen::loadEnded);
    list()->attendanceCards()[0]->approveButton()->click(); // request 11
    ASSERT_TRUE(waitUntil([&] { return *answered == 1; }));
    // The store now holds only 13: request 11 went with the decision, 12 goes here. The held
    // answer still lists 12 and 13.
    store->dropAttendance(12);
    screen->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 1; }));
    // True means this load's answer was put on the page. It arrives first although it was asked
    // for second.
    EXPECT_EQ(ended[0][0].toBool(), true);
    // The older reload is still out, but only the newest load counts as loading.
    EXPECT_FALSE(screen->isLoading());
    ASSERT_EQ(list()->attendanceCards().size(), 1);
    EXPECT_EQ(list()->attendanceCards()[0]->item().id, 13);
    EXPECT_EQ(screen->sectionChip(2)->text(), QStringLiteral("Shifts (1)"));

    decisionReload->open(); // still lists request 12
    // The decision ends with its reload, even a dropped one, so the page must also stop being
    // busy.
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 2 && !screen->isBusy(); }));
    EXPECT_EQ(ended[1][0].toBool(), false) << "overtaken by the newer load";
    ASSERT_EQ(list()->attendanceCards().size(), 1) << "the decided item does not come back";
    EXPECT_EQ(list()->attendanceCards()[0]->item().id, 13);
    EXPECT_EQ(screen->sectionChip(2)->text(), QStringLiteral("Shifts (1)"));
    EXPECT_EQ(screen->stateView()->state(), StateView::State::Content);
    EXPECT_TRUE(list()->attendanceCards()[0]->approveButton()->isEnabled());
}
