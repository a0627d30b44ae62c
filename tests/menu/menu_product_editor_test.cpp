// The product editor against the loopback fake service.
#include "app/page_navigator.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_text_field.h"
#include "l10n/app_tr.h"
#include "menu/menu_fields.h"
#include "menu/menu_image_picker.h"
#include "menu/menu_product_editor.h"
#include "menu/menu_product_options.h"
#include "shared/async.h"
#include "support/fake_service.h"
#include "support/ui_wait.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Pushes a product editor on a navigator, lets a loopback service answer its posts, and checks
// what the page shows and which JSON body leaves it. EditorFixture holds the service, the
// navigator and the page; open() builds the page from a setup, a permission set and, for an
// existing product, its record. The tests then fill fields by their visible label, run save() and
// read the recorded posts. A new product goes to kNew and the record with id 9 to kNine. The value
// the page closes with lands in the fixture's result.
const std::string kNew = "/api/v1/admin/menu/products";
const std::string kNine = "/api/v1/admin/menu/products/9";

// The tests choose by position in this list: activate(0) is Tea and sends category_id 3,
// activate(1) is Cake and sends 4. Reordering the list changes the expected bodies.
const Json kCategories = Json::parse(R"([{"id":3,"name":"Tea"},{"id":4,"name":"Cake"}])");

// The defaults give a setup without a branch and with no stations, for which the page shows no
// station dropdown. The permissions in here stay empty; the tests pass the user's permissions to
// the editor as a separate set.
Json setupWith(Json branch = nullptr, Json stations = Json::array()) {
    return Json{{"permissions", Json::array()},
                {"categories", kCategories},
                {"stations", std::move(stations)},
                {"branch_id", std::move(branch)}};
}

struct EditorFixture {
    EditorFixture() {
        // Set before a page is built, because the lookups below compare labels and errors with
        // English text.
        setAppLanguage(QStringLiteral("en"));
        api = std::make_unique<MenuAdminApi>(service.origin(),
                                             MobileSession{.token = QStringLiteral("t")});
        // A plain label as the bottom page, so that the editor is pushed above something it can
        // return to when it closes.
        navigator.setHome(new QLabel(QStringLiteral("home")));
        navigator.resize(800, 700);
        navigator.show();
        // Both posts succeed unless a test says otherwise, so a post that is missing afterwards
        // means the page itself held the save back.
        service.on("POST", kNew, FakeResponse::text(201, "{}"));
        service.on("POST", kNine, FakeResponse::text(200, "{}"));
    }
    // The language is global to the process. It goes back to Arabic so that the next test does not
    // inherit English.
    ~EditorFixture() { setAppLanguage(QStringLiteral("ar")); }

    // Without a product the page starts a new one. result stays empty until the navigator reports
    // that the page has closed, which is how save() tells a finished save from a page that stayed.
    // Events posted by the push are delivered before the page is handed to the test.
    MenuProductEditor* open(Json setup, QSet<QString> permissions,
                            std::optional<Json> product = std::nullopt) {
        // The editor gets a bare pointer to the api, which stays owned by the fixture.
        editor = new MenuProductEditor(api.get(), std::move(setup), std::move(permissions),
                                       std::move(product));
        navigator.push(editor, [this](const QVariant& value) { result = value; });
        deliverPostedEvents();
        return editor;
    }

    // Finds the first field with this label in the current language, or null. A label such as
    // "Option name" occurs once per card, so within narrows the search to one of them; without it
    // the first card found would win. Fields hidden inside the page are skipped. The page must
    // still exist when this is called.
    MenuField* field(const QString& label, QWidget* within = nullptr) const {
        for (MenuField* f : (within ? within : editor.data())->findChildren<MenuField*>())
            if (f->input()->labelWidget()->text() == label && f->isVisibleTo(editor))
                return f;
        return nullptr;
    }
    // Returns void because ASSERT_TRUE leaves the function with a plain return. It leaves this
    // helper alone: the calling test goes on, with the failure recorded. The text replaces what
    // the field held.
    void type(const QString& label, const QString& text, QWidget* within = nullptr) {
        MenuField* f = field(label, within);
        ASSERT_TRUE(f) << label.toStdString();
        f->input()->lineEdit()->setText(text);
    }
    // Null means the page has no dropdown of that name, an answer the station tests rely on.
    KitDropdown* select(const char* name) const {
        auto* s = editor->findChild<MenuProductSelect*>(QString::fromLatin1(name));
        return s ? s->dropdown() : nullptr;
    }
    // Saves and waits for the post, or for the page to stay (invalid).
    void save() {
        // Counted first, so that a post from an earlier save in the same test is not taken for
        // this one.
        const size_t before = service.requests().size();
        // The save is started and not awaited here; the two waits below follow its progress.
        fireAndForget(editor->save(), "test");
        // A valid save shows up as one more request. An invalid one sends nothing and is
        // recognised by isSaving() being false again.
        waitUntil([&] { return service.requests().size() > before || !editor->isSaving(); });
        deliverPostedEvents();
        // A successful save closes the page, which may delete it. The null check therefore stands
        // before the call to isSaving(). The last condition covers a save that ended with the page
        // still open.
        waitUntil([&] { return result.has_value() || !editor || !editor->isSaving(); });
    }
    std::vector<RecordedRequest> posts(const std::string& path) const {
        return service.requestsTo("POST", path);
    }

    // Declared first and so destroyed last: the api and the navigator are gone before the server
    // they talk to.
    FakeService service;
    PageNavigator navigator;
    std::unique_ptr<MenuAdminApi> api;
    // Reads null once the page has been deleted after closing, where a bare pointer would dangle.
    QPointer<MenuProductEditor> editor;
    std::optional<QVariant> result;
};

// The cases differ in the branch. With one, the untouched station goes out as
// preparation_station_id null; without one, the key is missing altogether. Bodies are compared as
// text, so the order of the keys counts too. Price and sort order are not filled in and still
// leave as 0.
TEST(MenuProductEditorNew, DefaultsValidationAndTheExactPayload) {
    const struct {
        const char* name;
        Json setup;
        std::string body;
    } cases[] = {
        {"no branch", setupWith(),
         R"({"name":"Latte","category_id":4,"price":0,"sort_order":0,"available":true,"published":true,"reviewed":false,"show_in_pos":true,"show_on_homepage":false,"channels_present":true,"variants":[],"option_groups":[]})"},
        {"branch, general station",
         setupWith(7, Json::parse(R"([{"id":1,"name":"Grill","active":true}])")),
         R"({"name":"Latte","category_id":4,"price":0,"sort_order":0,"available":true,"published":true,"reviewed":false,"show_in_pos":true,"show_on_homepage":false,"channels_present":true,"preparation_station_id":null,"variants":[],"option_groups":[]})"},
    };
    for (const auto& c : cases) {
        EditorFixture f;
        f.open(c.setup, {});
        EXPECT_FALSE(f.editor->findChild<QWidget*>(QStringLiteral("MenuEditorDeleteProduct")));
        // The switches are named after the JSON key they write: "available" is found as
        // MenuProductSwitch-available.
        for (const auto& [key, on] : {std::pair{"available", true}, std::pair{"published", true},
                                      std::pair{"reviewed", false}, std::pair{"show_in_pos", true},
                                      std::pair{"show_on_homepage", false}}) {
            auto* toggle = f.editor->findChild<MenuSwitch*>(QStringLiteral("MenuProductSwitch-") +
                                                            QString::fromLatin1(key));
            ASSERT_TRUE(toggle) << key;
            EXPECT_EQ(toggle->box()->isChecked(), on) << key;
        }
        EXPECT_TRUE(f.editor->options()->sizeCards().isEmpty());
        EXPECT_TRUE(f.editor->options()->groupCards().isEmpty());
        // The branch decides on the dropdown: a null branch_id gives none, branch 7 gives one.
        EXPECT_EQ(f.select("MenuProductStation") != nullptr, c.setup["branch_id"] != nullptr)
            << c.name;
        // without a name or a category nothing is sent
        f.save();
        EXPECT_TRUE(f.posts(kNew).empty()) << c.name;
        // Both errors are expected from the same save, so the check must not stop at the first
        // invalid field.
        EXPECT_EQ(f.field(QStringLiteral("Name"))->input()->errorText(),
                  QStringLiteral("Required"));
        EXPECT_EQ(f.select("MenuProductCategory")->errorText(),
                  QStringLiteral("Select a category"));
        f.type(QStringLiteral("Name"), QStringLiteral("Latte"));
        f.save();
        EXPECT_TRUE(f.posts(kNew).empty()) << c.name;
        // Position 1 is Cake, hence category_id 4 in the expected body.
        f.select("MenuProductCategory")->activate(1);
        f.save();
        // Exactly one after three saves: the two invalid ones left nothing behind.
        ASSERT_EQ(f.posts(kNew).size(), 1u) << c.name;
        EXPECT_EQ(f.posts(kNew)[0].body, c.body) << c.name;
        ASSERT_TRUE(waitUntil([&] { return f.result.has_value(); }));
        EXPECT_EQ(*f.result, QVariant(true));
    }
}

// Keys the form has no field for are treated differently by level. Inside rows they return as they
// came (sku, code, kind); at product level id, media and source_note are dropped. Values keep
// their type, so available 1 is sent as 1 and the null description as null, while channels_present
// leaves as true although the record says false.
TEST(MenuProductEditorRecord, ServerKeysStayInRowsAndOnlyProductKeysAreSent) {
    EditorFixture f;
    const Json record = Json::parse(R"({
        "id": 9, "name": "Tea", "description": null, "category_id": 3, "media_asset_id": 4,
        "media": {"id": 4, "path": "/media/x.webp", "alt": "cup"}, "price": 1500,
        "sort_order": 2, "published": false, "available": 1, "reviewed": true,
        "show_in_pos": false, "show_on_homepage": true, "channels_present": false,
        "source_note": "Imported from the till", "preparation_station_id": 2,
        "variants": [{"id": 70, "name": "Large", "price": 500, "available": true, "sku": "L"}],
        "option_groups": [{"id": 80, "name": "Milk", "min_choices": 0, "max_choices": 1,
                           "values": [{"id": 81, "name": "Oat", "price": 250,
                                       "available": true, "code": "o"}],
                           "kind": "single"}]})");
    const Json stations = Json::parse(R"([{"id":1,"name":"Grill","active":true},
        {"id":2,"name":"Old bar","active":false},{"id":3,"name":"Closed","active":false}])");
    // media.select is granted because the image buttons are missing without it.
    f.open(setupWith(1, stations), {QStringLiteral("media.select")}, record);
    KitDropdown* station = f.select("MenuProductStation");
    ASSERT_TRUE(station);
    QStringList names;
    for (int i = 0; i < station->count(); ++i)
        names << station->entryText(i);
    // An inactive station is listed when the product uses it: "Old bar" is station 2 of the record
    // and stays, "Closed" is inactive and unused and is left out. The unassigned entry comes
    // first.
    EXPECT_EQ(names, (QStringList{QStringLiteral("General / Unassigned"), QStringLiteral("Grill"),
                                  QStringLiteral("Old bar")}));
    EXPECT_EQ(station->currentValue(), QVariant(qint64(2)));
    auto* note = f.editor->findChild<QLabel*>(QStringLiteral("MenuProductSourceNote"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), QStringLiteral("Imported from the till"));
    // the image goes: media_asset_id null
    auto* removeImage = f.editor->findChild<KitButton*>(QStringLiteral("MenuRemoveImage"));
    ASSERT_TRUE(removeImage);
    removeImage->click();
    deliverPostedEvents();
    // With the image gone there is nothing left to remove, so the button goes too, once the posted
    // events have run.
    EXPECT_FALSE(f.editor->findChild<KitButton*>(QStringLiteral("MenuRemoveImage")));
    f.save();
    ASSERT_EQ(f.posts(kNine).size(), 1u);
    // Product keys follow the form's order, with available before published, whereas rows keep the
    // order of the record: kind still stands after values.
    EXPECT_EQ(
        f.posts(kNine)[0].body,
        R"({"name":"Tea","description":null,"category_id":3,"media_asset_id":null,"price":1500,"sort_order":2,"available":1,"published":false,"reviewed":true,"show_in_pos":false,"show_on_homepage":true,"channels_present":true,"preparation_station_id":2,"variants":[{"id":70,"name":"Large","price":500,"available":true,"sku":"L"}],"option_groups":[{"id":80,"name":"Milk","min_choices":0,"max_choices":1,"values":[{"id":81,"name":"Oat","price":250,"available":true,"code":"o"}],"kind":"single"}]})");
}

// Category 99 is not among the setup's categories, so the record opens with nothing selected and
// has to be given a category before it can be saved.
TEST(MenuProductEditorRecord, StationLeftOutWithoutABranchAndCategoryMissingBlocksTheSave) {
    EditorFixture f;
    f.open(setupWith(), {},
           Json{{"id", 9}, {"name", "Tea"}, {"category_id", 99}, {"preparation_station_id", 2}});
    EXPECT_FALSE(f.select("MenuProductStation"));
    EXPECT_EQ(f.select("MenuProductCategory")->currentIndex(), -1);
    f.save();
    EXPECT_TRUE(f.posts(kNine).empty());
    EXPECT_EQ(f.select("MenuProductCategory")->errorText(), QStringLiteral("Select a category"));
    f.select("MenuProductCategory")->activate(0);
    f.save();
    ASSERT_EQ(f.posts(kNine).size(), 1u);
    const Json body = f.posts(kNine)[0].json();
    EXPECT_EQ(body["category_id"], 3);
    // The key must be absent, which differs from the null that stands for an unassigned station
    // when there is a branch.
    EXPECT_FALSE(body.contains("preparation_station_id"));
    EXPECT_FALSE(body.contains("id"));
}

// The switch is locked in a single situation: published is exactly true and products.archive is
// not granted. A published value of 1 does not count as published, so that record can still be
// switched.
TEST(MenuProductEditorRules, PublishedSwitchFollowsTheArchivePermission) {
    const struct {
        const char* name;
        std::optional<Json> record;
        QSet<QString> permissions;
        bool enabled;
    } cases[] = {
        {"published, no archive", Json{{"id", 9}, {"published", true}}, {}, false},
        {"published as 1, no archive", Json{{"id", 9}, {"published", 1}}, {}, true},
        {"hidden, no archive", Json{{"id", 9}, {"published", false}}, {}, true},
        {"published, archive",
         Json{{"id", 9}, {"published", true}},
         {QStringLiteral("products.archive")},
         true},
        {"new", std::nullopt, {}, true},
    };
    for (const auto& c : cases) {
        EditorFixture f;
        f.open(setupWith(), c.permissions, c.record);
        EXPECT_EQ(f.editor->publishedSwitch()->box()->isEnabled(), c.enabled) << c.name;
    }
    // a hidden product can be published by a user without the permission
    EditorFixture f;
    f.open(setupWith(), {},
           Json{{"id", 9}, {"name", "Tea"}, {"category_id", 3}, {"published", false}});
    // click() does nothing on a disabled box, so the true in the body also shows that the switch
    // was usable.
    f.editor->publishedSwitch()->box()->click();
    f.save();
    ASSERT_EQ(f.posts(kNine).size(), 1u);
    EXPECT_EQ(f.posts(kNine)[0].json()["published"], true);
}

// The limits are 15 sizes, 8 groups and 12 options in a group. A button is disabled on reaching
// its limit and comes back after one removal.
TEST(MenuProductEditorOptions, AddButtonsStopAtTheLimits) {
    EditorFixture f;
    f.open(setupWith(), {});
    MenuProductOptions* options = f.editor->options();
    for (int i = 0; i < 15; ++i) {
        // Checked before each click with i sizes present, so a button that stops too early fails
        // here and not just in the final count.
        ASSERT_TRUE(options->addSizeButton()->isEnabled()) << i;
        options->addSizeButton()->click();
    }
    EXPECT_EQ(options->sizeCards().size(), 15);
    EXPECT_FALSE(options->addSizeButton()->isEnabled());
    options->sizeCards()[3]->findChild<KitButton*>(QStringLiteral("MenuRemoveRow"))->click();
    EXPECT_TRUE(options->addSizeButton()->isEnabled());

    for (int i = 0; i < 8; ++i)
        options->addGroupButton()->click();
    EXPECT_EQ(options->groupCards().size(), 8);
    EXPECT_FALSE(options->addGroupButton()->isEnabled());
    QWidget* group = options->groupCards()[0];
    auto* addOption = group->findChild<KitButton*>(QStringLiteral("MenuAddOption"));
    // a new group starts with one option
    for (int i = 1; i < 12; ++i) {
        // i is the number of options already there: eleven clicks take the group from 1 to 12.
        ASSERT_TRUE(addOption->isEnabled()) << i;
        addOption->click();
    }
    EXPECT_FALSE(addOption->isEnabled());
    // Size cards and option cards both name their button MenuRemoveRow, so the search starts from
    // the group. The group's own button is MenuRemoveGroup.
    group->findChild<KitButton*>(QStringLiteral("MenuRemoveRow"))->click();
    EXPECT_TRUE(addOption->isEnabled());
    options->groupCards()[7]->findChild<KitButton*>(QStringLiteral("MenuRemoveGroup"))->click();
    EXPECT_TRUE(options->addGroupButton()->isEnabled());
}

// The third size is renamed and the first removed. The edit has to follow its row and not its
// position: "Large" must leave with id 3 as the second entry, after an unchanged M.
TEST(MenuProductEditorOptions, RemovingARowKeepsTheOthersEdits) {
    EditorFixture f;
    f.open(setupWith(), {},
           Json{{"id", 9},
                {"name", "Tea"},
                {"category_id", 3},
                {"variants", Json::parse(R"([{"name":"S","price":1,"available":true,"id":1},
                                             {"name":"M","price":2,"available":true,"id":2},
                                             {"name":"L","price":3,"available":true,"id":3}])")}});
    MenuProductOptions* options = f.editor->options();
    f.type(QStringLiteral("Size name"), QStringLiteral("Large"), options->sizeCards()[2]);
    options->sizeCards()[0]->findChild<KitButton*>(QStringLiteral("MenuRemoveRow"))->click();
    deliverPostedEvents();
    f.save();
    ASSERT_EQ(f.posts(kNine).size(), 1u);
    EXPECT_EQ(
        f.posts(kNine)[0].json()["variants"].dump(),
        R"([{"name":"M","price":2,"available":true,"id":2},{"name":"Large","price":3,"available":true,"id":3}])");
}

// Alone, the minimum may be 0 to 12 and the maximum 1 to 12. Together, the minimum may exceed
// neither the maximum nor the number of options, and that error stands under the minimum. A
// minimum of 13 over a maximum of 12 breaks both rules and shows the range error.
TEST(MenuProductEditorOptions, GroupRangesAndTheRuleAcrossThem) {
    const struct {
        const char* name;
        QString minimum;
        QString maximum;
        // Added to the one option a new group has. Five extra make six, so a minimum of 5 fails
        // against the maximum of 2 and not against the options; with none extra, a minimum of 2
        // fails against the single option.
        int extraOptions;
        // An empty error means the field shows none. A case with both empty is a valid one and is
        // expected to post.
        QString minimumError;
        QString maximumError;
    } cases[] = {
        {"minimum 13", QStringLiteral("13"), QStringLiteral("12"), 0, QStringLiteral("Enter 0–12"),
         QString()},
        {"maximum 0", QStringLiteral("0"), QStringLiteral("0"), 0, QString(),
         QStringLiteral("Enter 1–12")},
        {"minimum above maximum", QStringLiteral("5"), QStringLiteral("2"), 5,
         QStringLiteral("The minimum exceeds the maximum or the number of options"), QString()},
        {"minimum above the options", QStringLiteral("2"), QStringLiteral("3"), 0,
         QStringLiteral("The minimum exceeds the maximum or the number of options"), QString()},
        {"one of one", QStringLiteral("1"), QStringLiteral("1"), 0, QString(), QString()},
    };
    for (const auto& c : cases) {
        EditorFixture f;
        f.open(setupWith(), {}, Json{{"id", 9}, {"name", "Tea"}, {"category_id", 3}});
        MenuProductOptions* options = f.editor->options();
        options->addGroupButton()->click();
        QWidget* group = options->groupCards()[0];
        for (int i = 0; i < c.extraOptions; ++i)
            group->findChild<KitButton*>(QStringLiteral("MenuAddOption"))->click();
        // The names are filled so that the choice numbers are the one thing that can still be
        // invalid.
        f.type(QStringLiteral("Group name"), QStringLiteral("Milk"), group);
        for (QWidget* option : group->findChildren<QWidget*>(QStringLiteral("MenuOptionCard")))
            f.type(QStringLiteral("Option name"), QStringLiteral("Oat"), option);
        f.type(QStringLiteral("Minimum choices"), c.minimum, group);
        f.type(QStringLiteral("Maximum choices"), c.maximum, group);
        f.save();
        const bool valid = c.minimumError.isEmpty() && c.maximumError.isEmpty();
        EXPECT_EQ(f.posts(kNine).size(), valid ? 1u : 0u) << c.name;
        if (valid) {
            // the page closes after the save
            EXPECT_TRUE(waitUntil([&] { return f.result == QVariant(true); })) << c.name;
            // The group belongs to the page that has just closed, so its fields must not be read
            // any more.
            continue;
        }
        ASSERT_TRUE(f.editor) << c.name;
        EXPECT_EQ(f.field(QStringLiteral("Minimum choices"), group)->input()->errorText(),
                  c.minimumError)
            << c.name;
        EXPECT_EQ(f.field(QStringLiteral("Maximum choices"), group)->input()->errorText(),
                  c.maximumError)
            << c.name;
    }
    // Arabic text of the rule
    EditorFixture f;
    // After the fixture, whose constructor sets English, and before open(), so that the page is
    // built with Arabic labels.
    setAppLanguage(QStringLiteral("ar"));
    f.open(setupWith(), {}, Json{{"id", 9}, {"name", "Tea"}, {"category_id", 3}});
    f.editor->options()->addGroupButton()->click();
    QWidget* group = f.editor->options()->groupCards()[0];
    // Two choices against the one option of a new group. The names are left empty here, and the
    // rule's error still has to show.
    f.type(QStringLiteral("أقل عدد للاختيار"), QStringLiteral("2"), group);
    f.save();
    EXPECT_EQ(f.field(QStringLiteral("أقل عدد للاختيار"), group)->input()->errorText(),
              QStringLiteral("الحد الأدنى أكبر من الحد الأعلى أو من عدد الخيارات"));
}

// Without media.select the image is shown with no buttons. With it the picker opens, and
// media.update lets the picker edit, but neither of the two allows an upload.
TEST(MenuProductEditorImage, PickerNeedsSelectAndItsRowBecomesTheImage) {
    {
        EditorFixture f;
        f.open(setupWith(), {},
               Json{{"id", 9}, {"media", {{"id", 4}, {"path", "/media/a.webp"}, {"alt", "a"}}}});
        EXPECT_FALSE(f.editor->findChild<KitButton*>(QStringLiteral("MenuPickImage")));
        EXPECT_FALSE(f.editor->findChild<KitButton*>(QStringLiteral("MenuRemoveImage")));
        EXPECT_TRUE(f.editor->findChild<MenuImage*>());
    }
    EditorFixture f;
    f.open(setupWith(), {QStringLiteral("media.select"), QStringLiteral("media.update")},
           Json{{"id", 9}, {"name", "Tea"}, {"category_id", 3}});
    auto* pick = f.editor->findChild<KitButton*>(QStringLiteral("MenuPickImage"));
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->text(), QStringLiteral("Choose or upload image"));
    pick->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<MenuImagePicker*>(f.navigator.top()); }));
    auto* picker = qobject_cast<MenuImagePicker*>(f.navigator.top());
    EXPECT_FALSE(picker->canUpload());
    EXPECT_TRUE(picker->canEdit());
    // closed without a choice: nothing changes
    f.navigator.pop();
    deliverPostedEvents();
    EXPECT_FALSE(f.editor->findChild<MenuImage*>());
    pick->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<MenuImagePicker*>(f.navigator.top()); }));
    const std::string path = "/media/" + std::string(40, 'a') + ".webp";
    // resultOf wraps a row as the picker's answer, so the picker can be closed with a chosen image
    // without loading a list of images.
    f.navigator.pop(MenuImagePicker::resultOf(Json{{"id", 12}, {"path", path}, {"alt", "cup"}}));
    ASSERT_TRUE(waitUntil([&] { return f.editor->findChild<MenuImage*>() != nullptr; }));
    // The row carries a path without a host; the page puts the service's origin in front of it.
    EXPECT_EQ(f.editor->findChild<MenuImage*>()->address(),
              f.service.origin().toString() + QString::fromStdString(path));
    f.save();
    ASSERT_EQ(f.posts(kNine).size(), 1u);
    EXPECT_EQ(f.posts(kNine)[0].json()["media_asset_id"], 12);
}

} // namespace
