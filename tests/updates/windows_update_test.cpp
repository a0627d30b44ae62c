/*
 * Runs the installer download against a loopback server and checks that only complete, signed
 * bytes are ever started. Each test signs a release with a test key, serves an answer that fits it
 * or not, and calls install(), which fetches the file into a new folder, checks it and hands it to
 * a launcher that records. Four traces are then compared: the error, the reported progress, the
 * folders left behind and the recorded starts. A failed attempt must leave neither a folder nor,
 * unless the launcher itself failed, a start.
 */
#include "updates/windows_update.h"

#include "release_signer.h"
#include "shared/errors.h"
#include "support/error_of.h"
#include "support/fake_service.h"
#include "support/file_modes.h"
#include "support/recording_process_launcher.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"
#include "updates/release_client.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace std::chrono_literals;

namespace {

// The path named by the signed test record. The fake must answer on exactly this path, since
// install() takes the address from the release.
const std::string kInstallerPath = "/releases/windows/kavelora-1.2.3+48-windows-x64.exe";

// The same size and seed give the same bytes on each run, because the output of mt19937 is fixed
// by the standard. A failure can therefore be repeated.
std::string bytesOf(size_t size, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = char(random() & 0xff);
    return bytes;
}

QString sha256Hex(const std::string& bytes) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                 QCryptographicHash::Sha256)
            .toHex());
}

// Cuts `bytes` into pieces of `piece` bytes (the last one shorter).
std::vector<std::string> piecesOf(const std::string& bytes, size_t piece) {
    // 40963 bytes in pieces of 8192 give five full pieces and one of 3. Empty input gives no
    // pieces; a piece size of 0 would never end the loop for other input.
    std::vector<std::string> pieces;
    for (size_t at = 0; at < bytes.size(); at += piece)
        pieces.push_back(bytes.substr(at, piece));
    return pieces;
}

// A steady clock that moves only when the test says so.
struct ManualClock {
    // Shared with the functions that clock() returns, so set() also moves the time of a download
    // already running.
    std::shared_ptr<std::chrono::steady_clock::time_point> now =
        std::make_shared<std::chrono::steady_clock::time_point>();
    MonotonicClock clock() const {
        return [now = now] { return *now; };
    }
    void set(std::chrono::milliseconds sinceStart) {
        *now = std::chrono::steady_clock::time_point() + sinceStart;
    }
};

// Gives each test its own signer, server, launcher and temporary folder. Tests take a
// WindowsUpdate from update() and change only the fields they are about.
class WindowsUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a temporary folder of its own, so the download folders it leaves (or
        // not) are its own.
        ASSERT_TRUE(temp.isValid());
        savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        // downloadFolders() looks in temp. If Qt used another folder, its empty list would prove
        // nothing, so the test stops here.
        ASSERT_EQ(QDir::cleanPath(QDir::tempPath()), QDir::cleanPath(temp.path()));
    }
    void TearDown() override {
        if (savedTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTmp);
    }

    // The release the feed would offer: signed by the test key and verified like the feed's.
    AppRelease release(const QString& sha256, qint64 size) const {
        // Digest and size come in separately from any bytes, so a test can describe an installer
        // that it never holds in memory as a whole.
        Json record = windowsRecord();
        record["sha256"] = sha256.toStdString();
        record["size"] = size;
        const std::optional<AppRelease> verified = runTask(
            verifyWindowsRelease(signer.entry(json::dumpUtf8(record)), signer.publicKeyBase64()));
        // Throws because the ASSERT macros only work in functions that return void.
        if (!verified)
            throw std::runtime_error("the test release does not verify");
        return *verified;
    }
    AppRelease releaseOf(const std::string& bytes) const {
        return release(sha256Hex(bytes), qint64(bytes.size()));
    }

    // Clock and limits keep their defaults here, so a test that sets neither runs with those of
    // the application.
    WindowsUpdate update() const {
        WindowsUpdate u;
        u.launcher = launcher;
        u.reachVia = fake.origin();
        return u;
    }

    // With declareLength the client can refuse a wrong size from the head alone; without it, the
    // size shows only by counting the bytes that arrive.
    void serve(const std::string& bytes, bool declareLength, size_t piece = 16 * 1024) {
        FakeStream stream;
        stream.pieces = piecesOf(bytes, piece);
        stream.declareLength = declareLength;
        fake.on("GET", kInstallerPath, FakeResponse::streamed(200, stream));
    }

    // Hidden folders are listed too, so a leftover cannot escape notice by its name.
    QStringList downloadFolders() const {
        return QDir(temp.path())
            .entryList({QStringLiteral("kavelora-update-*")},
                       QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Runs one install; the progress values it reported go to `progress`.
    void install(const WindowsUpdate& u, const AppRelease& r, std::vector<double>& progress,
                 std::chrono::milliseconds limit = 30s) {
        // An error of the install comes out of runTask(), which is what lets errorOf() wrap this
        // call. Values are added to `progress` and earlier ones stay.
        runTask(u.install(r, [&progress](double value) { progress.push_back(value); }), limit);
    }

    QTemporaryDir temp;
    QByteArray savedTmp;
    ReleaseSigner signer;
    FakeService fake;
    std::shared_ptr<RecordingProcessLauncher> launcher =
        std::make_shared<RecordingProcessLauncher>();
};

} // namespace

// Walks through a complete install: the request, the folder and its modes, the command line, the
// exit and the progress.
TEST_F(WindowsUpdateTest, StartsTheVerifiedInstallerSilentlyFromANewPrivateFolder) {
    // 307217 bytes are no multiple of the 16 KiB piece, so the download ends with a shorter one:
    // 18 full pieces and 12305 bytes.
    const std::string bytes = bytesOf(300 * 1024 + 17);
    serve(bytes, /*declareLength=*/false);
    std::vector<double> progress;
    install(update(), releaseOf(bytes), progress);

    // One plain request for the signed path, asking for the bytes as they are.
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, kInstallerPath);
    // A compressed answer would have another length and digest than the signed ones, so the client
    // asks for none.
    EXPECT_EQ(requests[0].header("accept-encoding"), "identity");

    const QStringList folders = downloadFolders();
    ASSERT_EQ(folders.size(), 1);
    const QString folder = QDir(temp.path()).filePath(folders[0]);
    const QString file = QDir(folder).filePath(QStringLiteral("kavelora-setup.exe"));
    ASSERT_EQ(launcher->starts.size(), 1);
    const RecordingProcessLauncher::Start start = launcher->starts[0];
    EXPECT_EQ(start.program, QDir::toNativeSeparators(file));
    EXPECT_TRUE(QFileInfo(start.program).isAbsolute());
    EXPECT_EQ(start.arguments,
              QStringList({QStringLiteral("/VERYSILENT"), QStringLiteral("/NORESTART"),
                           QStringLiteral("/CLOSEAPPLICATIONS"),
                           QStringLiteral("/LOG=") + QDir::toNativeSeparators(QDir(folder).filePath(
                                                         QStringLiteral("install.log")))}));
    // The file that started is the signed one, and it stays for the installer.
    EXPECT_EQ(start.sha256, sha256Hex(bytes));
    // Nothing else may lie beside the installer, such as a partial download. The log named in the
    // arguments is missing because nothing really runs here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("kavelora-setup.exe")});
    // The request to end the application goes through the launcher as well, so the test program
    // lives on and can look at it.
    ASSERT_EQ(launcher->exits.size(), 1);
    EXPECT_EQ(launcher->exits[0].first, 0);
    EXPECT_EQ(launcher->exits[0].second, 250ms);
#ifndef Q_OS_WIN
    // Only the owner may enter the folder or change the file, so another user cannot swap the
    // installer between check and start. The file carries no execute bit.
    EXPECT_EQ(fileMode(folder), 0700);
    EXPECT_EQ(fileMode(file), 0600);
#endif

    // Received ÷ size after each piece: rising, never past 1.0, ending there.
    ASSERT_FALSE(progress.empty());
    // Comparing for equality is fine here: the last report divides the size by itself, which gives
    // exactly 1.0.
    EXPECT_EQ(progress.back(), 1.0);
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_LE(progress[i], 1.0);
        if (i > 0)
            EXPECT_GT(progress[i], progress[i - 1]);
    }

    // A second attempt gets a folder of its own, never the first one.
    launcher->starts.clear();
    install(update(), releaseOf(bytes), progress);
    // The folder of the first attempt is still there, since its installer may be running from it.
    EXPECT_EQ(downloadFolders().size(), 2);
    ASSERT_EQ(launcher->starts.size(), 1);
    EXPECT_NE(launcher->starts[0].program, start.program);
}

// Each case breaks one thing about a good download and must fail with its own error, clean up and
// start nothing.
TEST_F(WindowsUpdateTest, FailedAttemptsLeaveNoFolderAndStartNothing) {
    const std::string bytes = bytesOf(40 * 1024 + 3, 11);
    const AppRelease good = releaseOf(bytes);
    std::string changed = bytes;
    // Flips one bit and keeps the length, so the size checks pass and only the digest can tell the
    // difference.
    changed[20000] = char(changed[20000] ^ 0x01);

    const auto streamed = [](const std::string& body, bool declared) {
        FakeStream stream;
        stream.pieces = piecesOf(body, 8 * 1024);
        stream.declareLength = declared;
        return FakeResponse::streamed(200, stream);
    };
    FakeResponse moved = FakeResponse::text(302, "");
    moved.headers = {{"Location", fake.origin().toString().toStdString() + "/elsewhere.exe"}};
    // The target of the redirect has the right bytes, so a client that followed it would succeed
    // and be caught by the missing error.
    fake.on("GET", "/elsewhere.exe", streamed(bytes, true));

    // A wrong head is an HttpError raised before any byte is kept, and even 201 counts as wrong. A
    // wrong body is a FormatError, found by counting or by the digest, and a failed start is a
    // ProcessError.
    const struct Case {
        const char* name;
        std::optional<FakeResponse> response; // none: the launcher fails
        const char* kind;
        QString message;
        // What was reported: "none" (refused before a byte was kept), "below one" (cut at the
        // first piece past the size, wherever the pieces fall), "short" or "whole".
        const char* progress;
    } cases[] = {
        {"declared length one byte more", streamed(bytes + "x", true), "http",
         QStringLiteral("Unexpected installer response"), "none"},
        {"declared length one byte less", streamed(bytes.substr(1), true), "http",
         QStringLiteral("Unexpected installer response"), "none"},
        {"302 elsewhere", moved, "http", QStringLiteral("Unexpected installer response"), "none"},
        {"404", FakeResponse::text(404, bytes), "http",
         QStringLiteral("Unexpected installer response"), "none"},
        {"201", FakeResponse::text(201, bytes), "http",
         QStringLiteral("Unexpected installer response"), "none"},
        {"one byte more, no length", streamed(bytes + "x", false), "format",
         QStringLiteral("Unexpected installer size"), "below one"},
        {"one byte fewer, no length", streamed(bytes.substr(1), false), "format",
         QStringLiteral("Incomplete installer"), "short"},
        {"digest off by one byte", streamed(changed, true), "format",
         QStringLiteral("Installer integrity check failed"), "whole"},
        {"launcher fails", std::nullopt, "process",
         QStringLiteral("the installer could not be started"), "whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Server and launcher are shared by all cases, so their records are emptied to keep one
        // case from counting for the next.
        fake.clearRequests();
        launcher->starts.clear();
        launcher->exits.clear();
        // The case without a response serves the good bytes, so the launcher is the only thing
        // that can fail in it.
        launcher->fail = !c.response;
        fake.on("GET", kInstallerPath, c.response ? *c.response : streamed(bytes, true));
        std::vector<double> progress;
        QString failure;
        // The expected type is a template argument and cannot come from the table, hence one
        // branch for each kind.
        if (QLatin1String(c.kind) == QLatin1String("http"))
            failure = errorOf<HttpError>([&] { install(update(), good, progress); });
        else if (QLatin1String(c.kind) == QLatin1String("format"))
            failure = errorOf<FormatError>([&] { install(update(), good, progress); });
        else
            failure = errorOf<ProcessError>([&] { install(update(), good, progress); });
        EXPECT_EQ(failure, c.message);
        EXPECT_EQ(downloadFolders(), QStringList());
        EXPECT_EQ(launcher->exits.size(), 0u);
        // The launcher records a start before it fails, so that case shows one start although no
        // installer ran.
        EXPECT_EQ(launcher->starts.size(), c.response ? 0 : 1);
        const QLatin1String rule(c.progress);
        if (rule == QLatin1String("none"))
            EXPECT_TRUE(progress.empty());
        // Reaching 1.0 means that all signed bytes arrived, so only the cases that fail after the
        // download may report it.
        for (double value : progress) {
            if (rule == QLatin1String("whole"))
                EXPECT_LE(value, 1.0);
            else
                EXPECT_LT(value, 1.0);
        }
        if (rule == QLatin1String("short")) {
            ASSERT_FALSE(progress.empty());
            // One byte is missing at the end: 40962 of 40963, just below 1.0.
            EXPECT_EQ(progress.back(), double(bytes.size() - 1) / double(bytes.size()));
        }
        if (rule == QLatin1String("whole")) {
            ASSERT_FALSE(progress.empty());
            EXPECT_EQ(progress.back(), 1.0);
        }
        // Redirects are answers, never followed.
        EXPECT_TRUE(fake.requestsTo("GET", "/elsewhere.exe").empty());
    }
}

// The refusal must come before any effect: no progress, no folder, no request and no start.
TEST_F(WindowsUpdateTest, OnlyAVerifiedReleaseWithAnInstallerRecordIsFetched) {
    const std::string bytes = bytesOf(1000);
    // The right bytes are on offer, so a refusal cannot be blamed on the server.
    serve(bytes, true);
    Json record = windowsRecord();
    record["sha256"] = sha256Hex(bytes).toStdString();
    // Valid records that no signature vouches for: a publishing draft, an Android entry.
    const std::optional<AppRelease> draft =
        AppRelease::fromEntry(record, ReleasePlatform::windows, QStringLiteral("kavelora"));
    Json android{{"package", "kavelora"},
                 {"version", "1.2.3"},
                 {"build", 48},
                 {"url", "https://store.example.test/kavelora.apk"}};
    const std::optional<AppRelease> androidRelease =
        AppRelease::fromEntry(android, ReleasePlatform::android, QStringLiteral("kavelora"));
    // Both records must parse. Otherwise the test would show a rejected record and not a rejected
    // release.
    ASSERT_TRUE(draft && androidRelease);
    ASSERT_FALSE(draft->isVerified());

    for (const AppRelease& r : {*draft, *androidRelease}) {
        std::vector<double> progress;
        EXPECT_EQ(errorOf<FormatError>([&] { install(update(), r, progress); }),
                  QStringLiteral("A verified Windows release is required"));
        EXPECT_TRUE(progress.empty());
    }
    EXPECT_EQ(downloadFolders(), QStringList());
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(launcher->starts.empty());
}

// Covers the ways a connection can let a download down: no head, a body that stops, a body that
// takes too long in all, and no connection.
TEST_F(WindowsUpdateTest, SilenceAndSlownessEndTheDownload) {
    const std::string bytes = bytesOf(3000, 5);
    const AppRelease r = releaseOf(bytes);

    {
        SCOPED_TRACE("no head");
        FakeResponse silent;
        silent.stall = true;
        fake.on("GET", kInstallerPath, silent);
        // A new object for each block, so a limit shortened here does not carry over to the next
        // one.
        WindowsUpdate u = update();
        u.limits.head = 300ms; // never met: the head never comes
        std::vector<double> progress;
        EXPECT_EQ(errorOf<TimeoutError>([&] { install(u, r, progress); }),
                  QStringLiteral("Request timed out."));
        EXPECT_EQ(downloadFolders(), QStringList());
    }
    {
        SCOPED_TRACE("stall in the body");
        FakeStream stream;
        stream.pieces = piecesOf(bytes, 1000);
        // Stops in the middle of the second piece of 1000. The half that did arrive still counts,
        // which is why the last report is 1500 of 3000.
        stream.stallAfterBytes = 1500;
        fake.on("GET", kInstallerPath, FakeResponse::streamed(200, stream));
        WindowsUpdate u = update();
        u.limits.idle = 300ms; // met only by a body that stops for good
        std::vector<double> progress;
        EXPECT_EQ(errorOf<TimeoutError>([&] { install(u, r, progress); }),
                  QStringLiteral("Request timed out."));
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 1500.0 / 3000.0);
        EXPECT_EQ(downloadFolders(), QStringList());
    }
    {
        SCOPED_TRACE("slow but steady");
        FakeStream stream;
        stream.pieces = piecesOf(bytes, 1000);
        stream.gate = std::make_shared<FakeGate>();
        fake.on("GET", kInstallerPath, FakeResponse::streamed(200, stream));
        ManualClock clock;
        WindowsUpdate u = update();
        u.clock = clock.clock();
        std::vector<double> progress;
        // Started without waiting, because the test has to move the clock and open the gate while
        // the download runs. The callback writes to `progress` by reference, so that vector must
        // outlive the attempt.
        auto attempt =
            startTask(u.install(r, [&progress](double value) { progress.push_back(value); }));
        // The first piece comes through with the gate still shut; after that, each open() lets one
        // more go.
        ASSERT_TRUE(
            waitUntil([&] { return !progress.empty() && progress.back() == 1000.0 / 3000; }));
        // Exactly at the limit a piece still counts; past it the next one ends the download.
        clock.set(900s);
        stream.gate->open();
        ASSERT_TRUE(waitUntil([&] { return progress.back() == 2000.0 / 3000; }));
        // The third piece would complete the file, but it arrives 1 ms past the 900 s. The install
        // fails all the same, and the piece is not reported.
        clock.set(900s + 1ms);
        stream.gate->open();
        ASSERT_TRUE(waitUntil([&] { return attempt->done; }, 20s));
        ASSERT_TRUE(attempt->error);
        // Throws the stored error again so that errorOf() can check its type and text.
        EXPECT_EQ(errorOf<HttpError>([&] { std::rethrow_exception(attempt->error); }),
                  QStringLiteral("Installer download timed out"));
        EXPECT_EQ(progress.back(), 2000.0 / 3000);
        EXPECT_EQ(downloadFolders(), QStringList());
        stream.gate->openForGood();
    }
    {
        SCOPED_TRACE("refused connection");
        WindowsUpdate u = update();
        FakeService closed;
        // The address is read while the service still listens; after stop() nobody answers there.
        u.reachVia = closed.origin();
        closed.stop();
        std::vector<double> progress;
        // The text of the error depends on the system, so only its type is checked: errorOf()
        // gives this marker when no such error came.
        EXPECT_NE(errorOf<SocketError>([&] { install(u, r, progress); }),
                  QStringLiteral("<not raised>"));
        EXPECT_EQ(downloadFolders(), QStringList());
    }
    EXPECT_TRUE(launcher->starts.empty());
}

// Leaves the limits untouched, unlike the test above, and therefore really waits out the 20 s.
TEST_F(WindowsUpdateTest, HeadLimitOfTheApplicationIsTwentySeconds) {
    FakeResponse silent;
    silent.stall = true;
    fake.on("GET", kInstallerPath, silent);
    const std::string bytes = bytesOf(100);
    // Started before the install, so it measures at least the whole wait. The check below allows
    // for 20 ms of difference between this clock and the timer.
    QElapsedTimer elapsed;
    elapsed.start();
    std::vector<double> progress;
    // The 90 s are the patience of the test and lie far above the limit, so the error must come
    // from the download itself.
    EXPECT_EQ(errorOf<TimeoutError>([&] { install(update(), releaseOf(bytes), progress, 90s); }),
              QStringLiteral("Request timed out."));
    // Not before the limit; how much later depends on the machine and is not looked at.
    EXPECT_GE(elapsed.elapsed(), 20000 - 20);
    EXPECT_EQ(downloadFolders(), QStringList());
}

TEST_F(WindowsUpdateTest, LargeInstallerGoesToDiskPieceByPiece) {
    // 64 MiB from one 1 MiB piece sent 64 times: the fake holds little, so does the client.
    const std::string piece = bytesOf(1024 * 1024, 3);
    // Adds the same piece 64 times, which gives the digest of the whole file without ever building
    // it in memory.
    QCryptographicHash whole(QCryptographicHash::Sha256);
    for (int i = 0; i < 64; ++i)
        whole.addData(QByteArrayView(piece.data(), qsizetype(piece.size())));
    const qint64 size = 64LL * 1024 * 1024;
    FakeStream stream;
    stream.pieces = {piece};
    stream.repeat = 64;
    stream.declareLength = true;
    fake.on("GET", kInstallerPath, FakeResponse::streamed(200, stream));

    std::vector<double> progress;
    // Signed for 67108864 bytes, the length the fake declares as well.
    install(update(), release(QString::fromLatin1(whole.result().toHex()), size), progress, 120s);
    ASSERT_EQ(launcher->starts.size(), 1);
    EXPECT_EQ(QFileInfo(launcher->starts[0].program).size(), size);
    // Each report is at most one read of the engine (64 KiB) past the one before.
    ASSERT_GE(progress.size(), size_t(size / (64 * 1024)));
    // One read of 65536 bytes moves the progress by 1/1024, so 64 MiB need at least 1024 reports.
    // Half a byte is allowed for rounding when the fraction is turned back into bytes.
    double before = 0;
    for (double value : progress) {
        EXPECT_LE((value - before) * double(size), 64.0 * 1024 + 0.5);
        before = value;
    }
    EXPECT_EQ(progress.back(), 1.0);
}

#ifndef Q_OS_WIN
// Uses the launcher of the application in place of the recording one. The download succeeds and
// the start fails, so the folder must be removed as after any other failure.
TEST_F(WindowsUpdateTest, OnLinuxTheDownloadedInstallerDoesNotStart) {
    // The real launcher: a Windows installer written owner-only cannot be run here, which is a
    // failed install, and the application is not ended.
    const std::string bytes = bytesOf(2000);
    serve(bytes, true);
    WindowsUpdate u = update();
    // With no launcher given, the install falls back to the real one.
    u.launcher.reset();
    std::vector<double> progress;
    EXPECT_NE(errorOf<ProcessError>([&] { install(u, releaseOf(bytes), progress); }),
              QStringLiteral("<not raised>"));
    EXPECT_EQ(downloadFolders(), QStringList());

    // Nor does it start anything by a bare name through the search path.
    EXPECT_NE(
        errorOf<ProcessError>([] { processLauncher()->startDetached(QStringLiteral("true"), {}); }),
        QStringLiteral("<not raised>"));
}
#endif
