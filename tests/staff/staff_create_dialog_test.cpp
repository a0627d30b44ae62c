// The create staff dialog: what it refuses inline and the body it sends.
#include "design_system/choice_chip.h"
#include "design_system/kit_button.h"
#include "design_system/kit_text_field.h"
#include "l10n/app_tr.h"
#include "staff/staff_create_dialog.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Opens the create dialog on a plain host widget, fills it in and checks either the JSON that
// reaches the submit callback or the text shown inline. Form holds valid defaults, so a case names
// just the fields it changes. The fixture's options() builds a submit callback that records the
// body in a shared list and succeeds at once, and open() types the form into the fields. From
// there a test clicks submit, or calls body() to read the JSON without sending. Bodies are mostly
// compared as dumped text, which makes the order of the keys part of the check.
struct Form {
    QString name = QStringLiteral("Sara");
    QString email = QStringLiteral("sara@demo.test");
    QString password = QStringLiteral("password1");
    QString salary;
    QString phone;
    QString jobTitle;
};

class StaffCreateDialogTest : public ::testing::Test {
protected:
    QWidget host;
    // Shared and not a plain member, so that a submit callback still held by a dialog keeps the
    // list alive.
    std::shared_ptr<std::vector<Json>> sent = std::make_shared<std::vector<Json>>();

    void SetUp() override {
        // The expected texts are English. TearDown sets Arabic again, because the language is
        // global and outlives the fixture.
        setAppLanguage(QStringLiteral("en"));
        host.resize(600, 900);
        host.show();
    }
    void TearDown() override { setAppLanguage(QStringLiteral("ar")); }

    StaffCreateOptions options(QList<StaffRole> roles, QList<StaffStore> stores,
                               std::optional<qint64> storeId) {
        StaffCreateOptions o;
        o.roles = std::move(roles);
        o.stores = std::move(stores);
        o.storeId = storeId;
        const auto record = sent;
        // Returns without waiting, which the dialog takes as a successful submit. The callback
        // holds its own reference to the list instead of the fixture's this.
        o.submit = [record](Json body) -> QCoro::Task<> {
            record->push_back(std::move(body));
            co_return;
        };
        return o;
    }
    StaffCreateDialog* open(const StaffCreateOptions& o, const Form& form = {}) {
        // The fields are set after opening, as a user would type them, so trimming and number
        // reading are left to the dialog. Empty values in the form also overwrite whatever the
        // dialog put there.
        StaffCreateDialog* dialog = StaffCreateDialog::open(&host, o);
        dialog->nameField()->setText(form.name);
        dialog->emailField()->setText(form.email);
        dialog->passwordField()->setText(form.password);
        dialog->salaryField()->setText(form.salary);
        dialog->phoneField()->setText(form.phone);
        dialog->jobTitleField()->setText(form.jobTitle);
        return dialog;
    }
    // The order matters: the first role is the one preselected, so the bodies say "manager", and
    // index 1 is the commissary officer.
    static QList<StaffRole> roles() {
        return {{QStringLiteral("manager"), QStringLiteral("Manager")},
                {QStringLiteral("commissary_officer"), QStringLiteral("Commissary")}};
    }
};

} // namespace

TEST_F(StaffCreateDialogTest, RefusalsAndBodiesAsATable) {
    struct Case {
        const char* what;
        Form form;
        std::string body;     // the JSON sent, when sent
        QString refusal = {}; // else the inline text
    };
    // The name and email check comes before the password check, so an empty name with the password
    // "123" reports the name. Name, email, phone, job title and salary are trimmed but the
    // password is not: eight spaces count as eight characters and are sent as they are. A salary
    // loses its commas, so " 1,500 " becomes 1500, may be negative and may use Arabic-Indic
    // digits. 9223372036854775808 is 2^63, one more than a signed 64-bit number can hold.
    const Case cases[] = {
        {"an empty name wins over a short password",
         {QString(), QStringLiteral("a@b"), QStringLiteral("123")},
         "",
         QStringLiteral("Name and email required")},
        {"a blank email",
         {QStringLiteral("A"), QStringLiteral("   ")},
         "",
         QStringLiteral("Name and email required")},
        {"seven characters",
         {QStringLiteral("A"), QStringLiteral("a@b"), QStringLiteral("1234567")},
         "",
         QStringLiteral("Password min 8 chars")},
        {"eight spaces are sent as typed",
         {QStringLiteral(" A "), QStringLiteral(" a@b "), QStringLiteral("        ")},
         R"({"name":"A","email":"a@b","role":"manager","password":"        ","cafe_id":7,"cafe_ids":[7]})"},
        {"a salary with a comma",
         {.salary = QStringLiteral(" 1,500 ")},
         R"({"name":"Sara","email":"sara@demo.test","role":"manager","password":"password1","salary":1500,"cafe_id":7,"cafe_ids":[7]})"},
        {"a negative salary",
         {.salary = QStringLiteral("-20")},
         R"({"name":"Sara","email":"sara@demo.test","role":"manager","password":"password1","salary":-20,"cafe_id":7,"cafe_ids":[7]})"},
        {"Arabic-Indic digits",
         {.salary = QStringLiteral("٢٥٠")},
         R"({"name":"Sara","email":"sara@demo.test","role":"manager","password":"password1","salary":250,"cafe_id":7,"cafe_ids":[7]})"},
        {"phone and job title trimmed",
         {.phone = QStringLiteral(" 0770 "), .jobTitle = QStringLiteral(" Barista ")},
         R"({"name":"Sara","email":"sara@demo.test","role":"manager","password":"password1","phone":"0770","job_title":"Barista","cafe_id":7,"cafe_ids":[7]})"},
        {"a decimal salary",
         {.salary = QStringLiteral("1.5")},
         "",
         QStringLiteral("Salary must be a whole number.")},
        {"letters",
         {.salary = QStringLiteral("abc")},
         "",
         QStringLiteral("Salary must be a whole number.")},
        {"a sign alone",
         {.salary = QStringLiteral("-")},
         "",
         QStringLiteral("Salary must be a whole number.")},
        {"beyond 64 bits",
         {.salary = QStringLiteral("9223372036854775808")},
         "",
         QStringLiteral("Salary must be a whole number.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sent->clear();
        // A guarded pointer, because the dialog may be gone once it has closed; the pointer then
        // reads as null instead of dangling.
        QPointer<StaffCreateDialog> dialog =
            open(options(roles(), {{7, QStringLiteral("Main")}}, 7), c.form);
        dialog->submitButton()->click();
        // Success closes the dialog and a refusal sets the error text, so one of the three must
        // come true. The null check has to be first, since the other two use the dialog.
        ASSERT_TRUE(waitUntil(
            [&] { return !dialog || dialog->isClosing() || !dialog->errorText().isEmpty(); }));
        if (c.refusal.isEmpty()) {
            ASSERT_EQ(sent->size(), 1u);
            EXPECT_EQ(json::dump(sent->front()).toStdString(), c.body);
            EXPECT_TRUE(!dialog || dialog->isClosing());
        } else {
            EXPECT_TRUE(sent->empty());
            EXPECT_EQ(dialog->errorText(), c.refusal);
            // A refused form must be usable again, not left in its sending state.
            EXPECT_FALSE(dialog->isBusy());
            // A refusal leaves the dialog open, so it has to be closed before the next case opens
            // another on the same host.
            dialog->cancel();
        }
        // Lets the events queued by the closing run now and not in the middle of the next case.
        deliverPostedEvents();
    }
}

TEST_F(StaffCreateDialogTest, RolesAndStoresWithoutChoices) {
    struct Case {
        const char* what;
        QList<StaffRole> roles;
        QList<StaffStore> stores;
        std::optional<qint64> storeId;
        // The part after the name and email, which are the same in every row. It starts at the
        // role, because the fallback role is one of the things tested.
        std::string tail; // role ... cafe_ids part
        QString refusal = {};
    };
    // Without roles the body says "staff". With a single store and no store id, cafe_ids is still
    // filled from that store while the cafe_id key is left out. Without a store nothing is sent.
    const Case cases[] = {
        {"no roles",
         {},
         {{3, QStringLiteral("A")}},
         3,
         R"("role":"staff","password":"password1","cafe_id":3,"cafe_ids":[3]})"},
        {"one store without a store id",
         roles(),
         {{4, QStringLiteral("A")}},
         std::nullopt,
         R"("role":"manager","password":"password1","cafe_ids":[4]})"},
        {"no store at all",
         roles(),
         {},
         std::nullopt,
         "",
         QStringLiteral("No store to add the employee to.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sent->clear();
        QPointer<StaffCreateDialog> dialog = open(options(c.roles, c.stores, c.storeId));
        // With one store or none there is nothing to choose, so no chips are made. The store that
        // is sent comes from the options.
        EXPECT_TRUE(dialog->storeChips().isEmpty());
        EXPECT_EQ(dialog->roleBox()->count(), c.roles.size());
        dialog->submitButton()->click();
        ASSERT_TRUE(waitUntil(
            [&] { return !dialog || dialog->isClosing() || !dialog->errorText().isEmpty(); }));
        if (c.refusal.isEmpty()) {
            ASSERT_EQ(sent->size(), 1u);
            EXPECT_EQ(json::dump(sent->front()).toStdString(),
                      R"({"name":"Sara","email":"sara@demo.test",)" + c.tail);
        } else {
            EXPECT_TRUE(sent->empty());
            EXPECT_EQ(dialog->errorText(), c.refusal);
            dialog->cancel();
        }
        deliverPostedEvents();
    }
}

TEST_F(StaffCreateDialogTest, CommissaryKeysOnlyForCommissaryOfficers) {
    StaffCreateDialog* dialog = open(options(roles(), {{7, QStringLiteral("Main")}}, 7));
    EXPECT_FALSE(dialog->commissarySection()->isVisibleTo(dialog));
    // The commissary section follows the role box at once, without a submit.
    dialog->roleBox()->setCurrentIndex(1);
    EXPECT_EQ(dialog->selectedRole(), QStringLiteral("commissary_officer"));
    EXPECT_TRUE(dialog->commissarySection()->isVisibleTo(dialog));
    dialog->scopeBox()->setCurrentIndex(1);
    const QList<QCheckBox*> boxes = dialog->actionBoxes();
    ASSERT_EQ(boxes.size(), 3);
    // All three boxes start checked, and the actions keep the order in which they were chosen.
    // Clearing and setting the first box therefore moves its action to the end, and "dispatch"
    // comes after "procure" and "items_manage".
    boxes[0]->setChecked(false);
    boxes[0]->setChecked(true);
    EXPECT_EQ(dialog->commissaryActions(),
              (QStringList{QStringLiteral("procure"), QStringLiteral("items_manage"),
                           QStringLiteral("dispatch")}));
    QString refusal;
    // body() applies the checks without submitting and gives no value when it refuses, so the test
    // can read it several times from one dialog.
    std::optional<Json> body = dialog->body(&refusal);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(
        json::dump(*body).toStdString(),
        R"({"name":"Sara","email":"sara@demo.test","role":"commissary_officer","commissary_scope":"food","commissary_actions":["procure","items_manage","dispatch"],"password":"password1","cafe_id":7,"cafe_ids":[7]})");
    for (QCheckBox* box : boxes)
        box->setChecked(false);
    // No action chosen is sent as an empty array. The key stays, unlike for the other role below,
    // where it is missing.
    EXPECT_EQ((*dialog->body(&refusal))["commissary_actions"], Json::array());

    // Another role sends neither key, and switching back shows the choices as they were.
    dialog->roleBox()->setCurrentIndex(0);
    EXPECT_FALSE(dialog->commissarySection()->isVisibleTo(dialog));
    body = dialog->body(&refusal);
    EXPECT_FALSE(body->contains("commissary_scope"));
    EXPECT_FALSE(body->contains("commissary_actions"));
    dialog->roleBox()->setCurrentIndex(1);
    EXPECT_EQ((*dialog->body(&refusal))["commissary_scope"], "food");
    // The boxes were all cleared before the role changed, and the round trip must not check them
    // again.
    EXPECT_FALSE(boxes[1]->isChecked());
    dialog->cancel();
}

TEST_F(StaffCreateDialogTest, StoreChipsKeepOneSelected) {
    StaffCreateDialog* dialog =
        open(options(roles(), {{7, QStringLiteral("Main")}, {8, QStringLiteral("Kitchen")}}, 7));
    const QList<ChoiceChip*> chips = dialog->storeChips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_TRUE(chips[0]->isChecked());
    EXPECT_FALSE(chips[1]->isChecked());
    // The click would clear the last selected chip. The dialog refuses that, so the body has at
    // least one store.
    chips[0]->click();
    EXPECT_EQ(dialog->selectedStoreIds(), (QList<qint64>{7})) << "the last chip stays selected";
    EXPECT_TRUE(chips[0]->isChecked());
    // Store 8 is added first and store 7 removed after it. The other way round, the first click
    // would hit the rule that one chip stays selected.
    chips[1]->click();
    chips[0]->click();
    EXPECT_EQ(dialog->selectedStoreIds(), (QList<qint64>{8}));
    // A store chosen again goes to the end, so the list is 8, 7 and not the order of the chips.
    // cafe_ids in the body keeps that order.
    chips[0]->click();
    EXPECT_EQ(dialog->selectedStoreIds(), (QList<qint64>{8, 7}));
    EXPECT_TRUE(chips[0]->isChecked() && chips[1]->isChecked());
    QString refusal;
    EXPECT_EQ((*dialog->body(&refusal))["cafe_ids"], Json::array({8, 7}));
    dialog->cancel();
}

TEST_F(StaffCreateDialogTest, AnswersTrueOnlyAfterASuccessfulSubmit) {
    StaffCreateOptions o = options(roles(), {{7, QStringLiteral("Main")}}, 7);
    StaffCreateDialog* dialog = open(o);
    // The future is taken before the click, because the dialog may no longer exist when its answer
    // is read.
    QFuture<bool> cancelled = dialog->answer();
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return cancelled.isFinished(); }));
    EXPECT_FALSE(cancelled.result());

    dialog = open(o);
    QFuture<bool> dismissed = dialog->answer();
    // Leaving without any button must finish the future too, otherwise the opener would wait for
    // ever.
    dialog->dismiss();
    ASSERT_TRUE(waitUntil([&] { return dismissed.isFinished(); }));
    EXPECT_FALSE(dismissed.result());

    dialog = open(o);
    QFuture<bool> created = dialog->answer();
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return created.isFinished(); }));
    EXPECT_TRUE(created.result());
    // One body in total: neither the cancelled nor the dismissed dialog submitted anything.
    EXPECT_EQ(sent->size(), 1u);
}
