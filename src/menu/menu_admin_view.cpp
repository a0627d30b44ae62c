#include "menu/menu_admin_view.h"

#include "app/page_navigator.h"
#include "auth/mobile_auth_failure.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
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
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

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
    if (!started_) {
        started_ = true;
        fireAndForget(load(), "MenuAdmin", "load");
    }
}

MenuProductsTab* MenuAdminView::productsTab() const {
    return products_;
}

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
    if (loading_)
        co_return;
    loading_ = true;
    error_.reset();
    render();
    QPointer<MenuAdminView> self(this);
    const MenuAdminApi api = *api_;
    try {
        Json setup = co_await api.get(QStringLiteral("setup"));
        if (!self)
            co_return;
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
    const int previousTab = tabs_ ? tabs_->currentIndex() : 0;
    if (products_) {
        products_->hide();
        products_->setParent(this);
    }
    if (content_)
        content_->deleteLater();
    tabs_ = nullptr;
    auto* content = new QWidget(this);
    content_ = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(content);

    if (!setup_ || error_) {
        column->addStretch(1);
        if (loading_) {
            column->addWidget(new ProgressRing(32, content), 0, Qt::AlignCenter);
        } else {
            if (error_) {
                auto* text = new QLabel(*error_, content);
                text->setObjectName(QStringLiteral("MenuAdminError"));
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
        Q_EMIT rendered();
        return;
    }
    const QSet<QString> granted = permissions();
    const bool products = granted.contains(QStringLiteral("products.view"));
    const bool categories = granted.contains(QStringLiteral("categories.view"));
    if (!products && products_)
        products_->deleteLater();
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
    const int index = previousTab < tabList.size() ? previousTab : 0;
    tabs_->setCurrentIndex(index);
    pages->setCurrentIndex(index);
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

QWidget* MenuAdminView::categoryList() {
    const bool manage = permissions().contains(QStringLiteral("categories.manage"));
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("MenuCategoryList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    if (manage) {
        auto* add =
            new KitButton(menuText(QStringLiteral("إضافة تصنيف"), QStringLiteral("Add category")),
                          ButtonVariant::Outlined, QStringLiteral("add"), list);
        add->setObjectName(QStringLiteral("MenuAddCategory"));
        add->setEnabled(!loading_);
        connect(add, &QPushButton::clicked, this,
                [this] { fireAndForget(category(), "MenuAdmin", "category"); });
        column->addWidget(add);
    }
    const QList<Json> rows = menuRows(setup_ ? setup_->value("categories", Json()) : Json());
    const bool arabic = appLanguage() == QStringLiteral("ar");
    for (const Json& row : rows) {
        // Tapping edits the category, when that is allowed.
        auto* card = new GlassCard(list);
        card->setObjectName(QStringLiteral("MenuCategoryCard"));
        if (manage && !loading_) {
            card->setClickable(true);
            connect(card, &GlassCard::clicked, this,
                    [this, row] { fireAndForget(category(row), "MenuAdmin", "category"); });
        }
        auto* line = new QHBoxLayout;
        card->contentLayout()->addLayout(line);
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(json::text(row, "name").value_or(QString()), card);
        title->setObjectName(QStringLiteral("MenuCategoryTitle"));
        title->setTextFormat(Qt::PlainText);
        QFont titleFont = title->font();
        titleFont.setWeight(QFont::DemiBold);
        title->setFont(titleFont);
        alignToReading(title);
        const auto subtitleIt = row.find("subtitle");
        const QString lead = subtitleIt != row.end() && subtitleIt->is_string()
                                 ? QString::fromStdString(subtitleIt->get<std::string>())
                                 : json::text(row, "slug").value_or(QString());
        const qint64 count = json::integer(row, "products_count").value_or(0);
        auto* subtitle = new QLabel(
            menuJoined(lead, QString::number(count) +
                                 (arabic ? QStringLiteral(" صنف") : QStringLiteral(" products"))),
            card);
        subtitle->setObjectName(QStringLiteral("MenuCategorySubtitle"));
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setProperty("kitRole", QStringLiteral("muted"));
        alignToReading(subtitle);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        if (manage) {
            auto* remove = new GlassIconButton(
                QStringLiteral("delete"),
                menuText(QStringLiteral("حذف القسم"), QStringLiteral("Delete category")), card);
            remove->setObjectName(QStringLiteral("MenuDeleteCategory"));
            remove->setIconColor(themeFor(this).error);
            remove->setFlat(true);
            remove->setEnabled(!loading_);
            connect(remove, &QAbstractButton::clicked, this,
                    [this, row] { fireAndForget(deleteCategory(row), "MenuAdmin", "delete"); });
            line->addWidget(remove);
            auto* pencil = new KitIconView(QStringLiteral("edit"), 20, card);
            pencil->setObjectName(QStringLiteral("MenuCategoryEditIcon"));
            line->addWidget(pencil);
        }
        column->addWidget(card);
    }
    if (rows.isEmpty()) {
        auto* none = new QLabel(
            menuText(QStringLiteral("لا توجد تصنيفات."), QStringLiteral("No categories yet.")),
            list);
        none->setObjectName(QStringLiteral("MenuNoCategories"));
        column->addWidget(none);
    }
    column->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

QCoro::Task<> MenuAdminView::category(std::optional<Json> row) {
    PageNavigator* navigator = PageNavigator::of(this);
    if (!navigator)
        co_return;
    QPointer<MenuAdminView> self(this);
    const QVariant result = co_await navigator->pushForResult(new MenuCategoryEditor(api_, row));
    if (self && result == QVariant(true))
        co_await self->load();
}

QCoro::Task<> MenuAdminView::deleteCategory(Json row) {
    QPointer<MenuAdminView> self(this);
    const std::optional<bool> deleted = co_await showDeleteCategoryDialog(this, api_, row);
    if (self && deleted.value_or(false))
        co_await self->load();
}
