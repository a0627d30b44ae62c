#pragma once

#include "commissary/commissary_api.h"
#include "commissary/commissary_records.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AddEditItemDialog;
class CategoriesManagerModal;
class GlassIconButton;
class GuardedStep;
class KitButton;
class KitFilterModel;
class KitListView;
template <class T>
class KitRecordModel;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The emoji that stands for a category key wherever a category is shown; keys are compared
// exactly and an unknown key gets the label tag.
QString iconForCategory(const QString& key);

// The six categories that stand in when the dashboard sends none.
QList<CommissaryCategory> defaultCommissaryCategories();

// The unit badge of an item card: the text and whether it is the green "carton only" one.
struct ItemUnitBadge {
    QString text;
    bool cartonOnly = false;
};
ItemUnitBadge itemUnitBadge(const CommissaryItem& item);
// "السعر: غير محدد" for a cost of 0 or less, else the cost in dinars.
QString itemPriceText(const CommissaryItem& item);

// Reloads the screen's dashboard for its current period and hands back what it shows then
// (none when the screen went away).
using CommissaryReload = std::function<QCoro::Task<std::optional<CommissaryDashboardData>>()>;

// The commissary's stock catalogue editor: the items of the last dashboard, filtered by
// category and a name search, with a one-tap category change, the item dialog and the
// categories manager. Every write goes online through the screen's client, never queued.
// It keeps its own copies of the items and categories, kept up to date from the answers of
// its writes; a write the service accepted without its record takes the lists of the
// dashboard reloaded after it.
class ItemsManagerModal : public QWidget {
    Q_OBJECT
public:
    ItemsManagerModal(QList<CommissaryItem> items, QList<CommissaryCategory> categories,
                      CommissaryApi api, CommissaryReload reload, QWidget* parent = nullptr);

    const QList<CommissaryItem>& currentItems() const { return items_; }
    const QList<CommissaryCategory>& currentCategories() const { return categories_; }
    QString selectedFilter() const { return filter_; }
    void selectFilter(const QString& key);
    QString searchText() const { return search_; }

    QList<CommissaryItem> filteredItems() const;
    // Whether the item passes the chosen chip and the search.
    bool passes(const CommissaryItem& item) const;
    QString categoryNameOf(const QString& key) const;
    int countForCategory(const QString& key) const;

    // No item: a new one.
    AddEditItemDialog* openAddEditDialog(std::optional<CommissaryItem> item = std::nullopt);
    // The sheet of the one-tap category change; its rows call changeCategory().
    void showQuickCategoryChangeSheet(const CommissaryItem& item);
    // What a row of that sheet does (the sheet already closed): nothing for the present
    // category, else the write, guarded so that a second tap while it runs sends nothing.
    QCoro::Task<> changeCategory(CommissaryItem item, QString key);
    void openCategoriesManager();

    QLineEdit* searchField() const { return search_field_; }
    KitButton* addButton() const { return add_; }
    KitButton* categoriesButton() const { return categories_button_; }
    GlassIconButton* closeButton() const { return close_; }
    GuardedStep* writeStep() const { return writes_; }
    // The chip of a filter key ("all" or a category key), or none.
    QWidget* filterChip(const QString& key) const;
    // The cards shown, in order; each carries the item id in the property "itemId".
    QList<QWidget*> itemCards() const;
    QLabel* emptyLabel() const { return empty_; }
    KitListView* list() const { return list_; }

Q_SIGNALS:
    // A write of this manager has ended (its reload included), whatever the outcome.
    void writeEnded();
    void closeRequested();

private:
    void rebuildChips();
    void rebuildList();
    QWidget* itemCard(const CommissaryItem& item, QWidget* parent);
    // Replaces the item of the same id; a new one goes to the top when `addWhenNew`.
    void applySaved(std::optional<CommissaryItem> saved, bool addWhenNew);
    static QCoro::Task<> savedOf(QPointer<ItemsManagerModal> self, CommissaryReload reload,
                                 std::optional<CommissaryItem> saved);
    static QCoro::Task<> categoriesChangedOf(QPointer<ItemsManagerModal> self, CommissaryApi api,
                                             CommissaryReload reload);
    // The lists of a reloaded dashboard, for writes accepted without their record.
    void takeFrom(const std::optional<CommissaryDashboardData>& dashboard);

    QList<CommissaryItem> items_;
    QList<CommissaryCategory> categories_;
    CommissaryApi api_;
    CommissaryReload reload_;
    QString filter_ = QStringLiteral("all");
    QString search_;

    GuardedStep* writes_;
    QLineEdit* search_field_;
    KitButton* add_;
    KitButton* categories_button_;
    GlassIconButton* close_;
    QHBoxLayout* chips_;
    QWidget* chipRow_;
    KitListView* list_;
    KitRecordModel<CommissaryItem>* rows_;
    KitFilterModel* shown_;
    QLabel* emptyText_;
    QLabel* empty_ = nullptr;
};
