#pragma once

#include "design_system/glass_card.h"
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

class GlassIconButton;
class GuardedStep;
class KitButton;
class KitTextField;
class LinearProgress;
class QGridLayout;
class QLabel;
class QScrollArea;

// One product of the list: thumbnail, name, category and status, price; the hide and delete
// buttons when their action is given; tappable when it has an edit action.
class MenuProductCard : public GlassCard {
    Q_OBJECT
public:
    MenuProductCard(const MenuAdminApi* api, const Json& row, std::function<void()> edit,
                    std::function<void()> hide, std::function<void()> remove,
                    QWidget* parent = nullptr);

    // "Hidden" unless published; published: "Available" or "Unavailable".
    static QString statusText(const Json& row);
    // The whole price (null counts as 0) grouped in the language's number format, then the
    // currency.
    static QString priceText(const Json& price);

    qint64 productId() const { return id_; }
    GlassIconButton* hideButton() const { return hide_; }
    GlassIconButton* deleteButton() const { return delete_; }

private:
    qint64 id_ = 0;
    GlassIconButton* hide_ = nullptr;
    GlassIconButton* delete_ = nullptr;
};

// The scrolling body of the products tab: the search field and the add button, the grid of
// cards, and the footer (progress, error with "Retry", or "No products found.").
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

    MenuProductsList(const MenuAdminApi* api, QSet<QString> permissions, Actions actions,
                     QWidget* parent = nullptr);

    void setState(const QList<Json>& items, bool loading, const QString& error);
    void setPermissions(QSet<QString> permissions);

    // The grid's columns for an available width: one per 350, from 1 to 4.
    static int columnsFor(int width);
    int columns() const { return columns_; }
    QScrollArea* scrollArea() const { return scroll_; }
    KitTextField* searchField() const { return search_; }
    KitButton* addButton() const { return add_; }
    QList<MenuProductCard*> cards() const;
    // Space left below the visible part, in logical pixels.
    int remainingExtent() const;

Q_SIGNALS:
    void scrolled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void placeCards();

    const MenuAdminApi* api_;
    QSet<QString> permissions_;
    Actions actions_;
    QList<Json> items_;
    bool loading_ = false;
    QString error_;
    int columns_ = 1;
    QScrollArea* scroll_;
    QWidget* inner_;
    KitTextField* search_;
    KitButton* add_ = nullptr;
    QWidget* header_;
    QWidget* grid_;
    QGridLayout* gridLayout_;
    QList<QPointer<MenuProductCard>> cards_;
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

    const QList<Json>& items() const { return items_; }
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

    const MenuAdminApi* api_;
    Json setup_;
    QSet<QString> permissions_;
    GuardedStep* step_;
    MenuProductsList* list_;
    QList<Json> items_;
    bool append_ = false;
    QString search_;
    int page_ = 1;
    int lastPage_ = 1;
    bool started_ = false;
};
