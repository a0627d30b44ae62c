/*
 * Shows a bottom sheet that collects the choices for an attendance workbook, downloads the file
 * and hands it to the system to open. The widgets are built from one state struct and their
 * handlers write back into it; that state then yields both the query and the file name. A guarded
 * step holds the busy flag and the error text, and its signals lock the controls and fill the
 * error label. Branch and employee lists arrive from the server after the sheet is built, so it is
 * usable before they do. Work that waits runs in static coroutines that hold the sheet by QPointer
 * and look at it again after each wait, because the sheet may be gone by then.
 */
#include "employee/attendance_export_sheet.h"

#include "attendance/station/mobile_station_api.h" // encodeQueryComponent
#include "auth/mobile_auth_failure.h"
#include "auth/mobile_json_request.h"
#include "design_system/choice_chip.h"
#include "design_system/date_picker.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_text_field.h"
#include "design_system/linear_progress.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"
#include "platform/app_paths.h"
#include "platform/url_opener.h"
#include "shared/async.h"
#include "shared/errors.h"
#include "shared/json.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Hours are irrelevant: "6 days before" and "a day after" are in seconds, as the picker's
// range and the initial range are defined.
constexpr qint64 kSixDays = 518400;
// Added to the present moment to find the last day the date picker offers, which is tomorrow.
constexpr qint64 kOneDay = 86400;

// A function rather than a constant, so the text is chosen when the failure happens and not once
// at start-up.
QString couldNotExport() {
    return appTr(QStringLiteral("تعذّر تصدير ملف Excel."),
                 QStringLiteral("Could not export Excel file."));
}

QString couldNotLoadFilters() {
    return appTr(QStringLiteral("تعذّر تحميل الفروع والموظفين."),
                 QStringLiteral("Could not load filters."));
}

// One entry of a fixed list. The value goes into the state and from there into the query, so it
// must stay as the server knows it; the two texts are only shown, and are read as UTF-8.
struct ListChoice {
    const char* value;
    const char* arabic;
    const char* english;
};

// The order here is the order on screen, and the first entry is the one listOf falls back to when
// the state holds a value that is not in the table.
const ListChoice kLayouts[] = {
    {"rows", "جدول تفصيلي (صف لكل سجل)", "Detailed (row per record)"},
    {"matrix", "التواريخ كأعمدة (صف واحد لكل موظف)", "Dates as columns (one row per employee)"},
};
const ListChoice kShiftTypes[] = {
    {"all", "الكل", "All"},
    {"regular", "أساسي فقط", "Regular"},
    {"extra", "إضافي فقط", "Extra"},
};
const ListChoice kSorts[] = {
    {"date_asc", "الأقدم أولاً", "Oldest"},
    {"date_desc", "الأحدث أولاً", "Newest"},
    {"user_asc", "اسم الموظف", "Employee"},
    {"late_desc", "الأكثر تأخيراً", "Most late"},
};
const ListChoice kOrientations[] = {
    {"landscape", "أفقي (Landscape)", "Landscape"},
    {"portrait", "عمودي (Portrait)", "Portrait"},
};

// Builds a dropdown from one of the tables above, with the value stored as item data next to the
// translated text. The array is taken by reference so that its length N is known to the loop.
// Callers connect their handlers after this returns, so the first selection does not write to the
// state.
template <size_t N>
KitDropdown* listOf(const QString& label, const ListChoice (&choices)[N], const QString& current,
                    QWidget* parent) {
    auto* list = new KitDropdown(label, parent);
    for (const ListChoice& c : choices)
        list->addEntry(appTr(QString::fromUtf8(c.arabic), QString::fromUtf8(c.english)),
                       QString::fromLatin1(c.value));
    // findData gives -1 for an unknown value, which would leave the list with nothing selected;
    // qMax turns that into index 0.
    list->setCurrentIndex(qMax(0, list->comboBox()->findData(current)));
    return list;
}

QLabel* sectionHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("kitRole", QStringLiteral("heading"));
    alignToReading(label);
    return label;
}

// A whole number of JSON, integer or a float without a fraction; anything else fails.
qint64 wholeNumber(const Json& value) {
    if (value.is_number_integer()) {
        // An integer that json::wholeNumber cannot give as qint64 comes back empty and falls
        // through to the throw below.
        if (const std::optional<qint64> number = json::wholeNumber(value))
            return *number;
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        // The bound lies just under 2^53 (about 9.007e15), up to which a double holds each whole
        // number exactly, and far inside qint64, so the cast is well defined. 12.0 gives 12, while
        // 12.5 and 1e16 throw. isfinite is needed because infinity equals its own floor.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15)
            return qint64(d);
    }
    throw FormatError("Invalid export filters.");
}

// Reads one list of the filter answer. A missing or null list counts as empty, but a value that is
// not an array fails the whole read. Entries that are not objects are skipped, while an object
// without a whole-number id throws, so the caller gets either a complete list or none.
QList<AttendanceExportOption> readOptions(const Json& answer, const char* key) {
    QList<AttendanceExportOption> options;
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null())
        return options;
    if (!it->is_array())
        throw FormatError("Invalid export filters.");
    for (const Json& entry : *it) {
        if (!entry.is_object())
            continue;
        const auto id = entry.find("id");
        if (id == entry.end())
            throw FormatError("Invalid export filters.");
        AttendanceExportOption option;
        // Kept as decimal text here; fillLists turns it back into a number for the item data.
        option.id = QString::number(wholeNumber(*id));
        // A name that is not a string is shown as its JSON text, so 7 becomes "7". A missing name
        // reads "null", the same as an explicit null.
        const auto name = entry.find("name");
        if (name != entry.end())
            option.name = name->is_string() ? QString::fromStdString(name->get<std::string>())
                                            : QString::fromStdString(name->dump());
        else
            option.name = QStringLiteral("null");
        options.append(option);
    }
    return options;
}

// Takes the path by value so that the coroutine owns it: the caller does not wait, and its own
// copy may be gone before the opener answers.
QCoro::Task<> openWorkbook(QString path) {
    try {
        // The shared pointer keeps the opener alive across the wait, and the arguments are named
        // locals, so no temporary of the co_await expression has to outlive the suspension.
        const std::shared_ptr<UrlOpener> opener = urlOpener();
        QUrl file = QUrl::fromLocalFile(path);
        std::optional<QString> type = QString::fromLatin1(kAttendanceWorkbookType);
        co_await opener->openExternal(std::move(file), std::move(type));
    } catch (const std::exception&) {
        // The answer of the request is of no interest: the file is saved either way.
    }
}

// The grip at the top of the sheet: dragging it sets the sheet's height.
class SheetGrip : public QWidget {
public:
    SheetGrip(AttendanceExportSheet* sheet, QWidget* parent)
        : QWidget(parent)
        , sheet_(sheet) {
        setFixedHeight(14);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(KaveloraTheme::withOpacity(themeFor(this).onSurface, 0.25));
        p.drawRoundedRect(QRectF(width() / 2.0 - 20, 5, 40, 4), 2, 2);
    }
    // Without mouse tracking Qt sends moves only while a button is down, so this runs during a
    // drag; the test lets the left button alone through. The height test also keeps the division
    // below from dividing by zero.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton) || sheet_->height() <= 0)
            return;
        // Measured from the global position, because the grip itself moves as the card changes
        // height and its local coordinates would shift along. With a sheet 800 high and the
        // pointer at y 200, the fraction is (800 - 200) / 800 = 0.75.
        const qreal y = sheet_->mapFromGlobal(event->globalPosition()).y();
        sheet_->dragTo((sheet_->height() - y) / sheet_->height());
    }

private:
    AttendanceExportSheet* sheet_;
};

} // namespace

// The single table behind the column chips, the "Basic" choice and the query. Its order matters
// three times: it places the chips, it orders the columns[] values, and refreshColumns matches
// chip i with entry i. The key is sent to the server, the label is shown in Arabic in both
// languages, and the flag marks the 12 of 16 columns that "Basic" selects.
const QList<AttendanceExportColumn>& attendanceExportColumns() {
    static const QList<AttendanceExportColumn> columns = {
        {"reference", QStringLiteral("المرجع"), false},
        {"user", QStringLiteral("الموظف"), true},
        {"branch", QStringLiteral("الفرع"), true},
        {"shift_type", QStringLiteral("نوع الدوام"), true},
        {"date", QStringLiteral("تاريخ الدوام"), true},
        {"weekday", QStringLiteral("اليوم"), false},
        {"shift_start", QStringLiteral("بداية الوردية"), true},
        {"shift_end", QStringLiteral("نهاية الوردية"), true},
        {"status", QStringLiteral("الحالة"), true},
        {"clock_in", QStringLiteral("الحضور الفعلي"), true},
        {"clock_out", QStringLiteral("الانصراف الفعلي"), true},
        {"source", QStringLiteral("طريقة التسجيل"), false},
        {"late_minutes", QStringLiteral("تأخير (دقيقة)"), true},
        {"early_leave_minutes", QStringLiteral("خروج مبكر (دقيقة)"), true},
        {"hours", QStringLiteral("ساعات العمل"), true},
        {"extra_hours", QStringLiteral("ساعات إضافي"), false},
    };
    return columns;
}

// These texts are both the chip labels and the values sent as statuses[], so rewording or
// translating one changes the request, not just the display.
const QStringList& attendanceExportStatuses() {
    static const QStringList statuses = {
        QStringLiteral("حاضر"),
        QStringLiteral("انتهى الدوام"),
        QStringLiteral("غياب"),
        QStringLiteral("لم يحضر / متأخر"),
        QStringLiteral("انصراف ناقص"),
        QStringLiteral("إجازة معتمدة"),
        QStringLiteral("بانتظار مراجعة الحضور"),
        QStringLiteral("ملغاة"),
    };
    return statuses;
}

QStringList basicAttendanceExportColumns() {
    QStringList keys;
    for (const AttendanceExportColumn& column : attendanceExportColumns())
        if (column.basic)
            keys.append(QString::fromLatin1(column.key));
    return keys;
}

// The day is taken in local time: a moment stored as 22:30 UTC on 18 December gives 2026-12-19 on
// a device three hours ahead. Padding keeps the form fixed, as in 2026-03-05, and the digits stay
// Latin whatever the locale. The query, the date buttons and the file name all use this form.
QString ymd(const QDateTime& moment) {
    const QDate date = moment.toLocalTime().date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Turns the state into the query that downloadAttendanceExport appends as it stands, so the
// encoding has to be finished here. Only values are encoded; keys are fixed texts and go in
// unchanged, including the brackets of columns[] and statuses[], which are repeated once per
// value.
QString attendanceExportQuery(const AttendanceExportSheetState& state) {
    QStringList parts;
    const auto add = [&parts](const char* key, const QString& value) {
        parts.append(QString::fromLatin1(key) + QLatin1Char('=') + encodeQueryComponent(value));
    };
    const auto flag = [&add](const char* key, bool on) {
        add(key, on ? QStringLiteral("1") : QStringLiteral("0"));
    };
    add("custom_export", QStringLiteral("1"));
    add("from", ymd(state.from));
    add("to", ymd(state.to));
    // Trimmed only for the request, so the field keeps what was typed. An empty title is still
    // sent, as a key without a value.
    add("report_title", state.reportTitle.trimmed());
    add("shift_type", state.shiftType);
    add("sort_by", state.sortBy);
    add("layout", state.layout);
    add("orientation", state.orientation);
    flag("include_employee_summary", state.includeEmployeeSummary);
    flag("include_branch_summary", state.includeBranchSummary);
    flag("include_totals", state.includeTotals);
    flag("colorize_status", state.colorizeStatus);
    flag("show_gridlines", state.showGridlines);
    // "All branches" and "All employees" are expressed by leaving the key out, not by sending an
    // empty value.
    if (state.branchId)
        add("branch_id", QString::number(*state.branchId));
    if (state.userId)
        add("user_id", QString::number(*state.userId));
    // Walks the table and not state.columns, whose order depends on clicks. Switching "date" off
    // and on moves it to the end of the state's list, yet it is still sent after "shift_type".
    for (const AttendanceExportColumn& column : attendanceExportColumns())
        if (state.columns.contains(QString::fromLatin1(column.key)))
            add("columns[]", QString::fromLatin1(column.key));
    // Sent in the order they were ticked. With none ticked no statuses[] is sent, which the
    // sheet's heading describes as all.
    for (const QString& status : state.statuses)
        add("statuses[]", status);
    return parts.join(QLatin1Char('&'));
}

// Only the range enters the name, for example attendance-2026-12-13-2026-12-19.xlsx. Two exports
// of the same range with different filters therefore share a name, and the later one replaces the
// earlier.
QString attendanceExportFileName(const AttendanceExportSheetState& state) {
    return QStringLiteral("attendance-") + ymd(state.from) + QLatin1Char('-') + ymd(state.to) +
           QStringLiteral(".xlsx");
}

// Sets the initial range, builds the form from the state and starts loading the filters last. The
// order matters: the widgets read state_ as they are made, and refreshBusy touches every control,
// so it may run only after all of them exist.
AttendanceExportSheet::AttendanceExportSheet(QWidget* context, QUrl origin, MobileSession session,
                                             AttendanceExportEnvironment environment)
    : GlassOverlay(context, Placement::Bottom)
    , origin_(std::move(origin))
    , session_(std::move(session))
    , env_(std::move(environment)) {
    setObjectName(QStringLiteral("AttendanceExportSheet"));
    setCardMaxWidth(640);
    setHeightFraction(kOpenFraction);
    // Settling the future resumes showAttendanceExportSheet, which waits for the sheet to close
    // however that came about.
    connect(this, &GlassOverlay::closed, this, [this] {
        closed_.settle(true);
        Q_EMIT sheetClosed();
    });
    step_ = new GuardedStep(this, QStringLiteral("AttendanceExportSheet"));

    // The environment may supply its own clock; the system clock is used without one. With 19
    // December as today the range starts on 13 December, seven days counting both ends.
    const QDateTime now = env_.now ? env_.now() : QDateTime::currentDateTime();
    state_.from = now.addSecs(-kSixDays);
    state_.to = now;

    QVBoxLayout* outer = cardLayout();
    outer->setSpacing(8);
    outer->addWidget(new SheetGrip(this, card()));

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* icon = new KitIconView(QStringLiteral("table"), 22, card());
    head->addWidget(icon, 0, Qt::AlignVCenter);
    auto* title = new QLabel(
        appTr(QStringLiteral("تخصيص تصدير Excel"), QStringLiteral("Custom Excel Export")), card());
    title->setTextFormat(Qt::PlainText);
    title->setProperty("kitRole", QStringLiteral("title"));
    alignToReading(title);
    head->addWidget(title, 1);
    close_ = new GlassIconButton(QStringLiteral("close"),
                                 appTr(QStringLiteral("إغلاق"), QStringLiteral("Close")), card());
    close_->setObjectName(QStringLiteral("AttendanceExportClose"));
    connect(close_, &QAbstractButton::clicked, this, [this] { closeSheet(); });
    head->addWidget(close_, 0, Qt::AlignVCenter);
    outer->addLayout(head);
    progress_ = new LinearProgress(card());
    outer->addWidget(progress_);

    // Only the form scrolls. The grip, the title row and the progress bar were added to the outer
    // layout before it and stay in view.
    auto* scroll = new QScrollArea(card());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* form = new QVBoxLayout(body);
    form->setContentsMargins(2, 2, 2, 2);
    form->setSpacing(12);

    title_ = new KitTextField(
        appTr(QStringLiteral("عنوان التقرير"), QStringLiteral("Report title")), body);
    title_->setObjectName(QStringLiteral("AttendanceExportTitle"));
    title_->setText(state_.reportTitle);
    title_->setSubmitsOnEnter(false);
    connect(title_, &KitTextField::textChanged, this,
            [this](const QString& text) { state_.reportTitle = text; });
    form->addWidget(title_);

    KitDropdown* layoutList =
        listOf(appTr(QStringLiteral("تخطيط الجدول"), QStringLiteral("Table layout")), kLayouts,
               state_.layout, body);
    layout_ = layoutList->comboBox();
    // The handler stores the entry's value, not its index, so reordering a table does not change
    // what is sent. The other fixed lists work the same way.
    connect(layout_, &QComboBox::currentIndexChanged, this,
            [this] { state_.layout = layout_->currentData().toString(); });
    form->addWidget(layoutList);

    auto* dates = new QHBoxLayout;
    dates->setSpacing(8);
    fromButton_ = new KitButton({}, ButtonVariant::Outlined, QStringLiteral("calendar"), body);
    fromButton_->setObjectName(QStringLiteral("AttendanceExportFrom"));
    toButton_ = new KitButton({}, ButtonVariant::Outlined, QStringLiteral("calendar"), body);
    toButton_->setObjectName(QStringLiteral("AttendanceExportTo"));
    connect(fromButton_, &QPushButton::clicked, this,
            [this] { fireAndForget(pickDate(true), "AttendanceExportSheet", "pick date"); });
    connect(toButton_, &QPushButton::clicked, this,
            [this] { fireAndForget(pickDate(false), "AttendanceExportSheet", "pick date"); });
    dates->addWidget(fromButton_, 1);
    dates->addWidget(toButton_, 1);
    form->addLayout(dates);
    // Both buttons were created without a text and get it here, so this call has to come after the
    // two of them exist.
    refreshDates();

    auto* branchList =
        new KitDropdown(appTr(QStringLiteral("الفرع"), QStringLiteral("Branch")), body);
    branch_ = branchList->comboBox();
    branch_->setObjectName(QStringLiteral("AttendanceExportBranch"));
    auto* employeeList =
        new KitDropdown(appTr(QStringLiteral("الموظف"), QStringLiteral("Employee")), body);
    employee_ = employeeList->comboBox();
    employee_->setObjectName(QStringLiteral("AttendanceExportEmployee"));
    // The first entry carries no item data, so its QVariant is invalid and clears the filter; the
    // entries after it carry the numeric id.
    connect(branch_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QVariant id = branch_->itemData(index);
        state_.branchId = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    });
    connect(employee_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QVariant id = employee_->itemData(index);
        state_.userId = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    });
    form->addWidget(branchList);
    form->addWidget(employeeList);
    // Nothing has been loaded yet, so each list starts with just its "all" entry until loadMetaOf
    // fills it.
    fillLists();

    auto* pair = new QHBoxLayout;
    pair->setSpacing(8);
    KitDropdown* shiftTypeList =
        listOf(appTr(QStringLiteral("نوع الدوام"), QStringLiteral("Shift type")), kShiftTypes,
               state_.shiftType, body);
    KitDropdown* sortList = listOf(appTr(QStringLiteral("الترتيب"), QStringLiteral("Sort by")),
                                   kSorts, state_.sortBy, body);
    shiftType_ = shiftTypeList->comboBox();
    sort_ = sortList->comboBox();
    connect(shiftType_, &QComboBox::currentIndexChanged, this,
            [this] { state_.shiftType = shiftType_->currentData().toString(); });
    connect(sort_, &QComboBox::currentIndexChanged, this,
            [this] { state_.sortBy = sort_->currentData().toString(); });
    pair->addWidget(shiftTypeList, 1);
    pair->addWidget(sortList, 1);
    form->addLayout(pair);

    form->addWidget(sectionHeading(appTr(QStringLiteral("تصفية الحالات (فارغ = الكل)"),
                                         QStringLiteral("Filter statuses (empty = all)")),
                                   body));
    auto* statusGrid = new QGridLayout;
    statusGrid->setSpacing(6);
    for (int i = 0; i < attendanceExportStatuses().size(); ++i) {
        const QString status = attendanceExportStatuses()[i];
        auto* chip = new ChoiceChip(status, {}, body);
        chip->setCheckable(true);
        chip->setToggles(true);
        // The status is captured by value because the loop variable is gone when the chip is
        // clicked. Removing before appending keeps a status from being listed twice.
        connect(chip, &QAbstractButton::toggled, this, [this, status](bool on) {
            state_.statuses.removeAll(status);
            if (on)
                state_.statuses.append(status);
        });
        // Three chips to a row: the fifth one, i = 4, goes to row 1, column 1, counted from zero.
        statusGrid->addWidget(chip, i / 3, i % 3, Qt::AlignLeading);
        statusChips_.append(chip);
    }
    form->addLayout(statusGrid);

    auto* columnsHead = new QHBoxLayout;
    columnsHead->addWidget(
        sectionHeading(appTr(QStringLiteral("الأعمدة المضمّنة"), QStringLiteral("Included columns")),
                       body),
        1);
    allColumns_ = new KitButton(appTr(QStringLiteral("تحديد الكل"), QStringLiteral("All")),
                                ButtonVariant::Text, {}, body);
    basicColumns_ = new KitButton(appTr(QStringLiteral("الأساسية"), QStringLiteral("Basic")),
                                  ButtonVariant::Text, {}, body);
    // The state is changed first and the chips follow through refreshColumns, which keeps their
    // toggle handlers silent.
    connect(allColumns_, &QPushButton::clicked, this, [this] {
        state_.columns.clear();
        for (const AttendanceExportColumn& column : attendanceExportColumns())
            state_.columns.append(QString::fromLatin1(column.key));
        refreshColumns();
    });
    connect(basicColumns_, &QPushButton::clicked, this, [this] {
        state_.columns = basicAttendanceExportColumns();
        refreshColumns();
    });
    columnsHead->addWidget(allColumns_);
    columnsHead->addWidget(basicColumns_);
    form->addLayout(columnsHead);
    auto* columnGrid = new QGridLayout;
    columnGrid->setSpacing(6);
    for (int i = 0; i < attendanceExportColumns().size(); ++i) {
        const AttendanceExportColumn& column = attendanceExportColumns()[i];
        const QString key = QString::fromLatin1(column.key);
        auto* chip = new ChoiceChip(column.label, {}, body);
        chip->setCheckable(true);
        chip->setToggles(true);
        connect(chip, &QAbstractButton::toggled, this, [this, key](bool on) {
            state_.columns.removeAll(key);
            if (on)
                state_.columns.append(key);
        });
        columnGrid->addWidget(chip, i / 3, i % 3, Qt::AlignLeading);
        // Appended in table order, which is what lets refreshColumns find the key of a chip by its
        // index.
        columnChips_.append(chip);
    }
    form->addLayout(columnGrid);
    refreshColumns();

    form->addWidget(sectionHeading(appTr(QStringLiteral("الأوراق الإضافية والتنسيق"),
                                         QStringLiteral("Extra sheets & formatting")),
                                   body));
    // The pointer to member names the bool a checkbox edits, so one loop and one handler serve all
    // the switches. A further switch needs just a state field and a row here, plus its flag in
    // attendanceExportQuery.
    struct Switch {
        const char* arabic;
        const char* english;
        bool AttendanceExportSheetState::*field;
    };
    const Switch switches[] = {
        {"ورقة ملخص الموظفين ونسبة الالتزام", "Employee summary sheet",
         &AttendanceExportSheetState::includeEmployeeSummary},
        {"ورقة ملخص الفروع", "Branch summary sheet",
         &AttendanceExportSheetState::includeBranchSummary},
        {"صف الإجماليات والمجاميع", "Totals row", &AttendanceExportSheetState::includeTotals},
        {"تلوين حالات الحضور", "Colorize status cells",
         &AttendanceExportSheetState::colorizeStatus},
        {"إظهار خطوط الشبكة", "Show gridlines", &AttendanceExportSheetState::showGridlines},
    };
    for (const Switch& s : switches) {
        auto* box =
            new QCheckBox(appTr(QString::fromUtf8(s.arabic), QString::fromUtf8(s.english)), body);
        box->setChecked(state_.*(s.field));
        // Copied out because the table is local to the constructor, while the handler runs long
        // after it has returned.
        const auto field = s.field;
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) { state_.*field = on; });
        form->addWidget(box);
        switches_.append(box);
    }

    KitDropdown* orientationList =
        listOf(appTr(QStringLiteral("اتجاه الطباعة"), QStringLiteral("Page orientation")),
               kOrientations, state_.orientation, body);
    orientation_ = orientationList->comboBox();
    connect(orientation_, &QComboBox::currentIndexChanged, this,
            [this] { state_.orientation = orientation_->currentData().toString(); });
    form->addWidget(orientationList);

    error_ = new QLabel(body);
    error_->setObjectName(QStringLiteral("AttendanceExportError"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setProperty("kitRole", QStringLiteral("error"));
    alignToReading(error_);
    error_->setVisible(false);
    form->addWidget(error_);
    // Load failures, a missing column choice and failed exports all reach the label through this
    // one signal. An empty text hides the label so that it takes no room in the form.
    connect(step_, &GuardedStep::errorChanged, this, [this](const QString& text) {
        error_->setText(text);
        error_->setVisible(!text.isEmpty());
    });

    // The English text contains an ampersand, which a Qt button would otherwise read as the mark
    // of a keyboard shortcut.
    export_ =
        new KitButton(KitButton::literalText(appTr(QStringLiteral("تصدير وتنزيل ملف Excel (.xlsx)"),
                                                   QStringLiteral("Export & download (.xlsx)"))),
                      ButtonVariant::Filled, QStringLiteral("download"), body);
    export_->setObjectName(QStringLiteral("AttendanceExportRun"));
    connect(export_, &QPushButton::clicked, this,
            [this] { fireAndForget(runExport(), "AttendanceExportSheet", "export"); });
    KitMainAction::set(this, export_);
    form->addWidget(export_);
    form->addStretch(1);

    // Done once the body has its layout, as QScrollArea requires. The body was created without a
    // parent, and the scroll area takes ownership of it here.
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    connect(step_, &GuardedStep::busyChanged, this, [this] { refreshBusy(); });
    refreshBusy();
    // Kept last because a QCoro task starts running at once: an early failure reaches setError and
    // refreshBusy while the constructor is still on the stack, so the label, the signals and the
    // controls must be in place.
    fireAndForget(loadMetaOf(QPointer<AttendanceExportSheet>(this)), "AttendanceExportSheet",
                  "loadMeta");
}

bool AttendanceExportSheet::isExporting() const {
    return step_->isBusy();
}

QString AttendanceExportSheet::errorText() const {
    return step_->error();
}

// Follows the current state, so it changes with the dates. An export takes its own copy at the
// start and uses that to the end.
QString AttendanceExportSheet::exportPath() const {
    return appPaths::temporary() + QLatin1Char('/') + attendanceExportFileName(state_);
}

// Everything refreshBusy locks during an export. A new input has to be added here, or it stays
// editable while the download runs.
QList<QWidget*> AttendanceExportSheet::controls() const {
    QList<QWidget*> all{close_,      title_,        layout_,    fromButton_, toButton_,
                        branch_,     employee_,     shiftType_, sort_,       orientation_,
                        allColumns_, basicColumns_, export_};
    for (ChoiceChip* chip : statusChips_)
        all.append(chip);
    for (ChoiceChip* chip : columnChips_)
        all.append(chip);
    for (QCheckBox* box : switches_)
        all.append(box);
    return all;
}

// Only a running export locks the controls. Loading the filters just shows the bar, so an export
// can be started before the lists have arrived.
void AttendanceExportSheet::refreshBusy() {
    const bool busy = step_->isBusy();
    for (QWidget* control : controls())
        control->setEnabled(!busy);
    // A running export also keeps the sheet from being closed by a tap outside or Escape.
    setDismissible(!busy);
    progress_->setVisible(busy || loading_);
}

void AttendanceExportSheet::refreshDates() {
    // Isolated, the date keeps its own order after the Arabic label; without it the bidi
    // rules read its digits as Arabic numbers and show 19-12-2026.
    fromButton_->setText(appTr(QStringLiteral("من"), QStringLiteral("From")) +
                         QStringLiteral(": ") + leftToRightRun(ymd(state_.from)));
    toButton_->setText(appTr(QStringLiteral("إلى"), QStringLiteral("To")) + QStringLiteral(": ") +
                       leftToRightRun(ymd(state_.to)));
}

// Brings the chips in line with state_.columns. Signals are blocked because each changed chip
// would otherwise run its toggle handler, which removes and appends keys in the very list being
// read here.
void AttendanceExportSheet::refreshColumns() {
    for (int i = 0; i < columnChips_.size(); ++i) {
        const QString key = QString::fromLatin1(attendanceExportColumns()[i].key);
        const QSignalBlocker block(columnChips_[i]);
        columnChips_[i]->setChecked(state_.columns.contains(key));
    }
}

// Rebuilds both lists from what has been loaded and puts them back on "all". Any selection is
// dropped, even in the list whose options did not change.
void AttendanceExportSheet::fillLists() {
    const auto fill = [](QComboBox* list, const QString& none,
                         const QList<AttendanceExportOption>& options) {
        // Clearing and refilling changes the current index several times; blocked, none of these
        // steps reaches the handlers.
        const QSignalBlocker block(list);
        list->clear();
        list->addItem(none);
        for (const AttendanceExportOption& option : options)
            list->addItem(option.name, option.id.toLongLong());
    };
    fill(branch_, appTr(QStringLiteral("كل الفروع"), QStringLiteral("All branches")), branches_);
    fill(employee_, appTr(QStringLiteral("كل الموظفين"), QStringLiteral("All employees")),
         employees_);
    // With the signals blocked the handlers did not see the return to the first entry, so the ids
    // are cleared by hand. Otherwise the query would go on filtering by an entry that is no longer
    // selected.
    state_.branchId.reset();
    state_.userId.reset();
}

void AttendanceExportSheet::setError(const QString& text) {
    step_->setError(text);
}

// Does nothing while an export runs. exportOf calls this too, and can do so only because its step
// has ended by then.
void AttendanceExportSheet::closeSheet() {
    if (step_->isBusy())
        return;
    closeOverlay();
}

void AttendanceExportSheet::onDismissed() {
    // closeOverlay follows and reports the close.
}

// Takes the height the grip asks for, as a fraction. At or below the minimum the sheet closes
// instead of shrinking further, and above the maximum it stays at the maximum.
void AttendanceExportSheet::dragTo(qreal fraction) {
    if (step_->isBusy())
        return;
    if (fraction <= kMinFraction) {
        closeSheet();
        return;
    }
    setHeightFraction(qMin(fraction, kMaxFraction));
}

// Loads the branches and employees for the two lists. It is given a QPointer instead of using
// this, since the sheet can be deleted while the request is under way; origin and token are copied
// out before the wait for the same reason.
QCoro::Task<> AttendanceExportSheet::loadMetaOf(QPointer<AttendanceExportSheet> self) {
    const QUrl origin = self->origin_;
    const QString token = self->session_.token;
    QString failure;
    try {
        QString method = QStringLiteral("GET");
        QString metaPath = QStringLiteral("admin/attendance/export-meta");
        const QString text =
            co_await mobileJsonRequest(origin, std::move(method), std::move(metaPath), token);
        const Json answer = json::parse(text, QStringLiteral("Invalid export filters."));
        if (!answer.is_object())
            throw FormatError("Invalid export filters.");
        // The branches are kept once all of them were read, before the employees are.
        const QList<AttendanceExportOption> branches = readOptions(answer, "branches");
        // No wait lies between the two fills, so the user cannot pick a branch that the second one
        // would reset. If reading the employees throws, the branches stay in the list and the
        // error is shown beside them.
        if (self) {
            self->branches_ = branches;
            self->fillLists();
        }
        const QList<AttendanceExportOption> employees = readOptions(answer, "users");
        if (self) {
            self->employees_ = employees;
            self->fillLists();
        }
    } catch (const MobileAuthFailure& refusal) {
        // A refusal shows the server's own message if it sent one, else its status, such as HTTP
        // 403. Other standard exceptions end in the general text below.
        failure = refusal.serverMessage() ? *refusal.serverMessage()
                                          : QStringLiteral("HTTP %1").arg(refusal.statusCode());
    } catch (const std::exception&) {
        failure = couldNotLoadFilters();
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, so the bar does not keep running after a failed
    // load.
    self->loading_ = false;
    if (!failure.isEmpty())
        self->setError(failure);
    self->refreshBusy();
}

// Not a coroutine itself: it passes a QPointer on to one, so no suspended frame depends on this.
// runExport does the same.
QCoro::Task<> AttendanceExportSheet::pickDate(bool isFrom) {
    return pickDateOf(QPointer<AttendanceExportSheet>(this), isFrom);
}

QCoro::Task<> AttendanceExportSheet::pickDateOf(QPointer<AttendanceExportSheet> self, bool isFrom) {
    if (!self || self->step_->isBusy())
        co_return;
    const QDateTime now = self->env_.now ? self->env_.now() : QDateTime::currentDateTime();
    DatePickerOptions options;
    options.initial = (isFrom ? self->state_.from : self->state_.to).toLocalTime().date();
    options.first = QDate(2024, 1, 1);
    // Tomorrow is the last day on offer: with today 19 December, 20 December can still be picked.
    options.last = now.addSecs(kOneDay).toLocalTime().date();
    options.title = isFrom ? appTr(QStringLiteral("من"), QStringLiteral("From"))
                           : appTr(QStringLiteral("إلى"), QStringLiteral("To"));
    // Waits as long as the picker is open. Without a chosen day the range stays as it was.
    const std::optional<QDate> day = co_await DatePicker::ask(self, std::move(options));
    if (!self || !day)
        co_return;
    // Local midnight, whereas the initial range carries the time the sheet was opened. That does
    // not show, because ymd uses only the day.
    const QDateTime picked = day->startOfDay();
    AttendanceExportSheetState& state = self->state_;
    // Keeps from at or before to by moving the other end along: picking 20 December as the start
    // of a range that ends on the 19th makes it the 20th to the 20th. Choosing the start day as
    // the end compares midnight with a later hour and moves the start to midnight, which leaves
    // its day unchanged.
    if (isFrom) {
        state.from = picked;
        if (state.to < state.from)
            state.to = state.from;
    } else {
        state.to = picked;
        if (state.from > state.to)
            state.from = state.to;
    }
    self->refreshDates();
}

QCoro::Task<> AttendanceExportSheet::runExport() {
    return exportOf(QPointer<AttendanceExportSheet>(this));
}

// Runs one export from the check of the choices to the opened file. The busy test stops a second
// start, and a selection without columns is turned down before anything is sent.
QCoro::Task<> AttendanceExportSheet::exportOf(QPointer<AttendanceExportSheet> self) {
    if (!self || self->step_->isBusy())
        co_return;
    if (self->state_.columns.isEmpty()) {
        self->setError(appTr(QStringLiteral("اختر عموداً واحداً على الأقل."),
                             QStringLiteral("Select at least one column.")));
        co_return;
    }
    // All that the download needs is copied before the wait. Query and path come from the same
    // state, so the file name matches the range that was asked for.
    const QUrl origin = self->origin_;
    const QString token = self->session_.token;
    const QString query = attendanceExportQuery(self->state_);
    const QString path = self->exportPath();
    const AttendanceExportLimits limits = self->env_.limits;
    GuardedStep* step = self->step_;
    // The download belongs to the step, not to the sheet: it runs to its end and is written
    // to its file even when the sheet goes away meanwhile.
    GuardedStep::Operation download = [origin, token, query, path, limits]() -> QCoro::Task<> {
        co_await downloadAttendanceExport(origin, token, query, path, limits);
    };
    GuardedStep::Fallback fallback = [](const std::exception&) { return couldNotExport(); };
    const bool done = co_await step->run(std::move(download), std::move(fallback));
    // After a failure the sheet stays open with its choices, ready for another try. If the sheet
    // has gone meanwhile, the finished file is left in place but not opened.
    if (!done || !self)
        co_return;
    self->closeSheet();
    // Uses the local path and nothing of the sheet, which has just been told to close.
    fireAndForget(openWorkbook(path), "AttendanceExportSheet", "open");
}

// Opens the sheet and finishes when it has closed, not when an export ends. Without a context
// there is nothing to show it on, and it returns at once.
QCoro::Task<> showAttendanceExportSheet(QWidget* context, QUrl origin, MobileSession session,
                                        AttendanceExportEnvironment environment) {
    if (!context)
        co_return;
    auto* sheet = new AttendanceExportSheet(context, std::move(origin), std::move(session),
                                            std::move(environment));
    // The future is taken before the sheet opens and is held in this frame, so nothing after the
    // wait has to touch the sheet, which may no longer exist.
    QFuture<bool> closed = sheet->closed_.future();
    sheet->open();
    co_await closed;
}
