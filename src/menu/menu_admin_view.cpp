/*
 * Shows the menu administration as up to two tabs, products and categories, built from one "setup"
 * answer of the server. The first show event starts load, which stores the answer or an error text
 * and calls render before and after the request. The render step rebuilds everything from setup_,
 * error_ and loading_, carrying over only the products tab and the chosen tab index. The category
 * cards open the editor or the delete dialog, and a confirmed change leads back to load. Since the
 * view can be destroyed while a request or dialog is pending, the coroutines check a QPointer
 * before they touch it again.
 */
#include "menu/menu_admin_view.h"

#include "app/page_navigator.h"
#include "auth/mobile_auth_failure.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "design_system/linear_progress.h"
#include "design_system/progress_ring.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"
#include "menu/category_delete_dialogs.h"
#include "menu/menu_category_editor.h"
#include "menu/menu_fields.h"
#include "menu/menu_products_tab.h"
#include "shared/async.h"

#include <QFrame>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The server's own message wins when the failure carries one. A missing message, one of spaces
// only, or any other kind of exception gives the fallback.
QString failureText(const std::exception& failure, const QString& fallback) {
    if (const auto* refused = dynamic_cast<const MobileAuthFailure*>(&failure))
        if (refused->serverMessage() && !refused->serverMessage()->trimmed().isEmpty())
            return *refused->serverMessage();
    return fallback;
}

} // namespace

MenuAdminView::MenuAdminView(const MenuAdminApi* api, QWidget* parent)
    : QWidget(parent)
    , api_(api)
    , layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("MenuAdminView"));
    layout_->setContentsMargins(0, 0, 0, 0);
    render();
}

void MenuAdminView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it becomes visible again; the flag limits the automatic
    // load to the first one.
    if (!started_) {
        started_ = true;
        fireAndForget(load(), "MenuAdmin", "load");
    }
}

MenuProductsTab* MenuAdminView::productsTab() const {
    return products_;
}

// Reads the granted names afresh from setup_. Before the first answer, or when "permissions" is
// not an array, the set is empty, so no tab and no action is offered; entries that are not strings
// are skipped.
QSet<QString> MenuAdminView::permissions() const {
    QSet<QString> granted;
    if (!setup_)
        return granted;
    const auto it = setup_->find("permissions");
    if (it != setup_->end() && it->is_array())
        for (const Json& value : *it)
            if (value.is_string())
                granted.insert(QString::fromStdString(value.get<std::string>()));
    return granted;
}

QCoro::Task<> MenuAdminView::load() {
    // A call during a running load returns at once and is not queued, so two answers can't compete
    // for setup_.
    if (loading_)
        co_return;
    loading_ = true;
    // Clearing the old error before render matters: with an earlier setup_ the tabs come back
    // under a progress bar, without one the ring shows.
    error_.reset();
    render();
    QPointer<MenuAdminView> self(this);
    // The copy lives in the coroutine's frame, so the pending request doesn't depend on the object
    // behind api_.
    const MenuAdminApi api = *api_;
    try {
        Json setup = co_await api.get(QStringLiteral("setup"));
        // Checked on both the success and the failure path before any member is written, so the
        // lines after the catch can use the view as well.
        if (!self)
            co_return;
        // Replaced only on success; a failed reload keeps the earlier answer, though the error
        // screen covers it until the next attempt.
        setup_ = std::move(setup);
    } catch (const std::exception& failure) {
        if (!self)
            co_return;
        error_ = failureText(failure, menuText(QStringLiteral("تعذّر تحميل المنيو."),
                                               QStringLiteral("Could not load the menu.")));
    }
    loading_ = false;
    render();
}

void MenuAdminView::render() {
    // Read before tabs_ is cleared below. After an error screen there is no tab bar, so the next
    // full render starts at the first tab.
    const int previousTab = tabs_ ? tabs_->currentIndex() : 0;
    // The products tab sits inside the old content and would be deleted along with it. Moving it
    // under the view first keeps the widget and its state for the new page stack; hiding it
    // prevents it from floating over the other content meanwhile.
    if (products_) {
        products_->hide();
        products_->setParent(this);
    }
    // Deletion is deferred because render can run inside a click handler of a widget in this very
    // content: Retry starts load, which renders before its first wait.
    if (content_)
        content_->deleteLater();
    tabs_ = nullptr;
    auto* content = new QWidget(this);
    content_ = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(content);

    // An error takes the whole page even when an earlier setup exists. Without a setup, the ring
    // shows while loading and the Retry button otherwise.
    if (!setup_ || error_) {
        column->addStretch(1);
        if (loading_) {
            column->addWidget(new ProgressRing(32, content), 0, Qt::AlignCenter);
        } else {
            if (error_) {
                auto* text = new QLabel(*error_, content);
                text->setObjectName(QStringLiteral("MenuAdminError"));
                // The text may come from the server, so it is shown literally and not interpreted
                // as markup.
                text->setTextFormat(Qt::PlainText);
                text->setAlignment(Qt::AlignCenter);
                text->setWordWrap(true);
                column->addWidget(text);
            }
            auto* retry =
                new KitButton(menuText(QStringLiteral("إعادة المحاولة"), QStringLiteral("Retry")),
                              ButtonVariant::Text, {}, content);
            retry->setObjectName(QStringLiteral("MenuAdminRetry"));
            connect(retry, &QPushButton::clicked, this,
                    [this] { fireAndForget(load(), "MenuAdmin", "retry"); });
            column->addWidget(retry, 0, Qt::AlignCenter);
        }
        column->addStretch(1);
        // Emitted on each way out of render, so a listener also learns of the error, loading and
        // blank states.
        Q_EMIT rendered();
        return;
    }
    const QSet<QString> granted = permissions();
    const bool products = granted.contains(QStringLiteral("products.view"));
    const bool categories = granted.contains(QStringLiteral("categories.view"));
    if (!products && products_)
        products_->deleteLater();
    // A user with neither permission gets a blank page without tabs or a message.
    if (!products && !categories) {
        column->addStretch(1);
        Q_EMIT rendered();
        return;
    }
    QList<GlassTab> tabList;
    auto* pages = new QStackedWidget(content);
    if (products) {
        tabList.append({QStringLiteral("restaurant_menu"),
                        {},
                        menuText(QStringLiteral("الأصناف"), QStringLiteral("Products"))});
        // An existing tab only receives the new setup and permissions; building another would lose
        // what the user had open in it. Adding it to the stack below reparents it again.
        if (products_)
            products_->setSetup(*setup_, granted);
        else
            products_ = new MenuProductsTab(api_, *setup_, granted);
        pages->addWidget(products_);
    }
    if (categories) {
        tabList.append({QStringLiteral("category"),
                        {},
                        menuText(QStringLiteral("التصنيفات"), QStringLiteral("Categories"))});
        pages->addWidget(categoryList());
    }
    tabs_ = new GlassTabBar(content);
    tabs_->setObjectName(QStringLiteral("MenuAdminTabs"));
    tabs_->setTabs(tabList);
    // Permissions may have shrunk since the last render. With index 1 chosen and one tab left, 1 <
    // 1 fails and the first tab is selected; with two left, index 1 is kept.
    const int index = previousTab < tabList.size() ? previousTab : 0;
    tabs_->setCurrentIndex(index);
    pages->setCurrentIndex(index);
    // Tabs and pages are appended in the same order, so one index serves both. The bar is captured
    // by value because tabs_ is cleared on the next render, and using pages as context ends the
    // connection with the stack.
    connect(tabs_, &GlassTabBar::tabClicked, pages, [tabs = tabs_, pages](int i) {
        tabs->setCurrentIndex(i);
        pages->setCurrentIndex(i);
    });
    column->addWidget(tabs_);
    if (loading_) {
        auto* bar = new LinearProgress(content);
        bar->setObjectName(QStringLiteral("MenuAdminReloading"));
        column->addWidget(bar);
    }
    column->addWidget(pages, 1);
    Q_EMIT rendered();
}

namespace {

// A category of the list, kept by its place in the setup's list.
struct CategoryRow {
    Json row;
    int key = 0;
};

// One category: the name over the subtitle and, when the user may manage categories, the
// delete button and the pencil.
class MenuCategoryCard : public GlassCard {
public:
    // Builds the fixed parts only; the texts come from setRow, so one card can be filled again for
    // another category. Without the manage permission remove stays null, which callers must check.
    MenuCategoryCard(bool manage, bool loading, QWidget* parent) : GlassCard(parent) {
        setObjectName(QStringLiteral("MenuCategoryCard"));
        // Tapping edits the category, when that is allowed.
        setClickable(manage && !loading);
        auto* line = new QHBoxLayout;
        contentLayout()->addLayout(line);
        auto* texts = new QVBoxLayout;
        title = new QLabel(this);
        title->setObjectName(QStringLiteral("MenuCategoryTitle"));
        title->setTextFormat(Qt::PlainText);
        QFont titleFont = title->font();
        titleFont.setWeight(QFont::DemiBold);
        title->setFont(titleFont);
        alignToReading(title);
        subtitle = new QLabel(this);
        subtitle->setObjectName(QStringLiteral("MenuCategorySubtitle"));
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setProperty("kitRole", QStringLiteral("muted"));
        alignToReading(subtitle);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        if (manage) {
            remove = new GlassIconButton(
                QStringLiteral("delete"),
                menuText(QStringLiteral("حذف القسم"), QStringLiteral("Delete category")), this);
            remove->setObjectName(QStringLiteral("MenuDeleteCategory"));
            remove->setIconColor(themeFor(parent).error);
            remove->setFlat(true);
            remove->setEnabled(!loading);
            line->addWidget(remove);
            auto* pencil = new KitIconView(QStringLiteral("edit"), 20, this);
            pencil->setObjectName(QStringLiteral("MenuCategoryEditIcon"));
            line->addWidget(pencil);
        }
    }

    // A string subtitle is used even when empty; the slug steps in only when the subtitle is
    // missing or of another kind. A missing count reads as 0, and a count of 12 ends the line with
    // "12 products" in English.
    void setRow(const Json& row) {
        title->setText(json::text(row, "name").value_or(QString()));
        const auto subtitleIt = row.find("subtitle");
        const QString lead = subtitleIt != row.end() && subtitleIt->is_string()
                                 ? QString::fromStdString(subtitleIt->get<std::string>())
                                 : json::text(row, "slug").value_or(QString());
        const qint64 count = json::integer(row, "products_count").value_or(0);
        const bool arabic = appLanguage() == QStringLiteral("ar");
        subtitle->setText(
            menuJoined(lead, leftToRightRun(QString::number(count),
                                            arabic ? Qt::RightToLeft : Qt::LeftToRight) +
                                 (arabic ? QStringLiteral(" صنف") : QStringLiteral(" products"))));
    }

    QLabel* title;
    QLabel* subtitle;
    GlassIconButton* remove = nullptr;
};

} // namespace

// Builds the whole list anew for the current setup and loading state. The model is owned by the
// view, so both go when render replaces the content.
QWidget* MenuAdminView::categoryList() {
    const bool manage = permissions().contains(QStringLiteral("categories.manage"));
    const bool loading = loading_;
    // Cards only for the categories on screen; the add button scrolls above them.
    auto* view = new KitListView;
    view->setObjectName(QStringLiteral("MenuCategoryList"));
    view->setContentMargins(QMargins(9, 9, 9, 9));
    view->setSpacing(6);
    auto* model =
        new KitRecordModel<CategoryRow>([](const CategoryRow& row) { return row.key; }, view);
    const QList<Json> rows = menuRows(setup_ ? setup_->value("categories", Json()) : Json());
    QVector<CategoryRow> records;
    records.reserve(rows.size());
    for (const Json& row : rows)
        records.append({row, int(records.size())});
    model->setRecords(std::move(records));
    if (manage) {
        auto* add =
            new KitButton(menuText(QStringLiteral("إضافة تصنيف"), QStringLiteral("Add category")),
                          ButtonVariant::Outlined, QStringLiteral("add"));
        add->setObjectName(QStringLiteral("MenuAddCategory"));
        add->setEnabled(!loading);
        connect(add, &QPushButton::clicked, this,
                [this] { fireAndForget(category(), "MenuAdmin", "category"); });
        view->setHeader(add);
    }
    if (rows.isEmpty()) {
        auto* none = new QLabel(
            menuText(QStringLiteral("لا توجد تصنيفات."), QStringLiteral("No categories yet.")));
        none->setObjectName(QStringLiteral("MenuNoCategories"));
        view->setFooter(none);
    }
    // Finds the category a card shows at the moment of the click. Cards are refilled as the list
    // scrolls, so a row remembered when the card was built could name another category, which
    // matters most for deleting. A card without a valid row gives none, and the click does
    // nothing.
    const auto rowOf = [view, model](const QWidget* card) -> std::optional<Json> {
        const int row = view->rowOfCard(card);
        if (row < 0 || row >= model->size())
            return std::nullopt;
        return model->at(row).row;
    };
    // The first function builds a card, the second fills it for an index. Capturing manage and
    // loading by value is enough, because load renders again whenever loading_ changes and the
    // list is then rebuilt.
    view->setCards(
        [this, manage, loading, rowOf](QWidget* parent) {
            auto* card = new MenuCategoryCard(manage, loading, parent);
            if (manage && !loading)
                connect(card, &GlassCard::clicked, this, [this, card, rowOf] {
                    if (const std::optional<Json> row = rowOf(card))
                        fireAndForget(category(*row), "MenuAdmin", "category");
                });
            // The button exists only for users who may manage categories; during a load it is
            // present but disabled.
            if (card->remove)
                connect(card->remove, &QAbstractButton::clicked, this, [this, card, rowOf] {
                    if (const std::optional<Json> row = rowOf(card))
                        fireAndForget(deleteCategory(*row), "MenuAdmin", "delete");
                });
            return card;
        },
        [model](QWidget* card, const QModelIndex& index) {
            static_cast<MenuCategoryCard*>(card)->setRow(model->at(kitSourceRow(index)).row);
        });
    view->setModel(model);
    return view;
}

// Without a row the editor opens for a new category, with one for that category. Only a result of
// true reloads the menu; closing the editor any other way leaves the list as it is.
QCoro::Task<> MenuAdminView::category(std::optional<Json> row) {
    PageNavigator* navigator = PageNavigator::of(this);
    if (!navigator)
        co_return;
    QPointer<MenuAdminView> self(this);
    const QVariant result = co_await navigator->pushForResult(new MenuCategoryEditor(api_, row));
    if (self && result == QVariant(true))
        co_await self->load();
}

// The row is taken by value because the click handler's copy is gone before the dialog is
// answered.
QCoro::Task<> MenuAdminView::deleteCategory(Json row) {
    QPointer<MenuAdminView> self(this);
    const std::optional<bool> deleted = co_await showDeleteCategoryDialog(this, api_, row);
    // Cancelled (false) and dismissed (none) both count as not deleted, so only true fetches the
    // setup again.
    if (self && deleted.value_or(false))
        co_await self->load();
}
