// The applicant's page against the loopback fake: the tracking value's life (first submit,
// retry, a new application after a decline), each status's content, the activation, and the
// way back to sign-in with the activated store.
#include "design_system/kit_button.h"
#include "design_system/kit_text_field.h"
#include "onboarding/onboarding_fixture.h"
#include "onboarding/store_activation_form.h"
#include "onboarding/store_application_entry.h"
#include "onboarding/store_application_form.h"
#include "onboarding/store_application_screen.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

using namespace harness;

namespace {

// Both routes belong to one service. The status is asked with GET and an application is sent with
// POST, and the tracking value travels in the authorization header rather than in the path.
const char* kSubmit = "/api/v1/store-applications";
const char* kStatus = "/api/v1/store-applications/status";

// The page is held in a QPointer because leaving it can destroy it while a test is still waiting.
// The pointer then turns null, and the wait in the sign-in test treats that as the end of the
// operation.
class StoreApplicationScreenTest : public OnboardingTest {
protected:
    QPointer<StoreApplicationScreen> screen;

    // Pushes a new page and waits until it settles. With a tracking value in the store, opening
    // already sends the status request, so a test must write the value and set the service's
    // answer before calling this.
    void open() {
        screen = new StoreApplicationScreen(secure);
        navigator.push(screen);
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    }

    // Fills the form as an applicant would and presses the button.
    void fillAndSubmit(const QString& phone = {}) {
        StoreApplicationForm* form = screen->applicationForm();
        ASSERT_NE(form, nullptr);
        // The spaces around the name are deliberate. The first-submit test expects them trimmed in
        // the request, while the retry test expects them untouched in the field.
        form->field("name")->setText("  Sara Ali ");
        form->field("email")->setText("sara@cafe.test");
        form->field("phone")->setText(phone);
        form->field("store_name")->setText("Sara's Café");
        form->field("province")->setText("Baghdad");
        form->field("address")->setText("Karrada, street 62");
        // Index 1 is the entry that goes out as "cafe" in the expected request body.
        form->kindBox()->setCurrentIndex(1);
        // The submit button stays disabled until consent is given, so the box has to be checked
        // before the click or nothing would be sent.
        form->consentBox()->setChecked(true);
        form->submitButton()->click();
        // The page is busy by the time click() returns, so this wait cannot end before the
        // operation has started.
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    }

    // Returns what follows "Bearer ", which is 7 characters long. A header without that prefix
    // gives an empty string, which cannot equal a 64-character tracking value, so the comparison
    // in the test fails.
    std::string bearerOf(const RecordedRequest& request) const {
        const std::string header = request.header("authorization");
        return header.rfind("Bearer ", 0) == 0 ? header.substr(7) : std::string();
    }

    // Joins the texts of the labels now shown, one per line, so contains() finds a sentence in
    // whichever label holds it. A sentence split over two labels would not be found.
    QString contentText() const {
        QStringList texts;
        for (auto* label : allShown<QLabel>(screen))
            texts << label->text();
        return texts.join('\n');
    }
};

} // namespace

TEST_F(StoreApplicationScreenTest, FirstOpeningSendsNothingAndShowsTheForm) {
    open();
    // Nothing is stored yet, so there is no application to ask about. The check covers requests of
    // any kind, not just the status route.
    EXPECT_TRUE(service.requests().empty());
    EXPECT_NE(screen->applicationForm(), nullptr);
    EXPECT_EQ(screen->message(), "");
}

TEST_F(StoreApplicationScreenTest, FirstSubmitStoresTheTrackingValueAndSendsItAsBearer) {
    service.on("POST", kSubmit, FakeResponse::json(201, {{"status", "pending"}}));
    open();
    fillAndSubmit();

    const std::optional<QString> stored = tracking();
    ASSERT_TRUE(stored);
    // 64 lower-case hex digits stand for 32 bytes.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(*stored).hasMatch())
        << stored->toStdString();
    // The page's own copy and the stored one must agree, because the page sends the value now and
    // the store supplies it at the next opening.
    EXPECT_EQ(screen->trackingValue(), stored);
    const auto sent = service.requestsTo("POST", kSubmit);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(bearerOf(sent[0]), stored->toStdString());
    // Trimmed values in the form's order; an empty phone is left out.
    EXPECT_EQ(sent[0].json(), Json::parse(R"({"name":"Sara Ali","email":"sara@cafe.test",
        "store_name":"Sara's Café","province":"Baghdad","address":"Karrada, street 62",
        "kind":"cafe","consent":"yes"})"));
    // The state comes from the answer to the submit itself, as no status answer is set up in this
    // test.
    EXPECT_EQ(screen->status().state, StoreApplicationStatus::State::Pending);
    EXPECT_TRUE(contentText().contains("Your application is awaiting platform review."));
}

TEST_F(StoreApplicationScreenTest, RetryAfterANetworkFailureReusesTheValue) {
    open();
    // Stopped after opening, so the submit gets as far as the network and fails there, not
    // earlier.
    service.stop();
    fillAndSubmit();
    EXPECT_EQ(screen->message(), "Could not complete the request. Try again.");
    // The value is already in the store although no answer came back. It has to be written before
    // the request leaves, otherwise a retry could not send the same one.
    const std::optional<QString> first = tracking();
    ASSERT_TRUE(first);
    // What was typed survives the failure.
    ASSERT_NE(screen->applicationForm(), nullptr);
    // The text is compared with its spaces, so trimming must apply to the request and not write
    // back into the field.
    EXPECT_EQ(screen->applicationForm()->field("name")->text(), "  Sara Ali ");

    service.restart();
    service.on("POST", kSubmit, FakeResponse::json(200, {{"status", "pending"}}));
    // Pressed directly instead of through fillAndSubmit(), which shows that the fields and the
    // consent kept from the failed attempt are enough to send.
    screen->applicationForm()->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    const auto sent = service.requestsTo("POST", kSubmit);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(bearerOf(sent[0]), first->toStdString());
    EXPECT_EQ(tracking(), first);
    // A retry that succeeds also clears the error left by the failed attempt.
    EXPECT_EQ(screen->message(), "");
}

TEST_F(StoreApplicationScreenTest, EnterSubmitsAndTheFocusStaysOnTheForm) {
    open();
    navigator.activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus checks below need an active window first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    StoreApplicationForm* form = screen->applicationForm();
    ASSERT_NE(form, nullptr);
    form->field("email")->setText("sara@cafe.test");
    form->field("store_name")->setText("Sara's Café");
    form->field("province")->setText("Baghdad");
    form->field("address")->setText("Karrada, street 62");
    // With consent given, the missing name is the one thing that can hold back the first submit.
    form->consentBox()->setChecked(true);
    QLineEdit* address = form->field("address")->lineEdit();

    // A missing name: nothing is sent and the name field takes the focus.
    address->setFocus();
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_EQ(form->field("name")->errorText(), "Required");
    EXPECT_EQ(QApplication::focusWidget(), form->field("name")->lineEdit());
    EXPECT_TRUE(service.requestsTo("POST", kSubmit).empty());

    // A refused submit: the focus is on the pressed button, not on Back, and Space there
    // sends again without leaving the page.
    form->field("name")->setText("Sara Ali");
    // An answer without a message makes the page show its fallback error, which the wait below
    // uses as the sign that the refusal has been handled.
    service.on("POST", kSubmit, FakeResponse::json(500, Json::object()));
    address->setFocus();
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy() && !screen->message().isEmpty(); }));
    EXPECT_EQ(service.requestsTo("POST", kSubmit).size(), 1u);
    // The button is disabled while the request runs, and Qt moves the focus off a widget that gets
    // disabled. The page therefore has to put it back afterwards, even though Return was pressed
    // in the address field.
    EXPECT_EQ(QApplication::focusWidget(), form->submitButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // The count is part of the condition because the page is idle before the key press too.
    // Waiting for idleness alone could end before the second request is recorded.
    ASSERT_TRUE(waitUntil(
        [&] { return service.requestsTo("POST", kSubmit).size() == 2u && !screen->isBusy(); }));
    EXPECT_EQ(navigator.top(), screen.data());
    EXPECT_EQ(QApplication::focusWidget(), form->submitButton());
}

TEST_F(StoreApplicationScreenTest, AStorageFailureSendsNothing) {
    open();
    // Switched on after opening, so the failure hits the write of the new tracking value and not
    // the read at the start.
    secure->setFailing(true);
    fillAndSubmit();
    EXPECT_EQ(screen->message(), "Could not complete the request. Try again.");
    // Without a stored value nothing may be sent, since a later retry could not refer to the same
    // application.
    EXPECT_TRUE(service.requestsTo("POST", kSubmit).empty());
    EXPECT_NE(screen->applicationForm(), nullptr);
}

TEST_F(StoreApplicationScreenTest, StatusNotFoundKeepsTheFormWithoutAnError) {
    // Same length and alphabet as a real tracking value: 64 hex digits.
    secure->write("kavelora.store_application_tracking", QString(64, 'b'));
    service.on("GET", kStatus, FakeResponse::json(404, {{"message", "No such application."}}));
    open();
    const auto asked = service.requestsTo("GET", kStatus);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(bearerOf(asked[0]), std::string(64, 'b'));
    EXPECT_NE(screen->applicationForm(), nullptr);
    // A 404 means the stored value has no application behind it yet, for example after a first
    // submit that never arrived. The server's "No such application." must not appear as an error.
    EXPECT_EQ(screen->message(), "");
    EXPECT_FALSE(shown<QWidget>(screen, "StoreApplicationMessage"));
}

TEST_F(StoreApplicationScreenTest, StatusFailuresShowTheServerMessageElseTheFallback) {
    secure->write("kavelora.store_application_tracking", QString(64, 'b'));
    struct Case {
        const char* language;
        FakeResponse answer;
        QString message;
    };
    // A server message is shown trimmed, so " Service down " becomes "Service down". Without one
    // the fallback in the app's language appears. An array is refused even with status 200,
    // because a status answer has to be an object.
    const Case cases[] = {
        {"en", FakeResponse::json(500, {{"message", " Service down "}}), "Service down"},
        {"en", FakeResponse::json(500, Json::object()),
         "Could not complete the request. Try again."},
        {"ar", FakeResponse::json(200, Json::array()), "تعذّر إكمال الطلب. حاول مرة أخرى."},
        // Urdu gets the English fallback, not a derived text.
        {"ur", FakeResponse::json(503, Json::object()),
         "Could not complete the request. Try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The language and the answer are both set before open(), as opening sends the request and
        // builds the message.
        setAppLanguage(c.language);
        service.on("GET", kStatus, c.answer);
        open();
        EXPECT_EQ(screen->message(), c.message);
        EXPECT_NE(screen->applicationForm(), nullptr);
        // Takes this round's page off the navigator, so the next round opens a fresh one from the
        // same starting point.
        navigator.pop();
    }
}

TEST_F(StoreApplicationScreenTest, PendingThenApprovedThenActivation) {
    secure->write("kavelora.store_application_tracking", QString(64, 'c'));
    // The first answer serves the opening, the second the press on refresh.
    service.onSequence("GET", kStatus,
                       {FakeResponse::json(200, {{"status", "pending"}}),
                        FakeResponse::json(200, {{"status", "approved"}})});
    service.on("POST", "/api/v1/store-applications/code", FakeResponse::json(200, Json::object()));
    service.on("POST", "/api/v1/store-applications/activate",
               FakeResponse::json(200, {{"status", "activated"}, {"store_url", "sara.127.0.0.1"}}));
    open();
    EXPECT_EQ(screen->status().state, StoreApplicationStatus::State::Pending);
    ASSERT_TRUE(clickShown(screen, "StoreApplicationRefresh"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    // The activation form is there once the status says approved. The pointer is checked before
    // use because the page gives null when it has no such form.
    StoreActivationForm* form = screen->activationForm();
    ASSERT_NE(form, nullptr);

    form->sendCodeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    EXPECT_EQ(service.requestsTo("POST", "/api/v1/store-applications/code").size(), 1u);
    EXPECT_EQ(screen->message(), "We sent a code to your email.");
    // The same message line carries errors and good news, so the flag is checked as well as the
    // text.
    EXPECT_TRUE(screen->messageIsNotice());

    form->codeField()->setText("482913");
    form->passwordField()->setText("correct horse battery");
    form->confirmationField()->setText("correct horse battery");
    form->activateButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    const auto sent = service.requestsTo("POST", "/api/v1/store-applications/activate");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(bearerOf(sent[0]), std::string(64, 'c'));
    EXPECT_EQ(sent[0].json(), Json::parse(R"({"code":"482913","password":"correct horse battery",
        "password_confirmation":"correct horse battery"})"));
    // The next operation cleared the notice.
    EXPECT_EQ(screen->message(), "");
    // The status answers in this test stop at approved, so this state can come only from the
    // answer to the activation.
    EXPECT_EQ(screen->status().state, StoreApplicationStatus::State::Activated);
    EXPECT_TRUE(contentText().contains("Your account and store are ready."));
    EXPECT_TRUE(contentText().contains("sara.127.0.0.1"));
    // Kept after activation, so the page opened again still shows the store.
    EXPECT_EQ(tracking(), QString(64, 'c'));
}

TEST_F(StoreApplicationScreenTest, RejectedThenStartANewApplicationGivesANewValue) {
    const QString old(64, 'd');
    secure->write("kavelora.store_application_tracking", old);
    service.on("GET", kStatus,
               FakeResponse::json(200, {{"status", "rejected"}, {"reason", "Missing address"}}));
    service.on("POST", kSubmit, FakeResponse::json(200, {{"status", "pending"}}));
    open();
    EXPECT_TRUE(contentText().contains("Your application was declined."));
    EXPECT_TRUE(contentText().contains("Missing address"));

    ASSERT_TRUE(clickShown(screen, "StoreApplicationStartNew"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    // Both copies must go, the stored one and the page's own. If either stayed, the next submit
    // could send the declined application's value again.
    EXPECT_FALSE(tracking());
    EXPECT_FALSE(screen->trackingValue());
    ASSERT_NE(screen->applicationForm(), nullptr);
    EXPECT_EQ(screen->applicationForm()->field("name")->text(), "");

    fillAndSubmit();
    const auto sent = service.requestsTo("POST", kSubmit);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(tracking());
    // Comparing with the old value matters: a bearer that merely matches the store would also pass
    // if the declined value had been written back.
    EXPECT_NE(*tracking(), old);
    EXPECT_EQ(bearerOf(sent[0]), tracking()->toStdString());
}

TEST_F(StoreApplicationScreenTest, AFailedDeleteKeepsTheRejectedApplication) {
    secure->write("kavelora.store_application_tracking", QString(64, 'e'));
    service.on("GET", kStatus, FakeResponse::json(200, {{"status", "rejected"}}));
    open();
    // The store works while the page opens, so the rejected status loads normally and the delete
    // is the first thing to fail.
    secure->setFailing(true);
    ASSERT_TRUE(clickShown(screen, "StoreApplicationStartNew"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    EXPECT_EQ(screen->message(), "Could not complete the request. Try again.");
    // The page changes its state only after the delete has succeeded. Otherwise it would show an
    // empty form while the store still held the old value, and the next opening would bring the
    // declined application back.
    EXPECT_EQ(screen->status().state, StoreApplicationStatus::State::Rejected);
    EXPECT_EQ(screen->trackingValue(), QString(64, 'e'));
    // The store has to work again before its content can be read for the check.
    secure->setFailing(false);
    EXPECT_EQ(tracking(), QString(64, 'e'));
}

TEST_F(StoreApplicationScreenTest, ContinueToSignInHandsTheStoreOriginBack) {
    secure->write("kavelora.store_application_tracking", QString(64, 'f'));
    struct Case {
        const char* storeUrl;
        std::optional<QUrl> origin; // none: refused, the page stays
    };
    const Case cases[] = {
        {"sara.127.0.0.1", QUrl("https://sara.127.0.0.1")},
        {"sara.elsewhere.test", std::nullopt},
        {"Sara.127.0.0.1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storeUrl);
        service.on("GET", kStatus,
                   FakeResponse::json(200, {{"status", "activated"}, {"store_url", c.storeUrl}}));
        // Stays empty unless the callback runs, so "not called" can be told apart from any URL
        // handed over.
        std::optional<QUrl> handed;
        auto* entry = new StoreApplicationEntry(
            secure, [&](const QUrl& origin) { handed = origin; }, true, navigator.home());
        entry->show();
        ASSERT_TRUE(clickShown(entry, "StoreApplicationEntryButton"));
        // The entry button pushes the page itself, so it is fetched from the navigator. The cast
        // gives null if something else is on top.
        screen = qobject_cast<StoreApplicationScreen*>(navigator.top());
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
        ASSERT_TRUE(clickShown(screen, "StoreApplicationContinue"));
        // On success the page closes and may be destroyed during the wait, so a null pointer
        // counts as finished. The null test must come first, before isBusy() is called.
        ASSERT_TRUE(waitUntil([&] { return !screen || !screen->isBusy(); }));
        EXPECT_EQ(handed, c.origin);
        if (c.origin) {
            // Depth 1 is the home page alone, so the application page has closed itself.
            EXPECT_EQ(navigator.depth(), 1);
        } else {
            EXPECT_EQ(navigator.top(), screen.data());
            EXPECT_EQ(screen->message(), "Could not complete the request. Try again.");
            navigator.pop();
        }
        // The callback refers to this round's local variable, so the entry must not outlive the
        // round.
        delete entry;
    }
}

TEST_F(StoreApplicationScreenTest, BackReturnsNoStore) {
    std::optional<QUrl> handed;
    auto* entry = new StoreApplicationEntry(
        secure, [&](const QUrl& origin) { handed = origin; }, true, navigator.home());
    entry->show();
    ASSERT_TRUE(clickShown(entry, "StoreApplicationEntryButton"));
    // Home plus the application page.
    ASSERT_EQ(navigator.depth(), 2);
    EXPECT_TRUE(navigator.maybePop());
    // Leaving with Back closes the page without calling the callback, so the sign-in side keeps
    // what it had.
    EXPECT_FALSE(handed);

    // Disabled (the sign-in screen is busy): nothing opens.
    entry->setEnabled(false);
    // The result of the click is not used; what counts is that the depth stays at 1.
    clickShown(entry, "StoreApplicationEntryButton");
    EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(StoreApplicationScreenTest, ControlsAreDisabledWhileAnOperationRuns) {
    FakeResponse slow = FakeResponse::json(200, {{"status", "pending"}});
    // The delay keeps the operation running long enough for the checks below to see the busy
    // state.
    slow.delayMs = 400;
    service.on("POST", kSubmit, slow);
    open();
    StoreApplicationForm* form = screen->applicationForm();
    form->field("name")->setText("Sara");
    form->field("email")->setText("s@x.test");
    form->field("store_name")->setText("Café");
    form->field("province")->setText("Basra");
    form->field("address")->setText("Street 1");
    EXPECT_FALSE(form->submitButton()->isEnabled()); // no consent yet
    form->consentBox()->setChecked(true);
    EXPECT_TRUE(form->submitButton()->isEnabled());
    form->submitButton()->click();
    // Checked with no wait in between, so the page must become busy within the click itself.
    ASSERT_TRUE(screen->isBusy());
    EXPECT_FALSE(form->submitButton()->isEnabled());
    EXPECT_FALSE(form->field("name")->isEnabled());
    EXPECT_FALSE(form->kindBox()->isEnabled());
    EXPECT_TRUE(shown<QWidget>(screen, "StoreApplicationProgress"));
    // A second submit while busy is ignored.
    EXPECT_FALSE(runTask(screen->submit(TextFields{{"name", "again"}})));
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    // Counted after the first operation has ended, so a second request that was merely queued
    // would show up here.
    EXPECT_EQ(service.requestsTo("POST", kSubmit).size(), 1u);
}
