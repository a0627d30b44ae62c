#pragma once

#include "design_system/glass_card.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "menu/menu_admin_api.h"
#include "shared/json.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ElidedLabel;
class GlassIconButton;
class GuardedStep;
class KitButton;
class KitIconView;
class KitTextField;
class LinearProgress;
class MenuImage;
class QHBoxLayout;
class QLabel;

// A product row of the list with the key its card is kept by: the product's id, or a key of
// its own for a row without one (or a second row of the same id in one answer).
struct MenuProductItem {
    static constexpr bool kFreedOffThread = true;
    Json row;
    QString key;
};
using MenuProductModel = KitRecordModel<MenuProductItem>;

// One product of the list: thumbnail, name, category and status, price; the hide and delete
// buttons when the row allows them; tappable when it can be edited. A card of the list is
// reused for other rows as the grid scrolls; setRow() shows one.
class MenuProductCard : public GlassCard {
    Q_OBJECT
public:
    struct Controls {
        bool edit = false;
        bool hide = false;
        bool remove = false;
    };

    explicit MenuProductCard(const MenuAdminApi* api, QWidget* parent = nullptr);

    void setRow(const Json& row, Controls controls);

    // "Hidden" unless published; published: "Available" or "Unavailable".
    static QString statusText(const Json& row);
    // The whole price (null counts as 0) grouped in the language's number format, then the
    // currency.
    static QString priceText(const Json& price);

    qint64 productId() const { return id_; }
    // None while the row offers no such action.
    GlassIconButton* hideButton() const;
    GlassIconButton* deleteButton() const;

Q_SIGNALS:
    void hideRequested();
    void deleteRequested();

private:
    const MenuAdminApi* api_;
    qint64 id_ = 0;
    QHBoxLayout* line_;
    MenuImage* image_ = nullptr;
    KitIconView* noImage_ = nullptr;
    ElidedLabel* name_;
    ElidedLabel* status_;
    QLabel* price_;
    GlassIconButton* hide_;
    GlassIconButton* delete_;
};

// The scrolling body of the products tab: the search field and the add button, the grid of
// cards (made only for the cells on screen), and the footer (progress, error with "Retry",
// or "No products found.").
class MenuProductsList : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(std::optional<qint64>)> edit;
        std::function<void(Json)> hide;
        std::function<void(Json)> remove;
        std::function<void(QString)> search;
        std::function<void()> retry;
    };

    MenuProductsList(const MenuAdminApi* api, MenuProductModel* items, QSet<QString> permissions,
                     Actions actions, QWidget* parent = nullptr);

    void setState(bool loading, const QString& error);
    void setPermissions(QSet<QString> permissions);

    // The grid's columns for an available width: one per 350, from 1 to 4.
    static int columnsFor(int width);
    int columns() const;
    KitListView* scrollArea() const { return view_; }
    KitTextField* searchField() const { return search_; }
    KitButton* addButton() const { return add_; }
    // The cards built for the cells on screen, in the order of the list.
    QList<MenuProductCard*> cards() const;
    // Space left below the visible part over all rows, in logical pixels.
    int remainingExtent() const;

Q_SIGNALS:
    void scrolled();

private:
    MenuProductCard* makeCard(QWidget* parent);
    void bindCard(MenuProductCard* card, const QModelIndex& index) const;
    // The row of the card that sent a request, while no operation runs.
    std::optional<Json> requestedRow(const MenuProductCard* card) const;
    void updateFooter();

    const MenuAdminApi* api_;
    MenuProductModel* items_;
    QSet<QString> permissions_;
    Actions actions_;
    bool loading_ = false;
    QString error_;
    KitListView* view_;
    KitTextField* search_;
    KitButton* add_ = nullptr;
    QWidget* header_;
    LinearProgress* progress_;
    QLabel* errorLabel_;
    KitButton* retry_;
    QLabel* empty_;
};

// The products tab of the menu administration: pages of the store's products with a search
// on the server; every operation runs under the tab's one busy guard.
class MenuProductsTab : public QWidget {
    Q_OBJECT
public:
    MenuProductsTab(const MenuAdminApi* api, Json setup, QSet<QString> permissions,
                    QWidget* parent = nullptr);

    // A reloaded setup (categories, stations) for the editors; the list stays as it is.
    void setSetup(Json setup, QSet<QString> permissions);
    const Json& setup() const { return setup_; }
    const QSet<QString>& permissions() const { return permissions_; }

    // "products?page=<page>&q=<search>", the search form-encoded; an empty search is a bare q.
    static QString queryPath(int page, const QString& search);

    // The tab's operations; each runs under the busy guard, a second one is ignored.
    QCoro::Task<> reload();
    QCoro::Task<> loadMore();
    QCoro::Task<> search(QString text);
    QCoro::Task<> retry();
    QCoro::Task<> edit(std::optional<qint64> id);
    QCoro::Task<> archive(Json row);
    QCoro::Task<> remove(Json row);

    // The rows shown, in order.
    QList<Json> items() const;
    const MenuProductModel* model() const { return items_; }
    int page() const { return page_; }
    int lastPage() const { return lastPage_; }
    const QString& searchText() const { return search_; }
    bool isLoading() const;
    QString errorText() const;
    MenuProductsList* list() const { return list_; }

Q_SIGNALS:
    // After every operation has finished and the list shows its result.
    void settled();

protected:
    void showEvent(QShowEvent* event) override;

private:
    using Operation = std::function<QCoro::Task<>()>;
    QCoro::Task<bool> run(Operation operation);
    // One page into the list: the next one when appending, else the first.
    QCoro::Task<> load(bool append);
    void refresh();
    void scheduleLoadMore();
    static QString productKey(const Json& row);
    void showPage(QList<Json> rows, bool append);

    const MenuAdminApi* api_;
    Json setup_;
    QSet<QString> permissions_;
    GuardedStep* step_;
    MenuProductModel* items_;
    MenuProductsList* list_;
    bool append_ = false;
    QString search_;
    int page_ = 1;
    int lastPage_ = 1;
    bool started_ = false;
};
