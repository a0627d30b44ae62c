#pragma once

#include "auth/mobile_auth_api.h"
#include "design_system/glass_overlay.h"
#include "employee/attendance_export_client.h"
#include "shared/one_shot_promise.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ChoiceChip;
class GlassIconButton;
class GuardedStep;
class KitButton;
class KitTextField;
class LinearProgress;
class QCheckBox;
class QComboBox;
class QLabel;

struct AttendanceExportColumn {
    const char* key;
    QString label; // Arabic in every language
    bool basic;
};
// The sixteen columns in the order in which they are shown and sent.
const QList<AttendanceExportColumn>& attendanceExportColumns();
// The eight statuses that can be filtered on; each is its own label and value.
const QStringList& attendanceExportStatuses();
QStringList basicAttendanceExportColumns();

struct AttendanceExportOption {
    QString id;
    QString name;
};

// The choices of the export sheet, as the query carries them.
struct AttendanceExportSheetState {
    QString reportTitle = QStringLiteral("سجل الحضور والدوام");
    QDateTime from;
    QDateTime to;
    std::optional<qint64> branchId;
    std::optional<qint64> userId;
    QString shiftType = QStringLiteral("all");
    QString sortBy = QStringLiteral("date_asc");
    QString layout = QStringLiteral("rows");
    QString orientation = QStringLiteral("landscape");
    QStringList columns = basicAttendanceExportColumns(); // kept in table order
    QStringList statuses;                                 // in the order of selection
    bool includeEmployeeSummary = true;
    bool includeBranchSummary = true;
    bool includeTotals = true;
    bool colorizeStatus = true;
    bool showGridlines = false;
};

// The local calendar date as YYYY-MM-DD.
QString ymd(const QDateTime& moment);
// The export's query text, parts in their fixed order.
QString attendanceExportQuery(const AttendanceExportSheetState& state);
// "attendance-" + from + "-" + to + ".xlsx".
QString attendanceExportFileName(const AttendanceExportSheetState& state);

// What the sheet takes from its surroundings; tests put their own.
struct AttendanceExportEnvironment {
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    AttendanceExportLimits limits;
};

// The custom Excel export of the current store's attendance: a tall bottom sheet with the
// filters, the choices of the workbook and the export button. The filter lists load once
// when it opens; the export downloads the workbook into the temporary folder and opens it.
class AttendanceExportSheet : public GlassOverlay {
    Q_OBJECT
public:
    AttendanceExportSheet(QWidget* context, QUrl origin, MobileSession session,
                          AttendanceExportEnvironment environment = {});

    const AttendanceExportSheetState& state() const { return state_; }
    const QList<AttendanceExportOption>& branches() const { return branches_; }
    const QList<AttendanceExportOption>& employees() const { return employees_; }
    bool isLoadingFilters() const { return loading_; }
    bool isExporting() const;
    QString errorText() const;
    // The file of the current range in the temporary folder.
    QString exportPath() const;

    // The date picker for `from` (true) or `to` (false).
    QCoro::Task<> pickDate(bool isFrom);
    // What the export button runs.
    QCoro::Task<> runExport();

    // Drags the sheet to this share of the window (55 % … 96 %); down to 55 % closes it.
    void dragTo(qreal fraction);

    KitTextField* titleField() const { return title_; }
    QComboBox* layoutList() const { return layout_; }
    QComboBox* branchList() const { return branch_; }
    QComboBox* employeeList() const { return employee_; }
    QComboBox* shiftTypeList() const { return shiftType_; }
    QComboBox* sortList() const { return sort_; }
    QComboBox* orientationList() const { return orientation_; }
    KitButton* fromButton() const { return fromButton_; }
    KitButton* toButton() const { return toButton_; }
    QList<ChoiceChip*> statusChips() const { return statusChips_; }
    QList<ChoiceChip*> columnChips() const { return columnChips_; }
    KitButton* allColumnsButton() const { return allColumns_; }
    KitButton* basicColumnsButton() const { return basicColumns_; }
    QList<QCheckBox*> switches() const { return switches_; }
    KitButton* exportButton() const { return export_; }
    GlassIconButton* closeButton() const { return close_; }
    LinearProgress* progressBar() const { return progress_; }
    QLabel* errorLabel() const { return error_; }
    // Every control that an export disables.
    QList<QWidget*> controls() const;

    static constexpr qreal kOpenFraction = 0.9;
    static constexpr qreal kMinFraction = 0.55;
    static constexpr qreal kMaxFraction = 0.96;

Q_SIGNALS:
    void sheetClosed();

protected:
    void onDismissed() override;

private:
    static QCoro::Task<> loadMetaOf(QPointer<AttendanceExportSheet> self);
    static QCoro::Task<> pickDateOf(QPointer<AttendanceExportSheet> self, bool isFrom);
    static QCoro::Task<> exportOf(QPointer<AttendanceExportSheet> self);
    void closeSheet();
    void setError(const QString& text);
    void refreshDates();
    void refreshColumns();
    void refreshBusy();
    void fillLists();

    friend QCoro::Task<> showAttendanceExportSheet(QWidget*, QUrl, MobileSession,
                                                   AttendanceExportEnvironment);
    OneShotPromise<bool> closed_;
    QUrl origin_;
    MobileSession session_;
    AttendanceExportEnvironment env_;
    AttendanceExportSheetState state_;
    QList<AttendanceExportOption> branches_;
    QList<AttendanceExportOption> employees_;
    bool loading_ = true;
    GuardedStep* step_;

    KitTextField* title_;
    QComboBox* layout_;
    QComboBox* branch_;
    QComboBox* employee_;
    QComboBox* shiftType_;
    QComboBox* sort_;
    QComboBox* orientation_;
    KitButton* fromButton_;
    KitButton* toButton_;
    QList<ChoiceChip*> statusChips_;
    QList<ChoiceChip*> columnChips_;
    KitButton* allColumns_;
    KitButton* basicColumns_;
    QList<QCheckBox*> switches_;
    KitButton* export_;
    GlassIconButton* close_;
    LinearProgress* progress_;
    QLabel* error_;
};

// Opens the sheet over the window of `context`; completes when the sheet closes.
QCoro::Task<> showAttendanceExportSheet(QWidget* context, QUrl origin, MobileSession session,
                                        AttendanceExportEnvironment environment = {});
