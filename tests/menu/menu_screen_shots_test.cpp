// Pictures of the menu administration against the demo menu, in every language and both
// appearances (support/picture_set.h says which are drawn and where they go), for a person
// to look at. Each picture
// also checks that the layout follows the language's direction.
#include "app/page_navigator.h"
#include "app/screen_frame.h"
#include "design_system/glass_list_tile.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/glass_top_bar.h"
#include "design_system/image_upload_helper.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_motion.h"
#include "design_system/local_cached_image.h"
#include "design_system/text_input_dialog.h"
#include "l10n/app_tr.h"
#include "menu/category_delete_dialogs.h"
#include "menu/menu_admin_view.h"
#include "menu/menu_fields.h"
#include "menu/menu_image_picker.h"
#include "menu/menu_media_editor.h"
#include "menu/menu_product_editor.h"
#include "menu/menu_products_tab.h"
#include "shared/async.h"
#include "support/demo_menu_routes.h"
#include "support/fake_service.h"
#include "support/picture_set.h"
#include "support/scripted_image_chooser.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

using pictures::Look;

// Runs its tests once per `Look`, with language and theme set in `SetUp` before a test builds its
// widgets. Language, theme and motion are settings of the whole process, so `TearDown` has to put
// them back for whatever runs next in it.
class MenuScreenShots : public ::testing::TestWithParam<Look> {
protected:
    FakeService service;

    void SetUp() override {
        // A skip in `SetUp` leaves the test body out, but googletest still calls `TearDown`, so
        // that must work when nothing below was set up.
        if (!pictures::drawn(GetParam()))
            GTEST_SKIP() << "drawn only into the full picture set (KAVELORA_PICTURES)";
        KitMotion::setReducedMotion(true);
        const QString language = QString::fromLatin1(GetParam().language);
        setAppLanguage(language);
        applyKaveloraTheme(qApp, GetParam().mode, language);
        // The lambda ignores the token it is given, so the "t" used by the tests signs in as user
        // 1.
        installMenuDemo(service, [](const std::string&) {
            return std::optional<DemoMenuUser>(DemoMenuUser{1, true});
        });
    }
    void TearDown() override {
        KitMotion::setReducedMotion(std::nullopt);
        applyKaveloraTheme(qApp, ThemeMode::Light, QStringLiteral("ar"));
        setAppLanguage(QStringLiteral("ar"));
    }

    // A window at every size of the set, then back at its own; a part of one at its size.
    void shoot(QWidget* widget, const char* page) {
        const QSize own = widget->size();
        const QList<QSize> sizes = widget->isWindow() ? pictures::sizes() : QList<QSize>{own};
        for (const QSize size : sizes) {
            widget->resize(size);
            // Layouts settle over a few passes (a card that grows, then its overlay).
            for (int i = 0; i < 5; ++i) {
                // Five rounds for each size; with a single one the grab could catch a layout
                // halfway.
                QCoreApplication::processEvents();
                deliverPostedEvents();
            }
            // Named after the size the widget really has, which can differ from the one asked for
            // when its minimum size is larger.
            const QString file = pictures::path(QStringLiteral("menu-") + QString::fromLatin1(page),
                                                GetParam(), widget->size());
            // EXPECT, not ASSERT: one picture that cannot be saved must not keep the others from
            // being drawn.
            EXPECT_TRUE(widget->grab().save(file)) << file.toStdString();
        }
        // The caller goes on with the same widget, so later steps must find it at the size they
        // gave it.
        widget->resize(own);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Whether `lead` stands before `follow` in the reading direction of the language.
    bool readsBefore(const QWidget* lead, const QWidget* follow) const {
        // Both left edges are measured in window coordinates, since the two widgets may have
        // different parents. With a = 16 and b = 96 the answer is true for "en" and false for any
        // other language; equal edges are false in both.
        const int a = lead->mapTo(lead->window(), QPoint(0, 0)).x();
        const int b = follow->mapTo(follow->window(), QPoint(0, 0)).x();
        return std::string(GetParam().language) == "en" ? a < b : a > b;
    }
};

TEST_P(MenuScreenShots, ProductsCategoriesAndTheEditor) {
    // Declared before the navigator, so it is destroyed after it; the view and the editor hold a
    // pointer to it.
    const MenuAdminApi api(service.origin(), MobileSession{.token = QStringLiteral("t")});
    PageNavigator navigator;
    auto* page = new QWidget;
    const ScreenFrame frame = addScreenFrame(page);
    frame.bar->setTitle(menuText(QStringLiteral("إدارة المنيو"), QStringLiteral("Menu")));
    auto* view = new MenuAdminView(&api);
    GlassPage::BodyOptions options;
    options.scrollable = false;
    frame.page->setBody(view, options);
    navigator.setHome(page);
    navigator.resize(1100, 760);
    navigator.show();
    // The pointers are tested first because the tabs may not exist yet. ASSERT, since the lines
    // below use them unchecked.
    ASSERT_TRUE(waitUntil([&] {
        return view->tabBar() && view->productsTab() && !view->productsTab()->isLoading() &&
               !view->productsTab()->items().isEmpty();
    }));
    MenuProductsTab* products = view->productsTab();
    // The first items are not enough, as the list may go on loading. With 200 left to scroll on
    // page 1 of 3 this keeps waiting; with more than 320 left, or on the last page, the picture
    // can be taken.
    ASSERT_TRUE(waitUntil([&] {
        return !products->isLoading() && (products->list()->remainingExtent() > 320 ||
                                          products->page() == products->lastPage());
    }));
    // `value(0)` gives a null pointer for an empty list, where `at(0)` would abort before the
    // ASSERT could report it.
    MenuProductCard* card = products->list()->cards().value(0);
    ASSERT_TRUE(card);
    // A product without an image shows a placeholder in place of the `MenuImage`; either one
    // serves for the direction check.
    QWidget* thumbnail = card->findChild<QWidget*>(QStringLiteral("MenuProductNoImage"));
    if (!thumbnail)
        thumbnail = card->findChild<MenuImage*>();
    ASSERT_TRUE(thumbnail);
    EXPECT_TRUE(
        readsBefore(thumbnail, card->findChild<QLabel*>(QStringLiteral("MenuProductName"))));
    shoot(&navigator, "products");

    // The signal is emitted directly, which switches tabs without depending on where the tab is
    // drawn.
    Q_EMIT view->tabBar()->tabClicked(1);
    deliverPostedEvents();
    auto* category = view->findChild<QWidget*>(QStringLiteral("MenuCategoryCard"));
    ASSERT_TRUE(category);
    EXPECT_TRUE(readsBefore(category->findChild<QLabel*>(QStringLiteral("MenuCategoryTitle")),
                            category->findChild<QWidget*>(QStringLiteral("MenuDeleteCategory"))));
    shoot(&navigator, "categories");

    // the linked deletion of the first category, per product
    fireAndForget(view->deleteCategory(view->setup()->at("categories").at(0)), "test");
    // `deleteCategory` is started without waiting for it, because it stays open until its dialog
    // is answered. It does not hand the dialog out, so the dialog is looked for among all widgets
    // of the application.
    LinkedCategoryDeleteDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* found = qobject_cast<LinkedCategoryDeleteDialog*>(widget))
                dialog = found;
        return dialog && !dialog->isLoading();
    }));
    dialog->setMode(QStringLiteral("per_product"));
    shoot(&navigator, "category_delete");
    // Cancelling lets the pending deletion finish; the view must be idle again before the next tab
    // is opened.
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));

    // a product with sizes and option groups
    Q_EMIT view->tabBar()->tabClicked(0);
    QSet<QString> all = view->permissions();
    const Json record = [&] {
        Json found;
        // The client and the target are parameters, not captures: a coroutine keeps its parameters
        // in its own frame, while captures would vanish with this temporary lambda at the first
        // suspension.
        fireAndForget(
            [](const MenuAdminApi client, Json* out) -> QCoro::Task<> {
                *out = co_await client.get(QStringLiteral("products/1"));
            }(api, &found),
            "test");
        // EXPECT, because ASSERT returns without a value and cannot be used in a lambda that
        // returns one.
        EXPECT_TRUE(waitUntil([&] { return !found.is_null(); }));
        return found;
    }();
    auto* editor = new MenuProductEditor(&api, *view->setup(), all, record);
    navigator.push(editor);
    deliverPostedEvents();
    shoot(&navigator, "product_editor");
    EXPECT_EQ(editor->options()->sizeCards().size(), 3);
    EXPECT_EQ(editor->options()->groupCards().size(), 2);
    // The options are a part of the editor and not a window, so this gives one picture at their
    // current size.
    shoot(editor->options(), "product_options");
    navigator.pop();
}

TEST_P(MenuScreenShots, ImageLibraryAndImageDetails) {
    const MenuAdminApi api(service.origin(), MobileSession{.token = QStringLiteral("t")});
    PageNavigator navigator;
    navigator.setHome(new QLabel(QStringLiteral("home")));
    navigator.resize(900, 760);
    navigator.show();
    auto* picker = new MenuImagePicker(&api, true, true);
    navigator.push(picker);
    ASSERT_TRUE(waitUntil([&] { return !picker->isBusy() && !picker->rows().isEmpty(); }));
    picker->loadMoreButton()->click();
    // The page number is checked as well, so an idle picker that still shows page 1 does not pass.
    ASSERT_TRUE(waitUntil([&] { return !picker->isBusy() && picker->loadedPage() == 2; }));
    // The thumbnails are in before the picture is taken.
    ASSERT_TRUE(waitUntil([&] {
        for (GlassListTile* tile : picker->tiles())
            if (!tile->findChild<MenuImage*>()->image()->hasImage())
                return false;
        return true;
    }));
    GlassListTile* tile = picker->tiles().value(0);
    ASSERT_TRUE(tile);
    EXPECT_TRUE(readsBefore(tile->findChild<MenuImage*>(), tile->titleLabel()));
    shoot(&navigator, "image_library");
    // The end of the list, with its unpublished images.
    if (auto* scroll = picker->findChild<QScrollArea*>())
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    shoot(&navigator, "image_library_end");

    // The description asked for an upload.
    ImageUploadHelper::setChooser(std::make_unique<ScriptedImageChooser>(
        std::make_shared<ChooserLog>(), ScriptedImageChooser::picked("jpeg")));
    fireAndForget(picker->upload(), "test");
    TextInputDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* found = qobject_cast<TextInputDialog*>(widget))
                dialog = found;
        return dialog != nullptr;
    }));
    // Submitted with nothing typed. The dialog has to stay open, as it is drawn and then
    // cancelled.
    dialog->submit();
    shoot(&navigator, "image_description");
    dialog->cancel();
    ASSERT_TRUE(waitUntil([&] { return !picker->isBusy(); }));
    ImageUploadHelper::setChooser(nullptr);

    // A copy of the first row: setting its kind here leaves the picker's rows alone and gives the
    // box below a known value to show.
    Json row = picker->rows().value(0);
    row["kind"] = "occasion";
    auto* details = new MenuMediaEditor(&api, row);
    navigator.push(details);
    deliverPostedEvents();
    EXPECT_EQ(details->kindBox()->currentValue(), QVariant(QStringLiteral("occasion")));
    shoot(&navigator, "image_details");
}

INSTANTIATE_TEST_SUITE_P(Looks, MenuScreenShots, ::testing::ValuesIn(pictures::kLooks),
                         [](const ::testing::TestParamInfo<Look>& info) {
                             // The name becomes part of the test's name, so it must be unique
                             // among the looks and hold only letters, digits and underscores.
                             return info.param.name();
                         });

} // namespace
