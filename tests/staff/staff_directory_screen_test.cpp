// The staff directory against the loopback fake service: cards and their actions, the two
// views, sessions, overlapping fetches and failures, create.
#include "app/page_navigator.h"
#include "design_system/choice_chip.h"
#include "design_system/confirm_dialog.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_text_field.h"
#include "design_system/local_cached_image.h"
#include "design_system/snack_bar_host.h"
#include "design_system/state_view.h"
#include "design_system/status_pill.h"
#include "l10n/app_tr.h"
#include "staff/staff_card.h"
#include "staff/staff_create_dialog.h"
#include "staff/staff_detail_screen.h"
#include "staff/staff_directory_screen.h"
#include "staff/staff_profile_tab.h"
#include "staff/staff_schedules_management_tab.h"
#include "staff_test_support.h"
#include "support/accessible_names.h"
#include "support/dialog_keys.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include "design_system/count_badge.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace stafftest;

namespace {

// Builds one record as the service would send it. The name doubles as the start of the e-mail
// address, so an empty name gives "@demo.test".
Json employee(long id, const std::string& name, Json extra = Json::object()) {
    Json e = {{"id", id}, {"name", name}, {"email", name + "@demo.test"}, {"role", "employee"}};
    // The extra fields are assigned last, so one with the same key as a base field replaces it.
    // With {{"deleted_at", "2026-01-01"}} the record keeps its four base fields and gains the date
    // that puts it in the trash.
    for (auto& [key, value] : extra.items())
        e[key] = value;
    return e;
}

// Members are destroyed in reverse order, so the navigator and the pages it still owns go before
// the store and the service they talk to. Keep the navigator declared after those two.
class StaffDirectoryTest : public ::testing::Test {
protected:
    FakeService service;
    std::shared_ptr<StaffStoreFake> store = std::make_shared<StaffStoreFake>();
    PageNavigator navigator;
    // Points at the screen opened last. A QPointer turns null when the widget is deleted, so it
    // cannot dangle after a page has been popped.
    QPointer<StaffDirectoryScreen> screen;

    // The language is set before a screen is built because the tests compare literal English
    // texts. The home label counts as the first page, so the navigator's depth is 2 once a
    // directory is open.
    void SetUp() override {
        setAppLanguage(QStringLiteral("en"));
        KitMotion::setReducedMotion(true);
        ConfirmDialog::clearNextAnswers();
        StaffCreateDialog::clearNextAnswers();
        navigator.setHome(new QLabel(QStringLiteral("home")));
        navigator.resize(700, 900);
        navigator.show();
        store->install(service, store);
    }
    // Queued dialog answers, reduced motion and the language are set through static or free
    // functions and outlive the fixture, so they are put back here; otherwise one test's queue or
    // language would reach the next.
    void TearDown() override {
        ConfirmDialog::clearNextAnswers();
        StaffCreateDialog::clearNextAnswers();
        KitMotion::setReducedMotion(std::nullopt);
        setAppLanguage(QStringLiteral("ar"));
    }

    // The defaults make employee 1 the signed-in user of store 7, which is where the "cafe_id=7"
    // in the expected queries comes from. Pass std::nullopt for a session without a user id.
    MobileSession session(std::optional<qint64> userId = 1,
                          QString token = QStringLiteral("tok")) const {
        MobileSession s;
        s.token = token;
        s.userId = userId;
        s.cafeId = 7;
        s.origin = service.origin();
        return s;
    }
    // Pass false for settleFirst when the first answer is held back by a gate: waiting for it here
    // would run into the timeout.
    void open(const MobileSession& s, bool settleFirst = true) {
        screen = new StaffDirectoryScreen(s, service.origin(), false);
        navigator.push(screen);
        if (settleFirst)
            settle();
    }
    // Returns at once if no load is running, so it suits a load that has already begun. Where a
    // reload starts later, the tests also wait for the request count to grow. A failed ASSERT
    // leaves this helper, not the test that called it.
    void settle() {
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    }
    // Counts the list requests that reached the service since the test began, for both views and
    // whatever the answer was. Tests compare it with an earlier reading to prove that a reload did
    // or did not happen.
    size_t loads() const { return service.requestsTo("GET", kStaff).size(); }
    // Gives the ids in card order. The result is also empty while the list shows an error, an
    // empty message or any other state than content, so tests that care which one it is check the
    // state as well.
    std::vector<long> shownIds() const {
        std::vector<long> ids;
        if (screen->listState()->state() != StateView::State::Content)
            return ids;
        for (StaffCard* card : screen->cards())
            ids.push_back(long(card->member().id));
        return ids;
    }
    QString snackText() const { return screen->snackBars()->currentText(); }
};

} // namespace

TEST_F(StaffDirectoryTest, CardActionsFollowTheSessionAndTheTrash) {
    // Employee 1 carries the same id as the session's user, employee 2 is a colleague, and
    // employee 3 is in the trash because of its deleted_at.
    store->employees = {employee(1, "me"), employee(2, "other"),
                        employee(3, "gone", {{"deleted_at", "2026-01-01"}})};
    open(session(1));
    EXPECT_EQ(shownIds(), (std::vector<long>{1, 2}));
    EXPECT_EQ(screen->cardOf(1)->deleteButton(), nullptr) << "no Delete on the user's own card";
    ASSERT_NE(screen->cardOf(2)->deleteButton(), nullptr);
    EXPECT_EQ(screen->cardOf(2)->trashBadge(), nullptr);

    // Employee 3 was absent from the active view, and the other two must be absent here: each view
    // shows its own part of the same stored list.
    screen->chooseTrash(true);
    settle();
    EXPECT_EQ(shownIds(), (std::vector<long>{3}));
    StaffCard* gone = screen->cardOf(3);
    ASSERT_NE(gone->trashBadge(), nullptr);
    EXPECT_EQ(gone->trashBadge()->text(), QStringLiteral("In Trash"));
    ASSERT_NE(gone->restoreButton(), nullptr);
    EXPECT_EQ(gone->restoreButton()->text(), QStringLiteral("Restore"));
    EXPECT_EQ(gone->deleteButton(), nullptr);
    // Opening is tried through the method and through a real click, since the two could be blocked
    // separately. Depth 2 is the home page plus the directory, so a detail page would make it 3.
    gone->open();
    QTest::mouseClick(gone, Qt::LeftButton, {}, QPoint(20, 20));
    deliverPostedEvents();
    EXPECT_EQ(navigator.depth(), 2) << "a card in the trash does not open";

    // The first directory is popped before a second one is pushed, and pending events are run so
    // that its removal is finished by then.
    navigator.pop();
    deliverPostedEvents();
    open(session(std::nullopt));
    // Without a user id no card can be recognised as the user's own, so employee 1 has a Delete
    // button too, unlike in the first part.
    for (long id : {1, 2})
        EXPECT_NE(screen->cardOf(id)->deleteButton(), nullptr) << "without a user id: " << id;

    // An active card opens the detail with the member and the reload as its callback.
    screen->cardOf(2)->open();
    auto* detail = qobject_cast<StaffDetailScreen*>(navigator.top());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->staffId(), 2);
    ASSERT_TRUE(detail->member().has_value());
    EXPECT_EQ(detail->member()->name, QStringLiteral("other"));
    EXPECT_EQ(detail->origin(), service.origin());
    // The count is read before the callback runs. The wait then needs both conditions, because
    // "not loading" alone is already true before the reload has begun.
    const size_t before = loads();
    detail->notifyChanged();
    ASSERT_TRUE(waitUntil([&] { return loads() == before + 1 && !screen->isLoading(); }));
}

// A screen reader names every control of the list, the cards by their employee and each
// card's buttons with their own label and the employee they act on.
TEST_F(StaffDirectoryTest, CardsAndTheirButtonsNameTheirEmployee) {
    // Rana has a phone number so that her card also carries the copy button, and Omar is in the
    // trash so that a Restore button can be checked.
    store->employees = {employee(1, "me"), employee(2, "Rana", {{"phone", "07701234567"}}),
                        employee(3, "Omar", {{"deleted_at", "2026-01-01"}})};
    open(session(1));
    EXPECT_TRUE(accessible::unnamedControls(screen).isEmpty())
        << accessible::unnamedControls(screen).join(QLatin1Char('\n')).toStdString();
    StaffCard* rana = screen->cardOf(2);
    EXPECT_EQ(accessible::nameOf(rana), QStringLiteral("Rana"));
    EXPECT_EQ(accessible::nameOf(rana->deleteButton()), QStringLiteral("Delete · Rana"));
    // The phone button is looked up by its object name, so renaming that object breaks this test
    // even if the button still works.
    auto* phone = rana->findChild<QAbstractButton*>(QStringLiteral("StaffCardPhone"));
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(accessible::nameOf(phone), QStringLiteral("Copy · 07701234567 · Rana"));
    screen->chooseTrash(true);
    settle();
    EXPECT_EQ(accessible::nameOf(screen->cardOf(3)->restoreButton()),
              QStringLiteral("Restore · Omar"));
}

TEST_F(StaffDirectoryTest, TrashChoiceCarriesTheCountAndTheChosenViewSendsNothing) {
    // The store is still empty here. With nobody in the trash the choice shows its plain label,
    // not a zero in brackets.
    open(session());
    EXPECT_EQ(screen->trashChoice()->text(), QStringLiteral("Trash"));
    EXPECT_EQ(screen->listState()->message(), QStringLiteral("No matching staff found."));
    // The records change behind the screen's back, so it learns of them with the next load. One
    // active and three trashed employees give "1 staff" and "Trash (3)": the badge keeps counting
    // the active ones even while the trash is shown.
    store->employees = {employee(1, "a"), employee(2, "b", {{"deleted_at", "x"}}),
                        employee(3, "c", {{"deleted_at", "x"}}),
                        employee(4, "d", {{"deleted_at", "x"}})};
    screen->chooseTrash(true);
    settle();
    EXPECT_EQ(screen->trashChoice()->text(), QStringLiteral("Trash (3)"));
    EXPECT_EQ(screen->countBadge()->text(), QStringLiteral("1 staff"));
    EXPECT_EQ(service.requestsTo("GET", kStaff).back().query, "cafe_id=7&status=trashed");
    const size_t before = loads();
    // The shown view is chosen again by click and by method. The click matters on its own because
    // a checkable button could uncheck itself, hence the two isChecked checks below.
    screen->trashChoice()->click();
    screen->chooseTrash(true);
    deliverPostedEvents();
    EXPECT_EQ(loads(), before) << "choosing the shown view sends nothing";
    EXPECT_TRUE(screen->trashChoice()->isChecked());
    EXPECT_FALSE(screen->activeChoice()->isChecked());
    store->employees.clear();
    // Choosing the same view sends nothing, so the emptied store has to be read through an
    // explicit fetch.
    screen->fetch();
    settle();
    EXPECT_EQ(screen->listState()->message(), QStringLiteral("Trash is empty."));
}

TEST_F(StaffDirectoryTest, SearchWithNoMatchInTheTrashSaysNobodyMatched) {
    store->employees = {employee(1, "a"), employee(2, "rami", {{"deleted_at", "x"}})};
    open(session());
    screen->chooseTrash(true);
    settle();
    EXPECT_EQ(shownIds(), (std::vector<long>{2}));
    // Inserting into the line edit changes the text as typing does, which starts a search without
    // a call to fetch. "rami" does not contain "nobody", so the answer is empty although the trash
    // holds one employee.
    screen->filterBar()->field()->lineEdit()->insert(QStringLiteral("nobody"));
    settle();
    EXPECT_EQ(screen->listState()->state(), StateView::State::Empty);
    EXPECT_EQ(screen->listState()->message(), QStringLiteral("No matching staff found."))
        << "the trash is not empty: nobody in it matched";
    screen->filterBar()->field()->lineEdit()->clear();
    settle();
    EXPECT_EQ(shownIds(), (std::vector<long>{2}));
    // Now the trashed record itself is gone and the search field is empty, which is the case that
    // earns the other message.
    store->employees = {employee(1, "a")};
    screen->fetch();
    settle();
    EXPECT_EQ(screen->listState()->message(), QStringLiteral("Trash is empty."));
}

// The three steps give a running total of loads: 1 from opening, still 1 after identical
// arguments, and 2 after a new token for the same store.
TEST_F(StaffDirectoryTest, NewArgumentsReloadOnlyForAnotherStoreOrToken) {
    store->employees = {employee(1, "a")};
    open(session());
    EXPECT_EQ(loads(), 1u);
    screen->setArguments(session(), service.origin());
    // Pending events are run first so that a reload queued for later would show up in the count.
    deliverPostedEvents();
    EXPECT_EQ(loads(), 1u) << "the same store and token";
    screen->setArguments(session(1, QStringLiteral("tok-2")), service.origin());
    settle();
    ASSERT_EQ(loads(), 2u);
    EXPECT_EQ(service.requestsTo("GET", kStaff).back().header("authorization"), "Bearer tok-2");
    // A new token has to reach both the directory's own client and the one of the schedules tab;
    // otherwise one tab would go on sending the old token.
    EXPECT_EQ(screen->client().token(), QStringLiteral("tok-2"));
    EXPECT_EQ(screen->schedulesTab()->client().token(), QStringLiteral("tok-2"));
}

// Changing the store must not leave the tab bar and the page below it out of step. The trash view
// is chosen first, so the screen is not in its opening state when the store changes.
TEST_F(StaffDirectoryTest, AnotherStoreShowsTheTabTheBarHighlights) {
    open(session());
    screen->chooseTrash(true);
    settle();
    // The stack is reached through the parent of the schedules tab, so this depends on the tab
    // being a direct page of it.
    auto* stack = qobject_cast<QStackedWidget*>(screen->schedulesTab()->parentWidget());
    ASSERT_NE(stack, nullptr);
    // This local number hides the fixture's store inside the test. It is raised before each use,
    // so the rounds run with stores 8 and 9 and each of them is a real change from the one before.
    qint64 store = 7;
    for (const int tab : {1, 0}) {
        SCOPED_TRACE(tab);
        Q_EMIT screen->tabBar()->tabClicked(tab);
        MobileSession other = session();
        other.cafeId = ++store;
        screen->setArguments(other, service.origin());
        settle();
        EXPECT_EQ(screen->tabBar()->currentIndex(), tab);
        // Read after the change, and compared with a fresh schedulesTab(), so the check holds
        // whether or not the tab object was replaced for the new store.
        QWidget* shown = stack->currentWidget();
        EXPECT_EQ(shown == screen->schedulesTab(), tab == 1);
        EXPECT_TRUE(shown->isVisible());
    }
}

TEST_F(StaffDirectoryTest, CardShowsSalaryOnlyAboveZeroAndAMarkForAnEmptyName) {
    // The four records cover a salary of zero with an empty name, no salary field at all, a full
    // card, and a portrait given as a path without a host.
    store->employees = {employee(1, "", {{"salary", 0}}), employee(2, "noone"),
                        employee(3, "paid",
                                 {{"salary", 1500000},
                                  {"job_title", "Barista"},
                                  {"stores", {{{"id", 7}, {"name", "Main"}}}}}),
                        employee(4, "pic", {{"portrait_url", "/api/v1/media/p4.png"}})};
    open(session());
    EXPECT_EQ(screen->cardOf(1)->salaryLabel(), nullptr);
    EXPECT_EQ(screen->cardOf(2)->salaryLabel(), nullptr);
    ASSERT_NE(screen->cardOf(3)->salaryLabel(), nullptr);
    EXPECT_EQ(screen->cardOf(3)->salaryLabel()->text(), QStringLiteral("1,500,000 IQD"));
    // An empty name has no first letter to show, so the avatar falls back to a question mark, in
    // its Arabic form even while the app is in English.
    EXPECT_EQ(screen->cardOf(1)->avatarLetter()->text(), QStringLiteral("؟"));
    EXPECT_EQ(screen->cardOf(2)->avatarLetter()->text(), QStringLiteral("n"));
    // The store's name comes before the job title, and the test relies on that order.
    ASSERT_EQ(screen->cardOf(3)->chips().size(), 2);
    EXPECT_EQ(screen->cardOf(3)->chips()[0]->text(), QStringLiteral("Main"));
    EXPECT_EQ(screen->cardOf(3)->chips()[1]->text(), QStringLiteral("Barista"));
    // A server path goes to the store's origin, the one the token belongs to.
    EXPECT_EQ(screen->cardOf(4)->portrait()->url(),
              service.origin().toString() + QStringLiteral("/api/v1/media/p4.png"));
    // As the app changes its language: the new code, then the change sent down the widgets.
    setAppLanguage(QStringLiteral("ar"));
    // The event lives on the stack, which is why it goes through sendEvent: that call handles it
    // before returning, while postEvent would take ownership of it.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(screen, &change);
    screen->fetch();
    settle();
    // The expected text wraps the digits in Unicode isolate marks (U+2066 and U+2069), which keep
    // the number reading left to right inside right-to-left text.
    EXPECT_EQ(screen->cardOf(3)->salaryLabel()->text(),
              QStringLiteral("\u20661,500,000\u2069 د.ع"));
}

TEST_F(StaffDirectoryTest, PhoneTapCopiesTheNumber) {
    store->employees = {employee(1, "a", {{"phone", "+964 770 000 1111"}})};
    open(session(9));
    // Cleared first so that text left on the clipboard cannot make the check pass.
    QGuiApplication::clipboard()->clear();
    ASSERT_NE(screen->cardOf(1)->phoneButton(), nullptr);
    screen->cardOf(1)->phoneButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("+964 770 000 1111"));
    EXPECT_EQ(snackText(), QStringLiteral("Phone copied"));
    // The copy notice stays for one second, shorter than the four seconds of the trash and failure
    // messages checked in other tests.
    EXPECT_EQ(screen->snackBars()->currentDuration(), std::chrono::milliseconds(1000));
    EXPECT_EQ(navigator.depth(), 2) << "the copy does not open the card";
}

// Enter right after the trash question opened answers no: the question opens on its cancel
// button, and Tab then Enter moves the employee to the trash.
TEST_F(StaffDirectoryTest, EnterOnTheTrashQuestionCancelsTabThenEnterConfirms) {
    store->employees = {employee(1, "me"), employee(2, "sara")};
    open(session(1));
    // Key presses go to the focused widget, and focus needs an active window, so the test stops
    // here if the window does not become active.
    navigator.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    // No answer is queued in this test, so the real dialog opens and has to be driven by keys.
    screen->cardOf(2)->deleteButton()->click();
    ConfirmDialog* dialog = shownDialog<ConfirmDialog>(&navigator);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), dialog->cancelButton());
    ASSERT_TRUE(pressOnFocus(Qt::Key_Return));
    // The employee is busy from the question until its outcome, so an empty set means the
    // cancelled request has run to its end and the absence of a DELETE can be trusted.
    ASSERT_TRUE(waitUntil([&] { return screen->busyIds().isEmpty(); }));
    EXPECT_EQ(visibleDialog<ConfirmDialog>(&navigator), nullptr);
    EXPECT_TRUE(service.requestsTo("DELETE", kStaff + "/2").empty()) << "Enter must not trash";

    screen->cardOf(2)->deleteButton()->click();
    dialog = shownDialog<ConfirmDialog>(&navigator);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(pressOnFocus(Qt::Key_Tab));
    EXPECT_EQ(QApplication::focusWidget(), dialog->confirmButton());
    ASSERT_TRUE(pressOnFocus(Qt::Key_Return));
    // Waits for the request alone; what follows it, the message and the reload, is covered by the
    // next test.
    ASSERT_TRUE(waitUntil([&] { return !service.requestsTo("DELETE", kStaff + "/2").empty(); }));
}

TEST_F(StaffDirectoryTest, TrashAndRestoreReloadTheList) {
    store->employees = {employee(1, "me"), employee(2, "sara")};
    open(session(1));
    ConfirmDialog::setNextAnswer(false);
    // The task is run to its end before the next line, so a DELETE it sent would already be
    // counted.
    runTask(screen->confirmDelete(screen->cardOf(2)->member()));
    EXPECT_TRUE(service.requestsTo("DELETE", kStaff + "/2").empty()) << "dismissed: nothing sent";

    const size_t before = loads();
    ConfirmDialog::setNextAnswer(true);
    screen->cardOf(2)->deleteButton()->click();
    // Three things have to be over: the action itself, exactly one reload request, and the
    // handling of its answer. Leaving one out could read the list before it is replaced.
    ASSERT_TRUE(waitUntil([&] {
        return screen->busyIds().isEmpty() && loads() == before + 1 && !screen->isLoading();
    }));
    ASSERT_EQ(service.requestsTo("DELETE", kStaff + "/2").size(), 1u);
    EXPECT_EQ(snackText(), QStringLiteral("Staff moved to trash."));
    EXPECT_EQ(screen->snackBars()->currentDuration(), std::chrono::milliseconds(4000));
    EXPECT_EQ(shownIds(), (std::vector<long>{1}));
    const auto options = ConfirmDialog::lastOptions();
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->title, QStringLiteral("Move to Trash"));
    // Only the start of the message is compared, so the text after the question can change without
    // breaking this.
    EXPECT_TRUE(options->message.startsWith(QStringLiteral("Move sara to trash?")));
    EXPECT_TRUE(options->destructive);

    screen->chooseTrash(true);
    settle();
    screen->cardOf(2)->restoreButton()->click();
    // Checked straight after the click, before events run: the card has to be marked busy at once,
    // not when the answer arrives.
    EXPECT_TRUE(screen->cardOf(2)->isBusy());
    ASSERT_TRUE(waitUntil([&] { return screen->busyIds().isEmpty() && !screen->isLoading(); }));
    ASSERT_EQ(service.requestsTo("POST", kStaff + "/2/restore").size(), 1u);
    EXPECT_EQ(snackText(), QStringLiteral("Staff restored."));
    EXPECT_TRUE(shownIds().empty());

    // A refused restore says why and reloads nothing.
    store->employees[1]["deleted_at"] = "x";
    // The employee was set back to trashed in the store, and this fetch brings the card back into
    // the trash view so that there is something to restore.
    screen->fetch();
    settle();
    // Set after the fetch, so the list loads normally and the restore is what gets refused.
    store->failDecisions = 403;
    const size_t loaded = loads();
    runTask(screen->restoreEmployee(screen->cardOf(2)->member()));
    EXPECT_EQ(snackText(), QStringLiteral("not allowed"));
    EXPECT_EQ(loads(), loaded);
    // The busy mark has to be cleared on failure too, or the card would stay locked after a
    // refusal.
    EXPECT_FALSE(screen->cardOf(2)->isBusy());
}

TEST_F(StaffDirectoryTest, SchedulesBadgeShowsTheUnscheduledCount) {
    open(session());
    struct Case {
        int count;
        QString badge;
    };
    // The cases sit on the limits: 0 shows no badge, 99 is the largest number written out, and 100
    // is cut to "99+". The unscheduled() value stays exact in all of them.
    const Case cases[] = {{0, QString()}, {99, QStringLiteral("99")}, {100, QStringLiteral("99+")}};
    for (const Case& c : cases) {
        screen->schedulesTab()->reportCount(c.count);
        EXPECT_EQ(screen->unscheduled(), c.count);
        EXPECT_EQ(countBadgeText(screen->tabBar()->badge(1)), c.badge) << c.count;
    }
    EXPECT_EQ(screen->tabBar()->tabs()[0].label, QStringLiteral("Staff"));
    EXPECT_EQ(screen->tabBar()->tabs()[1].label, QStringLiteral("Schedules"));
    // The object name ends in the session's store id, here 7.
    EXPECT_EQ(screen->schedulesTab()->objectName(), QStringLiteral("staff_schedules_7"));
}

TEST_F(StaffDirectoryTest, OnlyTheLatestSearchShowsItsAnswer) {
    store->employees = {employee(1, "bob"), employee(2, "bad"), employee(3, "barista")};
    open(session());
    auto first = std::make_shared<Gate>();
    auto second = std::make_shared<Gate>();
    // The key is the search text, a bar, and nothing more for the active view. Two of the three
    // searches are held, while the one for "bar" is answered normally.
    store->holds["b|"] = first;
    store->holds["ba|"] = second;
    // Attached after the opening load has ended, so the three ends counted below belong to the
    // three searches.
    QSignalSpy ended(screen.data(), &StaffDirectoryScreen::fetchEnded);
    // Inserts just the last letter of each text, so the field goes through "b", "ba" and "bar" and
    // each step starts a search while the earlier ones are still waiting.
    for (const char* text : {"b", "ba", "bar"})
        screen->filterBar()->field()->lineEdit()->insert(QString::fromLatin1(text).right(1));
    EXPECT_EQ(screen->searchText(), QStringLiteral("bar"));
    // This returns although two answers are still held back, because the loading state follows the
    // newest fetch.
    settle();
    EXPECT_EQ(shownIds(), (std::vector<long>{3}));
    // The held answers are released newest first. "ba" also matches employee 2 and "b" matches all
    // three, so a late answer taken by mistake would change the shown ids.
    second->open();
    first->open();
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 3; }));
    EXPECT_EQ(shownIds(), (std::vector<long>{3})) << "earlier searches never replace a later one";
}

TEST_F(StaffDirectoryTest, ActiveAnswerArrivingLateNeverShowsUnderTrash) {
    store->employees = {employee(1, "active"), employee(2, "trashed", {{"deleted_at", "x"}})};
    auto gate = std::make_shared<Gate>();
    // An empty search in the active view, which is the load that opening the screen sends. The
    // load for the trash is not held.
    store->holds["|"] = gate;
    open(session(), false);
    // The opening load is still held, so its end is counted here as well: one for the trash and
    // one for the late active answer make 2.
    QSignalSpy ended(screen.data(), &StaffDirectoryScreen::fetchEnded);
    screen->chooseTrash(true);
    settle();
    EXPECT_EQ(shownIds(), (std::vector<long>{2}));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 2; }));
    // Waiting for both ends proves that the late answer was handled and ignored, not merely still
    // on its way.
    EXPECT_TRUE(screen->isTrashView());
    EXPECT_EQ(shownIds(), (std::vector<long>{2}));
}

TEST_F(StaffDirectoryTest, FailuresKeepTheListOfTheSameViewOnly) {
    // The very first load fails, so there is no earlier list to keep and the error takes the whole
    // list area.
    store->failLoads = 500;
    open(session());
    EXPECT_EQ(screen->listState()->state(), StateView::State::Error);
    EXPECT_EQ(screen->listState()->message(), QStringLiteral("directory down"));

    store->failLoads = 0;
    store->employees = {employee(1, "a"), employee(2, "b")};
    screen->refreshButton()->click();
    settle();
    EXPECT_EQ(shownIds(), (std::vector<long>{1, 2}));

    // The same failure with a list on screen is reported in the snack bar and leaves the cards
    // alone.
    store->failLoads = 503;
    screen->fetch();
    settle();
    EXPECT_EQ(shownIds(), (std::vector<long>{1, 2})) << "a failed reload keeps the list";
    EXPECT_EQ(snackText(), QStringLiteral("directory down"));
    EXPECT_EQ(screen->snackBars()->currentDuration(), std::chrono::milliseconds(4000));

    // The service is still failing. The cards at hand belong to the active view, so the trash has
    // nothing of its own to keep and shows the error instead.
    screen->chooseTrash(true);
    settle();
    EXPECT_EQ(screen->listState()->state(), StateView::State::Error)
        << "another view's employees never stand in for this one's";
    EXPECT_EQ(screen->listState()->message(), QStringLiteral("directory down"));
}

TEST_F(StaffDirectoryTest, CreateClosesTheDialogAndReloadsEvenWhenTheReloadFails) {
    store->employees = {employee(1, "a")};
    open(session());
    // The rounds share one screen and one store, so the second starts from the list the first one
    // left.
    for (const bool reloadFails : {false, true}) {
        SCOPED_TRACE(reloadFails ? "reload fails" : "reload succeeds");
        screen->addButton()->click();
        QPointer<StaffCreateDialog> dialog;
        // A dialog that is already closing is skipped, since the one from the first round may
        // still exist when the second looks for its own.
        ASSERT_TRUE(waitUntil([&] {
            dialog = navigator.window()->findChild<StaffCreateDialog*>();
            return dialog && !dialog->isClosing();
        }));
        ASSERT_EQ(dialog->roleBox()->count(), 2);
        dialog->nameField()->setText(QStringLiteral("New Person"));
        dialog->emailField()->setText(QStringLiteral("new@demo.test"));
        dialog->passwordField()->setText(QStringLiteral("password1"));
        // Set just before submitting, so the list is affected while the create itself still
        // succeeds.
        store->failLoads = reloadFails ? 500 : 0;
        const size_t before = loads();
        dialog->submitButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !dialog || dialog->isClosing(); }));
        ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("Staff created"); }));
        EXPECT_EQ(loads(), before + 1);
        const Json sent = service.requestsTo("POST", kStaff).back().json();
        // The store is sent both as a single id and as a list. The role was never touched in the
        // form, so "manager" is the role box's starting choice.
        EXPECT_EQ(sent["cafe_id"], 7);
        EXPECT_EQ(sent["cafe_ids"], Json::array({7}));
        EXPECT_EQ(sent["role"], "manager");
        // Both rounds expect the same ids for different reasons. The first reload brings in the
        // new employee as id 100; the second one fails, so the list from the first round stays and
        // nobody added since can appear.
        if (reloadFails)
            EXPECT_EQ(shownIds(), (std::vector<long>{1, 100})) << "the last list stays";
        else
            EXPECT_EQ(shownIds(), (std::vector<long>{1, 100}));
        deliverPostedEvents();
    }
}

TEST_F(StaffDirectoryTest, RefusedCreateStaysInTheDialog) {
    open(session());
    // Replaces the answer the store gives to a create, so it has to come after the installation
    // done in SetUp.
    service.on("POST", kStaff, FakeResponse::json(422, {{"errors", {{"email", {"Email taken"}}}}}));
    screen->addButton()->click();
    QPointer<StaffCreateDialog> dialog;
    ASSERT_TRUE(waitUntil(
        [&] { return bool(dialog = navigator.window()->findChild<StaffCreateDialog*>()); }));
    dialog->nameField()->setText(QStringLiteral("N"));
    dialog->emailField()->setText(QStringLiteral("n@demo.test"));
    dialog->passwordField()->setText(QStringLiteral("12345678"));
    dialog->submitButton()->click();
    // Both conditions are needed: the dialog is also idle before the request starts, and the error
    // text shows that the refusal has arrived.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && !dialog->errorText().isEmpty(); }));
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Email taken"));
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("N"));
    EXPECT_TRUE(dialog->submitButton()->isEnabled());
    EXPECT_FALSE(dialog->isClosing());
    // The single load is the one from opening the screen.
    EXPECT_EQ(loads(), 1u) << "nothing reloads after a refusal";
    dialog->cancelButton()->click();
    deliverPostedEvents();
    EXPECT_EQ(snackText(), QString());
}

TEST_F(StaffDirectoryTest, EmbeddedFormHasTheHeaderRowInsteadOfATopBar) {
    store->employees = {employee(1, "a"), employee(2, "b")};
    QWidget host;
    host.resize(600, 800);
    // The host widget owns this screen and the navigator is not involved. The fixture's screen
    // pointer stays null here, so settle() and shownIds() cannot be used and the test does its own
    // waiting.
    auto* embedded = new StaffDirectoryScreen(session(), service.origin(), true, &host);
    host.show();
    ASSERT_TRUE(waitUntil([&] { return !embedded->isLoading(); }));
    ASSERT_NE(embedded->embeddedHeader(), nullptr);
    EXPECT_TRUE(embedded->isEmbedded());
    EXPECT_EQ(embedded->embeddedHeader()->titleLabel()->text(), QStringLiteral("Staff Directory"));
    EXPECT_EQ(embedded->countBadge()->text(), QStringLiteral("2 staff"));
    EXPECT_EQ(embedded->addButton()->toolTip(), QStringLiteral("Add Staff"));
    const size_t before = loads();
    embedded->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return loads() == before + 1 && !embedded->isLoading(); }));
}

TEST_F(StaffDirectoryTest, UrduTextsComeFromTheTable) {
    store->employees = {employee(1, "me"), employee(2, "sara"),
                        employee(3, "gone", {{"deleted_at", "x"}})};
    setAppLanguage(QStringLiteral("ur"));
    open(session(1));
    // Two active employees and one trashed give the 2 here and the 1 on the trash choice. Numbers
    // are wrapped in isolate marks so they keep their place in right-to-left text.
    EXPECT_EQ(screen->countBadge()->text(), QStringLiteral("\u20662\u2069 عملہ"));
    EXPECT_EQ(screen->trashChoice()->text(), QStringLiteral("کوڑے دان (\u20661\u2069)"));
    EXPECT_EQ(screen->activeChoice()->text(), QStringLiteral("فعال"));
    EXPECT_EQ(screen->cardOf(2)->deleteButton()->text(), QStringLiteral("حذف کریں"));
    // Answering no is enough, since the test wants the wording of the question and not the
    // deletion.
    ConfirmDialog::setNextAnswer(false);
    runTask(screen->confirmDelete(screen->cardOf(2)->member()));
    const auto options = ConfirmDialog::lastOptions();
    ASSERT_TRUE(options.has_value());
    // The name stands between U+2068 and U+2069, which let it take its own direction, so a Latin
    // name does not disturb the Urdu sentence around it.
    EXPECT_TRUE(options->message.startsWith(QStringLiteral("کیا آپ \u2068sara\u2069 کو کوڑے دان")));
}

TEST_F(StaffDirectoryTest, SchedulesTabReportsItsBadgeAndKeepsItsSearchAcrossANewToken) {
    const std::string schedules = "/api/v1/admin/staff-schedules";
    // Registered before the screen opens, because the schedules tab loads its count without being
    // selected.
    service.on("GET", schedules,
               FakeResponse::json(200, {{"can_manage", true}, {"counts", {{"unscheduled", 4}}}}));
    open(session());
    // The directory's loading state says nothing about the tab's own request, so the count needs a
    // separate wait.
    ASSERT_TRUE(waitUntil([&] { return screen->unscheduled() == 4; }));
    EXPECT_EQ(countBadgeText(screen->tabBar()->badge(1)), QStringLiteral("4"));
    QPointer<StaffSchedulesManagementTab> tab = screen->schedulesTab();
    tab->setSearchText(QStringLiteral("ali"));
    screen->setArguments(session(1, QStringLiteral("tok-2")), service.origin());
    // One schedules request for each token: the first from opening, the second from the new token.
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo("GET", schedules).size() == 2; }));
    EXPECT_EQ(service.requestsTo("GET", schedules).back().header("authorization"), "Bearer tok-2");
    // Had the tab been rebuilt, the typed search would be lost with it, so the same object has to
    // survive.
    ASSERT_EQ(screen->schedulesTab(), tab.data()) << "the same store keeps its tab";
    EXPECT_EQ(tab->searchField()->text(), QStringLiteral("ali"));
}

// Each view opens at its start, whether the other one was scrolled or not: the first card
// whole at the top, however long the list.
TEST_F(StaffDirectoryTest, EachViewOpensAtItsStartWithItsFirstCardWhole) {
    // Twelve active employees (ids 1 to 12) and ten trashed ones (21 to 30) make both views longer
    // than the window, so each can be scrolled.
    for (long id = 1; id <= 12; ++id)
        store->employees.push_back(employee(id, "active" + std::to_string(id)));
    for (long id = 21; id <= 30; ++id)
        store->employees.push_back(
            employee(id, "gone" + std::to_string(id), {{"deleted_at", "2026-01-01"}}));
    open(session(1));
    // Checks the scroll position, the first employee and the place of its card. An ASSERT inside
    // leaves just this lambda, and the test goes on after it.
    const auto startsAtTheTop = [&](long firstId) {
        KitListView* list = screen->list();
        // The layout is brought up to date first, since positions read before that could belong to
        // the previous view.
        list->relayoutNow();
        EXPECT_EQ(list->verticalScrollBar()->value(), 0);
        ASSERT_FALSE(screen->cards().isEmpty());
        StaffCard* first = screen->cards().first();
        EXPECT_EQ(first->member().id, firstId);
        // The position is taken from the list's own holder of the card; a negative y would mean
        // its top lies above the visible area.
        QWidget* holder = list->cardContaining(first);
        ASSERT_NE(holder, nullptr);
        EXPECT_GE(holder->y(), 0) << "the first card is cut off at its top";
    };
    startsAtTheTop(1);

    screen->chooseTrash(true);
    settle();
    startsAtTheTop(21);

    // Scrolled to the end of one view, the other still opens at its start.
    screen->list()->scrollToRow(9);
    // Makes sure the list really moved. Without it the next check could pass simply because
    // nothing had been scrolled.
    ASSERT_GT(screen->list()->verticalScrollBar()->value(), 0);
    screen->chooseTrash(false);
    settle();
    startsAtTheTop(1);
    // Rows count from zero, so 11 is the last of the twelve active cards, as 9 was the last of the
    // ten trashed ones.
    screen->list()->scrollToRow(11);
    ASSERT_GT(screen->list()->verticalScrollBar()->value(), 0);
    // This time the view changes through a click on the choice, so both ways of switching are
    // covered from a scrolled list.
    screen->trashChoice()->click();
    settle();
    startsAtTheTop(21);
}
