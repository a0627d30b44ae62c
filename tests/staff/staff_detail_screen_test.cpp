// The staff detail page against the loopback fake service: title and body states, trash,
// overlapping loads and edits, the edit form, the profile and documents tabs.
#include "app/page_navigator.h"
#include "design_system/choice_sheet.h"
#include "design_system/confirm_dialog.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/image_upload_helper.h"
#include "design_system/kit_button.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_text_field.h"
#include "design_system/local_cached_image.h"
#include "design_system/local_image_cache.h"
#include "design_system/progress_ring.h"
#include "design_system/snack_bar_host.h"
#include "design_system/state_view.h"
#include "design_system/status_pill.h"
#include "l10n/app_tr.h"
#include "shared/async.h"
#include "staff/staff_attendance_tab.h"
#include "staff/staff_detail_screen.h"
#include "staff/staff_documents_tab.h"
#include "staff/staff_edit_dialog.h"
#include "staff/staff_profile_tab.h"
#include "staff/staff_requests_tab.h"
#include "staff/staff_schedules_tab.h"
#include "staff_test_support.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace stafftest;

namespace {

// Runs the staff detail page inside a PageNavigator against a fake service whose employee lives in
// a shared DetailFake. The GET handler answers from that record and the POST handler writes edits
// into it, so a reload shows what was saved. Tests change the record, make loads fail or hold them
// at a Gate to put loads, edits and uploads in a chosen order. Handlers run beside the test, so
// the record is guarded by its mutex. Sheets and confirmations are answered in advance through
// static queues, which must be filled before the step that asks.
const std::string kDetail = "/api/v1/admin/staff/5";

// Answers picks with fixed bytes, or nothing; counts the picks.
class FakeChooser : public ImageChooser {
public:
    // The counter is shared with the fixture, because the chooser itself is handed over to
    // ImageUploadHelper and can't be reached afterwards.
    FakeChooser(std::shared_ptr<int> picks, std::optional<QByteArray> bytes)
        : picks_(std::move(picks))
        , bytes_(std::move(bytes)) {}
    QCoro::Task<std::optional<PickedImage>> pickImage(ImageSource, ImagePickOptions,
                                                      QWidget*) override {
        // Counted before the result is chosen, so a cancelled pick counts as well.
        ++*picks_;
        if (!bytes_)
            co_return std::nullopt;
        co_return PickedImage{*bytes_, QStringLiteral("image/jpeg"), {}};
    }

private:
    std::shared_ptr<int> picks_;
    std::optional<QByteArray> bytes_;
};

// The employee as the fake keeps it, and what its detail answers.
struct DetailFake {
    // Guards the fields below between the test and the service's handlers. The test may write
    // without it while no request can be running.
    std::mutex mutex;
    Json employee = {{"id", 5},
                     {"name", "Sara"},
                     {"email", "sara@demo.test"},
                     {"role", "cashier"},
                     {"role_label", "Cashier"},
                     {"phone", "0770"},
                     {"salary", 750000},
                     {"stores", {{{"id", 1}, {"name", "Main"}}}}};
    // The HTTP status that loads fail with; 0 means they succeed.
    int failLoads = 0;
    // When set, a load waits here until the test opens the gate. Empty means it answers at once.
    std::shared_ptr<Gate> hold;
    // Takes no lock itself: the handlers call it with the mutex held, and locking a std::mutex
    // twice on one thread is not allowed.
    Json detail() {
        return {{"employee", employee},
                {"available_roles",
                 {{{"key", "cashier"}, {"name", "Cashier"}},
                  {{"key", "commissary_officer"}, {"name", "Commissary"}}}},
                {"available_stores",
                 {{{"id", 1}, {"name", "Main"}}, {{"id", 2}, {"name", "Kitchen"}}}}};
    }
};

class StaffDetailTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last, after the navigator and the pages in it that talk to
    // the service.
    FakeService service;
    std::shared_ptr<DetailFake> fake = std::make_shared<DetailFake>();
    PageNavigator navigator;
    // The navigator may delete the page when it closes, and the pointer then turns null.
    QPointer<StaffDetailScreen> screen;
    // Counts how often the page told its opener that something changed.
    int changed = 0;
    std::shared_ptr<int> picks = std::make_shared<int>(0);

    void SetUp() override {
        setAppLanguage(QStringLiteral("en"));
        KitMotion::setReducedMotion(true);
        // The queues are static, so an answer left over from another test would be used up by the
        // first question in this one.
        ConfirmDialog::clearNextAnswers();
        ChoiceSheet::clearNextAnswers();
        navigator.setHome(new QLabel(QStringLiteral("home")));
        navigator.resize(700, 900);
        navigator.show();
        // The handler holds its own reference to the record, not to the fixture.
        service.on("GET", kDetail, [fake = fake](const RecordedRequest&) {
            std::shared_ptr<Gate> gate;
            {
                std::lock_guard lock(fake->mutex);
                // The gate is copied under the lock but waited on without it. Waiting with the
                // lock held would block the POST handler and the test's own changes, and the gate
                // might never open.
                gate = fake->hold;
            }
            if (gate)
                gate->wait();
            // The record is read after the wait. What the test changes while a load is held is
            // therefore part of its answer.
            std::lock_guard lock(fake->mutex);
            if (fake->failLoads)
                return FakeResponse::json(fake->failLoads, {{"message", "detail down"}});
            return FakeResponse::json(200, fake->detail());
        });
        service.on("POST", kDetail, [fake = fake](const RecordedRequest& r) {
            std::lock_guard lock(fake->mutex);
            const Json body = r.json();
            // Copies what the edit sent into the employee. store_ids and password are left out
            // because the employee record has no such fields. A key missing from the body keeps
            // its old value.
            for (const auto& [key, value] : body.items())
                if (key != "store_ids" && key != "password")
                    fake->employee[key] = value;
            return FakeResponse::json(200, fake->detail());
        });
        service.on("DELETE", kDetail, FakeResponse::json(200, {{"ok", true}}));
        service.on("POST", kDetail + "/document",
                   FakeResponse::json(200, {{"url", "/api/v1/x.png"}}));
    }
    void TearDown() override {
        ConfirmDialog::clearNextAnswers();
        ChoiceSheet::clearNextAnswers();
        // Takes the fake picker out again; like the language and the motion setting it is global
        // and would reach the tests that follow.
        ImageUploadHelper::setChooser(nullptr);
        KitMotion::setReducedMotion(std::nullopt);
        setAppLanguage(QStringLiteral("ar"));
    }

    // User 1 is not employee 5, so the page is by default somebody else's record. Tests of one's
    // own record pass 5.
    MobileSession session(std::optional<qint64> userId = 1, QString token = QStringLiteral("tok")) {
        MobileSession s;
        s.token = token;
        s.userId = userId;
        s.cafeId = 1;
        s.origin = service.origin();
        return s;
    }
    void open(std::optional<StaffMember> member = std::nullopt, std::optional<qint64> userId = 1) {
        // Without a member the page knows just the id and has to wait for the detail; with one it
        // can show the listed values at once.
        screen = new StaffDetailScreen(session(userId), service.origin(), 5, member,
                                       [this] { ++changed; });
        navigator.push(screen);
    }
    void settle() {
        // Works because open() and the refresh button set the loading state before they return;
        // otherwise the wait could end before the load began. A failed assertion leaves just this
        // helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    }
    size_t loads() const { return service.requestsTo("GET", kDetail).size(); }
    StaffEditDialog* editDialog() const {
        // Searches the whole window, as the dialog need not be a child of the page. It may still
        // find a dialog that is closing, so a test that opens several has to check isClosing().
        return navigator.window()->findChild<StaffEditDialog*>();
    }
    QString snackText() const { return screen->snackBars()->currentText(); }
};

StaffMember listed() {
    StaffMember m;
    m.id = 5;
    // Differs from the name the service gives, so the title shows which of the two sources it came
    // from.
    m.name = QStringLiteral("Listed Sara");
    m.email = QStringLiteral("sara@demo.test");
    m.role = QStringLiteral("cashier");
    return m;
}

} // namespace

TEST_F(StaffDetailTest, OpenedWithAnIdOnlyWaitsForTheDetail) {
    // Set before the page opens, since the handler looks for the gate when the request arrives.
    fake->hold = std::make_shared<Gate>();
    open();
    EXPECT_EQ(screen->titleText(), QStringLiteral("Employee Details"));
    EXPECT_EQ(screen->bodyState()->state(), StateView::State::Loading);
    screen->openEdit();
    // A dialog that was merely queued would appear now, so its absence afterwards means something.
    deliverPostedEvents();
    EXPECT_EQ(editDialog(), nullptr) << "nothing to edit before the employee is known";
    fake->hold->open();
    settle();
    EXPECT_EQ(screen->titleText(), QStringLiteral("Sara"));
    EXPECT_EQ(screen->bodyState()->state(), StateView::State::Content);
    ASSERT_NE(screen->deleteButton(), nullptr);
}

TEST_F(StaffDetailTest, OpenedWithTheMemberEditsBeforeTheFirstLoad) {
    fake->hold = std::make_shared<Gate>();
    open(listed());
    EXPECT_EQ(screen->titleText(), QStringLiteral("Listed Sara"));
    screen->openEdit();
    ASSERT_TRUE(waitUntil([&] { return editDialog() != nullptr; }));
    // The choices for roles and stores come with the detail, which is still held. The role box
    // therefore has just the member's own role, and there is no store section.
    EXPECT_EQ(editDialog()->roleBox()->count(), 1) << "the stored role alone, no options yet";
    EXPECT_EQ(editDialog()->storeSection(), nullptr);
    editDialog()->close();
    fake->hold->open();
    settle();
}

TEST_F(StaffDetailTest, OwnRecordHasNoTrashAction) {
    // The signed-in user is the employee shown, and nobody may trash their own account from here.
    open(std::nullopt, 5);
    settle();
    EXPECT_EQ(screen->deleteButton(), nullptr);
}

TEST_F(StaffDetailTest, FailedFirstLoadShowsItsOwnTextAndRetryShowsTheTabs) {
    fake->failLoads = 500;
    open();
    settle();
    EXPECT_EQ(screen->bodyState()->state(), StateView::State::Error);
    // The service said "detail down", but the first load shows the page's fixed text. The message
    // of the service appears when a reload fails, as the next test shows.
    EXPECT_EQ(screen->bodyState()->message(), QStringLiteral("Failed to load details"));
    EXPECT_TRUE(screen->bodyState()->retryButton()->isVisibleTo(screen));
    // Cleared before the retry is clicked, because the click sends the next load.
    fake->failLoads = 0;
    screen->bodyState()->retryButton()->click();
    settle();
    EXPECT_EQ(screen->bodyState()->state(), StateView::State::Content);
}

TEST_F(StaffDetailTest, RefreshKeepsTheTabsAndAFailedReloadSaysWhy) {
    open();
    settle();
    // Holds the reload, so that the state in the middle of it can be looked at.
    fake->hold = std::make_shared<Gate>();
    screen->refreshButton()->click();
    EXPECT_TRUE(screen->isLoading());
    // A reload does not go back to the loading view: the old detail stays on screen while the new
    // one is on its way.
    EXPECT_EQ(screen->bodyState()->state(), StateView::State::Content);
    {
        std::lock_guard lock(fake->mutex);
        // The held load reads this after the gate opens and then fails with 503.
        fake->failLoads = 503;
    }
    fake->hold->open();
    settle();
    EXPECT_EQ(screen->bodyState()->state(), StateView::State::Content) << "the detail stays";
    EXPECT_EQ(screen->titleText(), QStringLiteral("Sara"));
    // With a detail already on screen the failure goes to a snack bar, which carries the message
    // of the service.
    EXPECT_EQ(snackText(), QStringLiteral("detail down"));
    EXPECT_EQ(screen->snackBars()->currentDuration(), std::chrono::milliseconds(4000));
}

TEST_F(StaffDetailTest, NewTokenReloadsWithIt) {
    open();
    settle();
    // The same arguments again must not load; the events are delivered so that a queued load would
    // show in the count.
    screen->setArguments(session(1), service.origin(), 5);
    deliverPostedEvents();
    EXPECT_EQ(loads(), 1u);
    // A new token does load, even though the employee and the origin are the same.
    screen->setArguments(session(1, QStringLiteral("tok-2")), service.origin(), 5);
    settle();
    ASSERT_EQ(loads(), 2u);
    EXPECT_EQ(service.requestsTo("GET", kDetail).back().header("authorization"), "Bearer tok-2");
}

TEST_F(StaffDetailTest, TrashAsksFirstThenClosesThePage) {
    open();
    settle();
    for (const bool dismissed : {true, false}) {
        ConfirmDialog::setNextAnswer(false);
        runTask(screen->confirmDelete());
        (void)dismissed;
    }
    // Answering no must send nothing at all, and the opener is not told of a change either.
    EXPECT_TRUE(service.requestsTo("DELETE", kDetail).empty());
    EXPECT_EQ(changed, 0);

    // Confirmed but refused by the service: the reason is shown, the page stays open and the
    // opener hears nothing.
    service.on("DELETE", kDetail, FakeResponse::json(403, {{"message", "not yours"}}));
    ConfirmDialog::setNextAnswer(true);
    runTask(screen->confirmDelete());
    EXPECT_EQ(snackText(), QStringLiteral("not yours"));
    EXPECT_EQ(navigator.top(), screen.data()) << "a failed trash stays";
    EXPECT_EQ(changed, 0);

    service.on("DELETE", kDetail, FakeResponse::json(200, {{"ok", true}}));
    ConfirmDialog::setNextAnswer(true);
    // Read before the last run, so these are the options of the question asked for the refused
    // attempt. Its text is checked at the end.
    const auto options = ConfirmDialog::lastOptions();
    runTask(screen->confirmDelete());
    // The refused attempt and the successful one. The two answers of no above added none.
    EXPECT_EQ(service.requestsTo("DELETE", kDetail).size(), 2u);
    EXPECT_EQ(changed, 1);
    // The page leaves the navigator through queued events, so the depth is right only after they
    // have run.
    deliverPostedEvents();
    EXPECT_EQ(navigator.depth(), 1) << "the page closes";
    // The closing page can't show its own message any longer, so it appears on the page below it.
    EXPECT_EQ(SnackBarHost::forWidget(navigator.top())->currentText(),
              QStringLiteral("Staff moved to trash."));
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->message,
              QStringLiteral("Move Sara to trash? You can restore this account later."));
}

TEST_F(StaffDetailTest, RefreshHeldBackPastAnEditNeverBringsTheOldValuesBack) {
    open();
    settle();
    fake->hold = std::make_shared<Gate>();
    // This load starts before the edit and ends after it, which is the order that could bring old
    // values back.
    screen->refreshButton()->click();
    Json body = {{"name", "Renamed"}, {"email", "sara@demo.test"}};
    // The POST handler does not wait at the gate, so the edit finishes while the refresh is still
    // held.
    runTask(screen->submitEdit(body));
    EXPECT_EQ(screen->titleText(), QStringLiteral("Renamed"));
    EXPECT_EQ(changed, 1);
    {
        std::lock_guard lock(fake->mutex);
        fake->employee["name"] = "Sara"; // the held answer carries the old name
    }
    // Listens before the gate opens, so the end of the held load can't be missed.
    QSignalSpy ended(screen.data(), &StaffDetailScreen::loadEnded);
    fake->hold->open();
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
    // The load ends with false: its answer was thrown away because an edit had landed since it
    // began. The title stays "Renamed" although the answer said "Sara".
    EXPECT_EQ(ended.first().first().toBool(), false);
    EXPECT_EQ(screen->titleText(), QStringLiteral("Renamed"));
    // A dropped answer must still end the loading state, otherwise the page would seem to load for
    // ever.
    EXPECT_FALSE(screen->isLoading());
}

TEST_F(StaffDetailTest, EditFormBodiesAsATable) {
    {
        std::lock_guard lock(fake->mutex);
        // Stored for a cashier on purpose. The unchanged form must leave both commissary keys out,
        // and switching the role must bring these values up.
        fake->employee["commissary_scope"] = "food";
        fake->employee["commissary_actions"] = {"procure"};
        fake->employee["joined_at"] = "2024-01-01";
        fake->employee["notes"] = "Night shifts";
    }
    open();
    settle();
    struct Case {
        const char* what;
        std::function<void(StaffEditDialog*)> change;
        std::string body;
        QString refusal = {};
    };
    // A password is sent only when one was typed, and "new" shows that the eight characters of the
    // create form are not asked for here. An emptied phone drops its key instead of sending an
    // empty text. The salary "2,000,000" is sent as the number 2000000. A blank name and a salary
    // of letters give no body.
    const Case cases[] = {
        {"unchanged", [](StaffEditDialog*) {},
         R"({"name":"Sara","email":"sara@demo.test","role":"cashier","active":true,"phone":"0770","salary":750000,"joined_at":"2024-01-01","notes":"Night shifts","store_ids":[1]})"},
        {"an emptied phone is left out", [](StaffEditDialog* d) { d->phoneField()->setText({}); },
         R"({"name":"Sara","email":"sara@demo.test","role":"cashier","active":true,"salary":750000,"joined_at":"2024-01-01","notes":"Night shifts","store_ids":[1]})"},
        {"salary with commas and a password",
         [](StaffEditDialog* d) {
             d->salaryField()->setText(QStringLiteral("2,000,000"));
             d->passwordField()->setText(QStringLiteral("new"));
         },
         R"({"name":"Sara","email":"sara@demo.test","role":"cashier","active":true,"password":"new","phone":"0770","salary":2000000,"joined_at":"2024-01-01","notes":"Night shifts","store_ids":[1]})"},
        {"letters in the salary",
         [](StaffEditDialog* d) { d->salaryField()->setText(QStringLiteral("abc")); }, "",
         QStringLiteral("Salary must be a whole number.")},
        {"an empty name", [](StaffEditDialog* d) { d->nameField()->setText(QStringLiteral(" ")); },
         "", QStringLiteral("Required")},
        {"switched off",
         [](StaffEditDialog* d) {
             d->activeSwitch()->setChecked(false);
             EXPECT_EQ(d->activeLine()->text(), QStringLiteral("Suspended"));
         },
         R"({"name":"Sara","email":"sara@demo.test","role":"cashier","active":false,"phone":"0770","salary":750000,"joined_at":"2024-01-01","notes":"Night shifts","store_ids":[1]})"},
        {"switched to commissary officer",
         [](StaffEditDialog* d) {
             // Looked up by its key and not by position, since the box is filled from the roles
             // the service offers.
             d->roleBox()->setCurrentIndex(
                 d->roleBox()->findData(QStringLiteral("commissary_officer")));
             EXPECT_TRUE(d->commissarySection()->isVisibleTo(d));
             // The section opens with the stored scope and actions, so the "procure" box alone is
             // checked of the two looked at here.
             EXPECT_EQ(d->scopeBox()->currentData().toString(), QStringLiteral("food"));
             EXPECT_FALSE(d->actionBoxes()[0]->isChecked());
             EXPECT_TRUE(d->actionBoxes()[1]->isChecked());
         },
         R"({"name":"Sara","email":"sara@demo.test","role":"commissary_officer","active":true,"commissary_scope":"food","commissary_actions":["procure"],"phone":"0770","salary":750000,"joined_at":"2024-01-01","notes":"Night shifts","store_ids":[1]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen->openEdit();
        QPointer<StaffEditDialog> dialog;
        // The pointer is assigned inside the condition, and a dialog that is already closing does
        // not count.
        ASSERT_TRUE(waitUntil([&] { return bool(dialog = editDialog()) && !dialog->isClosing(); }));
        ASSERT_NE(dialog->storeSection(), nullptr);
        c.change(dialog);
        QString refusal;
        // Reads the body without saving. The service's record stays as it is, so each case starts
        // from the same employee.
        const std::optional<Json> body = dialog->body(&refusal);
        if (c.refusal.isEmpty()) {
            ASSERT_TRUE(body.has_value());
            EXPECT_EQ(json::dump(*body).toStdString(), c.body);
        } else {
            EXPECT_FALSE(body.has_value());
            EXPECT_EQ(refusal, c.refusal);
        }
        dialog->close();
        // Waits until the dialog is really deleted, because editDialog() would otherwise find it
        // again in the next case.
        ASSERT_TRUE(waitUntil([&] { return !dialog; }));
    }

    // A save replaces the detail without a load and tells the opener once.
    const size_t before = loads();
    screen->openEdit();
    QPointer<StaffEditDialog> dialog;
    // Nothing was saved in the loop above, so the single change counted at the end belongs to this
    // dialog.
    ASSERT_TRUE(waitUntil([&] { return bool(dialog = editDialog()) && !dialog->isClosing(); }));
    dialog->nameField()->setText(QStringLiteral("Sara Edited"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog || dialog->isClosing(); }));
    EXPECT_EQ(screen->titleText(), QStringLiteral("Sara Edited"));
    // The answer to the save is the new detail, so the page needs no GET to show the new name.
    EXPECT_EQ(loads(), before);
    EXPECT_EQ(changed, 1);
}

TEST_F(StaffDetailTest, EditWithoutStoresOfferedStillSendsTheStores) {
    // Opens the dialog directly, without the page, with a member but no roles or stores to offer.
    StaffEditOptions options;
    options.member = listed();
    options.member.stores = {{3, QStringLiteral("Old"), true}};
    options.member.role = QStringLiteral("role_gone");
    options.member.commissary_scope = QStringLiteral("other");
    QWidget host;
    host.resize(500, 800);
    host.show();
    StaffEditDialog* dialog = StaffEditDialog::open(&host, options);
    EXPECT_EQ(dialog->storeSection(), nullptr);
    EXPECT_EQ(dialog->roleBox()->count(), 1);
    // A role the service no longer offers still becomes an entry of the box. Without it, saving
    // would silently give the employee another role.
    EXPECT_EQ(dialog->roleBox()->currentData().toString(), QStringLiteral("role_gone"));
    QString refusal;
    const Json body = *dialog->body(&refusal);
    // There is no section to choose stores in, so the member's own stores are sent back unchanged
    // instead of an empty list.
    EXPECT_EQ(body["store_ids"], Json::array({3}));
    EXPECT_EQ(body["role"], "role_gone");
    // Adds the commissary role by hand, which makes body() include the scope.
    dialog->roleBox()->addItem(QStringLiteral("Commissary"), QStringLiteral("commissary_officer"));
    dialog->roleBox()->setCurrentIndex(1);
    EXPECT_EQ((*dialog->body(&refusal))["commissary_scope"], "other")
        << "an untouched stored scope is kept";
    dialog->close();
}

TEST_F(StaffDetailTest, ProfileTabShowsTheMember) {
    {
        std::lock_guard lock(fake->mutex);
        // No name and no email, so the fallbacks show: a question mark as the avatar letter and
        // the role label in the subtitle.
        fake->employee["name"] = "";
        fake->employee["created_at"] = "2025-06-01T09:00:00Z";
        fake->employee["email"] = "";
    }
    open();
    settle();
    StaffProfileTab* tab = screen->profileTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->avatarLetter()->text(), QStringLiteral("؟"));
    EXPECT_EQ(tab->subtitleLabel()->text(), QStringLiteral("Cashier"));
    EXPECT_EQ(tab->roleTag()->text(), QStringLiteral("Cashier")) << "the role label twice";
    EXPECT_EQ(tab->stateTag()->text(), QStringLiteral("Active"));
    const auto rows = tab->infoCard()->rows();
    ASSERT_EQ(rows.size(), 4);
    // The two invisible characters isolate the number as left-to-right text, which keeps its
    // digits in order beside the Arabic currency sign.
    EXPECT_EQ(rows[2],
              std::make_pair(QStringLiteral("Salary"), QStringLiteral("\u2066750,000\u2069 د.ع")));
    // Just the date of the timestamp 2025-06-01T09:00:00Z is shown.
    EXPECT_EQ(rows[3], std::make_pair(QStringLiteral("Created"), QStringLiteral("2025-06-01")));
    // Puts a known text on the clipboard first, otherwise an empty clipboard would not prove that
    // the button copied anything.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    tab->infoCard()->copyButtons()[0]->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString()) << "an empty e-mail is copied too";
    EXPECT_EQ(snackText(), QStringLiteral("Copied"));
    EXPECT_EQ(screen->snackBars()->currentDuration(), std::chrono::milliseconds(1000));

    setAppLanguage(QStringLiteral("ur"));
    // The texts are made when a detail is shown, so a reload is needed after the language changed.
    // The task is not awaited here; settle() waits for the load it started.
    screen->fetch();
    settle();
    tab = screen->profileTab();
    EXPECT_EQ(tab->infoCard()->rows()[0].first, QStringLiteral("Email"))
        << "the cards read English";
    EXPECT_EQ(tab->storesCard()->titleText(), QStringLiteral("Stores"));
    // Not every text on the tab is fixed to English: the state still goes through appTr, unlike
    // the rows and the card title above.
    EXPECT_EQ(tab->stateTag()->text(), appTr(QStringLiteral("نشط"), QStringLiteral("Active")));
}

TEST_F(StaffDetailTest, AvatarViewsOrReplacesThePortraitAndSaysHowTheUploadWent) {
    {
        std::lock_guard lock(fake->mutex);
        // The flag without an address: a portrait exists but can't be shown, so the tap has
        // nothing to offer for viewing.
        fake->employee["has_portrait"] = true;
    }
    open();
    settle();
    ImageUploadHelper::setChooser(std::make_unique<FakeChooser>(picks, QByteArray("img")));
    // On file without an address: straight to the picker (its sheet: the gallery).
    ChoiceSheet::setNextAnswer(1);
    runTask(screen->profileTab()->onAvatarTap());
    EXPECT_EQ(*picks, 1);
    // The message is waited for, not read at once, so the test does not depend on when it appears
    // relative to the end of the tap.
    ASSERT_TRUE(waitUntil(
        [&] { return snackText() == QStringLiteral("Document uploaded successfully."); }));
    const auto uploads = service.requestsTo("POST", kDetail + "/document");
    ASSERT_EQ(uploads.size(), 1u);
    // The picked bytes "img" travel as Base64 text inside the JSON.
    EXPECT_EQ(uploads[0].body, R"({"type":"portrait","image":"aW1n"})");
    EXPECT_GE(changed, 1);

    {
        std::lock_guard lock(fake->mutex);
        // With an address the tap first asks whether to view or to change the photo. The reload
        // below brings the address to the tab.
        fake->employee["portrait_url"] = "/api/v1/demo/p5.png";
    }
    screen->fetch();
    settle();
    ChoiceSheet::setNextAnswer(0); // "View Photo"
    runTask(screen->profileTab()->onAvatarTap());
    EXPECT_EQ(*picks, 1) << "viewing never picks";
    ASSERT_TRUE(ChoiceSheet::lastOptions().has_value());
    EXPECT_EQ(ChoiceSheet::lastOptions()->title, QStringLiteral("Portrait Photo"));

    service.on("POST", kDetail + "/document", FakeResponse::json(422, {{"message", "too big"}}));
    // Two sheets follow each other and take their answers in this order, first the change and then
    // the source.
    ChoiceSheet::setNextAnswer(1); // "Change Photo"
    ChoiceSheet::setNextAnswer(1); // the gallery
    runTask(screen->profileTab()->onAvatarTap());
    ASSERT_TRUE(
        waitUntil([&] { return snackText() == QStringLiteral("Failed to upload: too big"); }));
    EXPECT_EQ(screen->snackBars()->currentBackground(), QColor::fromRgba(0xFFEF4444));
    // A failed upload has to end the wait too, or the avatar would stay blocked.
    EXPECT_FALSE(screen->profileTab()->isUploadingPortrait());
}

TEST_F(StaffDetailTest, DocumentsTabUploadsPerCard) {
    {
        std::lock_guard lock(fake->mutex);
        fake->employee["has_id_front"] = true;
        fake->employee["id_front_url"] = "/api/v1/demo/front.png";
        // On file but without an address, the third state between the other two cards. The tag and
        // the button text follow the flag, while the view button needs the address.
        fake->employee["has_id_back"] = true;
    }
    open();
    settle();
    StaffDocumentsTab* docs = screen->documentsTab();
    ASSERT_NE(docs, nullptr);
    EXPECT_TRUE(docs->viewButton(QStringLiteral("id_front"))->isVisibleTo(docs));
    EXPECT_FALSE(docs->viewButton(QStringLiteral("id_back"))->isVisibleTo(docs)) << "no address";
    EXPECT_FALSE(docs->viewButton(QStringLiteral("portrait"))->isVisibleTo(docs));
    EXPECT_EQ(docs->stateTag(QStringLiteral("id_back"))->text(), QStringLiteral("Verified"));
    EXPECT_EQ(docs->stateTag(QStringLiteral("portrait"))->text(), QStringLiteral("Pending Upload"));
    EXPECT_EQ(docs->uploadButton(QStringLiteral("id_back"))->text(), QStringLiteral("Update"));
    EXPECT_EQ(docs->uploadButton(QStringLiteral("portrait"))->text(), QStringLiteral("Upload"));

    ImageUploadHelper::setChooser(std::make_unique<FakeChooser>(picks, std::nullopt));
    ChoiceSheet::setNextAnswer(1);
    // The picker gives nothing, and the upload must end there without a request.
    runTask(docs->handleUpload(QStringLiteral("id_front")));
    EXPECT_TRUE(service.requestsTo("POST", kDetail + "/document").empty()) << "a cancelled pick";

    // Two uploads at once: each card keeps its own wait.
    auto front = std::make_shared<Gate>();
    service.on("POST", kDetail + "/document", [front](const RecordedRequest& r) {
        // Holds back the front of the card alone, so the back can finish while the front is still
        // being sent.
        if (r.json().value("type", "") == "id_front")
            front->wait();
        return FakeResponse::json(200, {{"url", "/api/v1/x.png"}});
    });
    ImageUploadHelper::setChooser(std::make_unique<FakeChooser>(picks, QByteArray("abc")));
    // One answer for the sheet of each upload, queued before either starts.
    ChoiceSheet::setNextAnswer(1);
    ChoiceSheet::setNextAnswer(1);
    QPointer<StaffDocumentsTab> tab = docs;
    // Not awaited, because it can't finish before the gate opens further down, and waiting here
    // would hang the test.
    fireAndForget(docs->handleUpload(QStringLiteral("id_front")), "test");
    // The first upload must be under way before the second begins, so that the two really overlap.
    ASSERT_TRUE(waitUntil([&] { return tab->isUploading(QStringLiteral("id_front")); }));
    runTask(docs->handleUpload(QStringLiteral("id_back")));
    EXPECT_EQ(snackText(), QStringLiteral("Document uploaded successfully."));
    EXPECT_EQ(screen->snackBars()->currentBackground(), QColor::fromRgba(0xFF10B981));
    ASSERT_TRUE(tab) << "the tab lives until the reload lands";
    EXPECT_TRUE(tab->isUploading(QStringLiteral("id_front"))) << "the other card keeps its wait";
    EXPECT_FALSE(tab->uploadButton(QStringLiteral("id_front"))->isEnabled());
    front->open();
    // The reload after an upload may replace the tab, and a tab that is gone counts as finished.
    ASSERT_TRUE(waitUntil([&] { return !tab || !tab->isUploading(QStringLiteral("id_front")); }));
    const auto sent = service.requestsTo("POST", kDetail + "/document");
    // Two and not three: the cancelled pick at the start sent nothing.
    ASSERT_EQ(sent.size(), 2u);
}

TEST_F(StaffDetailTest, ReplacedPortraitShowsInEveryLiveView) {
    QTemporaryDir cache;
    // An empty folder of its own, so no picture kept by another test can answer in place of the
    // service.
    LocalImageCache::configure({cache.path(), {}});
    // Makes a small picture of one colour, so a single pixel is enough to tell which version a
    // view shows.
    const auto png = [](QRgb colour) {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes.toStdString();
    };
    auto served = std::make_shared<std::string>(png(0xFFFF0000));
    // The handler reads the bytes while the test replaces them, so both take this lock.
    auto servedMutex = std::make_shared<std::mutex>();
    service.on("GET", "/api/v1/demo/p5.png", [served, servedMutex](const RecordedRequest&) {
        std::lock_guard lock(*servedMutex);
        return FakeResponse::text(200, *served, "image/png");
    });
    {
        std::lock_guard lock(fake->mutex);
        fake->employee["portrait_url"] = "/api/v1/demo/p5.png";
    }
    open();
    settle();
    // Another view of the same portrait, as the directory's card shows it.
    LocalCachedImage other;
    // The full address matches the one the page makes from the relative portrait address, so both
    // views show the same cached picture.
    other.setSource(service.origin().toString() + QStringLiteral("/api/v1/demo/p5.png"),
                    QStringLiteral("tok"), service.origin());
    other.show();
    const auto shows = [](const LocalCachedImage* view, QRgb colour) {
        // A view may be missing or still empty, so both are checked before a pixel is read.
        return view && view->hasImage() && view->image().pixel(0, 0) == colour;
    };
    // Both views must show the red picture first. Otherwise the blue one could arrive as their
    // first load and prove nothing about replacing.
    ASSERT_TRUE(waitUntil([&] { return shows(screen->profileTab()->portrait(), 0xFFFF0000); }));
    ASSERT_TRUE(waitUntil([&] { return shows(&other, 0xFFFF0000); }));

    {
        std::lock_guard lock(*servedMutex);
        *served = png(0xFF0000FF);
    }
    // The portrait's address stays the same, so nothing in the record tells a view to load again.
    // The upload itself has to make the kept picture invalid.
    runTask(screen->uploadDoc(QStringLiteral("portrait"), QStringLiteral("aW1n")));
    ASSERT_TRUE(waitUntil([&] { return shows(&other, 0xFF0000FF); }))
        << "a live view loads the new photo at once";
    // The tab is looked at after the reload that follows the upload, since that may still be
    // running.
    settle();
    ASSERT_TRUE(waitUntil([&] { return shows(screen->profileTab()->portrait(), 0xFF0000FF); }));
    // Lets go of the temporary folder before it is deleted at the end of the test.
    LocalImageCache::configure({});
}

TEST_F(StaffDetailTest, LaterTabsAreGivenTheDetailsLists) {
    // Replaces the handler from SetUp with a fixed answer. Requests and profile requests differ in
    // number, 1 and 2, so mixing the two lists up would be noticed.
    service.on("GET", kDetail,
               FakeResponse::json(200, {{"employee", {{"id", 5}, {"name", "Sara"}}},
                                        {"attendance", {{{"work_date", "2026-12-01"}}}},
                                        {"schedules", {{{"id", 1}}, {{"id", 2}}}},
                                        {"requests", {{{"id", 3}}}},
                                        {"profile_requests", {{{"id", 4}}, {{"id", 6}}}}}));
    open();
    settle();
    EXPECT_EQ(screen->attendanceTab()->days().size(), 1);
    EXPECT_EQ(screen->schedulesTab()->schedules().size(), 2);
    EXPECT_EQ(screen->requestsTab()->requests().size(), 1);
    EXPECT_EQ(screen->requestsTab()->profileRequests().size(), 2);
}

namespace {

// Finds the scroll bar that moves a tab. The search among children stops at direct ones, because a
// scrolling widget deeper inside a tab does not move the tab as a whole.
QScrollBar* scrollOf(QWidget* tab) {
    // A tab that is a list scrolls itself; the others sit in the screen's scroll area.
    if (auto* own = tab->findChild<QAbstractScrollArea*>(QString(), Qt::FindDirectChildrenOnly))
        return own->verticalScrollBar();
    // Goes up from the tab until a scroll area turns up; null means there is none, and the caller
    // has to check for that.
    for (QWidget* w = tab; w; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return area->verticalScrollBar();
    return nullptr;
}

} // namespace

// A reload hands the new detail to the tab views already shown: uploads that run keep their
// wait and end with their own message, and no tab scrolls back to the top.
TEST_F(StaffDetailTest, AReloadKeepsTheTabViewsTheirUploadsAndTheirScroll) {
    // Like the handler from SetUp but without the gate, so reloads get through while the uploads
    // are held, and with 40 days so that the attendance list is long enough to scroll.
    service.on("GET", kDetail, [fake = fake](const RecordedRequest&) {
        std::lock_guard lock(fake->mutex);
        Json detail = fake->detail();
        Json days = Json::array();
        for (int i = 0; i < 40; ++i)
            days.push_back({{"work_date", "2026-12-01"}, {"status", "present"}});
        detail["attendance"] = days;
        return FakeResponse::json(200, detail);
    });
    auto gate = std::make_shared<Gate>();
    service.on("POST", kDetail + "/document", [gate](const RecordedRequest&) {
        // Both uploads stop at the same gate, so opening it once lets both go on.
        gate->wait();
        return FakeResponse::json(200, {{"url", "/api/v1/x.png"}});
    });
    open();
    settle();
    // Guarded pointers, so that a tab replaced by the reload shows as a difference below and not
    // as a dangling address.
    const QPointer<StaffDocumentsTab> docs = screen->documentsTab();
    const QPointer<StaffProfileTab> profile = screen->profileTab();
    const QPointer<StaffAttendanceTab> attendance = screen->attendanceTab();

    screen->tabBar()->tabClicked(2);
    QScrollBar* bar = scrollOf(attendance);
    ASSERT_NE(bar, nullptr);
    // A scroll bar cuts a value down to its maximum, so the list must be laid out first. Otherwise
    // 600 might be stored as less.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 600; }));
    bar->setValue(600);

    ImageUploadHelper::setChooser(std::make_unique<FakeChooser>(picks, QByteArray("abc")));
    // One source sheet for each upload. The employee has no portrait yet, so the avatar tap does
    // not ask about viewing first.
    ChoiceSheet::setNextAnswer(1);
    ChoiceSheet::setNextAnswer(1);
    fireAndForget(docs->handleUpload(QStringLiteral("id_front")), "test");
    fireAndForget(profile->onAvatarTap(), "test");
    // The flags alone are not enough: both requests must have reached the service, or the count
    // after the reload would not be settled.
    ASSERT_TRUE(waitUntil([&] {
        return docs->isUploading(QStringLiteral("id_front")) && profile->isUploadingPortrait() &&
               service.requestsTo("POST", kDetail + "/document").size() == 2;
    }));

    {
        std::lock_guard lock(fake->mutex);
        fake->employee["name"] = "Sara Reloaded";
    }
    // Awaited to its end while both uploads are still held at their gate.
    runTask(screen->fetch());
    // The same objects, not equal new ones. A new tab would have lost its running upload and its
    // place, and the checks below rest on this.
    ASSERT_EQ(screen->documentsTab(), docs.data());
    ASSERT_EQ(screen->profileTab(), profile.data());
    ASSERT_EQ(screen->attendanceTab(), attendance.data());
    // Keeping the views must not mean keeping old data: the label and the members of both tabs
    // carry the new name.
    EXPECT_EQ(profile->nameLabel()->text(), QStringLiteral("Sara Reloaded"));
    EXPECT_EQ(profile->member().name, QStringLiteral("Sara Reloaded"));
    EXPECT_EQ(docs->member().name, QStringLiteral("Sara Reloaded"));
    EXPECT_TRUE(docs->isUploading(QStringLiteral("id_front")));
    EXPECT_FALSE(docs->uploadButton(QStringLiteral("id_front"))->isEnabled());
    EXPECT_TRUE(profile->portraitRing()->isVisibleTo(profile));
    // A second upload for the same card returns at once, without a sheet or a request. No answer
    // is queued for it.
    runTask(docs->handleUpload(QStringLiteral("id_front")));
    EXPECT_EQ(service.requestsTo("POST", kDetail + "/document").size(), 2u)
        << "the same picture is not sent twice";
    EXPECT_EQ(attendance->days().size(), 40);
    // Runs any queued layout work first, since that is what could still move the list.
    deliverPostedEvents();
    EXPECT_EQ(bar->value(), 600) << "the attendance tab stays where it was";

    gate->open();
    ASSERT_TRUE(waitUntil([&] {
        return !docs->isUploading(QStringLiteral("id_front")) && !profile->isUploadingPortrait();
    }));
    EXPECT_EQ(snackText(), QStringLiteral("Document uploaded successfully."));
    EXPECT_TRUE(docs->uploadButton(QStringLiteral("id_front"))->isEnabled());
    // The finished uploads start reloads of their own, and the scroll position is checked again
    // once those are through.
    settle();
    EXPECT_EQ(bar->value(), 600) << "nor after the uploads' own reloads";
}

// Escape leaves the page whatever became of the focus: a tab switched away from under it, a
// refresh, a control that a reload took away.
TEST_F(StaffDetailTest, EscapeLeavesThePageAfterATabSwitchAndARefresh) {
    // In a window of its own, as in the app, where the pages are not the whole window.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // The layout makes the window the parent of the navigator.
    column->addWidget(&navigator);
    // The navigator is a member of the fixture, and the window would delete it along with its
    // children. This guard is declared after the window and so runs before the window's
    // destructor, also when an assertion ends the test early.
    struct Unparent {
        PageNavigator& navigator;
        ~Unparent() { navigator.setParent(nullptr); }
    } unparent{navigator};
    window.resize(700, 900);
    window.show();
    open();
    settle();
    window.activateWindow();
    // A widget receives the focus only in an active window, and the checks below depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A control of the shown tab has the focus, the way a decision or an edit leaves it.
    auto* held = new QPushButton(QStringLiteral("held"), screen->profileTab());
    held->show();
    held->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(held->hasFocus());
    // Hides the tab that holds the focused button; the refresh then starts while the focus is in
    // doubt.
    screen->tabBar()->tabClicked(4);
    screen->refreshButton()->click();
    settle();
    // The reload took the control away and the focus with it: nothing in the window has it.
    delete held;
    // Qt may have passed the focus on to another widget, so it is cleared to reach the state the
    // test is about.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    // Sent to the window, as no widget has the focus. The page must close even though the key does
    // not come from a control inside it.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(navigator.depth(), 1) << "Escape must leave the staff detail";
}
