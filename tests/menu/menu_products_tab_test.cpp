// The products tab against the loopback fake service.
#include "app/page_navigator.h"
#include "design_system/confirm_dialog.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kit_button.h"
#include "design_system/kit_text_field.h"
#include "design_system/snack_bar_host.h"
#include "l10n/app_tr.h"
#include "menu/menu_product_editor.h"
#include "menu/menu_products_tab.h"
#include "shared/async.h"
#include "support/fake_service.h"
#include "support/glyph_order.h"
#include "support/ui_wait.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace {

// Runs the products tab in a navigator against a service that answers the product list page by
// page, and checks the queries sent, the rows and cards that result, and the actions on them.
// Tests fill the shared Catalogue first; open() then loads page 1, and the tab pulls further pages
// by itself until the view is filled, the last page is reached or a page fails. Because pulls are
// queued after drawing, settle() has to run before queries are counted. Card texts and line
// cutting are checked on bare cards without a service. The language and the prepared dialog
// answers are global, so they are reset at the end.
const std::string kProducts = "/api/v1/admin/menu/products";

// The defaults give a published, available product in the category Tea, without an image. price is
// a Json so that tests can pass null.
Json product(long id, const char* name, bool published = true, Json price = 1500) {
    return Json{{"id", id},
                {"name", name},
                {"price", price},
                {"published", published},
                {"available", true},
                {"media", nullptr},
                {"category", {{"name", "Tea"}}}};
}

// Pages by number: the answer of each page, or a status to fail with.
struct Catalogue {
    // Taken by the service's handler when it reads a page and by the fixture when it changes one.
    std::mutex mutex;
    // A page that is not in the map is answered as an empty list with last_page 1, so a stray
    // request does not fail but does show up in queries().
    std::map<int, FakeResponse> pages;
};

struct TabFixture {
    explicit TabFixture(QSet<QString> granted = {}, const QString& language = QStringLiteral("en"))
        : permissions(std::move(granted)) {
        setAppLanguage(language);
        api = std::make_unique<MenuAdminApi>(service.origin(),
                                             MobileSession{.token = QStringLiteral("t")});
        // The handler keeps its own share of the catalogue. The fixture's pointer is declared
        // after the service and so destroyed before it; a reference to the member could be used
        // too late.
        service.on("GET", kProducts, [pages = catalogue](const RecordedRequest& request) {
            std::lock_guard lock(pages->mutex);
            const auto at = request.query.find("page=");
            // atoi stops at the first character that is no digit: "page=12&q=tea" gives 12. A
            // query without "page=" gives 0, which no test fills.
            const int page =
                at == std::string::npos ? 0 : std::atoi(request.query.c_str() + at + 5);
            const auto it = pages->pages.find(page);
            return it != pages->pages.end()
                       ? it->second
                       : FakeResponse::json(200, {{"items", Json::array()}, {"last_page", 1}});
        });
    }
    ~TabFixture() {
        // Answers left unused would otherwise be given to a dialog of the next test.
        ConfirmDialog::clearNextAnswers();
        setAppLanguage(QStringLiteral("ar"));
    }

    // Takes effect with the next request, so a page can be changed while the tab is open. lastPage
    // is a Json and not an int because one test sends values that are no page number.
    void page(int number, Json items, Json lastPage) {
        std::lock_guard lock(catalogue->mutex);
        catalogue->pages[number] = FakeResponse::json(
            200, {{"items", std::move(items)}, {"last_page", std::move(lastPage)}});
    }
    // Uses the same slot as page(), so a later page() with that number makes the page succeed
    // again, as the retry test does.
    void failPage(int number, FakeResponse response) {
        std::lock_guard lock(catalogue->mutex);
        catalogue->pages[number] = std::move(response);
    }

    // The size matters to the paging: the tab goes on pulling while the view is not filled. On
    // return the first load and the pulls that follow it are over.
    MenuProductsTab* open(QSize size = {900, 700}) {
        tab = new MenuProductsTab(
            api.get(), Json::parse(R"({"categories":[{"id":3,"name":"Tea"}]})"), permissions);
        navigator.setHome(tab);
        navigator.resize(size);
        navigator.show();
        settle();
        return tab;
    }

    // Until nothing runs and the pulls queued after drawing have had their turn.
    void settle() {
        EXPECT_TRUE(waitUntil([&] { return tab && !tab->isLoading(); }));
        // Being idle once is not the end, since drawing a page can queue the pull of the next.
        // Each round delivers what is queued and waits for the load that may have started.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            deliverPostedEvents();
            EXPECT_TRUE(waitUntil([&] { return tab && !tab->isLoading(); }));
        }
    }

    // In the order asked and with repeats, so comparing the whole list also catches a page
    // requested twice.
    std::vector<std::string> queries() const {
        std::vector<std::string> out;
        for (const RecordedRequest& r : service.requestsTo("GET", kProducts))
            out.push_back(r.query);
        return out;
    }
    // A row without an id counts as 0.
    QList<qint64> ids() const {
        QList<qint64> out;
        for (const Json& row : tab->items())
            out.append(row.value("id", 0L));
        return out;
    }
    // Null can also mean that the product is loaded but out of view, as cards exist just for
    // visible cells.
    MenuProductCard* card(qint64 id) const {
        for (MenuProductCard* c : tab->list()->cards())
            if (c->productId() == id)
                return c;
        return nullptr;
    }
    QLabel* label(const char* name) const {
        return tab->findChild<QLabel*>(QString::fromLatin1(name));
    }

    FakeService service;
    std::shared_ptr<Catalogue> catalogue = std::make_shared<Catalogue>();
    QSet<QString> permissions;
    PageNavigator navigator;
    std::unique_ptr<MenuAdminApi> api;
    QPointer<MenuProductsTab> tab;
};

// An empty search leaves a bare q without an equals sign. Otherwise a space becomes "+", and a
// typed "+" becomes %2B so that it does not read as a space. Arabic goes out as the
// percent-encoded bytes of its UTF-8 form.
TEST(MenuProductsQuery, PathsAndFormEncoding) {
    const struct {
        int page;
        QString search;
        QString path;
    } cases[] = {
        {1, QString(), QStringLiteral("products?page=1&q")},
        {1, QStringLiteral("tea"), QStringLiteral("products?page=1&q=tea")},
        {3, QStringLiteral("شاي & cake"),
         QStringLiteral("products?page=3&q=%D8%B4%D8%A7%D9%8A+%26+cake")},
        {12, QStringLiteral("a+b=c?"), QStringLiteral("products?page=12&q=a%2Bb%3Dc%3F")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuProductsTab::queryPath(c.page, c.search), c.path) << c.search.toStdString();
}

TEST(MenuProductsQuery, SearchTrimsReplacesTheListAndJumpsToTheTop) {
    TabFixture f;
    Json many = Json::array();
    // Twelve products make six rows of 138 px in two columns, 828 px in a window 400 px high, so
    // there is something to scroll.
    for (long id = 1; id <= 12; ++id)
        many.push_back(product(id, "Cake"));
    f.page(1, many, 1);
    f.open({900, 400});
    ASSERT_EQ(f.tab->items().size(), 12);
    QScrollBar* bar = f.tab->list()->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
    // Scrolled to the end first; without that the check for the top position below would prove
    // nothing.
    bar->setValue(bar->maximum());
    f.settle();
    // The service answers by page number and ignores q, so the result of the search is put in
    // place before the search is sent.
    f.page(1, Json::array({product(40, "Tea")}), 1);
    QLineEdit* field = f.tab->list()->searchField()->lineEdit();
    field->setText(QStringLiteral(" tea "));
    QTest::keyClick(field, Qt::Key_Return);
    // The list must equal the result alone: the twelve old rows are replaced and not added to.
    ASSERT_TRUE(waitUntil([&] { return f.ids() == QList<qint64>{40}; }));
    f.settle();
    EXPECT_EQ(f.queries().back(), "page=1&q=tea");
    EXPECT_EQ(f.tab->searchText(), QStringLiteral("tea"));
    EXPECT_EQ(bar->value(), 0);
    // an empty search lists everything again, with a bare q
    f.page(1, many, 1);
    field->clear();
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return f.tab->items().size() == 12; }));
    EXPECT_EQ(f.queries().back(), "page=1&q");
}

// One card a page does not fill the view, so the pages follow each other without scrolling. The
// exact list of queries shows that none is asked twice and that there is no page 4.
TEST(MenuProductsPaging, ShortPagesPullTheNextUpToTheLastPage) {
    TabFixture f;
    for (int page = 1; page <= 3; ++page)
        f.page(page, Json::array({product(page, "Tea")}), 3);
    f.open();
    EXPECT_EQ(f.queries(), (std::vector<std::string>{"page=1&q", "page=2&q", "page=3&q"}));
    EXPECT_EQ(f.ids(), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(f.tab->page(), 3);
}

TEST(MenuProductsPaging, AFilledViewWaitsForTheScroll) {
    TabFixture f;
    for (int page = 1; page <= 20; ++page) {
        Json items = Json::array();
        // Ids differ between pages, 200 to 205 on page 2 for example, since a repeated id would be
        // merged into the earlier row.
        for (int i = 0; i < 6; ++i)
            items.push_back(product(page * 100 + i, "Tea"));
        f.page(page, items, 20);
    }
    f.open({900, 500});
    const size_t asked = f.queries().size();
    EXPECT_LT(asked, 20u);
    // The pulls stopped because enough is left below the view, more than 320 px, and not because
    // the pages ran out.
    EXPECT_GT(f.tab->list()->remainingExtent(), 320);
    // scrolling to the end pulls one more page
    QScrollBar* bar = f.tab->list()->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return f.queries().size() > asked; }));
    f.settle();
    // Queries are counted from 0 and pages from 1. If two pages were asked before the scroll,
    // queries()[2] must be page 3.
    EXPECT_EQ(f.queries()[asked], "page=" + std::to_string(asked + 1) + "&q");
}

// An empty view is not a filled one, yet it must not keep pulling: page 1 is also the last page,
// so one query is the whole traffic.
TEST(MenuProductsPaging, EmptyStoreAsksOnePage) {
    for (const auto& [language, text] :
         {std::pair{QStringLiteral("en"), QStringLiteral("No products found.")},
          std::pair{QStringLiteral("ar"), QStringLiteral("لا توجد أصناف.")}}) {
        TabFixture f({}, language);
        f.page(1, Json::array(), 1);
        f.open();
        EXPECT_EQ(f.queries(), std::vector<std::string>{"page=1&q"});
        ASSERT_TRUE(f.label("MenuProductsEmpty"));
        EXPECT_TRUE(f.label("MenuProductsEmpty")->isVisible());
        EXPECT_EQ(f.label("MenuProductsEmpty")->text(), text);
    }
}

// Page 2 brings product 5 again after page 1 has shown it. The order becomes 5, 6, 7: product 5
// stays first with the name "New", and just 7 is appended.
TEST(MenuProductsPaging, AProductOnTwoPagesKeepsItsFirstPlaceWithTheLaterData) {
    TabFixture f;
    f.page(1, Json::array({product(5, "Old"), product(6, "Six")}), 2);
    f.page(2, Json::array({product(7, "Seven"), product(5, "New")}), 2);
    f.open();
    EXPECT_EQ(f.ids(), (QList<qint64>{5, 6, 7}));
    EXPECT_EQ(f.tab->items()[0]["name"], "New");
    // The card of the first place shows the later data.
    ASSERT_TRUE(f.card(5));
    EXPECT_EQ(f.card(5)->findChild<QLabel*>(QStringLiteral("MenuProductName"))->text(),
              QStringLiteral("New"));
}

// Retry goes on from the page that failed. The rows of pages 1 and 2 stay, and the message in the
// body of the 503 is what the user reads.
TEST(MenuProductsPaging, FailedPageThreeIsAskedAgainByRetry) {
    TabFixture f;
    f.page(1, Json::array({product(1, "A")}), 4);
    f.page(2, Json::array({product(2, "B")}), 4);
    f.failPage(3, FakeResponse::json(503, {{"message", "Menu is busy"}}));
    f.open();
    EXPECT_EQ(f.queries().back(), "page=3&q");
    EXPECT_EQ(f.tab->errorText(), QStringLiteral("Menu is busy"));
    EXPECT_EQ(f.ids(), (QList<qint64>{1, 2}));
    EXPECT_TRUE(f.label("MenuProductsError")->isVisible());
    // an error stops the automatic pulls
    const size_t asked = f.queries().size();
    f.settle();
    EXPECT_EQ(f.queries().size(), asked);
    // The page now succeeds and names itself as the last, where the earlier pages had announced 4.
    f.page(3, Json::array({product(3, "C")}), 3);
    auto* retry = f.tab->findChild<KitButton*>(QStringLiteral("MenuProductsRetry"));
    ASSERT_TRUE(retry && retry->isVisible());
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return f.ids().size() == 3; }));
    f.settle();
    // The first query after the error must be page 3 again, neither a restart at page 1 nor a jump
    // to page 4.
    EXPECT_EQ(f.queries()[asked], "page=3&q");
    EXPECT_TRUE(f.tab->errorText().isEmpty());
}

TEST(MenuProductsPaging, LastPageThatIsNoIntegerFailsWithTheRowsShown) {
    // A page number past what an int holds is no page number either.
    for (const Json& last : {Json("2"), Json(2.5), Json(nullptr), Json(2147483648),
                             Json(std::uint64_t(18446744073709551615u))}) {
        TabFixture f;
        f.page(1, Json::array({product(1, "A")}), last);
        f.open();
        EXPECT_EQ(f.ids(), QList<qint64>{1}) << last.dump();
        EXPECT_EQ(f.tab->errorText(), QStringLiteral("Could not complete the request."))
            << last.dump();
        // With no usable value the last page stays 1, so no further page is pulled while the row
        // of this answer remains visible.
        EXPECT_EQ(f.tab->lastPage(), 1);
        EXPECT_EQ(f.queries().size(), 1u);
    }
}

// products.update makes a card tappable, products.archive brings the hide and delete buttons, and
// products.create brings the add button. None of them brings what belongs to another.
TEST(MenuProductsCards, ControlsFollowThePermissions) {
    const struct {
        const char* name;
        QSet<QString> permissions;
        bool tappable;
        // Stands for the delete button on both cards and for the hide button on the published one.
        bool remove;
        bool add;
    } cases[] = {
        {"none", {}, false, false, false},
        {"update", {QStringLiteral("products.update")}, true, false, false},
        {"archive", {QStringLiteral("products.archive")}, false, true, false},
        {"create", {QStringLiteral("products.create")}, false, false, true},
    };
    for (const auto& c : cases) {
        TabFixture f(c.permissions);
        f.page(1, Json::array({product(1, "Shown"), product(2, "Hidden one", false)}), 1);
        f.open();
        for (qint64 id : {1, 2}) {
            ASSERT_TRUE(f.card(id)) << c.name;
            EXPECT_EQ(f.card(id)->isClickable(), c.tappable) << c.name;
            EXPECT_EQ(f.card(id)->deleteButton() != nullptr, c.remove) << c.name;
        }
        // hiding only what is shown
        EXPECT_EQ(f.card(1)->hideButton() != nullptr, c.remove) << c.name;
        // Product 2 is already hidden, so it has no hide button even when products.archive is
        // granted.
        EXPECT_FALSE(f.card(2)->hideButton()) << c.name;
        KitButton* add = f.tab->list()->addButton();
        EXPECT_EQ(add != nullptr, c.add) << c.name;
        if (add)
            EXPECT_EQ(add->text(), QStringLiteral("Add product"));
    }
}

TEST(MenuProductsCards, ARowWithoutAnIdOffersNoActions) {
    // Tapping it would open an empty new product; hiding or deleting would name product 0.
    TabFixture f({QStringLiteral("products.update"), QStringLiteral("products.archive")});
    // Both permissions are granted, so the missing id is the one reason left for the card to offer
    // nothing. The second row shows that its neighbours are not affected.
    Json anonymous = product(1, "No id");
    anonymous.erase("id");
    f.page(1, Json::array({anonymous, product(2, "Known")}), 1);
    f.open();
    ASSERT_EQ(f.tab->list()->cards().size(), 2);
    // Taken by position, since there is no id to look it up by.
    MenuProductCard* none = f.tab->list()->cards()[0];
    EXPECT_FALSE(none->isClickable());
    EXPECT_FALSE(none->hideButton());
    EXPECT_FALSE(none->deleteButton());
    ASSERT_TRUE(f.card(2));
    EXPECT_TRUE(f.card(2)->isClickable());
    EXPECT_TRUE(f.card(2)->deleteButton());
}

// 600 products in two columns are 300 rows of 138 px, 41,400 px in all. Cards exist for the few
// rows near the view, and the rest is accounted for by height alone.
TEST(MenuProductsGrid, CardsOnlyForVisibleCellsAndStateChangesKeepThem) {
    TabFixture f({QStringLiteral("products.archive")});
    Json many = Json::array();
    for (long id = 1; id <= 600; ++id)
        many.push_back(product(id, "Tea"));
    f.page(1, many, 1);
    f.open({900, 700});
    ASSERT_EQ(f.tab->items().size(), 600);
    const QList<MenuProductCard*> shown = f.tab->list()->cards();
    // Two columns of 138 px cells in 700 px, with the view's margin: a few dozen at most.
    EXPECT_EQ(f.tab->list()->columns(), 2);
    EXPECT_LT(shown.size(), 40);
    // 290 rows are 40,020 px. What lies below a 700 px view is about 40,700 px, so the check fails
    // if just the rows with cards were counted.
    EXPECT_EQ(shown.first()->productId(), 1);
    // The load-more distance counts the rows that have no card yet.
    EXPECT_GT(f.tab->list()->remainingExtent(), 290 * 138);

    // A failed hide: busy, then an error, and the same cards the whole time.
    f.service.on("POST", kProducts + "/1/archive", FakeResponse::json(500, {{"message", "No"}}));
    // Guarded pointers, because a deleted card reads null here. With bare pointers a new card at
    // the same address would look like the old one.
    QList<QPointer<MenuProductCard>> kept;
    for (MenuProductCard* card : shown)
        kept.append(card);
    ConfirmDialog::setNextAnswer(true);
    f.card(1)->hideButton()->click();
    ASSERT_TRUE(waitUntil([&] { return f.tab->errorText() == QStringLiteral("No"); }));
    f.settle();
    // Carries out a pending layout now, so the comparison sees the final cards and not those from
    // before the error line appeared.
    f.tab->list()->scrollArea()->relayoutNow();
    EXPECT_EQ(f.tab->list()->cards().size(), shown.size());
    for (int i = 0; i < kept.size(); ++i) {
        ASSERT_TRUE(kept[i]);
        // The same card in the same place: the busy state and the error may update a card but not
        // rebuild or reorder the list.
        EXPECT_EQ(f.tab->list()->cards().value(i), kept[i].data());
    }

    // The end of the grid reuses the cards that scrolled out.
    QScrollBar* bar = f.tab->list()->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    f.tab->list()->scrollArea()->relayoutNow();
    EXPECT_EQ(f.tab->list()->cards().last()->productId(), 600);
    // findChildren also finds hidden cards, so spare ones are counted. Jumping over the whole list
    // may add at most eight to the number first shown.
    EXPECT_LE(f.tab->list()->findChildren<MenuProductCard*>().size(), shown.size() + 8);
}

// The status looks at published first, and anything but exactly true reads as hidden. The row is
// unavailable when published turns to 1, and "Hidden" wins over "Unavailable".
TEST(MenuProductsCards, StatusPriceAndColumns) {
    setAppLanguage(QStringLiteral("en"));
    Json row = product(1, "Tea", true, 1000000);
    EXPECT_EQ(MenuProductCard::statusText(row), QStringLiteral("Available"));
    row["available"] = false;
    EXPECT_EQ(MenuProductCard::statusText(row), QStringLiteral("Unavailable"));
    row["published"] = 1;
    EXPECT_EQ(MenuProductCard::statusText(row), QStringLiteral("Hidden"));
    EXPECT_EQ(MenuProductCard::priceText(Json(1000000)), QStringLiteral("1,000,000 IQD"));
    // A missing price is shown as zero and not left blank.
    EXPECT_EQ(MenuProductCard::priceText(Json(nullptr)), QStringLiteral("0 IQD"));
    // A price past the 64-bit range is no integer: not a wrapped -1.
    EXPECT_EQ(MenuProductCard::priceText(Json(std::uint64_t(18446744073709551615u))),
              QStringLiteral("0 IQD"));
    // The largest signed 64-bit value is still a price and keeps its digits, which a way through
    // floating point would not preserve.
    EXPECT_EQ(MenuProductCard::priceText(Json(std::int64_t(9223372036854775807))),
              QStringLiteral("9,223,372,036,854,775,807 IQD"));
    // Urdu is expected to show the English status and currency; the other Arabic-script language
    // does not get the Arabic ones.
    setAppLanguage(QStringLiteral("ur"));
    EXPECT_EQ(MenuProductCard::statusText(row), QStringLiteral("Hidden"));
    EXPECT_TRUE(MenuProductCard::priceText(Json(250)).endsWith(QStringLiteral(" IQD")));
    setAppLanguage(QStringLiteral("ar"));
    EXPECT_EQ(MenuProductCard::statusText(row), QStringLiteral("مخفي"));
    EXPECT_TRUE(MenuProductCard::priceText(Json(250)).endsWith(QStringLiteral(" د.ع")));
    // Wider lists get more columns up to four: 1400 px and 2000 px give the same number.
    for (const auto& [width, columns] :
         {std::pair{300, 1}, std::pair{700, 2}, std::pair{1400, 4}, std::pair{2000, 4}})
        EXPECT_EQ(MenuProductsList::columnsFor(width), columns) << width;

    TabFixture f;
    // Neither category nor price, the barest row a card has to show.
    Json noCategory = product(2, "Cake", false, nullptr);
    noCategory.erase("category");
    f.page(1, Json::array({product(1, "Tea", true, 1000000), noCategory}), 1);
    f.open();
    // The line begins with an invisible left-to-right mark. It fixes the reading direction of the
    // English line even when the category name is Arabic.
    EXPECT_EQ(f.card(1)->findChild<QLabel*>(QStringLiteral("MenuProductStatus"))->text(),
              QStringLiteral("\u200ETea · Available"));
    EXPECT_EQ(f.card(1)->findChild<QLabel*>(QStringLiteral("MenuProductPrice"))->text(),
              QStringLiteral("1,000,000 IQD"));
    // Without a category the separator stays, with nothing in front of it.
    EXPECT_EQ(f.card(2)->findChild<QLabel*>(QStringLiteral("MenuProductStatus"))->text(),
              QStringLiteral("\u200E · Hidden"));
    EXPECT_EQ(f.card(2)->findChild<QLabel*>(QStringLiteral("MenuProductPrice"))->text(),
              QStringLiteral("0 IQD"));
}

// The category and status line is one line: too long for its card it ends in "…" where the
// line's own reading ends (the right in English, the left in Arabic), never in a cut word.
TEST(MenuProductsCards, StatusLineEndsInAnEllipsisInItsOwnDirection) {
    for (const char* language : {"en", "ar"}) {
        // Names the language in a failure message, as both passes run the same checks.
        SCOPED_TRACE(language);
        setAppLanguage(QString::fromLatin1(language));
        const bool arabic = std::string(language) == "ar";
        Json row = product(1, "Tea", true, 1500);
        row["available"] = false;
        row["category"] = {
            {"name", arabic ? "مشروبات ساخنة ومثلجة متنوعة" : "Assorted hot drinks"}};
        MenuProductCard card(nullptr);
        // The card has no parent to take a direction from, so it is set by hand to match the
        // language.
        card.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        card.setRow(row, {});
        card.resize(190, 120);
        card.show();
        // Lets the pending layout run, so the line is cut for the width the card now has.
        QCoreApplication::processEvents();
        auto* status = card.findChild<QLabel*>(QStringLiteral("MenuProductStatus"));
        ASSERT_NE(status, nullptr);
        // The label holds the shortened line, so its text is what is shown and not the full
        // category and status.
        const QString shown = status->text();
        // The last letter, past the invisible marks that close an isolated run.
        QString letters = shown;
        // Direction marks and isolates are of the category Other_Format and take no visible place.
        // They would hide the ellipsis from a plain endsWith; the check for an empty string keeps
        // back() valid.
        while (!letters.isEmpty() && letters.back().category() == QChar::Other_Format)
            letters.chop(1);
        ASSERT_TRUE(letters.endsWith(QStringLiteral("…"))) << shown.toStdString();
        EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), status->contentsRect().width());
        const QString painted =
            glyphOrder(shown, {0, shown.size()}, status->font(), status->layoutDirection());
        // The glyphs come in painted order from left to right. The reading end is therefore the
        // first glyph in Arabic and the last in English.
        EXPECT_EQ(arabic ? painted.front() : painted.back(), QChar(0x2026))
            << painted.toStdString();
    }
    // There is no fixture in this test to put the language back.
    setAppLanguage(QStringLiteral("ar"));
}

// The name paints at most two lines, in a box as high as they need (none cut at its top or
// bottom): a longer name ends in "…" where its last line's reading ends; a short one is shown
// as it is.
TEST(MenuProductsCards, NameIsTwoPaintedLinesAtMostEndingInAnEllipsis) {
    struct Case {
        const char* language;
        const char* name;
        // True for the names that need more than two lines at this card width; they must fill both
        // lines. The others must stay on one and unchanged.
        bool cut;
    };
    const Case cases[] = {
        {"en", "Iced caramel macchiato with oat milk, a double shot and vanilla syrup", true},
        {"ar", "لاتيه مثلج بالكراميل وحليب الشوفان مع جرعة مضاعفة من شراب الفانيليا والقرفة", true},
        {"en", "Tea", false},
        {"ar", "شاي", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setAppLanguage(QString::fromLatin1(c.language));
        const bool arabic = std::string(c.language) == "ar";
        MenuProductCard card(nullptr);
        card.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        card.setRow(product(1, c.name), {});
        card.resize(300, 138);
        card.show();
        QCoreApplication::processEvents();
        auto* name = card.findChild<QLabel*>(QStringLiteral("MenuProductName"));
        ASSERT_NE(name, nullptr);
        const QString shown = name->text();
        // Read from what the label paints, because the text alone does not tell how many lines
        // appear or where a letter lands.
        const QList<PaintedRun> runs = paintedRuns(name);
        const QList<qreal> places = paintedPlaces(runs, shown);
        ASSERT_FALSE(places.isEmpty()) << shown.toStdString();
        QList<qreal> baselines;
        // One line can be painted in several runs, for example when a character comes from another
        // font. Runs less than 1 px apart in height count as the same line, so the list ends up
        // with one entry per line.
        for (const PaintedRun& run : runs)
            if (!std::any_of(baselines.cbegin(), baselines.cend(),
                             [&](qreal y) { return std::abs(y - run.y) < 1; }))
                baselines << run.y;
        EXPECT_EQ(baselines.size(), c.cut ? 2 : 1);
        // A label lower than its size hint would cut the letters at the top or bottom.
        EXPECT_GE(name->height(), name->sizeHint().height());
        if (!c.cut) {
            EXPECT_EQ(shown, QString::fromUtf8(c.name));
            // What follows is about the ellipsis, which a short name does not have.
            continue;
        }
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // What is shown is the name's beginning (the joiner that keeps a letter's form before
        // the ellipsis aside).
        QString begun;
        // Rebuilds the plain beginning of the name: the ellipsis is chopped off, invisible marks
        // are skipped, and the line break that replaced a space turns back into one.
        for (const QChar ch : QStringView(shown).chopped(1))
            if (ch.category() != QChar::Other_Format)
                begun += ch == QLatin1Char('\n') ? QLatin1Char(' ') : ch;
        // Trimmed because the cut may fall just after a word and leave a space before the
        // ellipsis.
        EXPECT_TRUE(QString::fromUtf8(c.name).startsWith(begun.trimmed())) << shown.toStdString();
        // The ellipsis stands at the reading end of the last line.
        const qsizetype lastLine = shown.lastIndexOf(QLatin1Char('\n')) + 1;
        // Both start outside any real position, so the first painted letter replaces them.
        qreal low = 1e9;
        qreal high = -1e9;
        // A negative place marks a character that is not painted by itself, such as an invisible
        // mark, and is left out of the range.
        for (qsizetype i = lastLine; i < shown.size(); ++i)
            if (places.at(i) >= 0) {
                low = std::min(low, places.at(i));
                high = std::max(high, places.at(i));
            }
        // The ellipsis is the last character of the text. Its place must be the leftmost of the
        // line in Arabic and the rightmost in English.
        EXPECT_EQ(places.last(), arabic ? low : high);
    }
    setAppLanguage(QStringLiteral("ar"));
}

// The steps share one tab and build on each other: a cancelled delete, a hide, a delete and a hide
// that fails. A success reloads the list once; a cancelled or failed action leaves it alone.
TEST(MenuProductsActions, HideAndDeleteSendThenReload) {
    TabFixture f({QStringLiteral("products.archive")});
    f.page(1, Json::array({product(1, "Tea latte")}), 1);
    f.service.on("POST", kProducts + "/1/archive", FakeResponse::text(200, "{}"));
    f.service.on("DELETE", kProducts + "/1", FakeResponse::text(200, "{}"));
    f.open();
    // cancelled: nothing is sent
    ConfirmDialog::setNextAnswer(false);
    f.card(1)->deleteButton()->click();
    f.settle();
    EXPECT_TRUE(f.service.requestsTo("DELETE", kProducts + "/1").empty());
    // The number of list queries so far. One more is then the reload, told apart from the load by
    // open().
    size_t loads = f.queries().size();

    ConfirmDialog::setNextAnswer(true);
    f.card(1)->hideButton()->click();
    ASSERT_TRUE(waitUntil([&] { return f.queries().size() == loads + 1; }));
    f.settle();
    EXPECT_EQ(ConfirmDialog::lastOptions()->title, QStringLiteral("Hide product"));
    EXPECT_EQ(ConfirmDialog::lastOptions()->message, QStringLiteral("Tea latte"));
    ASSERT_EQ(f.service.requestsTo("POST", kProducts + "/1/archive").size(), 1u);
    // The hide posts an empty JSON object, while the delete further down has no body at all.
    EXPECT_EQ(f.service.requestsTo("POST", kProducts + "/1/archive")[0].body, "{}");

    loads = f.queries().size();
    ConfirmDialog::setNextAnswer(true);
    f.card(1)->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return f.queries().size() == loads + 1; }));
    f.settle();
    EXPECT_EQ(ConfirmDialog::lastOptions()->message,
              QStringLiteral("Are you sure you want to permanently delete \"Tea latte\"?"));
    EXPECT_TRUE(ConfirmDialog::lastOptions()->destructive);
    ASSERT_EQ(f.service.requestsTo("DELETE", kProducts + "/1").size(), 1u);
    EXPECT_EQ(f.service.requestsTo("DELETE", kProducts + "/1")[0].body, "");

    // a failed hide shows the message and reloads nothing
    f.service.on("POST", kProducts + "/1/archive",
                 FakeResponse::json(409, {{"message", "Already hidden"}}));
    // Counted again so that the checks below speak of the failed hide alone.
    loads = f.queries().size();
    ConfirmDialog::setNextAnswer(true);
    f.card(1)->hideButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !f.tab->errorText().isEmpty(); }));
    f.settle();
    EXPECT_EQ(f.tab->errorText(), QStringLiteral("Already hidden"));
    EXPECT_EQ(f.queries().size(), loads);
    EXPECT_EQ(f.ids(), QList<qint64>{1});
}

// A tap first fetches the whole product, because the row in the list lacks fields such as
// category_id. The editor is pushed after that fetch has succeeded.
TEST(MenuProductsActions, EditorOpensAfterTheFetchAndReloadsOnlyAfterASave) {
    TabFixture f({QStringLiteral("products.update"), QStringLiteral("products.archive")});
    f.page(1, Json::array({product(1, "Tea")}), 1);
    f.service.on("GET", kProducts + "/1",
                 FakeResponse::json(200, {{"id", 1}, {"name", "Tea"}, {"category_id", 3}}));
    f.open();
    // a failed fetch opens nothing
    f.service.on("GET", kProducts + "/1", FakeResponse::json(404, {{"message", "Gone"}}));
    // The signal is emitted directly, in place of a mouse click on the card.
    Q_EMIT f.card(1)->clicked();
    ASSERT_TRUE(waitUntil([&] { return !f.tab->errorText().isEmpty(); }));
    EXPECT_EQ(f.tab->errorText(), QStringLiteral("Gone"));
    // Depth 1 is the tab alone: the failed fetch pushed no page.
    EXPECT_EQ(f.navigator.depth(), 1);

    f.service.on("GET", kProducts + "/1",
                 FakeResponse::json(200, {{"id", 1}, {"name", "Tea"}, {"category_id", 3}}));
    // left without saving: no reload
    size_t loads = f.queries().size();
    Q_EMIT f.card(1)->clicked();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<MenuProductEditor*>(f.navigator.top()); }));
    // The tab counts as loading for as long as the editor is open. settle() would therefore wait
    // in vain here, and the test waits for the top page instead.
    EXPECT_TRUE(f.tab->isLoading());
    // Closed without a value, which the tab takes as nothing saved.
    f.navigator.pop();
    f.settle();
    EXPECT_EQ(f.queries().size(), loads);

    // saved: page 1 again with the current search
    f.page(1, Json::array({product(1, "Tea")}), 1);
    f.tab->list()->searchField()->setText(QStringLiteral("tea"));
    QTest::keyClick(f.tab->list()->searchField()->lineEdit(), Qt::Key_Return);
    // The search reloads the list itself, so loads is taken after it; otherwise its query could
    // pass for the reload after the save.
    ASSERT_TRUE(waitUntil([&] { return f.queries().back() == "page=1&q=tea"; }));
    f.settle();
    loads = f.queries().size();
    f.service.on("POST", kProducts + "/1", FakeResponse::text(200, "{}"));
    Q_EMIT f.card(1)->clicked();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<MenuProductEditor*>(f.navigator.top()); }));
    auto* editor = qobject_cast<MenuProductEditor*>(f.navigator.top());
    // Saved unchanged. The record has a name, and category 3 is in the setup, so the save is valid
    // and reaches the service.
    fireAndForget(editor->save(), "test");
    ASSERT_TRUE(waitUntil([&] { return f.queries().size() == loads + 1; }));
    // The reload keeps the search term and starts again at page 1.
    EXPECT_EQ(f.queries().back(), "page=1&q=tea");
    EXPECT_EQ(f.navigator.depth(), 1);
}

// A failed delete keeps the editor open with a message; a successful one closes it and reloads the
// list. products.update is needed to open the editor from the card.
TEST(MenuProductsActions, DeleteFromTheEditor) {
    TabFixture f({QStringLiteral("products.update"), QStringLiteral("products.archive")});
    f.page(1, Json::array({product(1, "Tea")}), 1);
    f.service.on("GET", kProducts + "/1",
                 FakeResponse::json(200, {{"id", 1}, {"name", "Tea"}, {"category_id", 3}}));
    f.service.on("DELETE", kProducts + "/1", FakeResponse::json(500, {{"message", "No"}}));
    f.open();
    const size_t loads = f.queries().size();
    Q_EMIT f.card(1)->clicked();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<MenuProductEditor*>(f.navigator.top()); }));
    auto* editor = qobject_cast<MenuProductEditor*>(f.navigator.top());
    auto* remove = editor->findChild<GlassIconButton*>(QStringLiteral("MenuEditorDeleteProduct"));
    ASSERT_TRUE(remove);
    ConfirmDialog::setNextAnswer(true);
    remove->click();
    // Looked up anew in each turn of the wait, since there may be no host for the page until the
    // first message is shown.
    SnackBarHost* snacks = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        snacks = SnackBarHost::forWidget(editor);
        return snacks && snacks->isShowing();
    }));
    // The editor uses its own fixed text here and not the "No" from the answer, unlike the tab,
    // which shows the server's message.
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Could not delete product."));
    EXPECT_EQ(snacks->currentDuration(), std::chrono::milliseconds(4000));
    // The same page is still on top, so the remove button found earlier can be clicked a second
    // time.
    EXPECT_EQ(f.navigator.top(), editor);

    f.service.on("DELETE", kProducts + "/1", FakeResponse::text(200, "{}"));
    ConfirmDialog::setNextAnswer(true);
    remove->click();
    // One reload for two attempts: the failed delete must not have caused one.
    ASSERT_TRUE(waitUntil([&] { return f.queries().size() == loads + 1; }));
    f.settle();
    EXPECT_EQ(f.navigator.depth(), 1);
    // Both attempts reached the service, the refused one and the one that succeeded.
    EXPECT_EQ(f.service.requestsTo("DELETE", kProducts + "/1").size(), 2u);
}

} // namespace
