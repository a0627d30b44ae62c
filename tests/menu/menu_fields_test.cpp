// The map-bound fields and helpers every menu page shares.
#include "design_system/kit_text_field.h"
#include "l10n/app_tr.h"
#include "menu/menu_fields.h"
#include "shared/errors.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Switches the language for one block. The old value is read in the initializer, before the body
// changes it, and is put back at the end, also when the block is left early by a failed assertion.
struct LanguageScope {
    explicit LanguageScope(const QString& code)
        : previous(appLanguage()) {
        setAppLanguage(code);
    }
    ~LanguageScope() { setAppLanguage(previous); }
    QString previous;
};

// Storing and validating are separate steps: each edit is written to the record at once, even when
// validate() will reject it. Thus -1 and 10001 are stored as numbers and then refused, while "4.5"
// and Arabic digits are no accepted integers and store null.
TEST(MenuFieldTable, StoresAndValidatesAsTyped) {
    // Setting a maximum is what makes the field numeric, with 0 as the lowest value. A field is
    // required unless told otherwise, as the "emptied required" case shows.
    const MenuFieldOptions number{.maximum = 10000};
    const MenuFieldOptions optionalNumber{.maximum = 10000, .required = false};
    const MenuFieldOptions text{};
    // Numbers are trimmed, so "  42 " stores 42, but text keeps its blanks. Blanks alone still
    // count as missing in a required text field. The Arabic messages wrap each number in direction
    // isolates, which belong to the expected text.
    const struct {
        const char* name;
        MenuFieldOptions options;
        QString typed;
        Json stored;
        std::optional<QString> arabic;
        std::optional<QString> english;
    } cases[] = {
        {"42 with blanks", number, QStringLiteral("  42 "), 42, std::nullopt, std::nullopt},
        {"4.5", number, QStringLiteral("4.5"), nullptr,
         QStringLiteral("أدخل رقمًا بين \u20660\u2069 و\u206610000\u2069"),
         QStringLiteral("Enter 0–10000")},
        {"-1", number, QStringLiteral("-1"), -1,
         QStringLiteral("أدخل رقمًا بين \u20660\u2069 و\u206610000\u2069"),
         QStringLiteral("Enter 0–10000")},
        {"10001", number, QStringLiteral("10001"), 10001,
         QStringLiteral("أدخل رقمًا بين \u20660\u2069 و\u206610000\u2069"),
         QStringLiteral("Enter 0–10000")},
        {"arabic digits", number, QStringLiteral("٤٢"), nullptr,
         QStringLiteral("أدخل رقمًا بين \u20660\u2069 و\u206610000\u2069"),
         QStringLiteral("Enter 0–10000")},
        {"emptied optional", optionalNumber, QString(), nullptr, std::nullopt, std::nullopt},
        {"emptied required", number, QString(), nullptr, QStringLiteral("هذا الحقل مطلوب"),
         QStringLiteral("Required")},
        {"blanks kept", text, QStringLiteral("  Tea "), "  Tea ", std::nullopt, std::nullopt},
        {"only blanks required", text, QStringLiteral("   "), "   ",
         QStringLiteral("هذا الحقل مطلوب"), QStringLiteral("Required")},
    };
    for (const auto& c : cases) {
        for (const QString& language : {QStringLiteral("ar"), QStringLiteral("en")}) {
            LanguageScope scope(language);
            // The record is declared before the field that writes into it, so it also outlives it.
            // The second key shows that an edit touches only the field's own key.
            Json data = {{"key", "start"}, {"other", 1}};
            MenuField field(data, QStringLiteral("key"), QStringLiteral("Label"), c.options);
            EXPECT_EQ(field.input()->text(), QStringLiteral("start")) << c.name;
            // The start text is removed first, so in the two emptied cases it is this deletion
            // that stores null. The insertion then adds nothing.
            field.input()->lineEdit()->selectAll();
            field.input()->lineEdit()->del();
            field.input()->lineEdit()->insert(c.typed);
            EXPECT_EQ(data["key"], c.stored) << c.name;
            EXPECT_EQ(data["other"], 1) << c.name;
            const auto error = field.validate();
            EXPECT_EQ(error, language == QStringLiteral("ar") ? c.arabic : c.english)
                << c.name << " " << language.toStdString();
        }
    }
}

// Covers the start values: null shows as empty text and the number 7 as "7". Of 101 typed
// characters the text field keeps 100, both in the input and in the record.
TEST(MenuFieldTable, TextLimitStartValueAndNumberWithoutLimit) {
    Json data = {{"name", nullptr}, {"sort_order", 7}};
    MenuField name(data, QStringLiteral("name"), QStringLiteral("Name"));
    EXPECT_EQ(name.input()->text(), QString());
    QTest::keyClicks(name.input()->lineEdit(), QString(101, u'x'));
    EXPECT_EQ(data["name"], std::string(100, 'x'));
    MenuField order(data, QStringLiteral("sort_order"), QStringLiteral("Order"),
                    MenuFieldOptions{.maximum = 10000});
    EXPECT_EQ(order.input()->text(), QStringLiteral("7"));
    MenuField missing(data, QStringLiteral("subtitle"), QStringLiteral("Subtitle"));
    EXPECT_EQ(missing.input()->text(), QString());
    // Building a field for a missing key must only read. The non-const index operator of the JSON
    // type would add the key with a null value.
    EXPECT_FALSE(data.contains("subtitle"));
}

// Only true and the number 1 count as on. The text "1" and the number 2 are off, so this is not a
// general test for non-zero or non-empty values.
TEST(MenuSwitchTable, OnValuesAndStoredTruth) {
    const struct {
        const char* name;
        Json value;
        bool on;
    } cases[] = {{"true", true, true}, {"1", 1, true},  {"false", false, false}, {"0", 0, false},
                 {"text", "1", false}, {"2", 2, false}, {"null", nullptr, false}};
    for (const auto& c : cases) {
        Json data = {{"published", c.value}};
        int calls = 0;
        MenuSwitch row(data, QStringLiteral("published"), QStringLiteral("Published"),
                       [&] { ++calls; });
        EXPECT_EQ(row.box()->isChecked(), c.on) << c.name;
    }
    Json data = {{"published", 1}};
    int calls = 0;
    MenuSwitch row(data, QStringLiteral("published"), QStringLiteral("Published"),
                   [&] { ++calls; });
    // The record holds the number 1, so the switch starts on and a click turns it off. It stores a
    // real boolean false, not 0, and calls the callback once.
    row.box()->click();
    EXPECT_EQ(data["published"], Json(false));
    EXPECT_TRUE(data["published"].is_boolean());
    EXPECT_EQ(calls, 1);
    Json fixed = {{"published", true}};
    // Without a callback the switch shows its value but cannot be changed.
    MenuSwitch disabled(fixed, QStringLiteral("published"), QStringLiteral("Published"));
    EXPECT_FALSE(disabled.box()->isEnabled());
}

TEST(MenuSharedText, LanguagesAndRows) {
    // Arabic text is chosen for "ar" alone. Urdu is also written from right to left but gets the
    // English text.
    for (const auto& [code, expected] :
         {std::pair{"ar", "عربي"}, std::pair{"en", "English"}, std::pair{"ur", "English"}}) {
        LanguageScope scope(QString::fromLatin1(code));
        EXPECT_EQ(menuText(QStringLiteral("عربي"), QStringLiteral("English")),
                  QString::fromUtf8(expected))
            << code;
    }
    // A null list counts as empty, while an object in place of a list, or a list with an entry
    // that is not an object, is an error and is not skipped.
    EXPECT_TRUE(menuRows(Json(nullptr)).isEmpty());
    EXPECT_EQ(menuRows(Json::parse(R"([{"id":1},{"id":2}])")).size(), 2);
    EXPECT_THROW(menuRows(Json::parse(R"({"id":1})")), TypeError);
    EXPECT_THROW(menuRows(Json::parse(R"([1])")), TypeError);
}

// The address is made from the origin and the path alone, so a session without a token is enough.
// A record without a path does not fail but gets the /404 address.
TEST(MenuImageAddress, OnlyMediaPathsAndNoToken) {
    const MenuAdminApi api(QUrl(QStringLiteral("https://shop.example")), MobileSession{});
    const QString path = QStringLiteral("/media/") + QString(40, u'a') + QStringLiteral(".webp");
    MenuImage good(api, Json{{"path", path.toStdString()}, {"alt", "Tea"}}, 64);
    EXPECT_EQ(good.address(), QStringLiteral("https://shop.example") + path);
    EXPECT_EQ(good.size(), QSize(64, 64));
    MenuImage missing(api, Json{{"alt", "x"}}, 48);
    EXPECT_EQ(missing.address(), QStringLiteral("https://shop.example/404"));
}

} // namespace

// A section's title stands at the reading start beside its icon, whatever its script: an
// English title in a right-to-left card sits at the right.
TEST(MenuEditorSectionTitle, StandsAtTheReadingStart) {
    struct Case {
        Qt::LayoutDirection direction;
        const char* title;
        Qt::Alignment side;
    };
    const Case cases[] = {{Qt::RightToLeft, "Product image", Qt::AlignRight},
                          {Qt::RightToLeft, "صورة الصنف", Qt::AlignRight},
                          {Qt::LeftToRight, "Product image", Qt::AlignLeft}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QWidget window;
        window.setLayoutDirection(c.direction);
        // The section is a child of the window, which deletes it. The direction is set on the
        // window beforehand, so the section already finds it while it is being built.
        auto* section = new MenuEditorSection(QStringLiteral("image"), QString::fromUtf8(c.title),
                                              &window);
        auto* title = section->findChild<QLabel*>(QStringLiteral("MenuEditorSectionTitle"));
        ASSERT_NE(title, nullptr);
        // The mask leaves just the left and right flags, so the vertical alignment of the title
        // does not affect the comparison.
        EXPECT_EQ(title->alignment() & (Qt::AlignLeft | Qt::AlignRight), c.side);
    }
}
