// The custom Excel export against the loopback fake: the query as sent, the filter lists, the
// dates, and what happens to the file in every outcome.
#include "design_system/choice_chip.h"
#include "design_system/date_picker.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kit_button.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_text_field.h"
#include "design_system/linear_progress.h"
#include "employee/attendance_export_sheet.h"
#include "l10n/app_tr.h"
#include "platform/url_opener.h"
#include "support/fake_service.h"
#include "support/recording_url_opener.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Both paths stand without a query, since requestsTo() is asked by path and the query is read
// apart, from each request's own field.
const std::string kMeta = "/api/v1/admin/attendance/export-meta";
const std::string kExport = "/api/v1/admin/attendance/export";

// The default report title in form encoding: UTF-8 bytes as percent escapes, spaces as '+'. It
// holds runs such as %84 that QString::arg() would take for place markers, so a string with the
// title filled in must not go through a second arg().
const QString kTitle = QStringLiteral("%D8%B3%D8%AC%D9%84+%D8%A7%D9%84%D8%AD%D8%B6%D9%88%D8%B1+%D9%"
                                      "88%D8%A7%D9%84%D8%AF%D9%88%D8%A7%D9%85");
// The twelve columns, of the sixteen on offer, that are checked when the sheet opens. The order is
// that of the column table, and the brackets go out unescaped.
const QString kBasicColumns = QStringLiteral(
    "columns[]=user&columns[]=branch&columns[]=shift_type&columns[]=date&columns[]=shift_start&"
    "columns[]=shift_end&columns[]=status&columns[]=clock_in&columns[]=clock_out&"
    "columns[]=late_minutes&columns[]=early_leave_minutes&columns[]=hours");
// The part of the query before the columns, with %1 for the title. The dates follow from the clock
// set in SetUp: on 10 March 2026 the default range is seven days counting both ends, so it starts
// on 4 March. The tests compare whole strings, so the order of the parameters counts as well as
// their values.
const QString kHead =
    QStringLiteral("custom_export=1&from=2026-03-04&to=2026-03-10&report_title=%1&shift_type=all&"
                   "sort_by=date_asc&layout=rows&orientation=landscape&include_employee_summary=1&"
                   "include_branch_summary=1&include_totals=1&colorize_status=1&show_gridlines=0");

// A file that cannot be opened reads as "<missing>", which keeps it apart from an empty file.
// Nothing is asserted here, so a test may call it again and again while it waits for a file to
// appear.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Each test gets its own service, directory and window, so the requests it counts and the files it
// lists are its own. Language, motion, TMPDIR and the URL opener are global to the process; SetUp
// changes them and TearDown has to put them back.
class ExportSheetTest : public ::testing::Test {
protected:
    FakeService service;
    QTemporaryDir temp;
    // Read when the fixture is built, which is before SetUp points the variable at the test's own
    // directory.
    QByteArray oldTmp = qgetenv("TMPDIR");
    // Shared with setUrlOpener(), so the test can still read what was opened through its own
    // pointer.
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    std::unique_ptr<QWidget> window;
    // Owned by window as its child. A test that deletes it earlier must also set it to null.
    QWidget* screen = nullptr;
    // Handed to each sheet in openSheet(), so a test changes the clock or the limits before it
    // opens one.
    AttendanceExportEnvironment env;

    void SetUp() override {
        KitMotion::setReducedMotion(true);
        setAppLanguage(QStringLiteral("en"));
        // Exports land under the system's temporary directory, which Qt takes from TMPDIR on Unix.
        // temp already exists by now, made under the old value, and fileOf() expects the workbooks
        // directly inside it.
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        setUrlOpener(opener);
        // A fixed clock makes the default range, the file name and the picker's last day the same
        // on every run.
        env.now = [] { return QDateTime(QDate(2026, 3, 10), QTime(14, 30)); };
        // Both answers are registered before any sheet opens, because opening one starts the
        // filter load at once.
        service.on("GET", kMeta,
                   FakeResponse::json(200, Json::parse(R"({"branches":[{"id":5,"name":"Downtown"}],
                                                          "users":[{"id":9,"name":"Sara"}]})")));
        service.on("GET", kExport,
                   FakeResponse::text(200, "PK-workbook", "application/octet-stream"));
        window = std::make_unique<QWidget>();
        window->resize(520, 900);
        // Made before window is shown, so it is shown along with it. The isVisible() checks on the
        // sheet's parts need a visible chain of parents.
        screen = new QWidget(window.get());
        window->show();
    }
    void TearDown() override {
        // The window goes first: it takes screen and any sheet still open with it while the test's
        // opener, language and motion setting are in force.
        window.reset();
        // An answer that no picker used up would otherwise be given to a picker in a later test.
        DatePicker::clearNextAnswers();
        setUrlOpener(nullptr);
        qputenv("TMPDIR", oldTmp);
        // qgetenv() returns an empty array for a variable that is not set, so an empty saved value
        // means the variable is removed again and not left defined as empty.
        if (oldTmp.isEmpty())
            qunsetenv("TMPDIR");
        setAppLanguage(QStringLiteral("ar"));
        KitMotion::setReducedMotion(std::nullopt);
    }

    // The token is the one the header checks look for as "Bearer tok-123".
    MobileSession session() const {
        MobileSession s;
        s.token = QStringLiteral("tok-123");
        s.cafeId = 1;
        s.role = QStringLiteral("owner");
        return s;
    }
    // Returns with the filters still loading. The sheet deletes itself some time after it closes,
    // so the tests hold a QPointer, which turns null then, and check it before use.
    QPointer<AttendanceExportSheet> openSheet() {
        auto* sheet = new AttendanceExportSheet(screen, service.origin(), session(), env);
        sheet->open();
        return sheet;
    }
    // Waits until the branch and employee lists have been dealt with, whether or not they loaded.
    // The check is an EXPECT because gtest's ASSERT macros need a function that returns void;
    // after a timeout the pointer is still returned.
    QPointer<AttendanceExportSheet> loadedSheet() {
        QPointer<AttendanceExportSheet> sheet = openSheet();
        EXPECT_TRUE(waitUntil([&] { return sheet && !sheet->isLoadingFilters(); }));
        return sheet;
    }
    // Runs the export button; true once the sheet closed, false when it shows an error.
    bool exportNow(const QPointer<AttendanceExportSheet>& sheet) {
        QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
        // The wait ends in one of two ways: the sheet is gone, or the export is over and an error
        // is on show. isExporting() is asked as well because an error from the filter load can
        // already stand there before the click, as in several cases of FilterLoads.
        EXPECT_TRUE(waitUntil(
            [&] { return !sheet || (!sheet->isExporting() && !sheet->errorText().isEmpty()); },
            30s));
        // After an error the sheet exists and is not closing, which gives false. The null check
        // comes first because a successful export leaves no sheet to ask.
        return !sheet || sheet->isClosing();
    }
    // The query of the newest export, which matters in the tests that export several times against
    // one service. It is empty when no export was requested.
    QString lastQuery() const {
        const auto seen = service.requestsTo("GET", kExport);
        return seen.empty() ? QString() : QString::fromStdString(seen.back().query);
    }
    // The file name carries the range, From and then To, so the default clock gives
    // attendance-2026-03-04-2026-03-10.xlsx. A test that picks other dates passes its own range.
    QString fileOf(const char* range = "2026-03-04-2026-03-10") const {
        return temp.path() + QStringLiteral("/attendance-") + QLatin1String(range) +
               QStringLiteral(".xlsx");
    }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    // The button's text without the isolate that keeps a date in order.
    static QString shownText(const KitButton* button) {
        // U+2066 opens a left-to-right isolate and U+2069 closes it. Both are taken out of the
        // returned string, so the button keeps its text.
        return button->text().remove(QChar(0x2066)).remove(QChar(0x2069));
    }
};

} // namespace

TEST_F(ExportSheetTest, DefaultQueryHeadersAndTheOpenedFile) {
    QPointer<AttendanceExportSheet> sheet = loadedSheet();
    ASSERT_TRUE(exportNow(sheet));
    // Nothing was chosen on this sheet, so the whole comparison also shows that branch_id, user_id
    // and statuses[] are left out, and not sent empty, when no filter is set.
    EXPECT_EQ(lastQuery(), kHead.arg(kTitle) + QLatin1Char('&') + kBasicColumns);
    const auto seen = service.requestsTo("GET", kExport);
    // An ASSERT, since the lines below index the first request and would read past the end of an
    // empty list.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("authorization"), "Bearer tok-123");
    EXPECT_EQ(seen[0].header("accept"), "");
    // header() gives "" for a header that was not sent, but an Accept sent empty would look the
    // same. The count tells the two apart: none goes out.
    EXPECT_EQ(seen[0].headers.count("accept"), 0u);
    // The meta lists go through the JSON client with the same token.
    ASSERT_EQ(service.requestsTo("GET", kMeta).size(), 1u);
    EXPECT_EQ(service.requestsTo("GET", kMeta)[0].header("authorization"), "Bearer tok-123");

    EXPECT_EQ(contentOf(fileOf()), "PK-workbook");
    // exportNow() returns once the sheet is closed or closing, which does not say that the opener
    // has been called yet, hence a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return opener->opened.size() == 1; }));
    EXPECT_EQ(opener->opened[0], QUrl::fromLocalFile(fileOf()));
    EXPECT_EQ(opener->contentTypes[0],
              std::optional<QString>(QStringLiteral(
                  "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")));
    // QDir::Hidden is needed for names that start with a dot, which entryList() leaves out by
    // default. Without it a hidden temporary file could stay behind unseen.
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Hidden | QDir::Files) ==
                QStringList({QStringLiteral("attendance-2026-03-04-2026-03-10.xlsx")}))
        << "no twin is left beside the file";
}

// Each case works on a freshly opened sheet, so one case's choices do not carry over into the
// next. The files all have the same name and replace one another.
TEST_F(ExportSheetTest, ChoicesChangeTheQueryAsSent) {
    struct Case {
        const char* name;
        std::function<void(AttendanceExportSheet*)> choose;
        QString query;
    };
    // Clicks the chip at an index. A click toggles, so a second call with the same index undoes
    // the first.
    const auto chip = [](const QList<ChoiceChip*>& chips, int index) { click(chips.at(index)); };
    // The title is trimmed before it is encoded. Three spaces become an empty title, still sent as
    // "report_title=", and "  March a+b " becomes "March a+b", where the space turns into '+' and
    // the real plus sign into %2B: "March+a%2Bb".
    const Case cases[] = {
        {"a title of spaces",
         [](AttendanceExportSheet* s) { s->titleField()->setText(QStringLiteral("   ")); },
         kHead.arg(QString()) + QLatin1Char('&') + kBasicColumns},
        {"a title with spaces around",
         [](AttendanceExportSheet* s) { s->titleField()->setText(QStringLiteral("  March a+b ")); },
         kHead.arg(QStringLiteral("March+a%2Bb")) + QLatin1Char('&') + kBasicColumns},
        {"statuses in the order picked",
         [&](AttendanceExportSheet* s) {
             // Index 2 is clicked before index 0 and the query keeps that order, unlike the
             // columns, which are sorted. In the next case two clicks on one chip leave no status,
             // and then the statuses[] parameter is missing altogether.
             chip(s->statusChips(), 2); // غياب
             chip(s->statusChips(), 0); // حاضر
         },
         kHead.arg(kTitle) + QLatin1Char('&') + kBasicColumns +
             QStringLiteral(
                 "&statuses[]=%D8%BA%D9%8A%D8%A7%D8%A8&statuses[]=%D8%AD%D8%A7%D8%B6%D8%B1")},
        {"a status switched off again",
         [&](AttendanceExportSheet* s) {
             chip(s->statusChips(), 2);
             chip(s->statusChips(), 2);
         },
         kHead.arg(kTitle) + QLatin1Char('&') + kBasicColumns},
        {"All then Basic",
         [](AttendanceExportSheet* s) {
             // Basic has to replace the selection, not add to it: the four further columns that
             // All switched on must be gone from the query again.
             click(s->allColumnsButton());
             click(s->basicColumnsButton());
         },
         kHead.arg(kTitle) + QLatin1Char('&') + kBasicColumns},
        {"columns picked out of order go in table order",
         [&](AttendanceExportSheet* s) {
             // Switches off the columns checked by default, so that only the three picked below
             // are sent. They are clicked as 15, 0, 5 and go out as 0, 5, 15.
             for (ChoiceChip* c : s->columnChips())
                 if (c->isChecked())
                     click(c);
             chip(s->columnChips(), 15); // extra_hours
             chip(s->columnChips(), 0);  // reference
             chip(s->columnChips(), 5);  // weekday
         },
         kHead.arg(kTitle) +
             QStringLiteral("&columns[]=reference&columns[]=weekday&columns[]=extra_hours")},
        {"a branch and an employee, other lists and switches",
         [](AttendanceExportSheet* s) {
             // Entry 0 of both lists stands for all, so entry 1 is the first one the service sent:
             // branch 5 and user 9. They appear in the query as ids, ahead of the columns.
             s->branchList()->setCurrentIndex(1);
             s->employeeList()->setCurrentIndex(1);
             s->layoutList()->setCurrentIndex(1);
             s->shiftTypeList()->setCurrentIndex(2);
             s->sortList()->setCurrentIndex(3);
             s->orientationList()->setCurrentIndex(1);
             // Flips every switch from its default: the four that send 1 now send 0, and
             // show_gridlines goes from 0 to 1.
             for (QCheckBox* box : s->switches())
                 box->toggle();
         },
         QStringLiteral("custom_export=1&from=2026-03-04&to=2026-03-10&report_title=%1&"
                        "shift_type=extra&sort_by=late_desc&layout=matrix&orientation=portrait&"
                        "include_employee_summary=0&include_branch_summary=0&include_totals=0&"
                        "colorize_status=0&show_gridlines=1&branch_id=5&user_id=9&")
                 .arg(kTitle) +
             kBasicColumns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<AttendanceExportSheet> sheet = loadedSheet();
        // Runs only after the filters have loaded; until then the branch and employee lists have
        // no entry 1 to select.
        c.choose(sheet);
        ASSERT_TRUE(exportNow(sheet));
        // As std::string, gtest prints both queries as plain text when they differ.
        EXPECT_EQ(lastQuery().toStdString(), c.query.toStdString());
    }
}

TEST_F(ExportSheetTest, NoColumnSendsNothing) {
    QPointer<AttendanceExportSheet> sheet = loadedSheet();
    for (ChoiceChip* c : sheet->columnChips())
        if (c->isChecked())
            click(c);
    // The state is checked before the click, so the message below is known to come from an empty
    // selection and not from a chip that stayed on.
    EXPECT_TRUE(sheet->state().columns.isEmpty());
    click(sheet->exportButton());
    // exportNow() would serve here too, but this test is about what does not happen: once the
    // message is up, the service must have seen no export request and the sheet must still be
    // open.
    ASSERT_TRUE(waitUntil([&] { return !sheet->errorText().isEmpty(); }));
    EXPECT_EQ(sheet->errorText(), QStringLiteral("Select at least one column."));
    EXPECT_TRUE(sheet->errorLabel()->isVisible());
    EXPECT_TRUE(service.requestsTo("GET", kExport).empty());
    EXPECT_FALSE(sheet->isClosing());
}

TEST_F(ExportSheetTest, LargeBodiesArriveWholeAndTheSameRangeOverwrites) {
    std::vector<std::string> pieces;
    QByteArray whole;
    // 96 pieces of 64 KiB make 6144 KiB. The letter changes from piece to piece, A to Z and then A
    // again at piece 26, so a piece that is lost or swapped with its neighbour changes the
    // content.
    for (int i = 0; i < 96; ++i) { // 6 MiB
        std::string piece(64 * 1024, char('A' + i % 26));
        // Copied into whole before the move below, which leaves piece without its content.
        whole.append(piece.data(), qsizetype(piece.size()));
        pieces.push_back(std::move(piece));
    }
    // The body comes once with its length declared and once in chunks, where the client learns the
    // end only from the stream. The second round writes over the file of the first.
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "declared length" : "chunked");
        FakeStream stream;
        stream.pieces = pieces;
        stream.declareLength = declared;
        service.on("GET", kExport, FakeResponse::streamed(200, stream));
        ASSERT_TRUE(exportNow(loadedSheet()));
        EXPECT_TRUE(contentOf(fileOf()) == whole);
    }
    // Fifteen bytes over 6 MiB: if the old file were written into without being cut or replaced,
    // its tail would follow the new text.
    service.on("GET", kExport, FakeResponse::text(200, "second, shorter"));
    ASSERT_TRUE(exportNow(loadedSheet()));
    EXPECT_EQ(contentOf(fileOf()), "second, shorter");
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Hidden | QDir::Files).size(), 1);
}

TEST_F(ExportSheetTest, FailuresKeepTheSheetAndAnyEarlierFile) {
    struct Case {
        const char* name;
        FakeResponse answer;
        QString error;
    };
    // The service's message must not reach the user here: the export shows only "HTTP 403". The
    // filter load differs and does show such a message, as FilterLoads checks.
    FakeResponse refused = FakeResponse::json(403, Json{{"message", "Forbidden by policy"}});
    FakeResponse lateHead;
    // No response head arrives at all, so it is the head limit that ends this export.
    lateHead.stall = true;
    FakeStream stalled;
    stalled.pieces = {"PK-first-part", "never"};
    // Five bytes end inside the first piece of thirteen. The status 200 has arrived by then and a
    // part of the body with it, so the idle limit has to end the export.
    stalled.stallAfterBytes = 5;
    FakeStream dropped;
    dropped.pieces = {"PK-first-part", "rest of it"};
    // Eight bytes, "PK-first", and then the connection is cut. A body that breaks off must count
    // as a failure although the status was 200.
    dropped.dropAfterBytes = 8;
    const Case cases[] = {
        {"refused", refused, QStringLiteral("HTTP 403")},
        {"head later than its limit", lateHead, QStringLiteral("Could not export Excel file.")},
        {"body idle past its limit", FakeResponse::streamed(200, stalled),
         QStringLiteral("Could not export Excel file.")},
        {"connection dropped mid-body", FakeResponse::streamed(200, dropped),
         QStringLiteral("Could not export Excel file.")},
    };
    // Limits that only an answer that never comes can meet.
    env.limits.head = 400ms;
    env.limits.idle = 400ms;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Written anew for each case, so every failure has a good file to spoil. The inner
            // block ends before the export starts, and with it the QFile, which flushes and closes
            // the file.
            QFile earlier(fileOf());
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
            earlier.write("earlier good workbook");
        }
        service.on("GET", kExport, c.answer);
        QPointer<AttendanceExportSheet> sheet = loadedSheet();
        ASSERT_FALSE(exportNow(sheet));
        EXPECT_EQ(sheet->errorText(), c.error);
        EXPECT_FALSE(sheet->errorText().contains(QStringLiteral("Forbidden")));
        EXPECT_FALSE(sheet->isExporting());
        // The sheet stays usable after a failure, so the user can try again without opening it
        // anew.
        EXPECT_TRUE(sheet->exportButton()->isEnabled());
        EXPECT_EQ(contentOf(fileOf()), "earlier good workbook");
        // The one file counted is the earlier workbook; a partial download, hidden or not, would
        // make two.
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::Hidden | QDir::Files).size(), 1)
            << "no partial file is left";
        EXPECT_TRUE(opener->opened.isEmpty());
        // A failed export leaves the sheet open, so it is closed here before the next case opens
        // another on the same screen.
        sheet->closeOverlay();
    }
}

TEST_F(ExportSheetTest, EveryControlIsDisabledWhileAnExportRuns) {
    FakeStream slow;
    slow.pieces = {"PK-part-one", "PK-part-two"};
    // The gate holds the answer back until the test opens it. It is a shared pointer, so opening
    // it through slow also releases the stream that was handed to the service.
    slow.gate = std::make_shared<FakeGate>();
    service.on("GET", kExport, FakeResponse::streamed(200, slow));
    QPointer<AttendanceExportSheet> sheet = loadedSheet();
    click(sheet->exportButton());
    // Once the service has seen the request the export is truly under way, and the closed gate
    // keeps it from ending during the checks.
    ASSERT_TRUE(waitUntil([&] { return !service.requestsTo("GET", kExport).empty(); }));
    ASSERT_TRUE(sheet->isExporting());
    for (QWidget* control : sheet->controls())
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    EXPECT_FALSE(sheet->isDismissible());
    EXPECT_TRUE(sheet->progressBar()->isVisible());
    // Neither the close button, Escape nor a drag closes it meanwhile; a second export does
    // not start.
    sheet->dragTo(0.3);
    // The drag to 0.3 just above is well below the 0.55 that closes an idle sheet in the drag
    // test, so only the running export can be what stops it.
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Calls the export directly, past the disabled button, to show that runExport() itself turns a
    // second run away.
    runTask(sheet->runExport());
    EXPECT_FALSE(sheet->isClosing());
    slow.gate->openForGood();
    ASSERT_TRUE(waitUntil([&] { return !sheet; }, 30s));
    // Counted after the first export has ended, so a second request sent at any point before would
    // be included.
    EXPECT_EQ(service.requestsTo("GET", kExport).size(), 1u);
    EXPECT_EQ(contentOf(fileOf()), "PK-part-onePK-part-two");
}

TEST_F(ExportSheetTest, DownloadUnderWayWhenTheSheetGoesStillEndsInItsFile) {
    FakeStream slow;
    slow.pieces = {"PK-part-one", "PK-part-two"};
    slow.gate = std::make_shared<FakeGate>();
    service.on("GET", kExport, FakeResponse::streamed(200, slow));
    QPointer<AttendanceExportSheet> sheet = loadedSheet();
    click(sheet->exportButton());
    ASSERT_TRUE(waitUntil([&] { return !service.requestsTo("GET", kExport).empty(); }));
    // Deletes the sheet along with its parent in the middle of the download. screen also leaves
    // its parent window by this, so TearDown does not delete it twice.
    delete screen; // the page that opened the sheet goes away
    screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return !sheet; }));
    slow.gate->openForGood();
    // There is no sheet left to ask, so the file itself is polled. It must end up complete even
    // though the widget that started the download no longer exists.
    ASSERT_TRUE(waitUntil([&] { return contentOf(fileOf()) == "PK-part-onePK-part-two"; }, 30s));
    EXPECT_TRUE(opener->opened.isEmpty()) << "a file whose sheet is gone is not opened";
}

TEST_F(ExportSheetTest, FilterLoads) {
    struct Case {
        const char* name;
        FakeResponse answer;
        bool stop;
        QString error;
        QStringList branches;
        QStringList employees;
    };
    // Takes only valid JSON, as the text is parsed here first. The malformed case therefore sends
    // its body through FakeResponse::text().
    const auto json = [](int status, const char* text) {
        return FakeResponse::json(status, Json::parse(text));
    };
    // An entry that is not an object is skipped, a numeric name becomes text, and 9.0 passes as a
    // whole id. An id such as "6" or 1.5 fails the load. The lists are taken one after the other:
    // a bad branch id leaves both empty, even with a good branch before it, while a bad user id
    // leaves the branches already read in place.
    const Case cases[] = {
        {"lists",
         json(200, R"({"branches":[{"id":5,"name":"Downtown"},"skip",{"id":6,"name":7}],
                                 "users":[{"id":9.0,"name":"Sara"}]})"),
         false,
         QString(),
         {"Downtown", "7"},
         {"Sara"}},
        {"missing lists", json(200, "{}"), false, QString(), {}, {}},
        {"refusal with a message",
         json(403, R"({"message":"No export for you"})"),
         false,
         QStringLiteral("No export for you"),
         {},
         {}},
        {"refusal without one",
         json(500, R"({"error":"x"})"),
         false,
         QStringLiteral("HTTP 500"),
         {},
         {}},
        {"not an object",
         json(200, "[]"),
         false,
         QStringLiteral("Could not load filters."),
         {},
         {}},
        {"malformed",
         FakeResponse::text(200, "{oops", "application/json"),
         false,
         QStringLiteral("Could not load filters."),
         {},
         {}},
        {"branches not a list",
         json(200, R"({"branches":{"id":1}})"),
         false,
         QStringLiteral("Could not load filters."),
         {},
         {}},
        {"bad id among the branches",
         json(200, R"({"branches":[{"id":5,"name":"A"},{"id":"6"}],
                                                    "users":[{"id":9,"name":"Sara"}]})"),
         false,
         QStringLiteral("Could not load filters."),
         {},
         {}},
        {"bad id among the users",
         json(200, R"({"branches":[{"id":5,"name":"A"}],
                                                 "users":[{"id":1.5,"name":"Sara"}]})"),
         false,
         QStringLiteral("Could not load filters."),
         {"A"},
         {}},
        {"no connection", json(200, "{}"), true, QStringLiteral("Could not load filters."), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.on("GET", kMeta, c.answer);
        // Stopped before the sheet opens, so the connection itself fails and no response is
        // involved.
        if (c.stop)
            service.stop();
        QPointer<AttendanceExportSheet> sheet = openSheet();
        // Read before waitUntil() runs the event loop, while the load is still open.
        EXPECT_TRUE(sheet->progressBar()->isVisible());
        EXPECT_TRUE(sheet->exportButton()->isEnabled()) << "loading leaves the controls usable";
        ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingFilters(); }, 20s));
        EXPECT_FALSE(sheet->progressBar()->isVisible());
        EXPECT_EQ(sheet->errorText(), c.error);
        QStringList branches, employees;
        for (const auto& o : sheet->branches())
            branches << o.name;
        for (const auto& o : sheet->employees())
            employees << o.name;
        EXPECT_EQ(branches, c.branches);
        EXPECT_EQ(employees, c.employees);
        // One entry more than the service sent: the "All" entry at index 0, which is there even
        // when the load fails.
        EXPECT_EQ(sheet->branchList()->count(), c.branches.size() + 1);
        EXPECT_EQ(sheet->branchList()->itemText(0), QStringLiteral("All branches"));
        EXPECT_EQ(sheet->employeeList()->itemText(0), QStringLiteral("All employees"));
        // The sheet keeps the origin it was opened with, so the fake has to come back under that
        // same origin for the export below to reach it.
        if (c.stop) {
            service.restart();
            service.on("GET", kExport, FakeResponse::text(200, "PK-workbook"));
        }
        // Exporting still works, for all branches and employees.
        ASSERT_TRUE(exportNow(sheet));
        EXPECT_FALSE(lastQuery().contains(QStringLiteral("branch_id")));
        EXPECT_FALSE(lastQuery().contains(QStringLiteral("user_id")));
    }
}

TEST_F(ExportSheetTest, DatesFromTheClockAndThePicker) {
    QPointer<AttendanceExportSheet> sheet = loadedSheet();
    EXPECT_EQ(shownText(sheet->fromButton()), QStringLiteral("From: 2026-03-04"));
    EXPECT_EQ(shownText(sheet->toButton()), QStringLiteral("To: 2026-03-10"));

    // The picker offers 1 January 2024 to tomorrow, starting on the current day.
    DatePicker::setNextAnswer(std::nullopt);
    // true picks From and false picks To. The answer is set beforehand, and an empty one stands
    // for a cancelled picker, which must leave the date alone.
    runTask(sheet->pickDate(true));
    ASSERT_TRUE(DatePicker::lastOptions());
    EXPECT_EQ(DatePicker::lastOptions()->initial, QDate(2026, 3, 4));
    EXPECT_EQ(DatePicker::lastOptions()->first, QDate(2024, 1, 1));
    // One day past the fixed clock's 10 March. The picker starts on the From date shown, not on
    // today.
    EXPECT_EQ(DatePicker::lastOptions()->last, QDate(2026, 3, 11));
    EXPECT_EQ(shownText(sheet->fromButton()), QStringLiteral("From: 2026-03-04")) << "cancelled";

    // A From after To moves To; a To before From moves From.
    DatePicker::setNextAnswer(QDate(2026, 3, 11));
    // 11 March lies after the To of 10 March, so To is pulled along and the range becomes that
    // single day.
    runTask(sheet->pickDate(true));
    EXPECT_EQ(shownText(sheet->fromButton()), QStringLiteral("From: 2026-03-11"));
    EXPECT_EQ(shownText(sheet->toButton()), QStringLiteral("To: 2026-03-11"));
    DatePicker::setNextAnswer(QDate(2025, 12, 1));
    // The other way round: 1 December 2025 lies before From, which moves back to it. The picker
    // for To starts on 11 March, the day the previous pick had moved it to.
    runTask(sheet->pickDate(false));
    ASSERT_TRUE(DatePicker::lastOptions());
    EXPECT_EQ(DatePicker::lastOptions()->initial, QDate(2026, 3, 11));
    EXPECT_EQ(shownText(sheet->fromButton()), QStringLiteral("From: 2025-12-01"));
    EXPECT_EQ(shownText(sheet->toButton()), QStringLiteral("To: 2025-12-01"));
    // The same day on both ends stays as it is.
    DatePicker::setNextAnswer(QDate(2026, 1, 5));
    // 5 January lies after the From of 1 December, so only To changes.
    runTask(sheet->pickDate(false));
    EXPECT_EQ(shownText(sheet->fromButton()), QStringLiteral("From: 2025-12-01"));
    EXPECT_EQ(shownText(sheet->toButton()), QStringLiteral("To: 2026-01-05"));

    // The picked range has to reach both the query and the file name.
    ASSERT_TRUE(exportNow(sheet));
    EXPECT_TRUE(
        lastQuery().startsWith(QStringLiteral("custom_export=1&from=2025-12-01&to=2026-01-05&")));
    EXPECT_EQ(contentOf(fileOf("2025-12-01-2026-01-05")), "PK-workbook");
}

TEST_F(ExportSheetTest, ChipsAndTheInitialTitleStayArabicInEveryLanguage) {
    for (const char* language : {"en", "ur", "ar"}) {
        SCOPED_TRACE(language);
        setAppLanguage(QString::fromLatin1(language));
        QPointer<AttendanceExportSheet> sheet = openSheet();
        // The sheet is not waited for here: title, chips and buttons do not depend on the filter
        // load.
        EXPECT_EQ(sheet->titleField()->text(), QStringLiteral("سجل الحضور والدوام"));
        QStringList statuses;
        for (ChoiceChip* c : sheet->statusChips())
            statuses << c->text();
        // The chips show the same Arabic words that the query carries as statuses[], whatever the
        // language of the app.
        EXPECT_EQ(statuses, attendanceExportStatuses());
        EXPECT_EQ(sheet->columnChips().size(), 16);
        EXPECT_EQ(sheet->columnChips()[0]->text(), QStringLiteral("المرجع"));
        EXPECT_EQ(sheet->columnChips()[15]->text(), QStringLiteral("ساعات إضافي"));
        const QString button = sheet->exportButton()->text();
        if (QLatin1String(language) == QLatin1String("en"))
            EXPECT_EQ(button, QStringLiteral("Export && download (.xlsx)")) << "shows one \"&\"";
        else if (QLatin1String(language) == QLatin1String("ar"))
            EXPECT_EQ(button, QStringLiteral("تصدير وتنزيل ملف Excel (.xlsx)"));
        else
            EXPECT_EQ(button, translateArToUr(QStringLiteral("تصدير وتنزيل ملف Excel (.xlsx)"))
                                  .value_or("<none>"));
        sheet->closeOverlay();
    }
}

TEST_F(ExportSheetTest, DraggingDownToTheLowestHeightCloses) {
    QPointer<AttendanceExportSheet> sheet = loadedSheet();
    // 0.99 is above the highest fraction allowed, so the height stops at kMaxFraction. The 0.7
    // that follows is within the range and is kept exactly.
    sheet->dragTo(0.99);
    EXPECT_EQ(sheet->heightFraction(), std::optional<qreal>(AttendanceExportSheet::kMaxFraction));
    sheet->dragTo(0.7);
    EXPECT_EQ(sheet->heightFraction(), std::optional<qreal>(0.7));
    EXPECT_FALSE(sheet->isClosing());
    sheet->dragTo(0.55);
    // The pointer is checked first because the sheet may be deleted as soon as it closes.
    EXPECT_TRUE(!sheet || sheet->isClosing());
}

TEST_F(ExportSheetTest, ShowCompletesWhenTheSheetCloses) {
    // startTask() returns while the task is still waiting. The function makes the sheet itself, so
    // the test has to find it by type under the window.
    auto shown = startTask(showAttendanceExportSheet(screen, service.origin(), session(), env));
    ASSERT_TRUE(waitUntil([&] { return window->findChild<AttendanceExportSheet*>() != nullptr; }));
    // Guards against a task that ends as soon as the sheet is open: it must finish only after the
    // close button is clicked.
    EXPECT_FALSE(shown->done);
    QTest::mouseClick(window->findChild<AttendanceExportSheet*>()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown->done; }));
}
