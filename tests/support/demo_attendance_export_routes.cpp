/*
 * Answers two admin routes with the choices for an attendance export and with the workbook itself.
 * Both routes pass the same permission check before they touch store data. The workbook path
 * validates the dates and columns, gathers the board's shifts day by day, filters and sorts them
 * once, and then builds the main sheet and the optional summaries from that one list, so a filter
 * narrows all the sheets alike. Cell text and totals come from two functions that share the same
 * helpers and the same column keys, so a summed column must be known to both.
 */
#include "support/demo_attendance_export_routes.h"

#include "support/demo_clock.h"
#include "support/demo_people.h"
#include "support/demo_route_shapes.h"
#include "support/demo_xlsx.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace {

// Handed to demoCaller together with mayExport by both routes, so the choices and the workbook
// refuse with the same words.
const std::string kExportersOnly = "هذا التصدير لمالك المتجر والإدارة فقط.";

// The platform flag is enough on its own; without it the role must be exactly owner or admin, so a
// manager is refused on both routes.
bool mayExport(const DemoEmployee& who) {
    return who.platformAdmin || who.role == "owner" || who.role == "admin";
}

// The columns the service renders, in its own order, with their headings.
struct Column {
    // Compared with the columns[] values of the query and with the branches of cell; a key that
    // cell does not know would give a heading over blank cells.
    const char* key;
    const char* label;
    bool basic = true; // rendered when no column is asked for
};
// The sheet follows this order whatever order the query names the keys in, and a key named twice
// still gives one column. Without columns[] the twelve entries left at basic are rendered.
const Column kColumns[] = {
    {"reference", "المرجع", false},
    {"user", "الموظف"},
    {"branch", "الفرع"},
    {"shift_type", "نوع الدوام"},
    {"date", "تاريخ الدوام"},
    {"weekday", "اليوم", false},
    {"shift_start", "بداية الوردية"},
    {"shift_end", "نهاية الوردية"},
    {"status", "الحالة"},
    {"clock_in", "الحضور الفعلي"},
    {"clock_out", "الانصراف الفعلي"},
    {"source", "طريقة التسجيل", false},
    {"late_minutes", "تأخير (دقيقة)"},
    {"early_leave_minutes", "خروج مبكر (دقيقة)"},
    {"hours", "ساعات العمل"},
    {"extra_hours", "ساعات إضافي", false},
};
// Each key here needs its own answer in summand, whose last line treats whatever is left as extra
// hours.
const std::set<std::string> kSummed = {"late_minutes", "early_leave_minutes", "hours",
                                       "extra_hours"};

// A board status in the export's words (the statuses it filters on).
std::string statusText(const std::string& key) {
    static const std::map<std::string, std::string> texts = {
        {"present", "حاضر"},
        {"completed", "انتهى الدوام"},
        {"absent", "غياب"},
        {"late", "لم يحضر / متأخر"},
        {"incomplete", "انصراف ناقص"},
        {"excused", "إجازة معتمدة"},
        {"review", "بانتظار مراجعة الحضور"},
        {"cancelled", "ملغاة"},
    };
    const auto it = texts.find(key);
    // An unlisted key, an empty one included, reads as this word. The result is therefore not
    // empty, and the matrix layout can take an empty cell to mean that no shift has been written
    // there yet.
    return it == texts.end() ? "مجدول" : it->second;
}

// The status cells' colours when they are to be coloured.
std::map<std::string, std::string> statusFills() {
    // The keys are the displayed words and not the board's keys, so they must equal the results of
    // statusText letter for letter. Its fallback word has no entry here.
    return {{"حاضر", "FFC6EFCE"},
            {"انتهى الدوام", "FFDDEBF7"},
            {"غياب", "FFFFC7CE"},
            {"لم يحضر / متأخر", "FFFFEB9C"},
            {"انصراف ناقص", "FFFCE4D6"},
            {"إجازة معتمدة", "FFE2EFDA"},
            {"بانتظار مراجعة الحضور", "FFFFF2CC"},
            {"ملغاة", "FFEDEDED"}};
}

std::string weekday(QDate day) {
    static const char* names[] = {"الاثنين", "الثلاثاء", "الأربعاء", "الخميس",
                                  "الجمعة",  "السبت",    "الأحد"};
    // Qt counts Monday as 1 and Sunday as 7, so a Friday gives 5 and picks names[4]. The day must
    // be valid, as an invalid one gives 0 and an index of -1.
    return names[day.dayOfWeek() - 1];
}

std::string number(double value) {
    char text[32];
    // Whole values print without decimals and others with two: 8.0 gives 8 and 7.5 gives 7.50. The
    // value must fit in a long for the comparison.
    std::snprintf(text, sizeof text, value == long(value) ? "%.0f" : "%.2f", value);
    return text;
}

// In at 08:00 and out at 16:30 is 30600 seconds, so 8.5. A shift with one punch missing counts 0,
// not the hours so far.
double hoursOf(const DemoBoardShift& s) {
    if (!s.clockIn || !s.clockOut)
        return 0;
    return double(s.clockIn->secsTo(*s.clockOut)) / 3600.0;
}

// Leaving at or after the end counts 0, as does a missing clock-out. The division drops seconds:
// out at 15:49:30 for an end at 16:00 is 630 seconds and gives 10 minutes.
int earlyLeaveOf(const DemoBoardShift& s) {
    if (!s.clockOut || *s.clockOut >= s.endsAt)
        return 0;
    return int(s.clockOut->secsTo(s.endsAt) / 60);
}

std::string cell(const DemoBoardShift& s, const std::string& key) {
    // Shift 42 on 5 March 2026 gives ATT-20260305-42.
    if (key == "reference")
        return "ATT-" + s.day.toString(QStringLiteral("yyyyMMdd")).toStdString() + "-" +
               std::to_string(s.shiftId);
    if (key == "user")
        return s.userName;
    if (key == "branch")
        return demoBranchName(s.branchId);
    if (key == "shift_type")
        return s.extra ? "إضافي" : "أساسي";
    if (key == "date")
        return s.day.toString(Qt::ISODate).toStdString();
    if (key == "weekday")
        return weekday(s.day);
    if (key == "shift_start")
        return demoClockText(s.startsAt);
    if (key == "shift_end")
        return demoClockText(s.endsAt);
    if (key == "status")
        return statusText(s.statusKey);
    if (key == "clock_in")
        return s.clockIn ? demoClockText(*s.clockIn) : std::string();
    if (key == "clock_out")
        return s.clockOut ? demoClockText(*s.clockOut) : std::string();
    // One punch of either kind is enough to name the source; with none the cell stays blank.
    if (key == "source")
        return s.clockIn || s.clockOut ? "بصمة الجهاز" : std::string();
    if (key == "late_minutes")
        return std::to_string(s.lateMinutes);
    if (key == "early_leave_minutes")
        return std::to_string(earlyLeaveOf(s));
    if (key == "hours")
        return number(hoursOf(s));
    // The hours column counts an extra shift's time too, so this figure is a part of hours and not
    // an addition to it.
    if (key == "extra_hours")
        return number(s.extra ? hoursOf(s) : 0);
    return {};
}

// Totals add unrounded figures, so they can differ from the sum of the printed cells: two shifts
// of 20 minutes print 0.33 each, while their total prints 0.67.
double summand(const DemoBoardShift& s, const std::string& key) {
    if (key == "late_minutes")
        return s.lateMinutes;
    if (key == "early_leave_minutes")
        return earlyLeaveOf(s);
    if (key == "hours")
        return hoursOf(s);
    // Left for extra_hours, since the totals loop asks only for keys found in kSummed.
    return s.extra ? hoursOf(s) : 0;
}

FakeResponse invalid(const char* field, const std::string& message) {
    return FakeResponse::json(
        422, {{"message", "The given data was invalid."}, {"errors", {{field, {message}}}}});
}

// 0 means that no filter is set. An absent or empty value gives it, and so does text that does not
// start with a number, where atol yields 0.
long idIn(const std::string& query, const char* key) {
    const std::string text = demoQueryValue(query, key);
    return text.empty() ? 0 : std::atol(text.c_str());
}

// A clock-in alone counts as attendance, so a shift that was never clocked out is still attended.
bool attended(const DemoBoardShift& s) {
    return s.clockIn.has_value();
}

// The store comes from the caller and not from the query, which can only narrow that store's
// shifts.
FakeResponse workbook(const DemoEmployee& who, const RecordedRequest& r,
                      const DemoStoreSources& sources) {
    const std::string& q = r.query;
    const QDate from =
        QDate::fromString(QString::fromStdString(demoQueryValue(q, "from")), Qt::ISODate);
    const QDate to =
        QDate::fromString(QString::fromStdString(demoQueryValue(q, "to")), Qt::ISODate);
    if (!from.isValid())
        return invalid("from", "The from date is not a valid date.");
    // From has been found valid by now, so the comparison sees two real dates. The same date in
    // both is accepted and covers one day.
    if (!to.isValid() || to < from)
        return invalid("to", "The to date must be a date on or after the from date.");
    const long branch = idIn(q, "branch_id");
    const long user = idIn(q, "user_id");
    const std::string shiftType = demoQueryValue(q, "shift_type");
    const std::vector<std::string> statuses = demoQueryValues(q, "statuses[]");
    std::vector<std::string> asked = demoQueryValues(q, "columns[]");
    std::vector<const Column*> columns;
    // Walks the table rather than the request, which keeps the table's order and lets unknown keys
    // drop out as long as one known key remains.
    for (const Column& c : kColumns)
        if (asked.empty() ? c.basic : std::find(asked.begin(), asked.end(), c.key) != asked.end())
            columns.push_back(&c);
    // Reached only when keys were asked for and none matched, because the basic set is never
    // empty.
    if (columns.empty())
        return invalid("columns", "None of the columns asked for is known.");
    // A switch is on only for the exact text 1; the word true leaves it off.
    const auto on = [&q](const char* key) { return demoQueryValue(q, key) == "1"; };

    std::vector<DemoBoardShift> shifts;
    // Both ends belong to the range, so 1 to 3 March asks the board for three days.
    for (QDate day = from; day <= to; day = day.addDays(1)) {
        for (DemoBoardShift& s : sources.boards.day(who.storeId, day)) {
            if ((branch && s.branchId != branch) || (user && s.userId != user))
                continue;
            // Only these two words filter; an empty or other shift_type keeps both kinds.
            if ((shiftType == "regular" && s.extra) || (shiftType == "extra" && !s.extra))
                continue;
            // The comparison uses the displayed words, so a raw board key such as present would
            // match nothing.
            if (!statuses.empty() && std::find(statuses.begin(), statuses.end(),
                                               statusText(s.statusKey)) == statuses.end())
                continue;
            // The shift is moved out of the day's list, so s must not be read after this line.
            shifts.push_back(std::move(s));
        }
    }
    const std::string sort = demoQueryValue(q, "sort_by");
    // Stable, so shifts that compare equal keep the day order they were gathered in: under
    // late_desc two shifts late by 10 minutes stay earliest day first. An empty or unknown sort_by
    // ends in the ascending compare by day.
    std::stable_sort(shifts.begin(), shifts.end(),
                     [&sort](const DemoBoardShift& a, const DemoBoardShift& b) {
                         if (sort == "date_desc")
                             return a.day > b.day;
                         if (sort == "user_asc")
                             return a.userName < b.userName;
                         if (sort == "late_desc")
                             return a.lateMinutes > b.lateMinutes;
                         return a.day < b.day;
                     });

    const std::string title = demoQueryValue(q, "report_title");
    DemoSheetLook look;
    look.name = "Attendance";
    look.rightToLeft = true;
    look.gridlines = on("show_gridlines");
    look.orientation = demoQueryValue(q, "orientation");
    if (on("colorize_status"))
        look.fills = statusFills();
    // Title and period come first, so the headings pushed next are the third row in either layout.
    DemoSheet main{look,
                   {{title.empty() ? "سجل الحضور والدوام" : title},
                    {"من", from.toString(Qt::ISODate).toStdString(), "إلى",
                     to.toString(Qt::ISODate).toStdString()}}};
    // This layout uses neither the chosen columns nor the totals switch; any value other than
    // matrix gives one row per shift.
    if (demoQueryValue(q, "layout") == "matrix") {
        // One row per employee, a column per day holding that day's statuses.
        std::vector<std::string> heading = {"الموظف"};
        for (QDate day = from; day <= to; day = day.addDays(1))
            heading.push_back(day.toString(Qt::ISODate).toStdString());
        main.rows.push_back(heading);
        // Keeps the order in which people first appear in the sorted shifts, which the map below
        // would replace with an alphabetical one.
        std::vector<std::string> order;
        std::map<std::string, std::map<QDate, std::string>> byPerson;
        for (const DemoBoardShift& s : shifts) {
            // Must come before the lookup below, because operator[] inserts the name and would
            // hide its first appearance.
            if (!byPerson.count(s.userName))
                order.push_back(s.userName);
            std::string& text = byPerson[s.userName][s.day];
            text += (text.empty() ? "" : " + ") + statusText(s.statusKey);
        }
        for (const std::string& name : order) {
            std::vector<std::string> row = {name};
            // A day without a shift gives an empty string here, so each row has a cell under each
            // date.
            for (QDate day = from; day <= to; day = day.addDays(1))
                row.push_back(byPerson[name][day]);
            main.rows.push_back(row);
        }
    } else {
        std::vector<std::string> heading;
        for (const Column* c : columns)
            heading.push_back(c->label);
        main.rows.push_back(heading);
        for (const DemoBoardShift& s : shifts) {
            std::vector<std::string> row;
            for (const Column* c : columns)
                row.push_back(cell(s, c->key));
            main.rows.push_back(row);
        }
        if (on("include_totals")) {
            std::vector<std::string> totals;
            for (const Column* c : columns) {
                if (!kSummed.count(c->key)) {
                    // The label needs a first column that is not summed. When late_minutes comes
                    // first, the row opens with its total and carries no label.
                    totals.push_back(totals.empty() ? "الإجمالي" : "");
                    continue;
                }
                double sum = 0;
                for (const DemoBoardShift& s : shifts)
                    sum += summand(s, c->key);
                totals.push_back(number(sum));
            }
            main.rows.push_back(totals);
        }
    }
    // The main sheet is copied here, so its rows must be complete by this point.
    std::vector<DemoSheet> sheets = {main};
    // The summaries: plain sheets of figures.
    look.orientation.clear();
    // The main sheet holds its own copy of look, so clearing affects the summaries alone. They
    // keep the direction and the gridline choice.
    look.fills.clear();
    if (on("include_employee_summary")) {
        DemoSheet sheet{look, {{"الموظف", "الورديات", "حضور", "تأخير", "غياب", "نسبة الالتزام"}}};
        sheet.look.name = "ملخص الموظفين";
        std::vector<std::string> order;
        // Holds pointers into shifts, which stay valid because the vector is no longer changed
        // after the sort.
        std::map<std::string, std::vector<const DemoBoardShift*>> byPerson;
        for (const DemoBoardShift& s : shifts) {
            if (!byPerson.count(s.userName))
                order.push_back(s.userName);
            byPerson[s.userName].push_back(&s);
        }
        for (const std::string& name : order) {
            long present = 0, late = 0, absent = 0;
            for (const DemoBoardShift* s : byPerson[name]) {
                present += attended(*s);
                late += s->lateMinutes > 0;
                absent += s->statusKey == "absent";
            }
            const long count = long(byPerson[name].size());
            // The last figure is the share of shifts attended and not late: 10 shifts with 8
            // attended and 2 late give (8 - 2) * 100 / 10 = 60%. Integer division drops the
            // fraction, so 2 of 3 gives 66%.
            sheet.rows.push_back(
                {name, std::to_string(count), std::to_string(present), std::to_string(late),
                 std::to_string(absent),
                 std::to_string(count ? (present - late) * 100 / count : 0) + "%"});
        }
        sheets.push_back(sheet);
    }
    if (on("include_branch_summary")) {
        DemoSheet sheet{look, {{"الفرع", "الورديات", "حضور", "غياب"}}};
        sheet.look.name = "ملخص الفروع";
        // Walks the branches and not the shifts, so a branch with no shift in the range is still
        // listed with zeros. The employee sheet names only people who have one.
        for (const DemoBranch& b : demoBranches()) {
            if (b.store != who.storeId || (branch && b.id != branch))
                continue;
            long count = 0, present = 0, absent = 0;
            for (const DemoBoardShift& s : shifts) {
                if (s.branchId != b.id)
                    continue;
                ++count;
                present += attended(s);
                absent += s.statusKey == "absent";
            }
            sheet.rows.push_back(
                {b.name, std::to_string(count), std::to_string(present), std::to_string(absent)});
        }
        sheets.push_back(sheet);
    }
    return FakeResponse::text(200, demoXlsx(sheets),
                              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
}

} // namespace

void installAttendanceExportDemo(FakeService& service, DemoEmployeeLookup lookup,
                                 DemoStoreSources given) {
    // Settled once at installation; both handlers keep their own copies, as they outlive this
    // call.
    const DemoStoreSources sources = demoSourcesOr(std::move(given));
    service.on("GET", "/api/v1/admin/attendance/export-meta",
               [lookup, sources](const RecordedRequest& r) {
                   const DemoCaller caller = demoCaller(lookup, r, &mayExport, kExportersOnly);
                   // The refusal has to be returned before who is dereferenced below.
                   if (caller.refusal)
                       return *caller.refusal;
                   Json branches = Json::array();
                   for (const DemoBranch& b : demoBranches())
                       if (b.store == caller.who->storeId)
                           branches.push_back({{"id", b.id}, {"name", b.name}});
                   Json users = Json::array();
                   for (const DemoStaffEntry& e : sources.staff(caller.who->storeId))
                       users.push_back({{"id", e.id}, {"name", e.name}});
                   return FakeResponse::json(200, {{"branches", branches}, {"users", users}});
               });
    service.on("GET", "/api/v1/admin/attendance/export",
               [lookup, sources](const RecordedRequest& r) {
                   const DemoCaller caller = demoCaller(lookup, r, &mayExport, kExportersOnly);
                   if (caller.refusal)
                       return *caller.refusal;
                   return workbook(*caller.who, r, sources);
               });
}
