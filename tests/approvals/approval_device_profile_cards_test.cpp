// The device and profile cards of the approvals center offscreen in Arabic, English and Urdu,
// and the profile card's reject dialog.
#include "approvals/approval_attendance_card.h"
#include "approvals/approval_device_card.h"
#include "approvals/approval_profile_card.h"
#include "design_system/kit_button.h"
#include "design_system/status_pill.h"
#include "design_system/text_input_dialog.h"
#include "l10n/app_tr.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

// Each test parses a short JSON text into an item, builds a card from it with lambdas or empty
// callbacks, and compares what the card shows with expected texts. The table tests switch the app
// language before they build a card, because the expected texts belong to one language. Clicks go
// through the card's own buttons, so the callbacks and the busy state are tested together. The
// last test opens the reject dialog inside a shown window and waits on the event loop for its
// answer and its removal.
ApprovalDeviceItem deviceOf(const char* json) {
    return ApprovalDeviceItem::fromJson(Json::parse(json));
}

// Going through the item's own JSON reader means that the defaults for absent fields are tested
// together with the card that shows them.
ApprovalProfileItem profileOf(const char* json) {
    return ApprovalProfileItem::fromJson(Json::parse(json));
}

class CardsTest : public ::testing::Test {
protected:
    // The language and the prepared dialog answers are static state that outlives a test. They are
    // reset here rather than at the end of a test body, because googletest also runs this after a
    // failed ASSERT has left the body early.
    void TearDown() override {
        setAppLanguage(QStringLiteral("ar"));
        TextInputDialog::clearNextAnswers();
    }
};

} // namespace

// Runs each row through the same steps: build, compare texts and colour, click once, then click
// again while busy.
TEST_F(CardsTest, DeviceCardStatusUnlinkRowAndItsOneAction) {
    struct Case {
        const char* json;
        const char* language;
        QString pill;
        QColor colour;
        QString button;
        QString action;
        QString unlink; // empty: no row
    };
    const QColor green = ApprovalDeviceCard::kGreen;
    const QColor amber = ApprovalDeviceCard::kAmber;
    const QColor red = ApprovalDeviceCard::kRed;
    // Approved devices offer revoke; revoked and pending ones offer approve. A missing status and
    // the unknown status "lost" both count as pending. The unlink row depends on the flag alone:
    // with the flag but no reason the text ends after its colon and space, and with a reason but a
    // false flag there is no row. In Arabic and Urdu the reason stands between U+2068 and U+2069,
    // which isolate it so that Latin words do not disturb the right-to-left line.
    const Case cases[] = {
        {R"({"id":4,"name":"Galaxy","user_name":"Sara","status":"revoked"})",
         "en",
         QStringLiteral("Revoked"),
         red,
         QStringLiteral("Approve"),
         QStringLiteral("approve"),
         {}},
        {R"({"id":4,"status":"revoked"})",
         "ar",
         QStringLiteral("ملغى"),
         red,
         QStringLiteral("اعتماد الجهاز"),
         QStringLiteral("approve"),
         {}},
        {R"({"id":4,"status":"approved"})",
         "en",
         QStringLiteral("Approved"),
         green,
         QStringLiteral("Revoke"),
         QStringLiteral("revoke"),
         {}},
        {R"({"id":4,"status":"approved"})",
         "ur",
         QStringLiteral("منظور شدہ"),
         green,
         QStringLiteral("منظوری منسوخ کریں"),
         QStringLiteral("revoke"),
         {}},
        {R"({"id":4})",
         "en",
         QStringLiteral("Pending"),
         amber,
         QStringLiteral("Approve"),
         QStringLiteral("approve"),
         {}},
        {R"({"id":4,"status":"lost"})",
         "ar",
         QStringLiteral("بانتظار الاعتماد"),
         amber,
         QStringLiteral("اعتماد الجهاز"),
         QStringLiteral("approve"),
         {}},
        {R"({"id":4,"status":"approved","unlink_requested":true})", "en",
         QStringLiteral("Approved"), green, QStringLiteral("Revoke"), QStringLiteral("revoke"),
         QStringLiteral("Unlink requested: ")},
        {R"({"id":4,"status":"approved","unlink_requested":true,"unlink_reason":"New phone"})",
         "ar", QStringLiteral("معتمد"), green, QStringLiteral("إلغاء الاعتماد"),
         QStringLiteral("revoke"), QStringLiteral("طلب إلغاء ربط الجهاز: \u2068New phone\u2069")},
        {R"({"id":4,"status":"approved","unlink_requested":true,"unlink_reason":"New phone"})",
         "ur", QStringLiteral("منظور شدہ"), green, QStringLiteral("منظوری منسوخ کریں"),
         QStringLiteral("revoke"), QStringLiteral("ڈیوائس ان لنک درخواست: \u2068New phone\u2069")},
        {R"({"id":4,"unlink_requested":false,"unlink_reason":"ignored"})",
         "en",
         QStringLiteral("Pending"),
         amber,
         QStringLiteral("Approve"),
         QStringLiteral("approve"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.json) + " " + c.language);
        setAppLanguage(QString::fromLatin1(c.language));
        // Declared before the window, so it is destroyed after it. The card's callback holds a
        // reference to this vector and must not outlive it.
        std::vector<QString> sent;
        QWidget window;
        // The window is the card's parent and deletes it at the end of the pass.
        auto* card = new ApprovalDeviceCard(
            deviceOf(c.json), false, [&](const QString& action) { sent.push_back(action); },
            &window);
        window.show();
        EXPECT_EQ(card->statusPill()->text(), c.pill);
        EXPECT_EQ(card->statusPill()->color(), c.colour);
        EXPECT_EQ(card->unlinkText(), c.unlink);
        // The search is recursive and also finds hidden buttons, so a second decision button fails
        // here even if it is not visible.
        EXPECT_EQ(card->findChildren<KitButton*>().size(), 1) << "one decision button only";
        EXPECT_EQ(card->actionButton()->text(), c.button);
        // Only taking an approval back is styled as dangerous; approving is not.
        EXPECT_EQ(card->actionButton()->isDanger(), c.action == QLatin1String("revoke"));
        card->actionButton()->click();
        // Comparing the whole vector proves both the action name and that one click calls back
        // exactly once.
        EXPECT_EQ(sent, std::vector<QString>{c.action});
        card->setBusy(true);
        EXPECT_FALSE(card->actionButton()->isEnabled());
        card->actionButton()->click();
        // The count is still 1 from the click before the card was busy.
        EXPECT_EQ(sent.size(), 1u) << "nothing while busy";
    }
}

TEST_F(CardsTest, DeviceCardNamesAndDefaults) {
    setAppLanguage(QStringLiteral("en"));
    // The empty callback is enough because this test never clicks the button.
    ApprovalDeviceCard named(deviceOf(R"({"id":1,"name":"Pixel 8","user_name":"Omar"})"), true, {});
    EXPECT_EQ(named.nameText(), QStringLiteral("Pixel 8"));
    EXPECT_EQ(named.userText(), QStringLiteral("Omar"));
    EXPECT_FALSE(named.actionButton()->isEnabled()) << "built busy";
    // With only an id given, both names fall back to a dash instead of an empty label.
    ApprovalDeviceCard bare(deviceOf(R"({"id":2})"), false, {});
    EXPECT_EQ(bare.nameText(), QStringLiteral("—"));
    EXPECT_EQ(bare.userText(), QStringLiteral("—"));
}

// Covers which optional parts of the card appear, and that a reviewer's own request offers no
// decision.
TEST_F(CardsTest, ProfileCardPhoneLineBadgesAndSelfNotice) {
    struct Case {
        const char* json;
        const char* language;
        QString phone; // empty: no row
        QStringList badges;
        bool self;
    };
    // An empty phone and an absent one both give no phone row. In Arabic and Urdu the number is
    // wrapped in U+2066 and U+2069, a left-to-right isolate, so groups such as "0770 111 2233"
    // keep their order; the English text has no such marks. The own-request row still shows its
    // phone.
    const Case cases[] = {
        {R"({"id":1,"phone":""})", "en", {}, {}, false},
        {R"({"id":1})", "ar", {}, {}, false},
        {R"({"id":1,"phone":"0770 111 2233"})",
         "en",
         QStringLiteral("New Phone: 0770 111 2233"),
         {},
         false},
        {R"({"id":1,"phone":"0770 111 2233"})",
         "ur",
         QStringLiteral("New Phone: \u20660770 111 2233\u2069"),
         {},
         false},
        {R"({"id":1,"phone":"0770 111 2233"})",
         "ar",
         QStringLiteral("الهاتف الجديد: \u20660770 111 2233\u2069"),
         {},
         false},
        {R"({"id":1,"has_portrait":true,"has_id_front":true,"has_id_back":true})",
         "en",
         {},
         {QStringLiteral("Portrait"), QStringLiteral("ID Front"), QStringLiteral("ID Back")},
         false},
        {R"({"id":1,"has_portrait":true,"has_id_front":true,"has_id_back":true})",
         "ar",
         {},
         {QStringLiteral("الصورة الشخصية"), QStringLiteral("الهوية (الوجه)"),
          QStringLiteral("الهوية (الظهر)")},
         false},
        {R"({"id":1,"has_portrait":false,"has_id_front":false,"has_id_back":true})",
         "ur",
         {},
         {QStringLiteral("شناختی کارڈ (پیچھے)")},
         false},
        {R"({"id":1,"is_self":true,"phone":"0770"})",
         "en",
         QStringLiteral("New Phone: 0770"),
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.json) + " " + c.language);
        setAppLanguage(QString::fromLatin1(c.language));
        QWidget window;
        auto* card = new ApprovalProfileCard(profileOf(c.json), false, {}, {}, &window);
        // A child widget reports itself visible only once its window is shown, so the visibility
        // checks below depend on this call.
        window.show();
        EXPECT_EQ(card->phoneText(), c.phone);
        // Texts are gathered in the card's order, so the comparison also fixes the sequence
        // portrait, front, back.
        QStringList badges;
        for (ApprovalStatusBadge* badge : card->badges())
            badges << badge->text();
        EXPECT_EQ(badges, c.badges);
        if (c.self) {
            // The English text can be fixed here because the one row with self set is an English
            // one.
            EXPECT_EQ(card->selfNoticeText(), QStringLiteral("You cannot review your own request"));
            EXPECT_EQ(card->approveButton(), nullptr);
            EXPECT_EQ(card->rejectButton(), nullptr);
            // Buttons may exist as long as they are hidden, which is why this tests visibility and
            // not the number of children.
            for (KitButton* button : card->findChildren<KitButton*>())
                EXPECT_FALSE(button->isVisible()) << "no buttons at all";
            // Asking for the dialog directly is refused too, so the rule does not rest on the
            // missing button alone.
            EXPECT_EQ(card->showRejectDialog(), nullptr);
        } else {
            EXPECT_EQ(card->selfNoticeText(), QString());
            // Stops the test before the pointer is used in the next check.
            ASSERT_TRUE(card->approveButton());
            EXPECT_TRUE(card->approveButton()->isVisible());
            EXPECT_TRUE(card->rejectButton()->isVisible());
        }
    }
}

// The back of the ID is left out of the JSON, so two badges are expected: the portrait in purple
// and the ID front in teal.
TEST_F(CardsTest, ProfileCardHeaderAndBadgeColours) {
    setAppLanguage(QStringLiteral("ur"));
    ApprovalProfileCard card(
        profileOf(R"({"id":1,"user_name":"Huda","has_portrait":true,"has_id_front":true})"), false,
        {}, {});
    EXPECT_EQ(card.nameText(), QStringLiteral("Huda"));
    EXPECT_EQ(card.subtitleText(), QStringLiteral("ذاتی معلومات میں ترمیم کی درخواست"));
    // Must be an ASSERT, since the next lines index the list.
    ASSERT_EQ(card.badges().size(), 2);
    EXPECT_EQ(card.badges()[0]->color(), ApprovalProfileCard::kPurple);
    EXPECT_EQ(card.badges()[1]->color(), ApprovalProfileCard::kTeal);
}

// Follows one card through approve, busy, reject with blank text, cancel, and reject with a note.
// The later counts build on the earlier steps, so the order matters.
TEST_F(CardsTest, ProfileCardApproveAndTheRejectDialog) {
    setAppLanguage(QStringLiteral("en"));
    QWidget window;
    window.resize(480, 640);
    int approvals = 0;
    // Each entry is one rejection, and nullopt inside it means a rejection without a note. An
    // empty vector therefore differs from a rejection that carries no text.
    std::vector<std::optional<QString>> rejections;
    auto* card = new ApprovalProfileCard(
        profileOf(R"({"id":9,"user_name":"Sara"})"), false, [&] { ++approvals; },
        [&](std::optional<QString> note) { rejections.push_back(note); }, &window);
    window.show();
    EXPECT_EQ(card->approveButton()->text(), QStringLiteral("Approve"));
    EXPECT_EQ(card->rejectButton()->text(), QStringLiteral("Reject"));
    EXPECT_TRUE(card->rejectButton()->isDanger());
    card->approveButton()->click();
    EXPECT_EQ(approvals, 1);
    card->setBusy(true);
    EXPECT_FALSE(card->approveButton()->isEnabled());
    EXPECT_FALSE(card->rejectButton()->isEnabled());
    card->approveButton()->click();
    EXPECT_EQ(approvals, 1) << "no approval while busy";
    // Busy blocks the dialog itself as well as the button that opens it.
    EXPECT_EQ(card->showRejectDialog(), nullptr) << "no dialog while busy";
    // The busy state has to be lifted first, or the click below would open nothing.
    card->setBusy(false);

    // A real dialog: two lines, no length limit and no counter; spaces only reject without a
    // note; Cancel does nothing.
    card->rejectButton()->click();
    // Found by type among the window's descendants, which works only while the dialog belongs to
    // this window.
    auto* dialog = window.findChild<TextInputDialog*>();
    ASSERT_TRUE(dialog);
    const TextInputOptions options = *TextInputDialog::lastOptions();
    EXPECT_EQ(options.title, QStringLiteral("Reject Profile Request"));
    EXPECT_EQ(options.label, QStringLiteral("Rejection Reason (optional)"));
    EXPECT_EQ(options.submitText, QStringLiteral("Confirm Reject"));
    EXPECT_EQ(options.cancelText, QStringLiteral("Cancel"));
    EXPECT_EQ(options.maxLines, 2);
    EXPECT_TRUE(dialog->submitButton()->isDanger());
    EXPECT_EQ(dialog->counterText(), QString());
    dialog->setText(QString(1500, QLatin1Char('x')));
    // The text is read back at its full 1500 characters, so nothing was cut on entry.
    EXPECT_EQ(dialog->text().size(), 1500) << "no length limit";
    dialog->setText(QStringLiteral("   "));
    dialog->submitButton()->click();
    // The answer may arrive after click() has returned, so the event loop has to run. The ASSERT
    // also protects the index on the next line.
    ASSERT_TRUE(waitUntil([&] { return rejections.size() == 1; }));
    // Three spaces trim to nothing, and the callback then gets nullopt and not an empty string.
    EXPECT_EQ(rejections[0], std::nullopt);

    // The closed dialog must be gone before the next one opens, or findChild could return the old
    // one.
    ASSERT_TRUE(waitUntil([&] { return window.findChildren<TextInputDialog*>().isEmpty(); }));
    card->rejectButton()->click();
    dialog = window.findChild<TextInputDialog*>();
    ASSERT_TRUE(dialog);
    dialog->setText(QStringLiteral("  wrong number  "));
    dialog->cancelButton()->click();
    // Gives a late callback the chance to run, so that the unchanged count below means something.
    spinEventLoop(std::chrono::milliseconds(0));
    EXPECT_EQ(rejections.size(), 1u) << "Cancel passes nothing on";

    ASSERT_TRUE(waitUntil([&] { return window.findChildren<TextInputDialog*>().isEmpty(); }));
    card->rejectButton()->click();
    dialog = window.findChild<TextInputDialog*>();
    ASSERT_TRUE(dialog);
    dialog->setText(QStringLiteral("  wrong number  "));
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rejections.size() == 2; }));
    // Both ends are trimmed while the space between the words stays.
    EXPECT_EQ(rejections[1], QStringLiteral("wrong number"));
    // Still 1 from the first click: neither the rejections nor the cancel reached the approve
    // callback.
    EXPECT_EQ(approvals, 1);
}
