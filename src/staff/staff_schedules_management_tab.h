#pragma once

#include "design_system/glass_card.h"
#include "shared/latest_load_guard.h"
#include "staff/staff_api.h"
#include "staff/staff_schedule_models.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class FilterChipPill;
class GlassIconButton;
class KitButton;
class KitFilterModel;
class KitListView;
class KitTextField;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class StateView;
template <class T>
class KitRecordModel;

// One definition's card: who and where, hours and grace, days, period and Edit.
class ScheduleCard : public GlassCard {
    Q_OBJECT
public:
    ScheduleCard(StaffScheduleDefinition definition, bool arabic, QStringList dayNames,
                 bool canManage, std::function<void()> onEdit, QWidget* parent = nullptr);

    const StaffScheduleDefinition& definition() const { return definition_; }
    QString daysText() const { return days_; }
    QString stateText() const;
    // None without `can_manage`.
    KitButton* editButton() const { return edit_; }

private:
    StaffScheduleDefinition definition_;
    QString days_;
    QLabel* badge_ = nullptr;
    KitButton* edit_ = nullptr;
};

// One row of the tab's list: a segment of the section of employees without a shift (its
// heading, one employee's tile, its closing edge), the definitions' heading, a note or one
// definition. Everything a row's card shows is here, so a reload binds only changed rows.
struct StaffSchedulesListRow {
    enum class Kind {
        UnscheduledHead,
        Employee,
        UnscheduledFoot,
        DefinitionsHead,
        Note,
        Definition
    };

    Kind kind = Kind::Definition;
    QString key;
    EligibleScheduleEmployee employee;
    StaffScheduleDefinition definition;
    // Headings: the employees or definitions listed now.
    int count = 0;
    // Assign All and + Shift (`can_manage` and a branch); Edit (`can_manage`).
    bool mayAdd = false;
    bool canManage = false;
    // A note: every active employee has a schedule (else: no schedule defined yet).
    bool allScheduled = false;

    bool operator==(const StaffSchedulesListRow&) const = default;
};

struct StaffSchedulesTabOptions {
    // The current local date and time, for the editor's date pickers; none: the system clock.
    std::function<QDateTime()> now;
};

// The store's shift definitions inside the staff directory: counters as filter chips, a
// search, the employees without a schedule and the definitions' cards, with the editor for
// creating and changing definitions. It reports the number of employees without a schedule
// after each load that is shown. Only the most recently started load is shown and reported;
// a failed reload keeps what is shown and says why in a snack bar.
class StaffSchedulesManagementTab : public QWidget {
    Q_OBJECT
public:
    using CountAction = std::function<void(int unscheduled)>;

    StaffSchedulesManagementTab(StaffApi client, CountAction onCount, QWidget* parent = nullptr,
                                StaffSchedulesTabOptions options = {});

    const StaffApi& client() const { return client_; }
    // Another token or base address loads again; the same ones change nothing.
    void setClient(StaffApi client);
    // Reports an unscheduled count to the directory.
    void reportCount(int unscheduled) const;

    QCoro::Task<> load();
    void startLoad();
    QCoro::Task<> openCreate(QList<qint64> preselectedUserIds = {});
    QCoro::Task<> openEdit(StaffScheduleDefinition definition);

    bool isLoading() const { return loading_; }
    std::optional<StaffSchedulesOverview> overview() const { return overview_; }
    QString errorText() const { return error_; }
    QString filter() const { return filter_; }
    void setFilter(const QString& filter);
    void setSearchText(const QString& text);

    StateView* stateView() const { return state_; }
    KitTextField* searchField() const { return search_; }
    QList<FilterChipPill*> chips() const { return chips_; }
    // None without `can_manage`.
    KitButton* addButton() const { return add_; }
    GlassIconButton* refreshButton() const { return refresh_; }
    // The heading segment of the card of employees without a shift while it is built (on
    // screen), else none.
    QWidget* unscheduledCard() const;
    // Empty when the card is not shown.
    QString unscheduledHeading() const;
    // On the built heading segment, when shown; else none.
    KitButton* assignAllButton() const;
    // One per employee tile built now (those on screen), in list order; none entries
    // without the control.
    QList<KitButton*> addShiftButtons() const;
    // The tiles built now, in list order.
    QList<QWidget*> unscheduledTiles() const;
    // Every listed employee, on screen or not, in order.
    QStringList unscheduledNames() const;
    // Empty when the heading is not shown.
    QString definitionsHeading() const;
    // The definitions' cards built now (those on screen), in list order.
    QList<ScheduleCard*> cards() const;
    KitListView* list() const { return scroll_; }
    // The muted or green note shown instead of a list while it is built, or none.
    QLabel* note() const;
    int columns() const { return columns_; }

    static QStringList dayNames(bool arabic);
    static QString daysLine(const QList<int>& days, const QStringList& names);

Q_SIGNALS:
    // Every load that ends, shown or not.
    void loadFinished(bool shown);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    FilterChipPill* chip(const QColor& colour, const QString& label, const QString& value,
                         bool selected);
    void render();
    void renderList();
    void retranslate();
    int columnsFor(int width) const;
    bool showsDefinition(const StaffScheduleDefinition& definition) const;
    bool listsEmployee(const EligibleScheduleEmployee& employee) const;
    bool showsRow(const StaffSchedulesListRow& row) const;
    QVector<StaffSchedulesListRow> rowsFor(const StaffSchedulesOverview& overview) const;
    QList<qint64> listedIds() const;
    const StaffSchedulesListRow* rowOfCard(const QWidget* card) const;
    QList<QWidget*> builtCards(StaffSchedulesListRow::Kind kind) const;
    QWidget* createCard(StaffSchedulesListRow::Kind kind, QWidget* parent);
    void bindCard(QWidget* card, const StaffSchedulesListRow& row);

    StaffApi client_;
    CountAction onCount_;
    StaffSchedulesTabOptions options_;
    LatestLoadGuard loads_;
    std::optional<StaffSchedulesOverview> overview_;
    bool loading_ = true;
    QString error_;
    QString searchText_;
    // The search text trimmed and in lower case, as rows are matched.
    QString query_;
    QString filter_ = QStringLiteral("all");
    int columns_ = 1;

    StateView* state_;
    KitRecordModel<StaffSchedulesListRow>* rows_;
    KitFilterModel* shown_;
    KitListView* scroll_;
    QLabel* title_;
    QLabel* subtitle_;
    KitButton* add_ = nullptr;
    GlassIconButton* refresh_;
    KitTextField* search_;
    QWidget* chipRow_;
    QList<FilterChipPill*> chips_;
    // What the search and the filter list now: the section's and the heading's counts.
    int listedEmployees_ = 0;
    int shownDefinitions_ = 0;
};
