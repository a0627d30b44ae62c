// The image library (picker, upload, image details) against the loopback fake service.
#include "app/page_navigator.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_list_tile.h"
#include "design_system/image_upload_helper.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_text_field.h"
#include "design_system/text_input_dialog.h"
#include "l10n/app_tr.h"
#include "menu/menu_fields.h"
#include "menu/menu_image_picker.h"
#include "menu/menu_media_editor.h"
#include "menu/menu_product_editor.h"
#include "platform/file_dialog_image_chooser.h"
#include "shared/async.h"
#include "support/fake_service.h"
#include "support/scripted_image_chooser.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

namespace {

// Drives the picker, the upload and the details editor as real widgets over HTTP, then compares
// what the page shows with the requests the service recorded. PickerFixture holds the service, the
// navigator and the client; UploadFixture and DetailsFixture derive from it and add their own
// answers. A test scripts its answers first, pushes the page with open() or edit(), waits with
// settle() or waitUntil(), and then looks at the result. A GET on this path lists images, a POST
// uploads one, and a POST on this path plus "/<id>" saves details.
const std::string kMedia = "/api/v1/admin/menu/media";

// Writes the id in hex, padded with zeros to 40 digits: 55 gives 38 zeros and "37". Different ids
// give different paths, so an address check also proves which row a picture belongs to.
std::string hexPath(int id) {
    std::string digits = QString::number(id, 16).rightJustified(40, u'0').toStdString();
    return "/media/" + digits + ".webp";
}

// `published` is a JSON boolean here, while fullRow() uses the number 1, so both spellings are
// covered. The sort order repeats the id.
Json row(int id, const std::string& alt, bool published = true) {
    return Json{{"id", id},       {"path", hexPath(id)}, {"alt", alt}, {"published", published},
                {"kind", "menu"}, {"sort_order", id}};
}

// The query must begin with "page=", because rfind with position 0 matches at the very start or
// not at all. stoi stops at the first non-digit, so "page=12&x=1" gives 12. Another query gives
// -1, which then shows up in loadedPages() instead of passing as a page.
int pageOf(const RecordedRequest& request) {
    const std::string prefix = "page=";
    return request.query.rfind(prefix, 0) == 0 ? std::stoi(request.query.substr(prefix.size()))
                                               : -1;
}

// Members are destroyed in reverse order, so `service`, declared first, goes last and is still
// there while the client and the pages are torn down.
struct PickerFixture {
    // The language is set before a page is built because the tests compare English texts; a test
    // for Arabic has to switch after this constructor has run. The navigator is really shown,
    // since the checks with isVisible() fail under a hidden window. Its height of 900 also bounds
    // how many rows fit on screen.
    PickerFixture() {
        setAppLanguage(QStringLiteral("en"));
        api = std::make_unique<MenuAdminApi>(service.origin(),
                                             MobileSession{.token = QStringLiteral("t")});
        navigator.setHome(new QLabel(QStringLiteral("home")));
        navigator.resize(700, 900);
        navigator.show();
    }
    // The chooser, the queued dialog answers and the language are shared by the whole process.
    // Without this reset a leftover answer or chooser would be picked up by the next test.
    ~PickerFixture() {
        ImageUploadHelper::setChooser(nullptr);
        TextInputDialog::clearNextAnswers();
        setAppLanguage(QStringLiteral("ar"));
    }

    // A library of `last` pages of two rows each (ids page*10+1 and page*10+2).
    void library(int last) {
        // `last` is captured by value because the handler runs long after library() has returned.
        // A page outside 1..last gets an empty list and the same last_page. Calling on() again for
        // the same path changes the answer, which tests use to break and repair the service
        // midway.
        service.on("GET", kMedia, [last](const RecordedRequest& r) {
            // Page 2 of library(3) holds ids 21 and 22, so a title tells which page its row came
            // from.
            const int page = pageOf(r);
            Json items = Json::array();
            if (page >= 1 && page <= last)
                for (int i = 1; i <= 2; ++i)
                    items.push_back(row(page * 10 + i, "image " + std::to_string(page * 10 + i)));
            return FakeResponse::json(200, {{"items", items}, {"last_page", last}});
        });
    }
    // Ignores the page number: a request for page 2 gets the same rows as page 1. Use library() or
    // an own handler where paging matters.
    void answer(Json page) { service.on("GET", kMedia, FakeResponse::json(200, std::move(page))); }

    // The first page is requested by opening alone; tests do not call load() for it. The callback
    // captures the fixture and stores what the page closes with, so the fixture must outlive the
    // page. The posted events are delivered here so that work queued by the push has run before
    // the test looks.
    MenuImagePicker* open(bool canUpload = true, bool canEdit = true) {
        picker = new MenuImagePicker(api.get(), canUpload, canEdit);
        navigator.push(picker, [this](const QVariant& value) { result = value; });
        deliverPostedEvents();
        return picker;
    }
    // A picker that has closed counts as settled, otherwise a wait after a successful choice would
    // run into its timeout. A true result therefore does not prove that `picker` still exists.
    bool settle() {
        return waitUntil([&] { return !picker || !picker->isBusy(); });
    }
    // Replaces the chooser for the whole process. Its calls are written to `log`, where a test can
    // read the source and the scaling options that were asked for.
    void choose(std::optional<PickedImage> picked) {
        ImageUploadHelper::setChooser(std::make_unique<ScriptedImageChooser>(log, picked));
    }
    // Keeps the order of arrival and the repeats, so {1, 2, 2} means that page 2 was asked twice.
    std::vector<int> loadedPages() const {
        std::vector<int> pages;
        for (const RecordedRequest& r : service.requestsTo("GET", kMedia))
            pages.push_back(pageOf(r));
        return pages;
    }
    std::vector<RecordedRequest> uploads() const { return service.requestsTo("POST", kMedia); }
    // Reads the tiles and not the rows. In a long list tiles exist just for the part on screen, so
    // the first and last titles depend on the scroll position. Needs a live picker.
    QStringList titles() const {
        QStringList out;
        for (GlassListTile* tile : picker->tiles())
            out << tile->titleLabel()->text();
        return out;
    }
    // isVisibleTo() asks whether the button would show if the picker did, so the answer does not
    // depend on whether the picker itself is on screen.
    bool offersMore() const { return picker->loadMoreButton()->isVisibleTo(picker); }
    // The upload opens the dialog itself and hands out no pointer, so it is looked up among the
    // application's widgets. The visibility check skips a dialog that was closed but not yet
    // deleted.
    static TextInputDialog* dialog() {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* found = qobject_cast<TextInputDialog*>(widget))
                if (found->isVisible())
                    return found;
        return nullptr;
    }
    // Empty both when nothing was returned and when the returned value is not a row. A test that
    // must tell these apart looks at `result`.
    std::optional<Json> chosen() const {
        return result ? MenuImagePicker::rowOf(*result) : std::nullopt;
    }

    FakeService service;
    PageNavigator navigator;
    std::unique_ptr<MenuAdminApi> api;
    // Becomes null when the page is deleted, which is how tests notice that it closed. Check it
    // before use after a choice or an upload.
    QPointer<MenuImagePicker> picker;
    // Written by the callback given in open(). A picker pushed by another page, such as the
    // product editor, does not report here.
    std::optional<QVariant> result;
    // Shared with the scripted choosers, so the record survives when ImageUploadHelper drops or
    // replaces one.
    std::shared_ptr<ChooserLog> log = std::make_shared<ChooserLog>();
};

TEST(MenuImagePickerLoad, ThreePagesOneAtATimeUntilTheLast) {
    PickerFixture f;
    f.library(3);
    f.open();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.loadedPages(), std::vector<int>({1}));
    EXPECT_EQ(f.titles(), QStringList({"image 11", "image 12"}));
    EXPECT_TRUE(f.offersMore());
    EXPECT_EQ(f.picker->loadMoreButton()->text(), QStringLiteral("Load more"));
    // Page 2 of 3 must leave the button in place and page 3 must hide it. Waiting inside the loop
    // matters, because a press during a running load sends nothing.
    for (int page = 2; page <= 3; ++page) {
        f.picker->loadMoreButton()->click();
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(f.offersMore(), page < 3) << page;
    }
    EXPECT_EQ(f.loadedPages(), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(f.titles(), QStringList({"image 11", "image 12", "image 21", "image 22", "image 31",
                                       "image 32"}));
    EXPECT_FALSE(f.picker->emptyLabel()->isVisibleTo(f.picker));
    // Nothing further once the last page is in.
    fireAndForget(f.picker->load(), "test");
    // A direct call still sends a request after the last page. What stops a user there is the
    // hidden button and not a check inside load().
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.loadedPages().size(), 4u) << "load() itself asks the next page";
}

TEST(MenuImagePickerLoad, EmptyLibrarySaysSoWithoutLoadMore) {
    for (const char* language : {"en", "ar"}) {
        // A new fixture for each language, because its constructor goes back to English. The
        // language is switched before open(), so the page is built in it.
        PickerFixture f;
        setAppLanguage(QString::fromLatin1(language));
        f.answer({{"items", Json::array()}, {"last_page", 1}});
        f.open();
        ASSERT_TRUE(f.settle());
        EXPECT_TRUE(f.picker->emptyLabel()->isVisibleTo(f.picker));
        EXPECT_EQ(f.picker->emptyLabel()->text(), std::string(language) == "en"
                                                      ? QStringLiteral("The library is empty.")
                                                      : QStringLiteral("مكتبة الصور فارغة."));
        EXPECT_FALSE(f.offersMore());
    }
    // A missing list reads as empty as well.
    PickerFixture f;
    // An answer without `items` must end in the empty state and not in an error, hence the check
    // that the error text is blank.
    f.answer({{"last_page", 1}});
    f.open();
    ASSERT_TRUE(f.settle());
    EXPECT_TRUE(f.picker->emptyLabel()->isVisibleTo(f.picker));
    EXPECT_TRUE(f.picker->errorText().isEmpty());
}

TEST(MenuImagePickerLoad, FailuresShowTheirTextAndLoadMoreAsksTheSamePage) {
    // Three ways to fail: an error status with a message, which is shown as sent; an error status
    // without one; and a 200 whose body is a list instead of an object. The last two fall back to
    // the page's own text.
    const struct {
        const char* name;
        FakeResponse response;
        QString text;
    } cases[] = {
        {"server message", FakeResponse::json(500, {{"message", "Media store is down"}}),
         QStringLiteral("Media store is down")},
        {"no message", FakeResponse::json(503, Json::object()),
         QStringLiteral("Could not load the image.")},
        {"not an object", FakeResponse::text(200, "[1]", "application/json"),
         QStringLiteral("Could not load the image.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PickerFixture f;
        f.library(2);
        f.open();
        ASSERT_TRUE(f.settle());
        // The answer is swapped after page 1 is in, so the failure hits page 2 while two rows are
        // already on screen.
        f.service.on("GET", kMedia, c.response);
        f.picker->loadMoreButton()->click();
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(f.picker->errorText(), c.text);
        EXPECT_TRUE(f.picker->errorLabel()->isVisibleTo(f.picker));
        EXPECT_EQ(f.titles().size(), 2) << "rows already loaded stay";
        ASSERT_TRUE(f.offersMore());
        // Repairs the service. The next press must ask page 2 again, giving {1, 2, 2}: a failed
        // load must not advance the page counter, or page 2 would be skipped and its rows lost.
        // The old error text has to go as well.
        f.library(2);
        f.picker->loadMoreButton()->click();
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(f.loadedPages(), std::vector<int>({1, 2, 2}));
        EXPECT_TRUE(f.picker->errorText().isEmpty());
        EXPECT_FALSE(f.offersMore());
    }
    // A first page that fails offers "Load more" as the retry of page 1.
    PickerFixture f;
    // With no rows loaded and a failure, the page must not claim that the library is empty, since
    // that is unknown. The button stays as the way to retry.
    f.service.on("GET", kMedia, FakeResponse::json(500, Json::object()));
    f.open();
    ASSERT_TRUE(f.settle());
    EXPECT_TRUE(f.offersMore());
    EXPECT_FALSE(f.picker->emptyLabel()->isVisibleTo(f.picker));
    f.library(1);
    f.picker->loadMoreButton()->click();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.loadedPages(), std::vector<int>({1, 1}));
    EXPECT_EQ(f.titles().size(), 2);
}

TEST(MenuImagePickerLoad, AnUnreadableLastPageKeepsTheRowsAndTheOldLastPage) {
    // A text, and page numbers past what an int holds.
    for (const Json& last : {Json("3"), Json(2147483648), Json(-2147483649),
                             Json(std::uint64_t(18446744073709551615u))}) {
        SCOPED_TRACE(last.dump());
        PickerFixture f;
        // The row itself is good and just `last_page` is bad. The row is kept and page 1 counts as
        // loaded, while the last page stays at 1. With 1 of 1 loaded there is no further page to
        // offer, although the error text shows.
        f.answer({{"items", Json::array({row(1, "one")})}, {"last_page", last}});
        f.open();
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(f.picker->errorText(), QStringLiteral("Could not load the image."));
        EXPECT_EQ(f.titles(), QStringList({"one"}));
        EXPECT_EQ(f.picker->loadedPage(), 1);
        EXPECT_EQ(f.picker->lastPage(), 1);
        EXPECT_FALSE(f.offersMore());
    }
}

TEST(MenuImagePickerLoad, ASecondPressWhileBusySendsNothing) {
    PickerFixture f;
    // Holds the answer to page 2 until the test opens the gate, which keeps the picker busy for as
    // long as the checks need. Should an ASSERT return early, `gate` is destroyed before `f`; an
    // abandoned promise makes its future ready, so the waiting handler is released before the
    // service goes.
    auto gate = std::make_shared<std::promise<void>>();
    // A shared future can be copied into the handler and waited on in more than one call.
    std::shared_future<void> open = gate->get_future().share();
    f.service.on("GET", kMedia, [open](const RecordedRequest& r) {
        // Page 1 passes freely, so the picker can open and settle before the gate matters.
        if (pageOf(r) == 2)
            open.wait();
        const int page = pageOf(r);
        return FakeResponse::json(200,
                                  {{"items", Json::array({row(page, "p")})}, {"last_page", 3}});
    });
    f.open();
    ASSERT_TRUE(f.settle());
    f.picker->loadMoreButton()->click();
    // Waits for the request to reach the service. It is recorded before its handler returns, so
    // from here on the load is known to be in flight.
    ASSERT_TRUE(waitUntil([&] { return f.loadedPages().size() == 2; }));
    EXPECT_TRUE(f.picker->isBusy());
    EXPECT_FALSE(f.picker->loadMoreButton()->isEnabled());
    EXPECT_FALSE(f.picker->uploadButton()->isEnabled());
    fireAndForget(f.picker->load(), "test");
    fireAndForget(f.picker->upload(), "test");
    EXPECT_TRUE(f.log->sources.isEmpty()) << "no chooser while a load runs";
    // A tap on a row while busy does not close the page.
    f.picker->choose(f.picker->rows().first());
    deliverPostedEvents();
    EXPECT_FALSE(f.result);
    // From here the held answer can arrive. The list {1, 2} afterwards shows that the load() made
    // while busy was dropped and not queued for later.
    gate->set_value();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.loadedPages(), std::vector<int>({1, 2}));
    EXPECT_EQ(f.picker->loadedPage(), 2);
}

TEST(MenuImagePickerRows, UnpublishedRowsAndButtonsByPermission) {
    for (const bool canUpload : {false, true})
        for (const bool canEdit : {false, true}) {
            SCOPED_TRACE(std::to_string(canUpload) + std::to_string(canEdit));
            PickerFixture f;
            // Three rows for three rules: one explicitly unpublished, one plain, and one with
            // neither `alt` nor `published` whose path is a full address on another host.
            f.answer(
                {{"items", Json::array({row(1, "Hidden cup", false), row(2, "Tea"),
                                        Json{{"id", 3},
                                             {"path", "https://elsewhere.example" + hexPath(3)}}})},
                 {"last_page", 1}});
            f.open(canUpload, canEdit);
            ASSERT_TRUE(f.settle());
            // Without the permission the button is not created at all, so callers must expect a
            // null pointer rather than a hidden button.
            EXPECT_EQ(f.picker->uploadButton() != nullptr, canUpload);
            if (canUpload)
                EXPECT_EQ(f.picker->uploadButton()->text(), QStringLiteral("Upload new image"));
            const QList<GlassListTile*> tiles = f.picker->tiles();
            ASSERT_EQ(tiles.size(), 3);
            EXPECT_EQ(f.titles(), QStringList({"Hidden cup", "Tea", ""}));
            EXPECT_EQ(tiles[0]->subtitleLabel()->text(), QStringLiteral("Unpublished"));
            EXPECT_TRUE(tiles[1]->subtitleLabel()->text().isEmpty());
            EXPECT_TRUE(tiles[2]->subtitleLabel()->text().isEmpty()) << "no flag is not false";
            for (GlassListTile* tile : tiles) {
                auto* edit = tile->findChild<GlassIconButton*>(QStringLiteral("MenuMediaEdit"));
                EXPECT_EQ(edit != nullptr, canEdit);
                if (edit)
                    EXPECT_EQ(edit->toolTip(), QStringLiteral("Edit image details"));
                // Thumbnails only from "/media/" + 40 hex + ".webp" on the store's origin.
                const QString expected = tile == tiles[0]   ? QString::fromStdString(hexPath(1))
                                         : tile == tiles[1] ? QString::fromStdString(hexPath(2))
                                                            : QStringLiteral("/404");
                // A path of another form is not requested: the tile points at "/404" on the
                // service's own origin. This keeps a row from making the client fetch from a
                // foreign host.
                EXPECT_EQ(tile->findChild<MenuImage*>()->address(),
                          f.service.origin().toString() + expected);
            }
            // The unpublished row cannot be chosen, by a tap or otherwise.
            QTest::mouseClick(tiles[0], Qt::LeftButton);
            f.picker->choose(f.picker->rows()[0]);
            deliverPostedEvents();
            EXPECT_FALSE(f.result);
            EXPECT_EQ(f.navigator.top(), f.picker.data());
            QTest::mouseClick(tiles[1], Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return f.result.has_value(); }));
            // The whole row is compared, so the caller gets the other keys too and not just id and
            // path. The choice works whichever permissions are held.
            EXPECT_EQ(f.chosen(), row(2, "Tea"));
        }
}

TEST(MenuImagePickerRows, ALargeLibraryMakesTilesOnlyForTheRowsOnScreen) {
    PickerFixture f;
    Json items = Json::array();
    for (int id = 1; id <= 400; ++id)
        items.push_back(row(id, "image " + std::to_string(id)));
    // last_page is 2, so that "Load more" exists and its place below 400 rows can be checked.
    f.answer({{"items", items}, {"last_page", 2}});
    f.open();
    ASSERT_TRUE(f.settle());
    // Forces the layout to happen now; counting tiles earlier could see a half-built list.
    f.picker->listView()->relayoutNow();
    // Counts the tiles that exist as children, shown or not, so hidden leftovers would be found as
    // well. Fewer than 40 for 400 rows means that tiles are made for the visible part.
    const int made = int(f.picker->listView()->findChildren<GlassListTile*>().size());
    EXPECT_LT(made, 40);
    EXPECT_EQ(f.titles().first(), QStringLiteral("image 1"));
    // "Load more" stays below the last row, which a scroll brings into view.
    QScrollBar* bar = f.picker->listView()->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Setting the scroll bar moves the view, and this call assigns the tiles to the rows now in it
    // before the titles are read.
    f.picker->listView()->relayoutNow();
    EXPECT_EQ(f.titles().last(), QStringLiteral("image 400"));
    EXPECT_TRUE(f.picker->loadMoreButton()->isVisible());
    // Going from the first row to the last may add up to 4 tiles. More than that would mean that
    // scrolling builds new tiles instead of reusing the old ones.
    EXPECT_LE(f.picker->listView()->findChildren<GlassListTile*>().size(), made + 4);
    // A tile reused for another row points at that row's image.
    GlassListTile* last = f.picker->tiles().last();
    EXPECT_EQ(last->findChild<MenuImage*>()->address(),
              f.service.origin().toString() + QString::fromStdString(hexPath(400)));
}

TEST(MenuImagePickerRows, TheChosenRowBecomesTheProductsImage) {
    // Covers the full path: the product editor opens the picker, the picker returns a row, the
    // editor shows its image and finally posts its id.
    PickerFixture f;
    f.answer(
        {{"items", Json::array({row(1, "Off", false), row(7, "Latte art")})}, {"last_page", 1}});
    f.service.on("POST", "/api/v1/admin/menu/products/9", FakeResponse::json(200, Json::object()));
    const Json setup{{"permissions", Json::array()},
                     {"categories", Json::parse(R"([{"id":3,"name":"Tea"}])")},
                     {"stations", Json::array()},
                     {"branch_id", nullptr}};
    // The three media permissions given to the editor decide what the picker may do, which is
    // checked below through canUpload() and canEdit(). The product starts without an image.
    auto* editor =
        new MenuProductEditor(f.api.get(), setup,
                              {QStringLiteral("media.select"), QStringLiteral("media.upload"),
                               QStringLiteral("media.update")},
                              Json{{"id", 9}, {"name", "Tea"}, {"category_id", 3}});
    // Belongs to the editor's own callback. It stays empty while the picker opens and closes on
    // top of the editor.
    std::optional<QVariant> closed;
    f.navigator.push(editor, [&](const QVariant& value) { closed = value; });
    deliverPostedEvents();
    editor->findChild<KitButton*>(QStringLiteral("MenuPickImage"))->click();
    // The picker is pushed on the same navigator by the editor, so it is fetched from the top of
    // the stack and stored in the fixture, which lets settle() work on it.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<MenuImagePicker*>(f.navigator.top()); }));
    f.picker = qobject_cast<MenuImagePicker*>(f.navigator.top());
    EXPECT_TRUE(f.picker->canUpload());
    EXPECT_TRUE(f.picker->canEdit());
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.picker->tiles().size(), 2);
    // Index 1 is the published row 7; index 0 is unpublished and would be refused.
    QTest::mouseClick(f.picker->tiles()[1], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.navigator.top() == editor; }));
    EXPECT_FALSE(f.picker) << "choosing closes the picker";
    // The image widget appears after the choice comes back, so its presence is waited for before
    // its address is read.
    ASSERT_TRUE(waitUntil([&] { return editor->findChild<MenuImage*>() != nullptr; }));
    EXPECT_EQ(editor->findChild<MenuImage*>()->address(),
              f.service.origin().toString() + QString::fromStdString(hexPath(7)));
    fireAndForget(editor->save(), "test");
    ASSERT_TRUE(waitUntil([&] { return closed.has_value(); }));
    const auto posts = f.service.requestsTo("POST", "/api/v1/admin/menu/products/9");
    ASSERT_EQ(posts.size(), 1u);
    // The product refers to the image by id; 7 is the id of the chosen row.
    EXPECT_EQ(posts[0].json()["media_asset_id"], 7);
}

// Opens a picker with one row and both permissions, ready to upload. Tests change the answer with
// refuse() and the picture with choose() before they call upload().
struct UploadFixture : PickerFixture {
    UploadFixture() {
        answer({{"items", Json::array({row(1, "Old")})}, {"last_page", 1}});
        refuse(std::nullopt);
        open();
        settle();
    }
    // The upload's answer: the new row, or the given refusal.
    void refuse(std::optional<FakeResponse> refusal) {
        // Without a refusal the answer is row 55. Its `alt` deliberately differs from what tests
        // type, so a test can see whether the returned row carries the typed text or the server's.
        service.on("POST", kMedia, [refusal](const RecordedRequest&) {
            if (refusal)
                return *refusal;
            return FakeResponse::json(201, Json{{"id", 55},
                                                {"path", hexPath(55)},
                                                {"alt", "as the server spelled it"},
                                                {"published", true},
                                                {"kind", "menu"}});
        });
    }
    // Starts an upload and waits until it ends or its dialog shows.
    void upload() {
        // The upload pauses while its dialog is open and stays busy meanwhile. Waiting for the end
        // alone would hang there, so a visible dialog also ends the wait. The assertion returns
        // from this helper and not from the test, so callers check the state they need themselves.
        fireAndForget(picker->upload(), "test");
        ASSERT_TRUE(waitUntil([&] { return !picker || !picker->isBusy() || dialog(); }));
    }
    // Returns a copy of the first part with that name, or nothing when the form has none.
    static std::optional<RecordedPart> part(const RecordedRequest& request,
                                            const std::string& name) {
        for (const RecordedPart& p : request.parts)
            if (p.name == name)
                return p;
        return std::nullopt;
    }
};

TEST(MenuImagePickerUpload, EightMebibytesAfterScalingIsTheLimit) {
    // The limit is inclusive: 8 MiB is 8,388,608 bytes and still passes, 8,388,609 is refused. The
    // size is that of the picture the chooser hands back, after scaling.
    const struct {
        const char* name;
        qsizetype bytes;
        bool refused;
    } cases[] = {
        {"one byte over", MenuImagePicker::kMaxUploadBytes + 1, true},
        {"exactly 8 MiB", MenuImagePicker::kMaxUploadBytes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UploadFixture f;
        // The content is just the letter j, not a picture. Reaching the dialog shows that the size
        // is what decides here and that the bytes are not decoded first.
        f.choose(ScriptedImageChooser::picked(QByteArray(c.bytes, 'j')));
        f.upload();
        // The size is checked before the description is asked for, so nobody types a text for a
        // picture that cannot be sent.
        if (c.refused) {
            EXPECT_FALSE(PickerFixture::dialog());
            EXPECT_FALSE(f.picker->isBusy());
            EXPECT_EQ(f.picker->errorText(), QStringLiteral("Use up to 8 MB."));
            EXPECT_TRUE(f.picker->errorLabel()->isVisibleTo(f.picker));
        } else {
            TextInputDialog* dialog = PickerFixture::dialog();
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(f.picker->isBusy()) << "the dialog is part of the upload";
            // Cancelling ends the upload quietly: the picker is free again, shows no error and
            // stays open.
            dialog->cancelButton()->click();
            ASSERT_TRUE(f.settle());
            EXPECT_TRUE(f.picker->errorText().isEmpty());
        }
        EXPECT_TRUE(f.uploads().empty());
        EXPECT_FALSE(f.result);
        EXPECT_EQ(f.navigator.top(), f.picker.data());
    }
    // The Arabic size message.
    UploadFixture f;
    // Switched after the page was built, which shows that the message is looked up when the error
    // occurs.
    setAppLanguage(QStringLiteral("ar"));
    f.choose(ScriptedImageChooser::picked(QByteArray(MenuImagePicker::kMaxUploadBytes + 1, 'j')));
    f.upload();
    EXPECT_EQ(f.picker->errorText(), QStringLiteral("اختر صورة أصغر من 8 ميغابايت."));
}

TEST(MenuImagePickerUpload, ARequiredDescriptionGoesTrimmedWithTheExactBytes) {
    UploadFixture f;
    // Bytes that a text conversion would spoil: a zero, CR LF, a would-be boundary, high bytes.
    QByteArray bytes("\xff\xd8\x00\r\n--x\r\n\x80\xfe", 11);
    // Takes the picture past 65,536 bytes, so a transfer that stops after a first block would show
    // up as a difference.
    bytes += QByteArray(70000, '\x01');
    f.choose(ScriptedImageChooser::picked(bytes));
    f.upload();
    TextInputDialog* dialog = PickerFixture::dialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(TextInputDialog::lastOptions());
    // Copied, so the values stay put while the dialog goes on being used.
    const TextInputOptions options = *TextInputDialog::lastOptions();
    EXPECT_EQ(options.title, QStringLiteral("Image description"));
    EXPECT_EQ(options.submitText, QStringLiteral("Upload image"));
    EXPECT_EQ(options.cancelText, QStringLiteral("Cancel"));
    EXPECT_EQ(options.maxLength, 200);
    // Empty text and bare spaces count as missing. Events are delivered after submit() so that a
    // close that was merely queued would be noticed, and the pointer comparison proves that it is
    // the same dialog and not a new one.
    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
        dialog->setText(blank);
        dialog->submit();
        deliverPostedEvents();
        ASSERT_EQ(PickerFixture::dialog(), dialog) << "a blank description keeps the dialog";
        EXPECT_EQ(dialog->errorText(), QStringLiteral("Required"));
    }
    EXPECT_TRUE(f.uploads().empty());
    // The six characters " Dish " must arrive as the four of "Dish", both in the form and in the
    // returned row. The details editor, in contrast, sends outer spaces as typed.
    dialog->setText(QStringLiteral(" Dish "));
    dialog->submit();
    ASSERT_TRUE(waitUntil([&] { return f.result.has_value(); }));
    ASSERT_EQ(f.uploads().size(), 1u);
    const RecordedRequest sent = f.uploads()[0];
    EXPECT_EQ(sent.header("authorization"), "Bearer t");
    const std::optional<RecordedPart> alt = UploadFixture::part(sent, "alt");
    const std::optional<RecordedPart> image = UploadFixture::part(sent, "image");
    ASSERT_TRUE(alt && image);
    EXPECT_EQ(alt->content, "Dish");
    EXPECT_EQ(image->filename, "menu-image");
    // Compared inside EXPECT_TRUE so that a failure does not print some 70,000 bytes.
    EXPECT_TRUE(image->content == bytes.toStdString()) << "image bytes changed on the way";
    EXPECT_FALSE(f.picker) << "the upload closes the picker";
    // The new row is the server's answer with `alt` replaced by the typed, trimmed text; the
    // server's own spelling does not reach the caller.
    EXPECT_EQ(f.chosen(), (Json{{"id", 55},
                                {"path", hexPath(55)},
                                {"alt", "Dish"},
                                {"published", true},
                                {"kind", "menu"}}));
    // The picture was asked from the gallery, scaled and re-encoded.
    ASSERT_EQ(f.log->sources.size(), 1);
    EXPECT_EQ(f.log->sources[0], ImageSource::Gallery);
    EXPECT_EQ(f.log->options[0].maxWidth, 1280);
    EXPECT_EQ(f.log->options[0].maxHeight, 1280);
    EXPECT_EQ(f.log->options[0].quality, 76);
}

TEST(MenuImagePickerUpload, RefusalsKeepThePickerAndCancelsSendNothing) {
    // The order of preference for the text: the answer's `message`, else a field error, else the
    // page's own text.
    const struct {
        const char* name;
        std::optional<FakeResponse> refusal;
        QString text;
    } refusals[] = {
        {"server message",
         FakeResponse::json(422, {{"message", "The image is too wide."},
                                  {"errors", {{"image", {"The image is too wide."}}}}}),
         QStringLiteral("The image is too wide.")},
        {"only field errors", FakeResponse::json(422, {{"errors", {{"alt", {"Too long."}}}}}),
         QStringLiteral("Too long.")},
        {"no message", FakeResponse::json(500, Json::object()),
         QStringLiteral("Could not load the image.")},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        UploadFixture f;
        f.refuse(c.refusal);
        f.choose(ScriptedImageChooser::picked("jpeg"));
        // Queued before the upload starts, so the dialog is answered without the test touching it.
        TextInputDialog::setNextAnswer(QStringLiteral("Dish"));
        f.upload();
        // upload() may return as soon as a dialog is seen, so this waits for the refusal itself to
        // be handled.
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(f.uploads().size(), 1u);
        EXPECT_EQ(f.picker->errorText(), c.text);
        EXPECT_FALSE(f.result);
        EXPECT_EQ(f.navigator.top(), f.picker.data());
        // A refusal has to leave the picker usable: still on top, nothing returned, and ready for
        // another try.
        EXPECT_TRUE(f.picker->uploadButton()->isEnabled());
    }
    // A cancelled choice is the user's decision and shows no text. A failed read and a picture of
    // zero bytes are errors and do. None of the three may open the dialog or send a request.
    const struct {
        const char* name;
        std::optional<PickedImage> picked;
        bool fail;
        QString text;
    } cancels[] = {
        {"chooser cancelled", std::nullopt, false, QString()},
        {"unreadable file", std::nullopt, true, QStringLiteral("Could not load the image.")},
        {"empty picture", ScriptedImageChooser::picked({}), false,
         QStringLiteral("Could not load the image.")},
    };
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.name);
        UploadFixture f;
        // Set directly because choose() has no way to script a failing chooser.
        ImageUploadHelper::setChooser(
            std::make_unique<ScriptedImageChooser>(f.log, c.picked, c.fail));
        f.upload();
        ASSERT_TRUE(f.settle());
        EXPECT_FALSE(PickerFixture::dialog());
        EXPECT_TRUE(f.uploads().empty());
        EXPECT_EQ(f.picker->errorText(), c.text);
        EXPECT_FALSE(f.result);
    }
}

TEST(MenuImagePickerUpload, APickerClosedDuringTheChoiceAsksNothingFurther) {
    UploadFixture f;
    // Holds back the chooser's answer until the picker is gone. The promise has to be started
    // before it can be finished.
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    ImageUploadHelper::setChooser(std::make_unique<ScriptedImageChooser>(
        f.log, ScriptedImageChooser::picked("jpeg"), false, gate->future()));
    // A QCoro task runs at once up to its first wait, so the chooser has already been asked when
    // the next line checks the log. The task is kept here to be run to its end after the page is
    // deleted.
    QCoro::Task<> upload = f.picker->upload();
    ASSERT_EQ(f.log->sources.size(), 1);
    // Closes the page in the middle of the choice. The deletion may come later than pop(), so the
    // QPointer is watched before the gate opens.
    f.navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return !f.picker; }));
    gate->finish();
    // The answer arrives after the page went: no dialog, nothing sent.
    runTask(std::move(upload));
    deliverPostedEvents();
    EXPECT_FALSE(PickerFixture::dialog());
    EXPECT_TRUE(f.uploads().empty());
    EXPECT_FALSE(f.chosen());
    // The shared chooser is free again.
    f.choose(ScriptedImageChooser::picked("x"));
    EXPECT_TRUE(runTask(ImageUploadHelper::pickImage(ImageSource::Gallery, {}, nullptr)));
}

// A JPEG of a phone camera: an Exif block with a serial and a position, and a comment.
QByteArray photoWithMetadata(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    // A gradient in place of a flat colour gives the encoder real content to compress.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    QByteArray plain;
    QBuffer buffer(&plain);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG", 95));
    // Builds a JPEG block: 0xff, the marker, a two-byte length with the high byte first, then the
    // payload. The length counts its own two bytes but not the marker, so the 16 letters of the
    // comment give 18, written as 0x00 0x12. Payloads must stay below 65,534 bytes to fit.
    const auto segment = [](char marker, const QByteArray& payload) {
        const int length = int(payload.size()) + 2;
        return QByteArray("\xff", 1) + marker + char(length >> 8) + char(length & 0xff) + payload;
    };
    // Little-endian TIFF header, an empty directory, then the tell-tale values.
    const QByteArray tiff =
        QByteArray("II*\0\x08\0\0\0\0\0\0\0\0\0", 14) + "SERIAL-KV4711 GPS 33.3128N 44.3615E";
    // Explicit lengths again, because both headers contain zeros. The tell-tale text follows the
    // empty directory without an entry pointing to it; the test searches raw bytes, so that is
    // enough.
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG starts with the two bytes 0xff 0xd8. They have to stay first, so the blocks go
    // between them and the rest.
    return plain.left(2) + segment('\xe1', exif) + segment('\xfe', "OWNER-COMMENT-KV") +
           plain.mid(2);
}

TEST(MenuImagePickerUpload, APhotosMetadataNeverLeavesTheMachine) {
    QTemporaryDir dir;
    // The box is 1280 by 1280. 640x480 fits and keeps its size; 2000x1500 shrinks by 1280/2000 =
    // 0.64 to 1280x960. Both have to be re-encoded, since that is what drops the metadata.
    const struct {
        const char* name;
        QSize size;
        QSize sent;
    } cases[] = {
        // Within the box, so a chooser that passed small files through would leak.
        {"small", {640, 480}, {640, 480}},
        {"scaled", {2000, 1500}, {1280, 960}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".jpg"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray original = photoWithMetadata(c.size);
        // Proves that the marker is there to begin with; otherwise the checks for its absence
        // below would pass without testing anything.
        ASSERT_TRUE(original.contains("SERIAL-KV4711"));
        file.write(original);
        // Closed before the picker reads it, so the buffered bytes are on disk.
        file.close();
        ASSERT_FALSE(QImage(path).isNull()) << "the marked photo is a readable JPEG";

        UploadFixture f;
        // Runs the real file loader on the marked photo with the options the picker asks for,
        // replacing just the file dialog. The path is captured by value because the chooser is
        // kept by the shared helper.
        ImageUploadHelper::setChooser(
            std::make_unique<ScriptedImageChooser>(f.log, [path](const ImagePickOptions& options) {
                return std::optional<PickedImage>(FileDialogImageChooser::loadFile(path, options));
            }));
        TextInputDialog::setNextAnswer(QStringLiteral("Dish"));
        f.upload();
        ASSERT_TRUE(waitUntil([&] { return f.result.has_value(); }));
        ASSERT_EQ(f.uploads().size(), 1u);
        const std::optional<RecordedPart> image = UploadFixture::part(f.uploads()[0], "image");
        ASSERT_TRUE(image);
        const QByteArray sent = QByteArray::fromStdString(image->content);
        // Searches the picture as the service received it, after loading, scaling and sending.
        EXPECT_FALSE(sent.contains("SERIAL-KV4711"));
        EXPECT_FALSE(sent.contains("33.3128N"));
        EXPECT_FALSE(sent.contains("OWNER-COMMENT-KV"));
        EXPECT_FALSE(sent.contains(QByteArray("Exif\0\0", 6)));
        // Inside compressed picture data a 0xff is followed by a stuffed zero or a restart marker,
        // so pixels do not produce this pair by chance. The same holds for the comment marker.
        EXPECT_FALSE(sent.contains(QByteArray("\xff\xe1", 2))) << "no application block 1";
        EXPECT_FALSE(sent.contains(QByteArray("\xff\xfe", 2))) << "no comment block";
        // Shows that what was sent is still a readable picture of the expected size, so the
        // searches above did not pass on an empty or broken file.
        EXPECT_EQ(QImage::fromData(sent).size(), c.sent);
    }
}

// Accepts a save for whatever numeric id, answering with an empty object. edit() opens the editor
// alone; a test that reaches it through a picker sets `editor` itself, so that the helpers work on
// that page.
struct DetailsFixture : PickerFixture {
    DetailsFixture() {
        service.onPattern("POST", kMedia + "/[0-9]+", [](const RecordedRequest&) {
            return FakeResponse::json(200, Json::object());
        });
    }
    MenuMediaEditor* edit(const Json& media) {
        editor = new MenuMediaEditor(api.get(), media);
        navigator.push(editor, [this](const QVariant& value) { closedWith = value; });
        deliverPostedEvents();
        return editor;
    }
    // Finds a field by its visible label, so the label must be in the language the page was built
    // in. Null when no label matches.
    MenuField* field(const QString& label) const {
        for (MenuField* f : editor->findChildren<MenuField*>())
            if (f->input()->labelWidget()->text() == label)
                return f;
        return nullptr;
    }
    // The assertion leaves this helper and not the calling test, which goes on with the field
    // unchanged.
    void type(const QString& label, const QString& text) {
        ASSERT_TRUE(field(label)) << label.toStdString();
        field(label)->input()->lineEdit()->setText(text);
    }
    // Saves; true once the page closed with true, false when it stayed.
    bool save() {
        // Counted before the save starts, so that requests from earlier steps are not taken for
        // this one.
        const size_t before = service.requests().size();
        fireAndForget(editor->save(), "test");
        // Ends either when a request has arrived or when saving stopped without one, as it does
        // for an invalid field.
        waitUntil([&] { return service.requests().size() > before || !editor->isSaving(); });
        // A recorded request is not yet an answered one. This second wait lasts until the page has
        // closed or has gone back to editing after a refusal.
        waitUntil([&] { return closedWith.has_value() || !editor || !editor->isSaving(); });
        // A page that the picker opened closes into the picker, not into `closedWith`.
        return closedWith == QVariant(true) || !editor;
    }
    std::vector<RecordedRequest> saves(int id) const {
        return service.requestsTo("POST", kMedia + "/" + std::to_string(id));
    }

    QPointer<MenuMediaEditor> editor;
    // Filled when the page was opened through edit(). For a page opened by the picker it stays
    // empty, and a null `editor` is the sign of closing.
    std::optional<QVariant> closedWith;
};

// `published` is the number 1, and `width` and `mime` are keys the tests find no field for. They
// are here to show that a save carries along what the form does not offer.
Json fullRow() {
    return Json{{"id", 7},        {"path", hexPath(7)}, {"alt", "Tea"},  {"published", 1},
                {"kind", "menu"}, {"sort_order", 4},    {"width", 1280}, {"mime", "image/webp"}};
}

TEST(MenuMediaEditor, FieldsKindsAndTheWholeRowGoBack) {
    DetailsFixture f;
    f.edit(fullRow());
    ASSERT_TRUE(f.field(QStringLiteral("Image description")));
    ASSERT_TRUE(f.field(QStringLiteral("Display order")));
    EXPECT_EQ(f.field(QStringLiteral("Image description"))->input()->text(), QStringLiteral("Tea"));
    EXPECT_EQ(f.field(QStringLiteral("Display order"))->input()->text(), QStringLiteral("4"));
    KitDropdown* kind = f.editor->kindBox();
    EXPECT_EQ(kind->labelWidget()->text(), QStringLiteral("Image type"));
    ASSERT_EQ(kind->count(), 4);
    QStringList texts, values;
    for (int i = 0; i < kind->count(); ++i) {
        texts << kind->entryText(i);
        values << kind->entryValue(i).toString();
    }
    EXPECT_EQ(texts, QStringList({"Gallery", "Menu", "Logo", "Occasions"}));
    EXPECT_EQ(values, QStringList({"gallery", "menu", "logo", "occasion"}));
    // Index 1 is "menu", the row's own kind, found by its value and not by the shown text.
    EXPECT_EQ(kind->currentIndex(), 1);
    auto* published = f.editor->findChild<MenuSwitch*>();
    ASSERT_TRUE(published);
    EXPECT_EQ(published->box()->text(), QStringLiteral("Published"));
    EXPECT_TRUE(published->box()->isChecked()) << "1 reads as on";

    // The outer spaces are there on purpose: the editor sends the description as typed.
    f.type(QStringLiteral("Image description"), QStringLiteral(" Green tea "));
    kind->activate(3);
    f.type(QStringLiteral("Display order"), QStringLiteral("12"));
    // One click turns the switch from on to off. It goes back as a boolean false although it came
    // in as the number 1.
    published->box()->click();
    ASSERT_TRUE(f.save());
    ASSERT_EQ(f.saves(7).size(), 1u);
    // Starts from the full row and changes the four edited keys, so a dropped or altered `width`,
    // `mime`, `path` or `id` fails the comparison. The order must be the number 12 and not the
    // text "12".
    Json expected = fullRow();
    expected["alt"] = " Green tea ";
    expected["kind"] = "occasion";
    expected["sort_order"] = 12;
    expected["published"] = false;
    EXPECT_EQ(f.saves(7)[0].json(), expected) << "every key of the row goes back";

    // The Arabic labels of the kinds, in the same order.
    DetailsFixture ar;
    // Switched after the fixture's constructor, which sets English, and before edit() builds the
    // labels.
    setAppLanguage(QStringLiteral("ar"));
    ar.edit(fullRow());
    QStringList arabic;
    for (int i = 0; i < ar.editor->kindBox()->count(); ++i)
        arabic << ar.editor->kindBox()->entryText(i);
    EXPECT_EQ(arabic, QStringList({"المعرض", "المنيو", "الشعار", "المناسبات"}));
    EXPECT_TRUE(ar.field(QStringLiteral("وصف الصورة")));
}

TEST(MenuMediaEditor, DescriptionAndDisplayOrderLimits) {
    // Both ends of 0 to 10000 are allowed; 10001 and -1 are refused with the range, an empty order
    // with "Required". Three spaces count as no description. In each refused case the other field
    // must stay without an error.
    const struct {
        QString alt;
        QString order;
        bool saved;
        QString altError;
        QString orderError;
    } cases[] = {
        {QStringLiteral("Tea"),
         QStringLiteral("10001"),
         false,
         {},
         QStringLiteral("Enter 0–10000")},
        {QStringLiteral("Tea"), QStringLiteral("-1"), false, {}, QStringLiteral("Enter 0–10000")},
        {QStringLiteral("Tea"), QString(), false, {}, QStringLiteral("Required")},
        {QStringLiteral("Tea"), QStringLiteral("0"), true, {}, {}},
        {QStringLiteral("Tea"), QStringLiteral("10000"), true, {}, {}},
        {QStringLiteral("   "), QStringLiteral("1"), false, QStringLiteral("Required"), {}},
        {QString(200, u'd'), QStringLiteral("1"), true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alt.left(8).toStdString() + " / " + c.order.toStdString());
        DetailsFixture f;
        f.edit(fullRow());
        f.type(QStringLiteral("Image description"), c.alt);
        f.type(QStringLiteral("Display order"), c.order);
        EXPECT_EQ(f.save(), c.saved);
        // A refused value is stopped in the page: no request goes out.
        EXPECT_EQ(f.saves(7).size(), c.saved ? 1u : 0u);
        if (!c.saved) {
            EXPECT_EQ(f.field(QStringLiteral("Image description"))->input()->errorText(),
                      c.altError);
            EXPECT_EQ(f.field(QStringLiteral("Display order"))->input()->errorText(), c.orderError);
        }
    }
    // The 201st character is refused as typed.
    DetailsFixture f;
    f.edit(fullRow());
    // Set 201 characters and 200 remain in the editor's data, so no error is needed for length.
    // The letter takes one byte in UTF-8, so the byte count of the string equals its characters.
    f.type(QStringLiteral("Image description"), QString(201, u'd'));
    EXPECT_EQ(f.editor->data()["alt"].get<std::string>().size(), 200u);
}

TEST(MenuMediaEditor, AnUnknownKindStaysUntilAChoiceAndFailuresKeepThePage) {
    // A kind outside the four choices, or null, selects nothing (index -1). Saving without a
    // choice must send it back unchanged rather than replace it with the first entry.
    for (const Json& kind : {Json("banner"), Json(nullptr)}) {
        DetailsFixture f;
        Json media = fullRow();
        media["kind"] = kind;
        f.edit(media);
        EXPECT_EQ(f.editor->kindBox()->currentIndex(), -1);
        ASSERT_TRUE(f.save());
        EXPECT_EQ(f.saves(7)[0].json()["kind"], kind);
    }
    {
        DetailsFixture f;
        Json media = fullRow();
        // With no `kind` key at all, choosing entry 2 must add it with the value "logo".
        media.erase("kind");
        f.edit(media);
        f.editor->kindBox()->activate(2);
        ASSERT_TRUE(f.save());
        EXPECT_EQ(f.saves(7)[0].json()["kind"], "logo");
    }
    DetailsFixture f;
    // Registered after the fixture's own answer for the same pattern and used in its place.
    f.service.onPattern("POST", kMedia + "/[0-9]+", [](const RecordedRequest&) {
        return FakeResponse::json(422, {{"message", "The order is taken."}});
    });
    f.edit(fullRow());
    f.type(QStringLiteral("Image description"), QStringLiteral("Mint tea"));
    // The server's message is shown and the page stays open with the typed text, so a refused save
    // can be corrected and sent again.
    EXPECT_FALSE(f.save());
    EXPECT_EQ(f.editor->errorText(), QStringLiteral("The order is taken."));
    EXPECT_EQ(f.navigator.top(), f.editor.data());
    EXPECT_EQ(f.editor->data()["alt"], "Mint tea") << "the entered values stay";
}

TEST(MenuMediaEditor, ASaveReloadsThePickerFromPageOneAndLeavingChangesNothing) {
    DetailsFixture f;
    // Written when the save is handled and read when page 1 is listed. It is atomic so that
    // handlers and test may run on different threads, and shared so that both handlers keep it
    // alive.
    auto saved = std::make_shared<std::atomic<bool>>(false);
    f.service.on("GET", kMedia, [saved](const RecordedRequest& r) {
        const int page = pageOf(r);
        // Page 1 changes its title once a save has arrived, so "Renamed" on screen proves a fresh
        // load and not a row patched in place.
        const std::string alt = page == 1 && *saved ? "Renamed" : "image " + std::to_string(page);
        return FakeResponse::json(200,
                                  {{"items", Json::array({row(page, alt)})}, {"last_page", 2}});
    });
    f.service.onPattern("POST", kMedia + "/[0-9]+", [saved](const RecordedRequest&) {
        *saved = true;
        return FakeResponse::json(200, Json::object());
    });
    f.open(false, true);
    ASSERT_TRUE(f.settle());
    // Two pages are loaded first, so that a restart from page 1 is visible as the loss of "image
    // 2".
    f.picker->loadMoreButton()->click();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.titles(), QStringList({"image 1", "image 2"}));

    // Back without a save: the picker's rows stay as they were, nothing is sent or reloaded.
    f.picker->tiles()[0]->findChild<GlassIconButton*>(QStringLiteral("MenuMediaEdit"))->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<MenuMediaEditor*>(f.navigator.top()); }));
    // The picker opened this page, so the fixture is pointed at it for type() and save().
    f.editor = qobject_cast<MenuMediaEditor*>(f.navigator.top());
    f.type(QStringLiteral("Image description"), QStringLiteral("Changed"));
    // Leaves with unsaved text in the field. The editor must have worked on its own copy, since
    // the picker's row is expected to read "image 1" still.
    f.navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return f.navigator.top() == f.picker.data(); }));
    deliverPostedEvents();
    EXPECT_EQ(f.picker->rows()[0]["alt"], "image 1");
    EXPECT_EQ(f.titles(), QStringList({"image 1", "image 2"}));
    EXPECT_EQ(f.loadedPages(), std::vector<int>({1, 2}));
    EXPECT_TRUE(f.service.requestsTo("POST", kMedia + "/1").empty());

    // A save: the picker starts again from page 1.
    f.picker->tiles()[0]->findChild<GlassIconButton*>(QStringLiteral("MenuMediaEdit"))->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<MenuMediaEditor*>(f.navigator.top()); }));
    f.editor = qobject_cast<MenuMediaEditor*>(f.navigator.top());
    f.type(QStringLiteral("Image description"), QStringLiteral("Renamed"));
    ASSERT_TRUE(f.save());
    // The reload starts after the editor closes. Waiting for "not busy" alone could succeed before
    // it has begun, so the third request is required too.
    ASSERT_TRUE(waitUntil([&] { return f.loadedPages().size() == 3 && !f.picker->isBusy(); }));
    EXPECT_EQ(f.loadedPages(), std::vector<int>({1, 2, 1}));
    EXPECT_EQ(f.service.requestsTo("POST", kMedia + "/1")[0].json()["alt"], "Renamed");
    // The rows are replaced and not appended to: page 2 is gone until it is asked for again, and
    // the button offers it.
    EXPECT_EQ(f.titles(), QStringList({"Renamed"}));
    EXPECT_EQ(f.picker->loadedPage(), 1);
    EXPECT_TRUE(f.offersMore());
}

} // namespace
