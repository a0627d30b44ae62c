// The two applicant forms on their own: what each field accepts, what the buttons hand on.
#include "design_system/kit_button.h"
#include "design_system/kit_text_field.h"
#include "l10n/app_tr.h"
#include "onboarding/store_activation_form.h"
#include "onboarding/store_application_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Exercises the two applicant forms as bare widgets, with no service or navigator behind them. The
// cases fill fields, click buttons and look at the messages and at what reaches the form's
// callback; the optional named handed stays empty when a check stops the form. A helper fills in a
// valid application, so a case can spoil one field and know that no other one blocks the submit.
// Messages are compared word for word, so the fixture sets English before each case and Arabic
// after it.
class FormsTest : public ::testing::Test {
protected:
    void SetUp() override { setAppLanguage(QStringLiteral("en")); }
    // The language is set through a free function and not on a form, so English would otherwise
    // stay on for whatever runs next.
    void TearDown() override { setAppLanguage(QStringLiteral("ar")); }
};

// Leaves out phone, which is optional, and kind, which already starts on restaurant.
void fillValidApplication(StoreApplicationForm& form) {
    form.field("name")->setText("Sara");
    form.field("email")->setText("s@x.test");
    form.field("store_name")->setText("Café");
    form.field("province")->setText("Basra");
    form.field("address")->setText("Street 1");
    // Needed for any check to run: without consent a click on the submit button shows no messages
    // and hands nothing on.
    form.consentBox()->setChecked(true);
}

} // namespace

// One table for every field rule of both forms: the text typed, what the field keeps, and
// the message under it after the button (empty: accepted).
TEST_F(FormsTest, FieldRules) {
    const QString arabicIndicSix = QString::fromUtf8("٤٨٢٩١٣");
    struct Case {
        const char* what;
        const char* field; // application key, or "code" / "password" / "confirmation"
        QString typed;
        int kept; // characters the field keeps
        QString error;
    };
    // The kept column counts UTF-16 units, as QString::size() does. Fields with a maximum cut the
    // text: 101 letters typed into name leave 100, and no error follows. The code field does not
    // cut to six: it keeps all of "4829130", so the user sees the message instead of a silently
    // shortened code. Arabic-Indic digits are kept too, but do not count as digits for the check.
    const Case cases[] = {
        {"six ASCII digits", "code", "482913", 6, ""},
        {"five digits", "code", "48291", 5, "Enter 6 digits"},
        {"seven digits", "code", "4829130", 7, "Enter 6 digits"},
        {"six Arabic-Indic digits", "code", arabicIndicSix, 6, "Enter 6 digits"},
        {"digits around a space", "code", " 48291", 6, "Enter 6 digits"},
        {"13 characters", "password", QString(13, 'p'), 13, "Use at least 14 characters"},
        {"14 characters", "password", QString(14, 'p'), 14, ""},
        {"14 UTF-16 units of Arabic", "password", QString::fromUtf8("كلمةمرورطويلةج"), 14, ""},
        {"confirmation one character off", "confirmation", QString(13, 'p') + "q", 14,
         "Passwords do not match"},
        {"name of spaces", "name", "   ", 3, "Required"},
        {"name at its maximum", "name", QString(101, 'n'), 100, ""},
        {"email at its maximum", "email", QString(300, 'e'), 254, ""},
        {"phone at its maximum, never required", "phone", QString(30, '7'), 25, ""},
        {"phone of spaces", "phone", "   ", 3, ""},
        {"store name at its maximum", "store_name", QString(120, 's'), 100, ""},
        {"province at its maximum", "province", QString(120, 'g'), 100, ""},
        {"address at its maximum", "address", QString(300, 'a'), 250, ""},
        {"address of spaces", "address", " \t ", 3, "Required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString field = QString::fromLatin1(c.field);
        // Points into a form that lives only inside its branch, so both branches make their checks
        // before the form is destroyed.
        KitTextField* edited = nullptr;
        std::optional<TextFields> handed;
        if (field == "code" || field == "password" || field == "confirmation") {
            StoreActivationForm form(false, {}, [&](const TextFields& r) { handed = r; });
            // All three fields start out valid, so the field edited next is the only possible
            // cause of a message.
            form.codeField()->setText("482913");
            form.passwordField()->setText(QString(14, 'p'));
            form.confirmationField()->setText(QString(14, 'p'));
            edited = field == "code"       ? form.codeField()
                     : field == "password" ? form.passwordField()
                                           : form.confirmationField();
            edited->setText(c.typed);
            // The confirmation has to follow a changed password; otherwise the row with 14 Arabic
            // letters would be stopped by the mismatch and never be handed on.
            if (field == "password")
                form.confirmationField()->setText(c.typed);
            form.activateButton()->click();
            EXPECT_EQ(edited->text().size(), c.kept);
            EXPECT_EQ(edited->errorText(), c.error);
            // The button hands the fields on exactly when the row expects no message.
            EXPECT_EQ(handed.has_value(), c.error.isEmpty());
        } else {
            StoreApplicationForm form(false, [&](const TextFields& r) { handed = r; });
            fillValidApplication(form);
            edited = form.field(field);
            // Stops before the dereference below if the key in the table finds no field.
            ASSERT_NE(edited, nullptr);
            edited->setText(c.typed);
            form.submitButton()->click();
            EXPECT_EQ(edited->text().size(), c.kept);
            EXPECT_EQ(edited->errorText(), c.error);
            EXPECT_EQ(handed.has_value(), c.error.isEmpty());
        }
    }
}

TEST_F(FormsTest, ApplicationRequestShape) {
    std::optional<TextFields> handed;
    StoreApplicationForm form(false, [&](const TextFields& r) { handed = r; });
    // Consent is not given yet; the helper on the next line ticks the box.
    EXPECT_FALSE(form.submitButton()->isEnabled());
    fillValidApplication(form);
    // A phone of spaces is left out of the request altogether, so expected has no phone key, and
    // the spaces around the name are cut.
    form.field("phone")->setText("  ");
    form.field("name")->setText(" Sara ");
    // currentData is the untranslated value that goes into the request, not the label shown in the
    // box.
    EXPECT_EQ(form.kindBox()->currentData().toString(), "restaurant");
    form.submitButton()->click();
    ASSERT_TRUE(handed);
    const TextFields expected{{"name", "Sara"},        {"email", "s@x.test"},
                              {"store_name", "Café"},  {"province", "Basra"},
                              {"address", "Street 1"}, {"kind", "restaurant"},
                              {"consent", "yes"}};
    EXPECT_EQ(*handed, expected);

    // A failed check shows messages under every failing field and hands nothing on.
    handed.reset();
    // Two fields fail at once: a check that stopped at the first would leave province without its
    // message.
    form.field("email")->setText("");
    form.field("province")->setText(" ");
    form.submitButton()->click();
    EXPECT_FALSE(handed);
    EXPECT_EQ(form.field("email")->errorText(), "Required");
    EXPECT_EQ(form.field("province")->errorText(), "Required");
    EXPECT_EQ(form.field("name")->errorText(), "");

    // Busy: nothing can be typed or sent.
    form.setBusy(true);
    EXPECT_FALSE(form.submitButton()->isEnabled());
    EXPECT_FALSE(form.consentBox()->isEnabled());
    // Called directly, past the disabled button, so submit() itself has to refuse while busy.
    EXPECT_FALSE(form.submit());
}

TEST_F(FormsTest, ActivationSendsThePasswordTwiceAndTheCodeAsTyped) {
    std::optional<TextFields> handed;
    int codes = 0;
    StoreActivationForm form(
        false, [&] { ++codes; }, [&](const TextFields& r) { handed = r; });
    // Asking for a code works while all three fields are still empty; it does not run their
    // checks.
    form.sendCodeButton()->click();
    EXPECT_EQ(codes, 1);
    EXPECT_EQ(form.passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.confirmationField()->lineEdit()->echoMode(), QLineEdit::Password);
    // The code travels as text, so its leading zeros survive; as a number it would become 123.
    form.codeField()->setText("000123");
    // Sixteen characters with the outer spaces, fourteen without. A trimmed password would still
    // be long enough, so only the comparison with expected shows that the spaces are kept.
    form.passwordField()->setText(" fourteen chars ");
    form.confirmationField()->setText(" fourteen chars ");
    form.activateButton()->click();
    ASSERT_TRUE(handed);
    const TextFields expected{{"code", "000123"},
                              {"password", " fourteen chars "},
                              {"password_confirmation", " fourteen chars "}};
    EXPECT_EQ(*handed, expected);

    form.setBusy(true);
    // A click on a disabled button emits nothing, so the counter must stay at 1.
    form.sendCodeButton()->click();
    EXPECT_EQ(codes, 1);
    EXPECT_FALSE(form.activateButton()->isEnabled());
    EXPECT_FALSE(form.codeField()->isEnabled());
}

TEST_F(FormsTest, TextsFollowTheLanguage) {
    StoreApplicationForm application(false, {});
    StoreActivationForm activation(false, {}, {});
    application.submitButton()->click(); // no consent: nothing is checked
    EXPECT_EQ(application.field("name")->errorText(), "");
    application.consentBox()->setChecked(true);
    application.submitButton()->click();
    // All its fields are empty, which raises the code and password messages that are read again in
    // Arabic below.
    activation.activateButton()->click();
    EXPECT_EQ(application.submitButton()->text(), "Submit application");
    EXPECT_EQ(application.field("name")->errorText(), "Required");

    setAppLanguage(QStringLiteral("ar"));
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers at once, so the new texts can be read right after it without running the
    // event loop.
    QCoreApplication::sendEvent(&application, &change);
    QCoreApplication::sendEvent(&activation, &change);
    EXPECT_EQ(application.submitButton()->text(), QString::fromUtf8("إرسال طلب الانضمام"));
    // The message raised in English has to change its language without another click on the
    // button.
    EXPECT_EQ(application.field("name")->errorText(), QString::fromUtf8("هذا الحقل مطلوب"));
    EXPECT_EQ(application.kindBox()->itemText(1), QString::fromUtf8("مقهى"));
    EXPECT_EQ(activation.codeField()->errorText(), QString::fromUtf8("أدخل 6 أرقام"));
    EXPECT_EQ(activation.passwordField()->errorText(),
              QString::fromUtf8("استخدم 14 حرفًا على الأقل"));
}
