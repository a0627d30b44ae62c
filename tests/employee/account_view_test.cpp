// The My Account tab: what the page is made of for whom, the texts of its cards, and what
// the cards hand to the shell.
#include "app/page_navigator.h"
#include "design_system/choice_sheet.h"
#include "design_system/glass_list_tile.h"
#include "design_system/glass_overlay.h"
#include "design_system/image_upload_helper.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_motion.h"
#include "design_system/local_cached_image.h"
#include "design_system/status_pill.h"
#include "design_system/text_input_dialog.h"
#include "employee/account_documents_card.h"
#include "employee/account_multi_store_card.h"
#include "employee/account_requests_card.h"
#include "employee/account_view.h"
#include "employee/employee_shell.h"
#include "employee/employee_views_stack.h"
#include "l10n/app_tr.h"
#include "support/app_harness.h"
#include "support/fake_service.h"
#include "support/ui_wait.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A number in a left-to-right isolate, as the Arabic and Urdu lines carry it.
QString ltr(const char* text) {
    // The two marks are invisible but count in string comparisons, so a failed check can print an
    // expected and an actual value that look identical.
    return QChar(0x2066) + QString::fromUtf8(text) + QChar(0x2069);
}

using namespace harness;

// Nothing in the tests listens here. It is the base that relative image paths are expected to be
// resolved against; tests that load from a service replace it with that service's origin.
const QUrl kOrigin(QStringLiteral("https://store.kavlora.test"));

// Builds the overview by way of its JSON parser, so the tests cover absent keys as well as values.
// The keys of extra are set at the top level and replace whole entries: an extra "user" would
// displace the user argument rather than merge with it.
EmployeeOverview overviewOf(Json user, Json extra = Json::object()) {
    Json body = {{"store", {{"id", 12}, {"name", "Dijla"}}}, {"user", std::move(user)}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body[it.key()] = it.value();
    return EmployeeOverview::fromJson(body);
}

// Ids run from 1 to count, and store 1 is the current one. With stores(3), row 1 is therefore the
// row that must not switch, while rows 2 and 3 may.
Json stores(int count) {
    Json list = Json::array();
    for (int i = 1; i <= count; ++i)
        list.push_back({{"id", i}, {"name", "Store " + std::to_string(i)}, {"is_current", i == 1}});
    return list;
}

QString labelText(const QWidget* root, const QString& name) {
    auto* label = root->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<none>");
}

// Answers the picker with fixed bytes, counting what it is asked.
class FixedChooser : public ImageChooser {
public:
    // The counter belongs to the test body and is only pointed to. The chooser stays installed
    // until TearDown, after the body's locals are gone, so no pick may start once the body has
    // ended.
    explicit FixedChooser(int* calls)
        : calls_(calls) {}
    QCoro::Task<std::optional<PickedImage>> pickImage(ImageSource, ImagePickOptions,
                                                      QWidget*) override {
        // Counted before the answer is produced, so a test can tell that the picker was never
        // asked from a picked image that was not handed on. The source, options and parent are
        // ignored: whichever way of picking is chosen, the bytes are the same.
        ++*calls_;
        co_return PickedImage{QByteArray("jpeg-bytes"), QStringLiteral("image/jpeg"), {}};
    }

private:
    int* calls_;
};

// Holds the navigator that hosts the page and records what the page calls back with. Motion,
// theme, language, chooser and queued answers are process-wide state, so whatever a test changes
// there has to be undone in TearDown or it leaks into the next test.
class AccountViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Motion, theme and language are settled before the navigator and any page exist, so the
        // widgets are built in English and light from the start.
        KitMotion::setReducedMotion(true);
        applyKaveloraTheme(qApp, ThemeMode::Light, QStringLiteral("en"));
        setAppLanguage(QStringLiteral("en"));
        navigator = std::make_unique<PageNavigator>();
        navigator->resize(800, 900);
    }
    void TearDown() override {
        // The pages go first, while the theme, language and chooser they were built with are still
        // in place, and the events left behind by their closing are delivered before those globals
        // are reset.
        navigator.reset();
        deliverPostedEvents();
        ImageUploadHelper::setChooser(nullptr);
        // An answer queued but not consumed, for instance after a failed assertion, would
        // otherwise answer the first sheet or dialog of a later test.
        ChoiceSheet::clearNextAnswers();
        TextInputDialog::clearNextAnswers();
        KitMotion::setReducedMotion(std::nullopt);
        // Arabic is the language that the tests without this fixture put back too, so the tests
        // hand over in the same state whichever runs first.
        setAppLanguage(QStringLiteral("ar"));
        applyKaveloraTheme(qApp, ThemeMode::Light, QStringLiteral("ar"));
    }

    // Sets every callback to record into the fixture. A test that wants one absent has to null it
    // afterwards, as the composition test does for language and appearance.
    AccountView::Args args(EmployeeOverview overview) {
        AccountView::Args a;
        a.overview = std::move(overview);
        a.session.token = QStringLiteral("tok-9");
        a.session.origin = kOrigin;
        // Stays "staff" whatever role the overview's user has. The tiles that differ between tests
        // with different roles thus follow the user's role and not this one.
        a.session.role = QStringLiteral("staff");
        // The origin is given twice, in the session and on its own. A test that uses a fake
        // service must change both.
        a.origin = kOrigin;
        a.onSignOut = [this] { ++signOuts; };
        a.onSwitchStore = [this](qint64 id) { switched.append(id); };
        a.onRequestPhoneChange = [this](QString phone) { phones.append(phone); };
        a.onUploadDocument = [this](QString type, QString data) { uploads.append({type, data}); };
        a.onChangeLanguage = [this] { ++languageTaps; };
        a.onChangeAppearance = [this] { ++appearanceTaps; };
        return a;
    }

    // Replaces the navigator's home page on each call. Tests that show several pages finish with
    // one before showing the next and do not go back to the earlier pointer.
    AccountView* show(AccountView::Args a) {
        auto* view = new AccountView(std::move(a));
        navigator->setHome(view);
        navigator->show();
        deliverPostedEvents();
        return view;
    }

    std::unique_ptr<PageNavigator> navigator;
    int signOuts = 0;
    int languageTaps = 0;
    int appearanceTaps = 0;
    // Gathers across all pages shown in one test, so a loop that compares the whole list has to
    // clear it on every round.
    QList<qint64> switched;
    QList<QString> phones;
    QList<std::pair<QString, QString>> uploads;
};

// ---- Composition -------------------------------------------------------------------------

TEST_F(AccountViewTest, CompositionByRoleFlagsAndCallbacks) {
    // The order matters as much as the names, because the lists are compared element by element
    // with what the page reports.
    const QStringList withoutStores = {
        "AccountProfileCard",   "AccountEmploymentCard", "AccountDocumentsCard",
        "AccountRequestsCard",  "AccountTiles",          "AccountSignOutButton",
        "AccountDeletionEntry", "UpdateCheckTile",       "LegalLinks"};
    QStringList withStores = withoutStores;
    // Index 1 puts the stores card directly after the profile card and ahead of employment.
    withStores.insert(1, "AccountMultiStoreCard");
    const QStringList staff = {"AccountStaffDirectoryTile", "AccountApprovalsTile"};
    const QStringList device = {"AccountDeviceApprovalTile"};
    const QStringList looks = {"AccountLanguageTile", "AccountAppearanceTile"};
    // The role and userAdmin go into the user's JSON, while sessionAdmin goes into the session.
    // Keeping the two flags apart lets the table show which of them drives which part of the page.
    struct Case {
        const char* name;
        const char* role;
        bool userAdmin;
        bool sessionAdmin;
        int storeCount;
        bool language;
        bool appearance;
        bool storesCard;
        QStringList tiles;
        bool amber;
    };
    // The stores card comes with the user's own admin flag, the exact role "owner", or two stores.
    // The staff tiles come with that flag, "owner" or "manager". The session's flag brings the
    // platform entries and nothing else. "Owner" is the telling row: the crown and amber accent
    // ignore case, but the card and staff tiles do not, so it gets the first and misses the
    // others.
    const Case cases[] = {
        {"platform administrator by the user's flag", "employee", true, false, 1, true, true, true,
         QStringList{"PlatformAccountEntries"} + staff + device + looks, true},
        {"platform administrator by the session's flag", "staff", false, true, 1, true, true, false,
         QStringList{"PlatformAccountEntries"} + device + looks, false},
        {"two stores", "cashier", false, false, 2, true, true, true, device + looks, false},
        {"owner of one store", "owner", false, false, 1, true, true, true, staff + device + looks,
         true},
        {"Owner with a capital letter", "Owner", false, false, 1, true, true, false, device + looks,
         true},
        {"manager of one store", "manager", false, false, 1, true, true, false,
         staff + device + looks, false},
        {"admin alone", "admin", false, false, 1, true, true, false, device + looks, false},
        {"no callbacks", "staff", false, false, 1, false, false, false, device, false},
        {"appearance only", "staff", false, false, 1, false, true, false,
         device + QStringList{"AccountAppearanceTile"}, false},
        {"language only", "staff", false, false, 1, true, false, false,
         device + QStringList{"AccountLanguageTile"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountView::Args a = args(overviewOf(
            {{"id", 7}, {"name", "Sara"}, {"role", c.role}, {"is_platform_admin", c.userAdmin}},
            {{"stores", stores(c.storeCount)}}));
        a.session.isPlatformAdmin = c.sessionAdmin;
        // A missing callback is what removes the tile; there is no separate switch for it. Both
        // are present by default, so the rows with false have to take them away.
        if (!c.language)
            a.onChangeLanguage = nullptr;
        if (!c.appearance)
            a.onChangeAppearance = nullptr;
        AccountView* view = show(std::move(a));
        EXPECT_EQ(view->entryNames(), c.storesCard ? withStores : withoutStores);
        EXPECT_EQ(view->tileNames(), c.tiles);
        auto* profile = view->findChild<AccountProfileCard*>();
        ASSERT_NE(profile, nullptr);
        // Compares two booleans, so the rows without amber also check that the accent is some
        // other colour.
        EXPECT_EQ(profile->accent() == QColor::fromRgba(KitColors::amber), c.amber);
        auto* avatarIcon = view->findChild<KitIconView*>(QStringLiteral("AccountAvatarIcon"));
        ASSERT_NE(avatarIcon, nullptr);
        EXPECT_EQ(avatarIcon->iconName(), c.amber ? "crown" : "person");
    }
}

TEST_F(AccountViewTest, LanguageTileNamesTheNextLanguageAndTilesCallBack) {
    struct Case {
        const char* language;
        QString title;
    };
    // The tile offers the next language in its own script, in the cycle Arabic, English, Urdu and
    // back to Arabic. Each page is built after the language is set, so no row depends on a live
    // change of language.
    for (const Case& c : {Case{"ar", QStringLiteral("English")}, Case{"en", QStringLiteral("اردو")},
                          Case{"ur", QStringLiteral("العربية")}}) {
        SCOPED_TRACE(c.language);
        setAppLanguage(QString::fromLatin1(c.language));
        AccountView* view = show(args(overviewOf({{"id", 7}, {"name", "Sara"}})));
        auto* tile = view->findChild<GlassListTile*>(QStringLiteral("AccountLanguageTile"));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->titleLabel()->text(), c.title);
    }
    // The loop ends in Urdu, so English is restored and a fresh page built for the taps. Each
    // counter must read exactly 1, which also catches a tap that fires twice.
    setAppLanguage(QStringLiteral("en"));
    AccountView* view = show(args(overviewOf({{"id", 7}, {"name", "Sara"}})));
    tap(view->findChild<GlassListTile*>(QStringLiteral("AccountLanguageTile")));
    tap(view->findChild<GlassListTile*>(QStringLiteral("AccountAppearanceTile")));
    tap(view->findChild<QWidget*>(QStringLiteral("AccountSignOut")));
    EXPECT_EQ(languageTaps, 1);
    EXPECT_EQ(appearanceTaps, 1);
    EXPECT_EQ(signOuts, 1) << "at once, with no confirmation";
}

// The user is a manager because the directory and approvals tiles are not built for a plain staff
// member. Without that role the first two lookups would find nothing to tap.
TEST_F(AccountViewTest, TilesOpenTheirPagesOnTheShellsOrigin) {
    FakeService service; // the pages load from it as they open
    AccountView::Args a = args(overviewOf({{"id", 7}, {"name", "Sara"}, {"role", "manager"}}));
    a.session.origin = service.origin();
    a.origin = service.origin();
    AccountView* view = show(std::move(a));
    struct Case {
        const char* tile;
        const char* page;
    };
    for (const Case& c : {Case{"AccountStaffDirectoryTile", "StaffDirectoryScreen"},
                          Case{"AccountApprovalsTile", "ApprovalsScreen"},
                          Case{"AccountDeviceApprovalTile", "DeviceSetupScreen"},
                          Case{"AccountDeletionEntry", "AccountDeletionScreen"}}) {
        SCOPED_TRACE(c.tile);
        tap(view->findChild<QWidget*>(QString::fromLatin1(c.tile)));
        // Depth 2 is the account page plus the one just opened. It is asserted so that the class
        // check below cannot be reading the account page itself.
        ASSERT_EQ(navigator->depth(), 2);
        // The meta object gives the class of the actual page, so the screens can be checked by
        // name without including their headers.
        EXPECT_STREQ(navigator->top()->metaObject()->className(), c.page);
        // The page is taken off and its events delivered before the next tap, so every round
        // starts from depth 1 and no opened page is left when the fake service goes out of scope.
        navigator->pop();
        deliverPostedEvents();
    }
}

// The card is watched through a QPointer, which turns null when the widget is deleted. That tells
// a kept page from one rebuilt with the same texts, which the labels alone could not show.
TEST_F(AccountViewTest, RebuildsOnlyWhenWhatItShowsChanges) {
    AccountView::Args a = args(overviewOf({{"id", 7}, {"name", "Sara"}}));
    // Passed by copy, since the same arguments are needed again for the update that must change
    // nothing.
    AccountView* view = show(a);
    QPointer<QWidget> first = view->findChild<AccountProfileCard*>();
    view->update(a);
    deliverPostedEvents();
    EXPECT_TRUE(first) << "the same state keeps the page";
    AccountView::Args renamed = args(overviewOf({{"id", 7}, {"name", "Sara Ali"}}));
    view->update(renamed);
    deliverPostedEvents();
    EXPECT_FALSE(first);
    EXPECT_EQ(labelText(view, "AccountProfileName"), "Sara Ali");
    // Differs from the state just shown in this one flag. The check is that the view has taken
    // over the new arguments, not how the page looks while switching.
    AccountView::Args switching = renamed;
    switching.switching = true;
    view->update(switching);
    deliverPostedEvents();
    EXPECT_TRUE(view->args().switching);
}

// ---- Profile and employment --------------------------------------------------------------

TEST(AccountTexts, FormatSalary) {
    struct Case {
        std::optional<qint64> salary;
        QString arabic;
        QString english;
    };
    const Case cases[] = {
        {1500, ltr("1,500") + QStringLiteral(" د.ع"), QStringLiteral("1,500 IQD")},
        {1234567, ltr("1,234,567") + QStringLiteral(" د.ع"), QStringLiteral("1,234,567 IQD")},
        {999, ltr("999") + QStringLiteral(" د.ع"), QStringLiteral("999 IQD")},
        {-2500, ltr("-2,500") + QStringLiteral(" د.ع"), QStringLiteral("-2,500 IQD")},
        {-999, ltr("-999") + QStringLiteral(" د.ع"), QStringLiteral("-999 IQD")},
        {0, ltr("0") + QStringLiteral(" د.ع"), QStringLiteral("0 IQD")},
        {std::nullopt, QStringLiteral("لم يحدده المدير"), QStringLiteral("Not set")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english.toStdString());
        // Both languages are set inside the loop because formatSalary takes no language and reads
        // the app's current one.
        setAppLanguage(QStringLiteral("ar"));
        EXPECT_EQ(AccountEmploymentCard::formatSalary(c.salary), c.arabic);
        setAppLanguage(QStringLiteral("en"));
        EXPECT_EQ(AccountEmploymentCard::formatSalary(c.salary), c.english);
    }
    setAppLanguage(QStringLiteral("ur"));
    EXPECT_EQ(AccountEmploymentCard::formatSalary(1500),
              ltr("1,500") + QStringLiteral(" عراقی دینار"));
    EXPECT_EQ(AccountEmploymentCard::formatSalary(std::nullopt),
              QStringLiteral("مینیجر نے طے نہیں کیا"));
    // These tests run without the fixture, so they have to put the language back themselves.
    setAppLanguage(QStringLiteral("ar"));
}

TEST(AccountTexts, RoleText) {
    struct Case {
        const char* language;
        const char* role;
        bool admin;
        QString text;
    };
    // The admin flag wins over any role, as the cashier row shows. English then prints the stored
    // role in capitals, so "Manager" becomes "MANAGER". Arabic looks the role up without regard to
    // case, and a role it does not know, such as "driver", falls back to the general team member
    // text.
    const Case cases[] = {
        {"en", "owner", false, QStringLiteral("OWNER")},
        {"en", "employee", false, QStringLiteral("EMPLOYEE")},
        {"en", "Manager", false, QStringLiteral("MANAGER")},
        {"en", "cashier", true, QStringLiteral("Platform Super Admin")},
        {"ar", "owner", true, QStringLiteral("إدارة المنصة · سوبر أدمن")},
        {"ar", "Owner", false, QStringLiteral("مالك المتجر")},
        {"ar", "MANAGER", false, QStringLiteral("المدير العام")},
        {"ar", "supervisor", false, QStringLiteral("مشرف وردية")},
        {"ar", "cashier", false, QStringLiteral("أمين صندوق")},
        {"ar", "kitchen", false, QStringLiteral("فريق المطبخ")},
        {"ar", "driver", false, QStringLiteral("عضو الفريق")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.role);
        setAppLanguage(QString::fromLatin1(c.language));
        EmployeeUser user;
        user.role = QString::fromLatin1(c.role);
        user.is_platform_admin = c.admin;
        EXPECT_EQ(AccountProfileCard::roleText(user), c.text);
    }
    setAppLanguage(QStringLiteral("ar"));
}

// Shows the same card twice, first with only an id and a name, then with every field filled, so
// each default is set against the value that replaces it.
TEST_F(AccountViewTest, EmploymentDefaultsAndValues) {
    AccountView* bare = show(args(overviewOf({{"id", 7}, {"name", "Sara"}})));
    EXPECT_EQ(labelText(bare, "AccountJobTitle"), "Team Member");
    EXPECT_EQ(labelText(bare, "AccountJoinedAt"), "Pending documentation");
    EXPECT_EQ(labelText(bare, "AccountSalary"), "Not set");
    // The highlight marks a salary that is known. The placeholder must not carry it, while the
    // 1,500 below must.
    EXPECT_FALSE(bare->findChild<QLabel*>("AccountSalary")->property("highlighted").toBool());
    EXPECT_EQ(labelText(bare, "AccountStore"), "Dijla (#12)");
    // Without a phone the label is not built at all, as opposed to being left blank.
    EXPECT_EQ(bare->findChild<QLabel*>("AccountProfilePhone"), nullptr);

    AccountView* full = show(args(overviewOf({{"id", 7},
                                              {"name", "Sara"},
                                              {"email", "sara@kavlora.test"},
                                              {"phone", "0770 111"},
                                              {"job_title", "Barista"},
                                              {"joined_at", "2025-03-01T08:00:00Z"},
                                              {"salary", 1500}})));
    EXPECT_EQ(labelText(full, "AccountJobTitle"), "Barista");
    EXPECT_EQ(labelText(full, "AccountJoinedAt"), "2025-03-01T08:00:00Z") << "as received";
    EXPECT_EQ(labelText(full, "AccountSalary"), "1,500 IQD");
    EXPECT_TRUE(full->findChild<QLabel*>("AccountSalary")->property("highlighted").toBool());
    // Only the end is compared, so whatever the label puts before the number is left open here.
    EXPECT_TRUE(labelText(full, "AccountProfilePhone").endsWith("0770 111"));
    EXPECT_EQ(labelText(full, "AccountProfileEmail"), "sara@kavlora.test");
}

// The two paths come from different places, the portrait from the user and the ID front from the
// profile. Both are relative and must come out as the shell's origin followed by the path.
TEST_F(AccountViewTest, ImagesUseTheTokenAndResolvePathsAgainstTheShellsOrigin) {
    AccountView* view = show(args(overviewOf(
        {{"id", 7}, {"name", "Sara"}, {"portrait_url", "/api/v1/employee/documents/portrait"}},
        {{"profile",
          {{"has_id_front", true}, {"id_front_url", "/api/v1/employee/documents/id_front"}}}})));
    auto* avatar = view->findChild<LocalCachedImage*>(QStringLiteral("AccountAvatar"));
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->url(), "https://store.kavlora.test/api/v1/employee/documents/portrait");

    auto* thumb = view->findChild<QAbstractButton*>(QStringLiteral("AccountDocThumb_id_front"));
    ASSERT_NE(thumb, nullptr);
    thumb->click();
    // The preview is searched for from the window and not from the view, because an overlay need
    // not be a child of the page that opened it.
    auto* preview =
        navigator->window()->findChild<GlassOverlay*>(QStringLiteral("kitImagePreview"));
    ASSERT_NE(preview, nullptr);
    auto* image = preview->findChild<LocalCachedImage*>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->url(), "https://store.kavlora.test/api/v1/employee/documents/id_front");
    // The title label is matched by its text among all labels of the preview, so the check does
    // not depend on an object name.
    bool titled = false;
    for (QLabel* label : preview->findChildren<QLabel*>())
        titled = titled || label->text() == "National ID Front";
    EXPECT_TRUE(titled);
}

// ---- Documents and requests --------------------------------------------------------------

TEST_F(AccountViewTest, WithoutAProfileEveryDocumentAsksForAnUpload) {
    AccountView* view = show(args(overviewOf({{"id", 7}, {"name", "Sara"}})));
    for (const char* type : {"portrait", "id_front", "id_back"}) {
        SCOPED_TRACE(type);
        auto* upload =
            view->findChild<KitButton*>(QStringLiteral("AccountDocUpload_") + QLatin1String(type));
        ASSERT_NE(upload, nullptr);
        EXPECT_EQ(upload->text(), "Upload");
        EXPECT_EQ(
            view->findChild<QWidget*>(QStringLiteral("AccountDocVerified_") + QLatin1String(type)),
            nullptr);
    }
    EXPECT_EQ(labelText(view, "AccountRequestsEmpty"), "No previous change requests.");
}

// The three documents cover the combinations of flag and path: the portrait is verified without a
// path, the ID front verified with one, the ID back has a path but is not verified. The flag picks
// between badge and upload button, and the path only adds a thumbnail to a verified document.
TEST_F(AccountViewTest, VerifiedDocumentsShowTheBadgeAndAThumbnailOnlyWithAPath) {
    AccountView* view =
        show(args(overviewOf({{"id", 7}, {"name", "Sara"}},
                             {{"profile",
                               {{"has_portrait", true},
                                {"has_id_front", true},
                                {"id_front_url", "/api/v1/employee/documents/id_front"},
                                {"has_id_back", false},
                                {"id_back_url", "/api/v1/employee/documents/id_back"}}}})));
    auto* verified = view->findChild<StatusPill*>(QStringLiteral("AccountDocVerified_portrait"));
    ASSERT_NE(verified, nullptr);
    EXPECT_EQ(verified->text(), "Verified");
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("AccountDocThumb_portrait")), nullptr);
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("AccountDocUpload_portrait")), nullptr);
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("AccountDocThumb_id_front")), nullptr);
    // Not verified: an upload, whatever path the service still lists.
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("AccountDocUpload_id_back")), nullptr);
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("AccountDocThumb_id_back")), nullptr);
}

TEST_F(AccountViewTest, UploadHandsThePickedImageToTheShellAndNothingOnCancel) {
    int picks = 0;
    ImageUploadHelper::setChooser(std::make_unique<FixedChooser>(&picks));
    AccountView* view = show(args(overviewOf({{"id", 7}, {"name", "Sara"}})));

    // Queued before the click, since the sheet takes its answer when it opens. An empty answer
    // stands for the sheet being dismissed.
    ChoiceSheet::setNextAnswer(std::nullopt);
    view->findChild<KitButton*>(QStringLiteral("AccountDocUpload_id_back"))->click();
    // Waits until the sheet has really been asked. Without this the zero counts below would also
    // hold if the click had not been handled yet.
    ASSERT_TRUE(waitUntil([] { return ChoiceSheet::lastOptions().has_value(); }));
    deliverPostedEvents();
    EXPECT_EQ(picks, 0);
    EXPECT_TRUE(uploads.isEmpty());
    // English texts of the picker on an English screen.
    EXPECT_EQ(ChoiceSheet::lastOptions()->title, "Choose Upload Method");

    ChoiceSheet::setNextAnswer(1);
    view->findChild<KitButton*>(QStringLiteral("AccountDocUpload_id_back"))->click();
    ASSERT_TRUE(waitUntil([&] { return !uploads.isEmpty(); }));
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(uploads.front().first, "id_back");
    // The shell gets plain base64 of the raw bytes with no data-URL prefix: "jpeg-bytes" arrives
    // as "anBlZy1ieXRlcw==".
    EXPECT_EQ(uploads.front().second, QString::fromLatin1(QByteArray("jpeg-bytes").toBase64()));
}

// The last two requests carry an unknown status and none at all, and both must read as pending. A
// title names the phone if the request has one and is the general text otherwise; the note line
// appears only for the request that has a note.
TEST_F(AccountViewTest, RequestTitlesBadgesAndNotes) {
    AccountView* view = show(args(overviewOf(
        {{"id", 7}, {"name", "Sara"}},
        {{"profile",
          {{"requests",
            Json::array({{{"id", 1}, {"status", "approved"}, {"phone", "0770"}},
                         {{"id", 2}, {"status", "rejected"}, {"review_note", "Blurred photo"}},
                         {{"id", 3}, {"status", "on_hold"}},
                         {{"id", 4}}})}}}})));
    QStringList titles, badges, notes;
    for (QLabel* label : view->findChildren<QLabel*>(QStringLiteral("AccountRequestTitle")))
        titles << label->text();
    // Text and colour are joined into one string so that a right word on a wrong colour fails as
    // well. QColor::name() gives lowercase hex without alpha, hence the form of the expected
    // values.
    for (StatusPill* pill : view->findChildren<StatusPill*>(QStringLiteral("AccountRequestBadge")))
        badges << pill->text() + "@" + pill->color().name();
    for (QLabel* label : view->findChildren<QLabel*>(QStringLiteral("AccountRequestNote")))
        notes << label->text();
    EXPECT_EQ(titles, QStringList({"Phone: 0770", "Edit Request", "Edit Request", "Edit Request"}));
    EXPECT_EQ(badges, QStringList({"Approved@#10b981", "Rejected@#ef4444", "Pending@#f59e0b",
                                   "Pending@#f59e0b"}));
    EXPECT_EQ(notes, QStringList({"Admin note: Blurred photo"}));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("AccountRequestsEmpty")), nullptr);
}

TEST_F(AccountViewTest, PhoneDialogStartsFromThePhoneAndSendsTheTrimmedNumber) {
    AccountView* view =
        show(args(overviewOf({{"id", 7}, {"name", "Sara"}, {"phone", "0790000001"}})));
    auto* card = view->findChild<AccountRequestsCard*>();
    ASSERT_NE(card, nullptr);
    view->findChild<KitButton*>(QStringLiteral("AccountRequestEdit"))->click();
    auto* dialog = navigator->window()->findChild<TextInputDialog*>();
    ASSERT_NE(dialog, nullptr);
    // Guards the later visibility check: if a submit did close and delete the dialog, the pointer
    // reads null instead of dangling.
    QPointer<TextInputDialog> open(dialog);
    EXPECT_EQ(dialog->text(), "0790000001");
    EXPECT_EQ(TextInputDialog::lastOptions()->title, "Request Phone Update");

    // Spaces alone count as blank, so trimming has to come before the emptiness check. The dialog
    // stays open and nothing is sent.
    dialog->setText(QStringLiteral("   "));
    dialog->submit();
    deliverPostedEvents();
    EXPECT_TRUE(open && open->isVisible()) << "a blank number keeps the dialog open";
    EXPECT_TRUE(phones.isEmpty());

    dialog->setText(QStringLiteral(" 0770 "));
    dialog->submit();
    ASSERT_TRUE(waitUntil([&] { return !phones.isEmpty(); }));
    EXPECT_EQ(phones, QList<QString>{"0770"});

    // Reopened: the user's phone again, not what was typed.
    view->findChild<KitButton*>(QStringLiteral("AccountRequestEdit"))->click();
    EXPECT_EQ(TextInputDialog::lastOptions()->initialText, "0790000001");
    TextInputDialog* again = nullptr;
    // The first dialog may still be a child of the window although it has closed, so the visible
    // one is picked instead of the first one found.
    for (TextInputDialog* d : navigator->window()->findChildren<TextInputDialog*>())
        if (d->isVisible())
            again = d;
    ASSERT_NE(again, nullptr);
    again->cancel();
    deliverPostedEvents();
    // Still the one number from the first submit: cancelling must not send the prefilled phone.
    EXPECT_EQ(phones.size(), 1);

    // Without a phone the field starts empty.
    AccountView* none = show(args(overviewOf({{"id", 7}, {"name", "Sara"}})));
    none->findChild<KitButton*>(QStringLiteral("AccountRequestEdit"))->click();
    // QString compares a null and an empty string as equal, so either passes here.
    EXPECT_EQ(TextInputDialog::lastOptions()->initialText, QString());
}

// ---- Managed stores ----------------------------------------------------------------------

TEST_F(AccountViewTest, StoreRowsSwitchExceptTheCurrentOneAndWhileSwitching) {
    const Json aggregated = {
        {"total_stores", 3}, {"total_employees", 41}, {"today_shifts_count", 9}};
    for (bool switching : {false, true}) {
        SCOPED_TRACE(switching ? "switching" : "idle");
        switched.clear();
        AccountView::Args a = args(overviewOf({{"id", 7}, {"name", "Sara"}, {"role", "owner"}},
                                              {{"stores", stores(3)}, {"aggregated", aggregated}}));
        // The flag comes in with the arguments. The page does not set it itself, so the idle round
        // needs no shell to answer the switch.
        a.switching = switching;
        AccountView* view = show(std::move(a));
        tap(view->findChild<QWidget*>(QStringLiteral("AccountStoreRow_1")));
        tap(view->findChild<QWidget*>(QStringLiteral("AccountStoreRow_3")));
        deliverPostedEvents();
        EXPECT_EQ(switched, switching ? QList<qint64>{} : QList<qint64>{3});
        // Compares presence with the flag, so the busy mark has to be there in one round and
        // absent in the other.
        EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("AccountStoresSwitching")) != nullptr,
                  switching);
        EXPECT_EQ(labelText(view, "AccountTotalStaff"), "41");
        EXPECT_EQ(labelText(view, "AccountStoresTitle"), "Your Managed Stores");
    }
}

TEST_F(AccountViewTest, StoreFiguresOnlyWithAggregatedAndTheirUrduLabel) {
    // One store is enough for the card here because the user is a platform administrator, who also
    // gets a different title from the owner above. The rows do not depend on the aggregated
    // figures.
    AccountView* plain = show(args(overviewOf(
        {{"id", 7}, {"name", "Sara"}, {"is_platform_admin", true}}, {{"stores", stores(1)}})));
    EXPECT_EQ(plain->findChild<QWidget*>(QStringLiteral("AccountStoreFigures")), nullptr);
    EXPECT_NE(plain->findChild<QWidget*>(QStringLiteral("AccountStoreRow_1")), nullptr);
    EXPECT_EQ(labelText(plain, "AccountStoresTitle"), "Platform Branches");

    // The "total_employees" key is left out on purpose of the check below: the shifts figure has
    // to appear even when the figures are incomplete.
    const Json extra = {{"stores", stores(2)},
                        {"aggregated", {{"total_stores", 2}, {"today_shifts_count", 4}}}};
    struct Case {
        const char* language;
        QString label;
    };
    // Urdu shares the English label for this figure, so the third row expects English text on an
    // Urdu page.
    for (const Case& c :
         {Case{"ar", QStringLiteral("ورديات اليوم")}, Case{"en", QStringLiteral("Today's Shifts")},
          Case{"ur", QStringLiteral("Today's Shifts")}}) {
        SCOPED_TRACE(c.language);
        setAppLanguage(QString::fromLatin1(c.language));
        AccountView* view = show(args(overviewOf({{"id", 7}, {"name", "Sara"}}, extra)));
        EXPECT_EQ(labelText(view, "AccountTodayShiftsLabel"), c.label);
        EXPECT_EQ(labelText(view, "AccountTodayShifts"), "4");
    }
}

// ---- In the workspace ----------------------------------------------------------------------

TEST_F(AccountViewTest, TheWorkspaceTabHandsDocumentsPhonesAndSignOutToTheShell) {
    FakeService service;
    // Counts how often the overview is loaded, which is how the test sees the shell refresh after
    // a request has been accepted.
    int overviews = 0;
    service.on("GET", "/api/v1/employee/overview", [&overviews](const RecordedRequest&) {
        ++overviews;
        return FakeResponse::json(200,
                                  {{"store", {{"id", 12}, {"name", "Dijla"}}},
                                   {"user", {{"id", 7}, {"name", "Sara"}, {"phone", "0790"}}}});
    });
    service.on("POST", "/api/v1/employee/profile-request",
               FakeResponse::json(200, {{"success", true}}));
    int picks = 0;
    ImageUploadHelper::setChooser(std::make_unique<FixedChooser>(&picks));
    MobileSession s;
    s.token = QStringLiteral("tok-7");
    s.userId = 7;
    s.cafeId = 12;
    s.role = QStringLiteral("cashier");
    s.origin = service.origin();
    auto* shell = new EmployeeShell(
        s, [this] { ++signOuts; }, EmployeeApi(service.origin()), nullptr);
    navigator->setHome(shell);
    navigator->show();
    ASSERT_TRUE(waitUntil([&] { return !shell->isLoading(); }));
    shell->openAccount();
    deliverPostedEvents();
    auto* view = qobject_cast<AccountView*>(shell->views()->body(EmployeeTab::Account));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->origin(), service.origin());
    // The same list as the composition row without callbacks: a cashier gets no staff tiles, and
    // neither the language nor the appearance tile is present.
    EXPECT_EQ(view->tileNames(), QStringList({"AccountDeviceApprovalTile"}));

    ChoiceSheet::setNextAnswer(1);
    shown<KitButton>(view, QStringLiteral("AccountDocUpload_portrait"))->click();
    // Waits for the post, for the second overview load (the first was on opening) and for loading
    // to end. Going on earlier would press the phone button in the middle of the refresh.
    ASSERT_TRUE(waitUntil([&] {
        return !service.requestsTo("POST", "/api/v1/employee/profile-request").empty() &&
               overviews == 2 && !shell->isLoading();
    }));
    const Json sent = service.requestsTo("POST", "/api/v1/employee/profile-request")[0].json();
    // The whole body is compared, so a document upload must send its own field and no phone or
    // other document along with it.
    EXPECT_EQ(sent, Json({{"portrait", QByteArray("jpeg-bytes").toBase64().toStdString()}}));

    // Drops the document upload, so index 0 below is the phone request and the wait cannot be
    // satisfied by the earlier post.
    service.clearRequests();
    TextInputDialog::setNextAnswer(QStringLiteral("0771"));
    shown<KitButton>(view, QStringLiteral("AccountRequestEdit"))->click();
    ASSERT_TRUE(waitUntil(
        [&] { return !service.requestsTo("POST", "/api/v1/employee/profile-request").empty(); }));
    EXPECT_EQ(service.requestsTo("POST", "/api/v1/employee/profile-request")[0].json(),
              Json({{"phone", "0771"}}));

    tap(shown<QWidget>(view, QStringLiteral("AccountSignOut")));
    EXPECT_EQ(signOuts, 1);
}

TEST_F(AccountViewTest, AppearanceChangeRedrawsTheTileAndTheAvatarTint) {
    AccountView* view = show(args(overviewOf({{"id", 7}, {"name", "Sara"}})));
    // Looks the tile up afresh on each call, as a theme change can replace it, and gives an empty
    // name while no visible tile exists. That lets the wait below poll through the redraw without
    // touching an old widget.
    auto icon = [view] {
        auto* tile = view->findChild<GlassListTile*>(QStringLiteral("AccountAppearanceTile"));
        return tile && tile->isVisible() ? tile->iconView()->iconName() : QString();
    };
    // The icon stands for the mode a tap would lead to, not the current one, so it is the moon in
    // light mode and light_mode once dark.
    EXPECT_EQ(icon(), "dark_mode") << "a moon while light";
    applyKaveloraTheme(qApp, ThemeMode::Dark, QStringLiteral("en"));
    ASSERT_TRUE(waitUntil([&] { return icon() == "light_mode"; }));
}

TEST_F(AccountViewTest, AppearanceChangeMovesNothing) {
    // Small enough to scroll: the tile sits where the user scrolled it to.
    navigator->resize(900, 620);
    AccountView* view = show(args(overviewOf({{"id", 7}, {"name", "Sara"}})));
    auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("AccountViewScroll"));
    ASSERT_NE(scroll, nullptr);
    const auto tile = [view] {
        return shown<GlassListTile>(view, QStringLiteral("AccountAppearanceTile"));
    };
    ASSERT_NE(tile(), nullptr);
    // Without a scroll range, and a position above zero further down, the comparisons would hold
    // trivially and prove nothing.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    scroll->ensureWidgetVisible(tile());
    deliverPostedEvents();
    const int scrolled = scroll->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // Taken in the navigator's coordinates, so it notices a change in the height of anything above
    // the tile as well as a lost scroll position.
    const QPoint before = tile()->mapTo(navigator.get(), QPoint(0, 0));
    // The page starts light, so going dark and then light makes both rounds a real change of
    // theme.
    for (const ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
        SCOPED_TRACE(mode == ThemeMode::Dark ? "dark" : "light");
        // Kept for its address alone. Once a different tile is found the page has been redrawn,
        // and only then do the position checks say anything about the new widgets.
        GlassListTile* old = tile();
        applyKaveloraTheme(qApp, mode, QStringLiteral("en"));
        ASSERT_TRUE(waitUntil([&] { return tile() && tile() != old; }));
        deliverPostedEvents();
        EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
        EXPECT_EQ(tile()->mapTo(navigator.get(), QPoint(0, 0)), before);
    }
}

} // namespace
