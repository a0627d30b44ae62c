// The kiosk menu offscreen over the loopback fake: saved copy first, offline line, first-time
// failure and retry, filter and search, grid columns, price labels, the details sheet, the
// administration page, and the mends (joined loads, a failed save, the token's origin).
#include "app/page_navigator.h"
#include "catalog/catalog_local_store.h"
#include "catalog/kiosk_menu_screen.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_test_support.h"
#include "design_system/kit_text_field.h"
#include "design_system/local_cached_image.h"
#include "design_system/local_image_cache.h"
#include "design_system/progress_ring.h"
#include "l10n/app_tr.h"
#include "menu/menu_admin_view.h"
#include "platform/preferences.h"
#include "support/accessible_names.h"
#include "support/app_harness.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QMap>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;
using harness::tap;

namespace {

// Drives KioskMenuScreen inside a PageNavigator against a fake service and reads the outcome from
// the screen's widgets, the saved preferences and the requests the service recorded. A test
// scripts the download answer, opens the screen and waits on a count of loadFinished signals; to
// look at the state before the answer, the handler is held in a Gate. The image cache, app
// settings and language are process-wide, so the fixture sets them up and puts them back around
// each test. Two tests without the fixture check the column and price rules directly.
const char* kDownload = "/api/v1/catalog/download";

// Numbers sit in left-to-right isolates and names in first-strong isolates on the kiosk's
// right-to-left screen.
QString ltr(const char* text) {
    // U+2066 opens a left-to-right isolate and U+2069 closes it. The marks are invisible but count
    // in comparisons, so ltr("3") is three characters long and a label without them does not
    // match.
    return QChar(0x2066) + QString::fromUtf8(text) + QChar(0x2069);
}
QString fsi(const char* text) {
    // U+2068 lets the first strongly directional character of the name choose the direction, so a
    // Latin name such as "iced latte" and an Arabic one both read correctly.
    return QChar(0x2068) + QString::fromUtf8(text) + QChar(0x2069);
}
QString dinar(const char* amount) {
    return ltr(amount) + QStringLiteral(" د.ع");
}
// The space and the parentheses stay outside both isolates, so they follow the direction of the
// surrounding Arabic text, while the name and the number keep their own.
QString chip(const char* name, const char* count) {
    return fsi(name) + QStringLiteral(" (") + ltr(count) + QStringLiteral(")");
}
QString counts(const char* categories, const char* items) {
    return ltr(categories) + QStringLiteral(" أقسام • ") + ltr(items) + QStringLiteral(" صنف");
}

// Holds scripted answers until the test lets them go.
class Gate {
public:
    // Counts the caller before blocking, so a test can tell from waiting() that the request has
    // arrived. The predicate covers an open() that came first, and spurious wake-ups. After 20
    // seconds the wait ends anyway and the handler answers, so a test that stops early cannot hang
    // the service for good. It blocks its thread, so it belongs in service handlers and not on the
    // test's own thread.
    void wait() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.wait_for(lock, 20s, [&] { return open_; });
    }
    // Lets go everyone waiting and stays open: nothing sets open_ back, so a later request in the
    // same test passes straight through.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    // Guards open_ and waiting_, which the handler and the test touch from different threads.
    // Mutable so that the const waiting() can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    // Counts arrivals and is not lowered when a waiter leaves, so it also includes handlers that
    // have already gone on.
    int waiting_ = 0;
};

// An 8 by 8 square in one colour. The picture-fitting test relies on both facts: it scales a
// QSize(8, 8) to find where the picture should lie and compares the centre pixel with dark cyan.
// PNG is lossless, so the colour comes back exactly.
QByteArray pngBytes() {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The std::string carries its own length, so the zero bytes inside the PNG survive the conversion.
FakeResponse imageAnswer() {
    return FakeResponse::text(200, pngBytes().toStdString(), "image/png");
}

// The tests lean on the details here. Cards come in item order, so cards()[0] is the only product
// with an image and cards()[2] the only one with variants. "latte" occurs in the name of item 10
// and, in capitals, in the description of item 11, which exercises the search. The first variant
// of item 12 costs 3000 but its cheapest 2500, which tells the sheet's opening price from the
// card's lowest price.
Json menuJson(const std::string& name = "مقهى الواحة") {
    Json menu = Json::parse(R"({"cafe_id":1,"version":3,"synced_at":"2026-12-01T08:00:00Z",
      "categories":[{"id":1,"name":"قهوة","slug":"coffee"},{"id":2,"name":"حلويات","slug":"sweets"}],
      "items":[
        {"id":10,"category_id":1,"name":"iced latte","price":3500,"image_url":"/media/latte.png"},
        {"id":11,"category_id":1,"name":"موكا","price":4000,"description":"Double LATTE shot"},
        {"id":12,"category_id":2,"name":"كيك","price":3000,
         "variants":[{"id":1,"name":"كبير","price":3000},{"id":2,"name":"وسط","price":2500},
                     {"id":3,"name":"صغير","price":2500}]}]})");
    menu["cafe_name"] = name;
    return menu;
}

// Kept outside the fixture because a Qt message handler is a plain function pointer and cannot
// carry a reference to the test object.
QStringList messages;
void capture(QtMsgType, const QMessageLogContext&, const QString& text) {
    messages << text;
}

// GoogleTest builds a new fixture object for each test, so the counters, the preferences and the
// service start afresh. Members are destroyed in reverse order of declaration: the navigator with
// its pages goes before the service, and the service before the gate. Keep that order when adding
// members.
class KioskMenuTest : public ::testing::Test {
protected:
    Gate gate; // outlives the service, whose handlers may wait on it
    QTemporaryDir root;
    FakeService service;
    PageNavigator navigator;
    // Shared by the screen and by the stores the tests create, so a catalog saved through one can
    // be loaded through the other.
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
    // The navigator disposes of the page, not the test. The QPointer turns null when the page is
    // deleted, which is how tests see that a closed screen is really gone.
    QPointer<KioskMenuScreen> screen;
    Settings savedSettings;
    // Number of loadFinished signals so far, whether the load succeeded or failed. A test that
    // opens a second screen has to set it back to zero.
    int finished = 0;

    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        LocalImageCache::configure({root.filePath("images"), {}});
        // Copied before the harness sets the service origin, so TearDown restores the settings as
        // they were before the test.
        savedSettings = appSettings();
        harness::useServiceOrigin(service.origin());
        // Scripted for every test because a finished download also fetches the menu's pictures in
        // advance, and the standard menu names this one.
        service.on("GET", "/media/latte.png", imageAnswer());
        // A page beneath the kiosk screen, so that closing the screen has somewhere to return to
        // and leaves a depth of 1.
        navigator.setHome(new QLabel(QStringLiteral("station")));
        navigator.resize(1000, 800);
        navigator.show();
    }
    void TearDown() override {
        // Comes first: a test that failed before opening the gate may have left a handler waiting,
        // and without this the service could stay blocked until the gate's time limit.
        gate.open();
        setAppLanguage(QStringLiteral("ar"));
        setAppSettings(savedSettings);
        LocalImageCache::configure({});
    }

    // The origin is the fixture's service, set explicitly rather than taken from the default, so a
    // test can point the default elsewhere. Passing std::nullopt makes a session that belongs to
    // no store.
    MobileSession session(std::optional<qint64> cafeId = 1) const {
        MobileSession s;
        s.token = QStringLiteral("kiosk-token");
        s.cafeId = cafeId;
        s.userId = 21;
        s.isKiosk = true;
        s.canViewMenu = true;
        s.origin = service.origin();
        return s;
    }

    // Goes through fromJson, so the saved copy is parsed in the same way as the tests' JSON, and
    // runs to its end, so the copy is in place when the screen opens afterwards.
    void saveCatalog(const Json& json) {
        runTask(
            SharedPrefsCatalogStore(preferences).saveCatalog(OfflineCatalogData::fromJson(json)));
    }

    // Connects before the push, so that a load ending at any time after the page is shown is
    // counted. Opening starts the first download, so answers and saved copies must be prepared
    // before this call.
    void open(bool canManage = false, std::optional<qint64> cafeId = 1) {
        screen = new KioskMenuScreen(session(cafeId), preferences, canManage);
        QObject::connect(screen, &KioskMenuScreen::loadFinished, [this] { ++finished; });
        navigator.push(screen);
    }
    // The count is a total since the counter was last zero, not the number of further loads: after
    // one load, waiting for the next takes waitForLoads(2). It also waits until no load is
    // running, so that the checks after it see a settled screen. The screen must still exist while
    // it polls.
    bool waitForLoads(int count = 1) {
        return waitUntil([&] { return finished >= count && !screen->isLoadRunning(); }, 30s);
    }
    void openLoaded(bool canManage = false) {
        service.on("GET", kDownload, FakeResponse::json(200, menuJson()));
        open(canManage);
        ASSERT_TRUE(waitForLoads());
    }

    // Reads the cards on the grid, not the filtered product list. With a catalog larger than the
    // window the result is shorter than filteredProducts().
    QStringList cardNames() const {
        QStringList names;
        for (KioskMenuProductCard* card : screen->cards())
            names << card->product().name;
        return names;
    }
    QStringList chipTexts() const {
        QStringList texts;
        for (QAbstractButton* chip : screen->chips())
            texts << chip->text();
        return texts;
    }
    // ensurePolished applies any pending style first; otherwise the palette could still hold the
    // colour from before the change.
    QRgb subtitleColour() const {
        screen->subtitleLabel()->ensurePolished();
        return screen->subtitleLabel()->palette().color(QPalette::WindowText).rgba();
    }
    // Counts what reached the service, so a load that joined a running one shows up as no
    // increase.
    size_t downloads() const { return service.requestsTo("GET", kDownload).size(); }
};

} // namespace

// Looks at the screen twice: with the saved copy while the download hangs, and after the download
// has failed with 503. The failure must leave the saved products in place and change only the line
// beneath the title.
TEST_F(KioskMenuTest, SavedCatalogShowsAtOnceAndTurnsOfflineInAmber) {
    setAppLanguage(QStringLiteral("en")); // the screen stays Arabic, right to left
    saveCatalog(menuJson("نسخة محفوظة"));
    service.on("GET", kDownload, [this](const RecordedRequest&) {
        gate.wait();
        return FakeResponse::json(503, Json{{"message", "down"}});
    });
    open();
    EXPECT_EQ(screen->layoutDirection(), Qt::RightToLeft);
    // Both halves matter: the saved catalog is in, and the request has reached the service but is
    // held there. What the next checks see can therefore come only from the saved copy.
    ASSERT_TRUE(waitUntil([&] { return screen->catalog() && gate.waiting() == 1; }));
    // Shown before the network answers.
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("نسخة محفوظة"));
    EXPECT_EQ(screen->subtitleLabel()->text(), counts("2", "3"));
    // The value is alpha, red, green, blue: FF is opaque and F59E0B the amber. It must be absent
    // now and present after the failure, so the colour is shown to change.
    EXPECT_NE(subtitleColour(), 0xFFF59E0Bu);
    // The pages of the body, as these tests read them: 0 while loading with nothing to show, 1 for
    // the failure with its retry button, 2 for the menu.
    EXPECT_EQ(screen->body()->currentIndex(), 2);

    gate.open();
    ASSERT_TRUE(waitForLoads());
    EXPECT_TRUE(screen->isOffline());
    EXPECT_EQ(screen->subtitleLabel()->text(), counts("2", "3") + QStringLiteral(" (أوفلاين)"));
    EXPECT_EQ(subtitleColour(), 0xFFF59E0Bu);
    EXPECT_EQ(cardNames().size(), 3);
    // With a saved copy on screen, a failed download counts as being offline and not as an error.
    EXPECT_FALSE(screen->errorText());
    const auto requests = service.requestsTo("GET", kDownload);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer kiosk-token");
}

// The saved copy belongs to store 5 and the session names no store, so it cannot be found by the
// session's id; the screen has to fall back on whichever catalog was saved last. The server's
// answer then replaces it.
TEST_F(KioskMenuTest, SessionWithoutAStoreShowsTheCatalogSavedLast) {
    Json other = menuJson("آخر محفوظ");
    other["cafe_id"] = 5;
    saveCatalog(other);
    service.on("GET", kDownload, [this](const RecordedRequest&) {
        gate.wait();
        return FakeResponse::json(200, menuJson("من الخادم"));
    });
    open(false, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return screen->catalog().has_value(); }));
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("آخر محفوظ"));
    gate.open();
    ASSERT_TRUE(waitForLoads());
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("من الخادم"));
    EXPECT_FALSE(screen->isOffline());
}

TEST_F(KioskMenuTest, FirstTimeOfflineShowsTheErrorAndRetryingOnlineShowsTheMenu) {
    // Stopped before the screen opens, so the first download cannot connect, and nothing has been
    // saved to fall back on.
    service.stop();
    open();
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("المنيو الرقمي"));
    ASSERT_TRUE(waitForLoads());
    EXPECT_FALSE(screen->catalog());
    EXPECT_FALSE(screen->subtitleLabel()->isVisible());
    EXPECT_EQ(screen->body()->currentIndex(), 1);
    EXPECT_EQ(screen->emptyText()->text(), KioskMenuScreen::offlineFailureText());
    ASSERT_TRUE(screen->retryButton()->isVisible());
    EXPECT_EQ(screen->retryButton()->text(), QStringLiteral("إعادة المحاولة"));
    // Offline means that a saved copy stands in for the download. Here there is none, so the error
    // page shows and this flag stays false.
    EXPECT_FALSE(screen->isOffline());

    // The session took its origin when the screen opened, so the retry can succeed only if the
    // service comes back at the same address.
    service.restart();
    service.on("GET", kDownload, FakeResponse::json(200, menuJson()));
    screen->retryButton()->click();
    // Two, because the failed first load has already been counted.
    ASSERT_TRUE(waitForLoads(2));
    EXPECT_EQ(screen->body()->currentIndex(), 2);
    EXPECT_FALSE(screen->errorText());
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("مقهى الواحة"));
    EXPECT_EQ(cardNames().size(), 3);
    // The download was saved for the next time.
    EXPECT_TRUE(runTask(SharedPrefsCatalogStore(preferences).loadCatalog(1)));
}

TEST_F(KioskMenuTest, NoProductsShowsAllWithZeroAndTheNoMatchText) {
    // The answer leaves out the store's name and the categories, so this also covers parsing a
    // catalog with those fields missing.
    service.on("GET", kDownload,
               FakeResponse::json(200, Json{{"cafe_id", 1}, {"items", Json::array()}}));
    open();
    ASSERT_TRUE(waitForLoads());
    EXPECT_TRUE(screen->searchField()->isVisible());
    EXPECT_EQ(chipTexts(), QStringList{chip("الكل", "0")});
    EXPECT_TRUE(screen->noMatchText()->isVisible());
    // With an empty search the quotes enclose nothing at all, not even isolate marks. A search
    // that has text is wrapped in them, as the filter test shows.
    EXPECT_EQ(screen->noMatchText()->text(), QStringLiteral("لا توجد أصناف مطابقة لـ \"\""));
    EXPECT_EQ(screen->subtitleLabel()->text(), counts("0", "0"));
}

// The search and the category are two independent filters that apply together: changing or
// clearing one leaves the other as it was.
TEST_F(KioskMenuTest, SearchAndCategoryChipsFilterTheGrid) {
    openLoaded();
    EXPECT_EQ(chipTexts(),
              (QStringList{chip("الكل", "3"), chip("قهوة", "2"), chip("حلويات", "1")}));
    QLineEdit* edit = screen->searchField()->lineEdit();
    // The spaces and the capital are deliberate. The match ignores both and looks at descriptions
    // too: "iced latte" matches by name, and the second product by "Double LATTE shot".
    edit->setText(QStringLiteral(" Latte "));
    EXPECT_EQ(cardNames(), (QStringList{QStringLiteral("iced latte"), QStringLiteral("موكا")}));
    // Chip counts ignore the search.
    EXPECT_EQ(chipTexts()[1], chip("قهوة", "2"));

    screen->chips()[2]->click(); // sweets: nothing matches the search there
    EXPECT_EQ(screen->selectedCategory(), 2);
    EXPECT_TRUE(cardNames().isEmpty());
    // The message quotes the search as typed, with its outer spaces, although the matching leaves
    // them out.
    EXPECT_EQ(screen->noMatchText()->text(),
              QStringLiteral("لا توجد أصناف مطابقة لـ \"") + fsi(" Latte ") + QStringLiteral("\""));
    edit->clear();
    // Clearing the text brings back only the dessert, because the category chosen above still
    // applies.
    EXPECT_EQ(cardNames(), QStringList{QStringLiteral("كيك")});
    screen->chips()[2]->click(); // tapping the selected chip keeps it
    EXPECT_EQ(screen->selectedCategory(), 2);
    EXPECT_TRUE(screen->chips()[2]->isChecked());
    // The first chip stands for all products and is represented by no selected category rather
    // than by an id of its own.
    screen->chips()[0]->click();
    EXPECT_FALSE(screen->selectedCategory());
    EXPECT_EQ(cardNames().size(), 3);
}

TEST(KioskMenuLayout, GridColumnsByWidth) {
    // The pairs sit on both sides of each threshold: 1150 gives five columns and 1149 four, 850
    // four and 849 three, 580 three and 579 two, 360 two and 359 one. The lower bound belongs to
    // the larger count, and a width of 0 still gives one column.
    const std::pair<int, int> cases[] = {{1400, 5}, {1150, 5}, {1149, 4}, {850, 4}, {849, 3},
                                         {580, 3},  {579, 2},  {360, 2},  {359, 1}, {0, 1}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(KioskMenuScreen::gridColumns(width), columns) << width;
}

TEST_F(KioskMenuTest, GridFollowsItsWidthAndOneColumnPutsTheImageBesideTheText) {
    openLoaded();
    ASSERT_TRUE(waitUntil([&] { return screen->grid()->width() > 0; }));
    // Compared with the rule and not with a fixed number, because the thresholds apply to the
    // grid's own width, which depends on the layout around it and not just on the window.
    EXPECT_EQ(screen->grid()->columns(), KioskMenuScreen::gridColumns(screen->grid()->width()));
    EXPECT_GT(screen->grid()->columns(), 1);
    KioskMenuProductCard* card = screen->cards()[0];
    EXPECT_FALSE(card->isOneColumn());
    // QRect::bottom() is the last row inside the rectangle, so a box over rows 0 to 99 has bottom
    // 99 and text right below it has top 100. The added 1 also lets the two share a single row.
    EXPECT_LT(card->imageBox()->geometry().bottom(), card->details()->geometry().top() + 1);
    // The cell's height follows from its width: a card 230 wide is about 250 high, as 230 / 250 =
    // 0.92. The tolerance takes up the rounding to whole pixels.
    EXPECT_NEAR(double(card->width()) / card->height(), 0.92, 0.02);

    navigator.resize(340, 800);
    ASSERT_TRUE(waitUntil([&] { return screen->grid()->columns() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return screen->cards()[0]->isOneColumn(); }));
    // Fetched again because the grid may show the first product in another card after the change.
    // The card's layout is then activated so that the geometry read below is current.
    card = screen->cards()[0];
    QApplication::processEvents();
    card->layout()->activate();
    EXPECT_EQ(card->imageBox()->width(), 104);
    EXPECT_EQ(card->imageBox()->height(), card->height());
    // Right to left: the image at the start of the row is at the right.
    EXPECT_GT(card->imageBox()->geometry().left(), card->details()->geometry().left());
    // One column uses a flat cell: a card 312 wide is about 120 high, as 312 / 120 = 2.6.
    EXPECT_NEAR(double(card->width()) / card->height(), 2.6, 0.05);
}

// Cards side by side with and without a description, sizes, a category or an image: every cell
// of a line puts its picture at the same top with the same height.
TEST_F(KioskMenuTest, EveryCellOfALineHasThePictureAtTheSameTopAndHeight) {
    Json menu = menuJson();
    Json& items = menu["items"];
    // A copy, not a reference: the pushes below may move the array's elements, which would leave a
    // reference to one of them dangling.
    const Json sizes = items[2]["variants"];
    items.push_back({{"id", 13}, {"category_id", 2}, {"name", "بسبوسة"}, {"price", 2000}});
    items.push_back({{"id", 14},
                     {"category_id", 1},
                     {"name", "فلات وايت"},
                     {"price", 4500},
                     {"description", "حليب مبخر"},
                     {"variants", sizes}});
    // The product without a category. The others vary description, variants and image, so
    // neighbours in a line have different amounts of text.
    items.push_back(
        {{"id", 15}, {"name", "ماء"}, {"price", 500}, {"image_url", "/media/latte.png"}});
    items.push_back({{"id", 16},
                     {"category_id", 2},
                     {"name", "تشيز كيك"},
                     {"price", 5000},
                     {"variants", sizes},
                     {"image_url", "/media/latte.png"}});
    items.push_back({{"id", 17}, {"category_id", 1}, {"name", "شاي"}, {"price", 1000}});
    service.on("GET", kDownload, FakeResponse::json(200, menu));
    // Tall enough to have all eight cards on the grid at once; the grid makes cards only for the
    // cells on screen, and the wait below needs eight. With three columns they take three lines.
    navigator.resize(1000, 1400);
    open();
    ASSERT_TRUE(waitForLoads());
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 8; }));
    QApplication::processEvents();
    ASSERT_GE(screen->grid()->columns(), 3);
    // Groups the cards by their top edge in grid coordinates, so cards with the same y form one
    // line, whatever the number of columns.
    QMap<int, QList<KioskMenuProductCard*>> lines;
    for (KioskMenuProductCard* card : screen->cards()) {
        // Brings the card's inner layout up to date, so that its image box is measured at its
        // final place.
        card->layout()->activate();
        lines[card->mapTo(screen->grid(), QPoint()).y()].append(card);
    }
    ASSERT_GE(lines.size(), 2);
    for (auto line = lines.cbegin(); line != lines.cend(); ++line) {
        const QList<KioskMenuProductCard*>& cells = line.value();
        const KioskMenuProductCard* first = cells.first();
        const QRect picture(first->imageBox()->mapTo(screen->grid(), QPoint()),
                            first->imageBox()->size());
        for (const KioskMenuProductCard* card : cells) {
            SCOPED_TRACE(card->product().name.toStdString() + " beside " +
                         first->product().name.toStdString());
            EXPECT_EQ(card->height(), first->height());
            const QWidget* box = card->imageBox();
            EXPECT_EQ(box->mapTo(screen->grid(), QPoint()).y(), picture.top());
            EXPECT_EQ(box->height(), picture.height());
            // Equal heights alone would also hold for boxes that had all collapsed; this asks for
            // a picture of more than a third of the card.
            EXPECT_GT(box->height(), card->height() / 3);
        }
    }
}

// A picture fits inside its box, whole, on a light ground: in a grid the box is wider than the
// picture and in one column taller, and what the picture leaves is light in both appearances.
TEST_F(KioskMenuTest, APictureFitsItsBoxOnALightGround) {
    service.on("GET", kDownload, FakeResponse::json(200, menuJson()));
    open();
    ASSERT_TRUE(waitForLoads());
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        kittest::applyTheme(mode, QStringLiteral("ar"));
        for (const int width : {1000, 420}) {
            SCOPED_TRACE(std::to_string(width) + (mode == ThemeMode::Dark ? " dark" : " light"));
            navigator.resize(width, 800);
            KioskMenuProductCard* card = nullptr;
            // The card is looked up again on each poll, because resizing may put another one
            // first, and value(0) gives null instead of failing while the list is empty. The
            // picture is loaded asynchronously, so the wait goes on until the card has it.
            ASSERT_TRUE(waitUntil([&] {
                QCoreApplication::processEvents();
                card = screen->cards().value(0);
                return card && card->image() && card->image()->hasImage();
            }));
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            const QWidget* box = card->imageBox();
            // The picture is square, so a square box would be filled completely and leave no
            // ground to look at.
            ASSERT_NE(box->width(), box->height());
            const QImage picture = card->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            const QRect place(box->mapTo(card, QPoint()), box->size());
            // Works out where the whole picture should lie. In a box of 200 by 120 the square
            // scales to 120 by 120, and centring it leaves 40 pixels of ground at the left and at
            // the right.
            QRect fitted(QPoint(), QSize(8, 8).scaled(place.size(), Qt::KeepAspectRatio));
            fitted.moveCenter(place.center());
            EXPECT_EQ(picture.pixel(place.center()), QColor(Qt::darkCyan).rgba());
            // The middle of each side of the box: the picture where it reaches, else the ground.
            const QPoint sides[] = {{place.left() + 2, place.center().y()},
                                    {place.right() - 2, place.center().y()},
                                    {place.center().x(), place.top() + 2},
                                    {place.center().x(), place.bottom() - 2}};
            int grounds = 0;
            for (const QPoint at : sides) {
                // Points well inside the picture are skipped, and the one-pixel inset keeps its
                // blended edge from deciding. In the 200 by 120 example the points near the top
                // and bottom fall in the picture and those at the left and right on the ground.
                if (fitted.adjusted(1, 1, -1, -1).contains(at))
                    continue;
                ++grounds;
                EXPECT_GT(qGray(picture.pixel(at)), 220) << at.x() << "," << at.y();
            }
            // A square fitted into any other rectangle touches two opposite sides and leaves the
            // other two free. Another number would mean that the lightness check ran on the wrong
            // points, or on none.
            EXPECT_EQ(grounds, 2);
        }
    }
    // The theme outlasts the test, so the light one is put back for those that follow.
    kittest::applyTheme(ThemeMode::Light, QStringLiteral("ar"));
}

// A screen reader names every control of the screen, and a product card by the product it
// shows now, also a card reused for another product as the grid scrolls.
TEST_F(KioskMenuTest, CardsAreNamedByTheProductTheyShow) {
    Json menu = menuJson();
    // Adds 300 products, ids 100 to 399, far more than the window can show, so the grid has to
    // scroll.
    for (int id = 100; id < 400; ++id)
        menu["items"].push_back({{"id", id},
                                 {"category_id", 1 + id % 2},
                                 {"name", "صنف " + std::to_string(id)},
                                 {"price", 1000}});
    service.on("GET", kDownload, FakeResponse::json(200, menu));
    open();
    ASSERT_TRUE(waitForLoads());
    screen->grid()->relayoutNow();
    EXPECT_TRUE(accessible::unnamedControls(screen).isEmpty())
        << accessible::unnamedControls(screen).join(QLatin1Char('\n')).toStdString();
    // Compares the spoken name with the product the card holds at that moment, so the same check
    // serves before and after scrolling.
    const auto expectNamesFollow = [&] {
        for (KioskMenuProductCard* card : screen->cards())
            EXPECT_EQ(accessible::nameOf(card), card->product().name);
    };
    expectNamesFollow();
    const QList<KioskMenuProductCard*> before = screen->cards();
    QScrollBar* bar = screen->grid()->verticalScrollBar();
    bar->setValue(bar->maximum());
    screen->grid()->relayoutNow();
    // The last id shows that the grid really reached its end, and so that the cards now stand for
    // other products than before.
    EXPECT_EQ(screen->cards().last()->product().id, 399);
    bool reused = false;
    for (KioskMenuProductCard* card : screen->cards())
        reused = reused || before.contains(card);
    // Without a card from the first set, the second name check would cover only newly made cards
    // and say nothing about a name left over from an earlier product.
    EXPECT_TRUE(reused);
    expectNamesFollow();
    EXPECT_TRUE(accessible::unnamedControls(screen).isEmpty())
        << accessible::unnamedControls(screen).join(QLatin1Char('\n')).toStdString();
}

TEST_F(KioskMenuTest, ALargeCatalogMakesCardsOnlyForTheCellsOnScreen) {
    Json menu = menuJson();
    Json items = Json::array();
    for (int id = 1; id <= 3000; ++id)
        items.push_back({{"id", id},
                         {"category_id", 1 + id % 2},
                         {"name", "صنف " + std::to_string(id)},
                         {"price", 1000}});
    menu["items"] = items;
    service.on("GET", kDownload, FakeResponse::json(200, menu));
    open();
    ASSERT_TRUE(waitForLoads());
    screen->grid()->relayoutNow();
    // findChildren goes through all descendants, hidden ones included, so this counts the cards
    // that exist and not just those showing.
    const int made = int(screen->grid()->findChildren<KioskMenuProductCard*>().size());
    EXPECT_GT(made, 0);
    // A loose ceiling, far below the 3000 products: the number of cards has to depend on the
    // window and not on the catalog.
    EXPECT_LT(made, 60);
    EXPECT_EQ(screen->cards().first()->product().id, 1);

    // A search filters the rows: the matches show in the cards there are, none is made.
    screen->searchField()->lineEdit()->setText(QStringLiteral("صنف 299"));
    screen->grid()->relayoutNow();
    // The text matches 299 itself and 2990 to 2999, so 1 + 10 = 11. A name such as the one with
    // 1299 does not match, because the digits must follow the word and the space directly.
    EXPECT_EQ(screen->filteredProducts().size(), 11);
    EXPECT_EQ(cardNames().first(), QStringLiteral("صنف 299"));
    EXPECT_EQ(cardNames().size(), 11);
    EXPECT_LE(screen->grid()->findChildren<KioskMenuProductCard*>().size(), made);

    // The end of the whole menu, with the same cards.
    screen->searchField()->lineEdit()->clear();
    screen->grid()->relayoutNow();
    QScrollBar* bar = screen->grid()->verticalScrollBar();
    bar->setValue(bar->maximum());
    screen->grid()->relayoutNow();
    EXPECT_EQ(screen->cards().last()->product().id, 3000);
    // A little room is left for the end of the menu to need a few more cells than the start did;
    // ten cards are still nothing beside 3000 products.
    EXPECT_LE(screen->grid()->findChildren<KioskMenuProductCard*>().size(), made + 10);
}

TEST(KioskMenuPrices, FormatAndLabelsAsATable) {
    // Thousands are grouped, and decimals appear only when the price is not whole, then always
    // two. 2500.0004 is close enough to a whole number to lose them, while 2.998 is not: it is
    // rounded but keeps them, giving 3.00. The last row lies just above the largest signed 64-bit
    // integer, about 9.22e18.
    const std::pair<double, const char*> prices[] = {
        {1500, "1,500"},
        {2500.0004, "2,500"},
        {1234567.5, "1,234,567.50"},
        {0.25, "0.25"},
        {2.998, "3.00"},
        {0, "0"},
        {999.5, "999.50"},
        {1000000, "1,000,000"},
        // The sign stays with the digits: inside the isolate it is drawn in front of them.
        {-1500, "-1,500"},
        // Past the 64-bit range: formatted from the rounded real, never via an integer.
        {1e20, "100,000,000,000,000,000,000"},
        {9.3e18, "9,300,000,000,000,000,000"},
    };
    for (const auto& [price, text] : prices)
        EXPECT_EQ(KioskMenuScreen::formatPrice(price), dinar(text)) << price;

    struct Case {
        std::vector<double> variants;
        double price;
        const char* from; // the lead word when the variants' prices differ
        const char* amount;
    };
    // Variants take precedence over the product's own price, which is why that is set to 9999 or 0
    // where it must not show. Prices 3000, 2500 and 2500 differ, so the label leads with "from"
    // and the lowest; two equal ones give the plain amount. Only without variants does the
    // product's own 4250 count.
    const Case labels[] = {
        {{3000, 2500, 2500}, 9999, "من ", "2,500"},
        {{2500, 2500}, 9999, "", "2,500"},
        {{}, 4250, "", "4,250"},
        {{1250.5}, 0, "", "1,250.50"},
    };
    for (const Case& c : labels) {
        CatalogProduct product;
        product.price = c.price;
        for (double v : c.variants)
            product.variants.append({1, QStringLiteral("v"), v});
        EXPECT_EQ(KioskMenuScreen::priceLabel(product), QString::fromUtf8(c.from) + dinar(c.amount))
            << c.amount;
    }
}

// The card and the sheet show different prices for one product: the card the lowest of all
// variants, the sheet that of the variant chosen. Choosing in the sheet must not change the card.
TEST_F(KioskMenuTest, DetailsSheetSelectsTheFirstVariantAndFollowsTheChoice) {
    openLoaded();
    KioskMenuProductCard* cake = screen->cards()[2];
    ASSERT_EQ(cake->product().name, QStringLiteral("كيك"));
    EXPECT_EQ(cake->details()->priceLabel()->text(), QStringLiteral("من ") + dinar("2,500"));
    EXPECT_EQ(cake->details()->badgeLabel()->text(), ltr("3") + QStringLiteral(" خيارات"));
    tap(cake);
    // Held weakly because the sheet belongs to the screen and may be deleted once it closes.
    QPointer<KioskProductSheet> sheet = screen->detailsSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->layoutDirection(), Qt::RightToLeft);
    EXPECT_LE(sheet->card()->width(), 540);
    // The first variant is chosen on opening, so the price is its 3,000 and not the 2,500
    // advertised on the card.
    EXPECT_EQ(sheet->priceBox()->text(), dinar("3,000"));
    ASSERT_EQ(sheet->variantRows().size(), 3);
    EXPECT_TRUE(sheet->isRowMarked(0));
    EXPECT_FALSE(sheet->isRowMarked(1));

    tap(sheet->variantRows()[1]);
    // The rows behave as a single choice: marking the second takes the mark off the first.
    EXPECT_FALSE(sheet->isRowMarked(0));
    EXPECT_TRUE(sheet->isRowMarked(1));
    EXPECT_EQ(sheet->priceBox()->text(), dinar("2,500"));
    EXPECT_EQ(cake->details()->priceLabel()->text(), QStringLiteral("من ") + dinar("2,500"));
    // No image address: tapping the box opens nothing.
    tap(sheet->imageBox());
    EXPECT_FALSE(sheet->imageView());
    sheet->closeOverlay();

    // With an image: the image view, which a tap closes again.
    tap(screen->cards()[0]);
    sheet = screen->detailsSheet();
    ASSERT_TRUE(sheet && waitUntil([&] { return sheet->isVisible(); }));
    // Without variants there are no rows to choose from, and the price is the product's own.
    EXPECT_EQ(sheet->priceBox()->text(), dinar("3,500"));
    EXPECT_TRUE(sheet->variantRows().isEmpty());
    tap(sheet->imageBox());
    QPointer<KioskImageView> view = sheet->imageView();
    ASSERT_TRUE(view);
    // The catalog gives only the path "/media/latte.png"; the view must receive it completed with
    // the origin of the session's store.
    EXPECT_EQ(view->image()->url(), service.origin().toString() + "/media/latte.png");
    // Asks for more than the limit on purpose: the zoom is held at the maximum instead of being
    // refused.
    view->setZoom(10);
    EXPECT_EQ(view->zoom(), KioskImageView::kMaxZoom);
    tap(view->image());
    EXPECT_TRUE(waitUntil([&] { return !view; }));
}

// The screen keeps its dark glass look whatever the app's appearance: the grid, the details
// sheet and the image view are drawn alike in the light and the dark theme, also when the
// appearance changes while they are shown, and the backdrop is dark under the white names.
TEST_F(KioskMenuTest, TheDarkGlassLookWhateverTheAppsAppearance) {
    // Keeps animations from putting different frames into the grabs that are compared below.
    KitMotion::setReducedMotion(true);
    kittest::applyTheme(ThemeMode::Light, QStringLiteral("ar"));
    const auto picture = [&] {
        // Several rounds, because handling a theme or layout change can post further events, such
        // as repaints, that need a round of their own.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        deliverPostedEvents();
        return navigator.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    // Grabs the window in light, in dark and in light again. The second comparison catches
    // something that switching to dark left behind and switching back did not undo. The first grab
    // is returned, so that the caller can check single pixels of it.
    const auto sameInBoth = [&](const char* what) {
        SCOPED_TRACE(what);
        const QImage light = picture();
        kittest::applyTheme(ThemeMode::Dark, QStringLiteral("ar"));
        const QImage dark = picture();
        kittest::applyTheme(ThemeMode::Light, QStringLiteral("ar"));
        EXPECT_LT(kittest::differingFraction(light, dark), 0.002);
        EXPECT_LT(kittest::differingFraction(light, picture()), 0.002);
        return light;
    };
    // Without pictures, which arrive whenever they like.
    Json menu = menuJson();
    for (Json& item : menu["items"])
        item.erase("image_url");
    service.on("GET", kDownload, FakeResponse::json(200, menu));
    open();
    ASSERT_TRUE(waitForLoads());
    const QImage grid = sameInBoth("grid");
    // The backdrop in the bottom corner and the fill of a card under its name.
    EXPECT_LT(qGray(grid.pixel(grid.width() - 4, grid.height() - 4)), 60);
    KioskMenuProductCard* card = screen->cards().value(0);
    ASSERT_TRUE(card);
    // The grab is of the whole navigator, so the point near the card's top edge has to be
    // converted from card to navigator coordinates before reading its pixel.
    const QPoint inCard = card->mapTo(&navigator, QPoint(card->width() / 2, 6));
    EXPECT_LT(qGray(grid.pixel(inCard)), 90);

    tap(screen->cards()[2]);
    QPointer<KioskProductSheet> sheet = screen->detailsSheet();
    ASSERT_TRUE(sheet && waitUntil([&] { return sheet->isVisible(); }));
    const QImage details = sameInBoth("details");
    const QPoint inSheet = sheet->card()->mapTo(&navigator, QPoint(sheet->card()->width() / 2, 4));
    EXPECT_LT(qGray(details.pixel(inSheet)), 90);
    sheet->closeOverlay();
    // Takes the forced setting away again; it is static and would otherwise carry over into later
    // tests.
    KitMotion::setReducedMotion(std::nullopt);
}

TEST_F(KioskMenuTest, AdministrationOnlyWithTheRight) {
    openLoaded(false);
    EXPECT_FALSE(screen->manageButton());
    // Looks through the buttons themselves as well, so an administration button that is on the
    // screen but not returned by manageButton() would still be found.
    for (GlassIconButton* button : screen->findChildren<GlassIconButton*>())
        EXPECT_NE(button->toolTip(), QStringLiteral("إدارة المنيو"));
    navigator.pop();
    // Waits until the first screen is deleted before the second is opened, since both use the same
    // pointer and the same counter.
    ASSERT_TRUE(waitUntil([&] { return !screen; }));

    finished = 0;
    openLoaded(true);
    ASSERT_TRUE(screen->manageButton());
    EXPECT_EQ(screen->manageButton()->toolTip(), QStringLiteral("إدارة المنيو"));
    // Taken after the load has ended, so that a difference at the end can only come from visiting
    // the administration page.
    const size_t before = downloads();
    screen->manageButton()->click();
    QWidget* page = navigator.top();
    ASSERT_NE(page, screen.data());
    auto* view = page->findChild<MenuAdminView*>();
    ASSERT_TRUE(view);
    // The administration page must work with the kiosk's session: the same store and the same
    // token.
    EXPECT_EQ(view->api()->origin(), service.origin());
    EXPECT_EQ(view->api()->session().token, QStringLiteral("kiosk-token"));
    EXPECT_TRUE(page->findChild<QLabel*>() != nullptr);
    EXPECT_EQ(page->palette().color(QPalette::Window).rgba(), 0xFF090A0Fu);
    navigator.maybePop();
    EXPECT_EQ(navigator.top(), screen.data());
    // Coming back shows the menu as it was and does not itself ask for another download.
    EXPECT_EQ(downloads(), before);
}

// A load is already running when the F5 key and the refresh button are used. Neither may start a
// second download, but the pull indicator must show until the running one ends.
TEST_F(KioskMenuTest, ALoadAskedForWhileOneRunsJoinsIt) {
    saveCatalog(menuJson("محفوظ"));
    service.on("GET", kDownload, [this](const RecordedRequest&) {
        gate.wait();
        return FakeResponse::json(200, menuJson("جديد"));
    });
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->catalog() && gate.waiting() == 1; }));
    ASSERT_TRUE(screen->gridScroll()->isVisible());
    QTest::keyClick(screen->gridScroll(), Qt::Key_F5);
    EXPECT_TRUE(screen->pullIndicator()->isVisible());
    EXPECT_TRUE(screen->pullIndicator()->isSpinning());
    screen->refreshButton()->click();
    gate.open();
    ASSERT_TRUE(waitForLoads());
    // One signal and one request for the whole sequence: whoever joins a load shares its end as
    // well.
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(downloads(), 1u);
    EXPECT_FALSE(screen->pullIndicator()->isVisible());
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("جديد"));

    // A pull after the load is a load of its own; the indicator spins until it ends.
    QTest::keyClick(screen->gridScroll(), Qt::Key_F5);
    EXPECT_TRUE(screen->pullIndicator()->isVisible());
    ASSERT_TRUE(waitForLoads(2));
    EXPECT_EQ(downloads(), 2u);
    EXPECT_FALSE(screen->pullIndicator()->isVisible());
}

TEST_F(KioskMenuTest, AFailedSaveStillShowsTheDownloadOnlineAndPrewarms) {
    // Preferences under a plain file: every write fails.
    QFile blocker(root.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    preferences = Preferences::open(root.filePath("blocker/prefs.json"));
    // Confirms that writing does fail with this path. If it worked, the rest of the test would
    // pass without covering a failed save.
    EXPECT_ANY_THROW(preferences->setInt("probe", 1));

    service.on("GET", kDownload, FakeResponse::json(200, menuJson()));
    messages.clear();
    const auto previous = qInstallMessageHandler(capture);
    open();
    // The results are kept in variables and asserted only after the old message handler is back. A
    // failing ASSERT leaves the test at once and would otherwise leave capture installed.
    const bool loaded = waitForLoads();
    const bool prewarmed =
        waitUntil([&] { return !service.requestsTo("GET", "/media/latte.png").empty(); });
    qInstallMessageHandler(previous);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(prewarmed);
    EXPECT_TRUE(screen->catalog());
    EXPECT_FALSE(screen->isOffline());
    EXPECT_FALSE(screen->errorText());
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("مقهى الواحة"));
    // The failed save is reported once in the log, and nowhere on the screen.
    const QStringList saveLines = messages.filter(QStringLiteral("[KioskMenu] save error: "));
    EXPECT_EQ(saveLines.size(), 1) << messages.join('\n').toStdString();
}

TEST_F(KioskMenuTest, TokenGoesToTheStoreOnlyAndCatalogTextsArePlain) {
    FakeService elsewhere;
    // The default service origin is another host than the session's store: the token must
    // follow the store, not the default.
    harness::useServiceOrigin(elsewhere.origin());
    elsewhere.on("GET", "/media/far.png", imageAnswer());
    // The private path is answered on the other host too, so that its absence from the requests
    // below shows the screen did not ask, not that the host had nothing to give.
    elsewhere.on("GET", "/api/v1/media/far.png", imageAnswer());
    service.on("GET", "/api/v1/media/own.png", imageAnswer());
    const std::string other = elsewhere.origin().toString().toStdString();
    Json menu = menuJson();
    // Four cases in turn: a public image on another host, a private one on another host, a private
    // one given as a path on the session's own store, and an address that cannot be parsed. The
    // first also carries markup in its name and description.
    menu["items"] = Json::array({
        {{"id", 1},
         {"name", "<b>bold</b>"},
         {"description", "<i>x</i>"},
         {"price", 1000},
         {"image_url", other + "/media/far.png"}},
        {{"id", 2},
         {"name", "private elsewhere"},
         {"price", 1000},
         {"image_url", other + "/api/v1/media/far.png"}},
        {{"id", 3},
         {"name", "own private"},
         {"price", 1000},
         {"image_url", "/api/v1/media/own.png"}},
        {{"id", 4}, {"name", "bad address"}, {"price", 1000}, {"image_url", "http://[bad"}},
    });
    service.on("GET", kDownload, FakeResponse::json(200, menu));
    open();
    ASSERT_TRUE(waitForLoads());
    // Waits for the two fetches that must happen, the public one elsewhere and the private one at
    // the store, before checking what must not.
    ASSERT_TRUE(waitUntil([&] {
        return !elsewhere.requestsTo("GET", "/media/far.png").empty() &&
               !service.requestsTo("GET", "/api/v1/media/own.png").empty();
    }));
    for (const RecordedRequest& r : elsewhere.requests())
        EXPECT_EQ(r.header("authorization"), "") << r.path;
    // A private address on another host is not fetched at all, rather than fetched without the
    // token.
    EXPECT_TRUE(elsewhere.requestsTo("GET", "/api/v1/media/far.png").empty());
    EXPECT_EQ(service.requestsTo("GET", "/api/v1/media/own.png")[0].header("authorization"),
              "Bearer kiosk-token");

    ASSERT_EQ(screen->cards().size(), 4);
    CardDetails* details = screen->cards()[0]->details();
    // Plain text format keeps a label from interpreting the catalog's tags; the name appears with
    // its angle brackets, exactly as it was sent.
    EXPECT_EQ(details->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(details->nameLabel()->text(), QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(details->descriptionLabel()->textFormat(), Qt::PlainText);
    // A bad address still shows the product, with the fallback.
    EXPECT_FALSE(screen->cards()[3]->image());
    EXPECT_EQ(screen->cards()[3]->imageBox()->objectName(), QStringLiteral("KioskCardImage"));
    tap(screen->cards()[0]);
    ASSERT_TRUE(screen->detailsSheet());
    // Checks every label in the sheet and not only the name, so a label added later with automatic
    // format detection fails here.
    for (QLabel* label : screen->detailsSheet()->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

TEST_F(KioskMenuTest, WhileLoadingTheRefreshIsDisabledAndShowsARing) {
    service.on("GET", kDownload, [this](const RecordedRequest&) {
        gate.wait();
        return FakeResponse::json(200, menuJson());
    });
    open();
    ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1; }));
    // Nothing has been saved, so there is no menu to show and the screen counts as loading. With a
    // saved copy the same running download leaves isLoading() false, as the first test shows.
    EXPECT_TRUE(screen->isLoading());
    EXPECT_EQ(screen->body()->currentIndex(), 0);
    EXPECT_FALSE(screen->refreshButton()->isEnabled());
    EXPECT_TRUE(screen->refreshRing()->isVisible());
    EXPECT_EQ(screen->refreshButton()->toolTip(), QStringLiteral("تحديث المنيو"));
    gate.open();
    ASSERT_TRUE(waitForLoads());
    EXPECT_TRUE(screen->refreshButton()->isEnabled());
    EXPECT_FALSE(screen->refreshRing()->isVisible());

    // The refresh runs a load of its own once the first has ended.
    screen->refreshButton()->click();
    ASSERT_TRUE(waitForLoads(2));
    EXPECT_EQ(downloads(), 2u);
}

// Closes the screen while its download is held. The load has to finish without the page: saving
// the catalog and fetching the pictures must not depend on the widget being alive.
TEST_F(KioskMenuTest, BackClosesTheScreenAndARunningLoadStillSavesAndPrewarms) {
    service.on("GET", kDownload, [this](const RecordedRequest&) {
        gate.wait();
        return FakeResponse::json(200, menuJson());
    });
    open();
    ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1; }));
    GlassIconButton* back = screen->findChild<GlassIconButton*>(QStringLiteral("KioskMenuBack"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toolTip(), QStringLiteral("العودة لمحطة الحضور"));
    back->click();
    // Waits for the page to be deleted before the gate opens, so the answer certainly arrives
    // after the screen is gone.
    ASSERT_TRUE(waitUntil([&] { return !screen; }));
    EXPECT_EQ(navigator.depth(), 1);

    gate.open();
    // The screen can no longer signal the end of the load, so the test polls its effects: the
    // catalog saved under store 1 and the request for the picture.
    EXPECT_TRUE(waitUntil([&] {
        return runTask(SharedPrefsCatalogStore(preferences).loadCatalog(1)).has_value() &&
               !service.requestsTo("GET", "/media/latte.png").empty();
    }));
}

TEST_F(KioskMenuTest, ALongDetailsSheetStaysWithinItsBoundsAndScrolls) {
    Json menu = menuJson();
    Json variants = Json::array();
    // Thirty variants at 1000, 2000 and so on up to 30000, more rows than the sheet can show
    // within its height limit.
    for (int i = 1; i <= 30; ++i)
        variants.push_back({{"id", i}, {"name", "حجم " + std::to_string(i)}, {"price", 1000 * i}});
    menu["items"][2]["variants"] = variants;
    service.on("GET", kDownload, FakeResponse::json(200, menu));
    open();
    ASSERT_TRUE(waitForLoads());
    // Opens the sheet by the screen's own method, without a tap on the card.
    QPointer<KioskProductSheet> sheet = screen->openDetails(screen->cards()[2]->product());
    ASSERT_TRUE(waitUntil([&] { return sheet && sheet->isVisible(); }));
    QApplication::processEvents();
    // The card may take 85 percent of the window's height plus 40 pixels: at 800 that is 680 + 40
    // = 720.
    EXPECT_LE(sheet->card()->height(), int(navigator.window()->height() * 0.85) + 40);
    EXPECT_LE(sheet->card()->width(), 540);
    auto* scroll = sheet->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // A maximum above zero means that the content is taller than the visible part, so the rows
    // that do not fit can be reached by scrolling.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(sheet->priceBox()->text(), dinar("1,000"));
}
