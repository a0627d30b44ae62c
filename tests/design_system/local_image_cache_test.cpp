/*
 * Checks an on-disk image cache, and the widget that shows its images, against a fake HTTP service
 * whose request log tells a disk hit from a new download. The fixture gives each test its own
 * temporary folder and a clock held in one global, which tests move by hand to age files. Most
 * tests load an address through the fixture, then compare the bytes, the number of requests and
 * the files left in the public or private folder. Some first place or damage files under names
 * computed with the cache's own key function. Because sweeps are queued after a store, tests that
 * depend on them spin the event loop before looking at the folder.
 */
#include "design_system/local_cached_image.h"
#include "design_system/local_image_cache.h"
#include "platform/crypto.h"
#include "shared/errors.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "support/file_modes.h"

#include <optional>

namespace {

using Partition = LocalImageCache::Partition;

// The clock the cache reads while a test runs. Assigning to it ages stored files at once, since
// their modification times are compared with it and not with the system time.
QDateTime testNow;

// The colour makes the bytes differ, so a test can tell which answer it got back; the side length
// does the same where only the decoded picture is at hand.
QByteArray pngOf(QColor colour, int side = 4) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A delay keeps the download open long enough for a test to do something else while it runs.
FakeResponse imageAnswer(const QByteArray& bytes, int delayMs = 0) {
    FakeResponse response = FakeResponse::text(200, bytes.toStdString(), "image/png");
    response.delayMs = delayMs;
    return response;
}

// Returns a fixed text when nothing is thrown, so a call that wrongly succeeds fails the
// comparison with a readable value.
std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

class LocalImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        testNow = QDateTime::currentDateTimeUtc();
        // The lambda reads the global on each call and captures no value, so later assignments to
        // it reach the cache without another configure.
        LocalImageCache::configure({root.filePath("images"), [] { return testNow; }});
    }
    void TearDown() override {
        // Let queued sweeps run against this test's folder before the next one starts.
        spinEventLoop(std::chrono::milliseconds(10));
        // Drops the settings that point into the temporary folder, which is deleted when the
        // fixture is destroyed right after this.
        LocalImageCache::configure({});
    }

    QString address(const QString& pathAndQuery) const {
        return fake.origin().toString() + pathAndQuery;
    }
    // Passes the fake's own origin as the place the token belongs to, so private addresses are
    // accepted. Tests that need another origin call the cache directly.
    QByteArray load(const QString& pathAndQuery, std::optional<QString> token = std::nullopt) {
        return runTask(LocalImageCache::load(address(pathAndQuery), token, fake.origin()));
    }
    // Counts by path alone; the query is a separate field of the recorded request, so addresses
    // that differ only in their query add up here.
    size_t hits(const std::string& path) const { return fake.requestsTo("GET", path).size(); }
    // For a public file the token must be empty, because public names are made without one; a
    // private name changes with the token.
    QString fileFor(Partition partition, const QString& token, const QString& pathAndQuery) const {
        return LocalImageCache::folder(partition) + '/' +
               LocalImageCache::cacheKey(token, QUrl(address(pathAndQuery)));
    }
    // Hidden files are listed too, so a leftover cannot escape the count. A folder that does not
    // exist gives an empty list.
    static QStringList filesIn(Partition partition) {
        return QDir(LocalImageCache::folder(partition)).entryList(QDir::Files | QDir::Hidden);
    }

    QTemporaryDir root;
    FakeService fake;
};

TEST_F(LocalImageCacheTest, SameImageAskedTwiceAtOnceIsDownloadedOnce) {
    const QByteArray red = pngOf(Qt::red);
    fake.on("GET", "/media/a.png", imageAnswer(red, 300));
    fake.on("GET", "/api/v1/media/a", imageAnswer(red, 300));

    // Runs the public and the private route through the same steps, as each has its own folder and
    // only the private one carries a token.
    for (const auto& [path, token] : {std::pair{"/media/a.png", std::optional<QString>()},
                                      {"/api/v1/media/a", QString("tok")}}) {
        // Both loads are created before either result is taken, and the 300 ms answer leaves time
        // for them to overlap.
        auto first = LocalImageCache::load(address(path), token, fake.origin());
        auto second = LocalImageCache::load(address(path), token, fake.origin());
        EXPECT_EQ(runTask(std::move(first)), red) << path;
        EXPECT_EQ(runTask(std::move(second)), red) << path;
        EXPECT_EQ(hits(path), 1u) << path;
        // The next one comes from disk.
        EXPECT_EQ(load(path, token), red) << path;
        EXPECT_EQ(hits(path), 1u) << path;
    }
}

TEST_F(LocalImageCacheTest, AddressesThatDifferOnlyInTheTokenShareOneFile) {
    const QByteArray blue = pngOf(Qt::blue);
    fake.on("GET", "/media/p.png", imageAnswer(blue));

    EXPECT_EQ(load("/media/p.png?token=abc&w=2"), blue);
    EXPECT_EQ(load("/media/p.png?w=2"), blue);
    EXPECT_EQ(load("/media/p.png?w=2&token=zzz"), blue);
    // %74 is an encoded "t", so the parameter name must be compared after decoding for this
    // address to share the file.
    EXPECT_EQ(load("/media/p.png?%74oken=x&w=2", QString("ignored")), blue);

    // Must stop the test on failure, since the next lines index the first recorded request.
    ASSERT_EQ(hits("/media/p.png"), 1u);
    EXPECT_EQ(fake.requestsTo("GET", "/media/p.png")[0].query, "w=2");
    // A public image drops the caller's token: not sent, not part of the name.
    EXPECT_EQ(fake.requestsTo("GET", "/media/p.png")[0].header("authorization"), "");
    // The name is the SHA-256 in hex of the token, a newline and the cleaned address. With no
    // token for a public image the hashed text starts with the newline.
    const QString expectedName =
        QString::fromLatin1(crypto::sha256(("\n" + address("/media/p.png?w=2")).toUtf8()).toHex());
    EXPECT_EQ(filesIn(Partition::Public), QStringList{expectedName});

    // Without any parameter left the query goes away altogether.
    EXPECT_EQ(load("/media/p.png?token=abc"), blue);
    // Dropping w=2 makes a different address and so a second download; back() picks that latest
    // request.
    EXPECT_EQ(fake.requestsTo("GET", "/media/p.png").back().query, "");
    EXPECT_TRUE(QFile::exists(fileFor(Partition::Public, "", "/media/p.png")));
}

TEST_F(LocalImageCacheTest, PrivateFileHoldsNoPlaintextAndOpensOnlyUnderItsToken) {
    const QByteArray forA = pngOf(Qt::green, 16);
    const QByteArray forB = pngOf(Qt::yellow, 16);
    // The answer depends on the header, so the bytes received show which token was really sent.
    fake.on("GET", "/api/v1/employees/7/photo", [&](const RecordedRequest& request) {
        return imageAnswer(request.header("authorization") == "Bearer tok-B" ? forB : forA);
    });
    const QString path = "/api/v1/employees/7/photo";

    EXPECT_EQ(load(path, QString("tok-A")), forA);
    EXPECT_EQ(fake.requestsTo("GET", path.toStdString())[0].header("authorization"),
              "Bearer tok-A");

    const QString fileA = fileFor(Partition::Private, "tok-A", path);
    QFile sealed(fileA);
    ASSERT_TRUE(sealed.open(QIODevice::ReadOnly));
    const QByteArray onDisk = sealed.readAll();
    sealed.close();
    // The file is 28 bytes longer than the image, which is the room for the nonce and the tag.
    EXPECT_EQ(onDisk.size(), forA.size() + 12 + 16);
    EXPECT_FALSE(onDisk.contains(forA.mid(0, 8))); // not even the PNG signature
    // A sample from the middle as well, so that hiding only the start of the image would not pass.
    EXPECT_FALSE(onDisk.contains(forA.mid(forA.size() / 2, 12)));
    EXPECT_TRUE(filesIn(Partition::Public).isEmpty());

    // Same token: from disk.
    EXPECT_EQ(load(path, QString("tok-A")), forA);
    EXPECT_EQ(hits(path.toStdString()), 1u);

    // Another token has another file; A's bytes placed under B's name do not open for B.
    const QString fileB = fileFor(Partition::Private, "tok-B", path);
    ASSERT_NE(fileA, fileB);
    // QFile::copy does not overwrite, so this works only while B has no file yet.
    ASSERT_TRUE(QFile::copy(fileA, fileB));
    // B's load finds a file under its name, cannot open it and downloads, taking the count from 1
    // to 2. The repeat below stays at 2 because the download replaced the copied bytes.
    EXPECT_EQ(load(path, QString("tok-B")), forB);
    EXPECT_EQ(hits(path.toStdString()), 2u);
    EXPECT_EQ(load(path, QString("tok-B")), forB);
    EXPECT_EQ(hits(path.toStdString()), 2u);
}

TEST_F(LocalImageCacheTest, DamagedOrRenamedFilesAreFetchedAgain) {
    const QByteArray one = pngOf(Qt::red, 8);
    const QByteArray two = pngOf(Qt::blue, 8);
    fake.on("GET", "/api/v1/media/1", imageAnswer(one));
    fake.on("GET", "/api/v1/media/2", imageAnswer(two));
    const QString token = "tok";
    const QString fileOne = fileFor(Partition::Private, token, "/api/v1/media/1");
    const QString fileTwo = fileFor(Partition::Private, token, "/api/v1/media/2");

    // Each entry spoils the second file in its own way; the loop then expects exactly one new
    // download and a repaired file.
    struct Damage {
        const char* name;
        std::function<void()> apply;
    } const damages[] = {
        {"renamed from another address",
         [&] {
             // QFile::rename refuses an existing target, so the old file has to go first.
             QFile::remove(fileTwo);
             // Both files were sealed under the same token, so only a tie between the content and
             // its address can expose the swap. A failed assertion here leaves just the lambda,
             // not the test.
             ASSERT_TRUE(QFile::rename(fileOne, fileTwo));
         }},
        {"shorter than nonce and tag",
         [&] {
             QFile f(fileTwo);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // 27 is one byte less than the 28 of nonce and tag, so no valid file can be this
             // short.
             ASSERT_TRUE(f.resize(27));
         }},
        {"one byte changed",
         [&] {
             QFile f(fileTwo);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             QByteArray bytes = f.readAll();
             // Flips a single bit and keeps the length, so only the integrity check can notice it.
             bytes[20] = char(bytes[20] ^ 0x01);
             // Reading left the position at the end; without going back the bytes would be
             // appended instead of replaced.
             f.seek(0);
             f.write(bytes);
         }},
    };
    EXPECT_EQ(load("/api/v1/media/1", token), one);
    EXPECT_EQ(load("/api/v1/media/2", token), two);
    for (const Damage& damage : damages) {
        // The rename case used up the first file, so it is fetched again before the next damage.
        if (!QFile::exists(fileOne)) {
            EXPECT_EQ(load("/api/v1/media/1", token), one);
        }
        // Taken afresh in each round because the count keeps growing: 1 to 2 for the first damage,
        // then 2 to 3, then 3 to 4.
        const size_t before = hits("/api/v1/media/2");
        damage.apply();
        EXPECT_EQ(load("/api/v1/media/2", token), two) << damage.name;
        EXPECT_EQ(hits("/api/v1/media/2"), before + 1) << damage.name;
        // The download replaced the damaged file.
        EXPECT_EQ(load("/api/v1/media/2", token), two) << damage.name;
        EXPECT_EQ(hits("/api/v1/media/2"), before + 1) << damage.name;
    }
}

#ifndef Q_OS_WIN
// The cache's folders are its own: made owner-only, and narrowed when an older version made them
// wider; a twin that a killed write left readable by others is narrowed before it is refilled.
TEST_F(LocalImageCacheTest, FilesAndFoldersAreOwnerOnly) {
    const QByteArray red = pngOf(Qt::red);
    fake.on("GET", "/media/a.png", imageAnswer(red));
    fake.on("GET", "/api/v1/media/a", imageAnswer(red));
    // Put back also when an assertion ends the test early.
    std::optional<UmaskScope> mask(std::in_place, 0022);
    const QString images = root.filePath("images");
    const QString publicFolder = LocalImageCache::folder(Partition::Public);
    ASSERT_TRUE(QDir().mkpath(publicFolder));
    const QString file = fileFor(Partition::Public, QString(), "/media/a.png");
    {
        // The inner scope closes the file before its mode is changed and the cache writes to it.
        QFile twin(file + ".tmp");
        ASSERT_TRUE(twin.open(QIODevice::WriteOnly));
        twin.write("left by a killed write");
    }
    for (const QString& path : {images, publicFolder, file + ".tmp"})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);

    // This load meets folders and a twin that are too wide and must narrow them; the private load
    // after it has to create its folder, so both ways are covered.
    EXPECT_EQ(load("/media/a.png"), red);
    EXPECT_EQ(load("/api/v1/media/a", QString("tok")), red);
    mask.reset();

    for (const QString& folder :
         {images, publicFolder, LocalImageCache::folder(Partition::Private)})
        EXPECT_EQ(fileMode(folder), 0700) << folder.toStdString();
    for (const QString& path :
         {file, fileFor(Partition::Private, QString("tok"), "/api/v1/media/a")})
        EXPECT_EQ(fileMode(path), 0600) << path.toStdString();
    EXPECT_FALSE(QFile::exists(file + ".tmp"));
}
#endif

TEST_F(LocalImageCacheTest, TimeToLiveBoundaries) {
    struct Case {
        const char* path;
        std::optional<QString> token;
        Partition partition;
        qint64 ttlDays;
    } const cases[] = {
        {"/media/ttl.png", std::nullopt, Partition::Public, 30},
        {"/api/v1/media/ttl", QString("tok"), Partition::Private, 7},
    };
    for (const Case& c : cases) {
        fake.on("GET", c.path, imageAnswer(pngOf(Qt::cyan)));
        const QString file = fileFor(c.partition, c.token.value_or(""), c.path);

        ASSERT_EQ(load(c.path, c.token), pngOf(Qt::cyan));
        // The modification time must come from the configured clock, since the age is later
        // measured against that same clock.
        const QDateTime written = QFileInfo(file).lastModified().toUTC();
        EXPECT_EQ(written.toMSecsSinceEpoch(), testNow.toMSecsSinceEpoch()) << c.path;

        // A read does not renew the file: if this load moved the modification time, the file would
        // still be fresh when the full time to live is reached below.
        testNow = written.addDays(c.ttlDays - 1);
        EXPECT_EQ(load(c.path, c.token), pngOf(Qt::cyan));
        testNow = written.addDays(c.ttlDays).addMSecs(-1);
        EXPECT_EQ(load(c.path, c.token), pngOf(Qt::cyan));
        EXPECT_EQ(hits(c.path), 1u) << c.path << ": served from disk one millisecond before";

        // An age equal to the time to live already counts as expired for a load, for example
        // exactly 30 days for the public file.
        testNow = written.addDays(c.ttlDays);
        EXPECT_EQ(load(c.path, c.token), pngOf(Qt::cyan));
        EXPECT_EQ(hits(c.path), 2u) << c.path << ": fetched again at the time to live";
        EXPECT_EQ(QFileInfo(file).lastModified(), testNow) << c.path;
    }
}

TEST_F(LocalImageCacheTest, ClearPrivateDuringADownloadLeavesNoFile) {
    const QByteArray slow = pngOf(Qt::magenta);
    fake.on("GET", "/api/v1/media/old", imageAnswer(pngOf(Qt::gray)));
    fake.on("GET", "/api/v1/media/slow", imageAnswer(slow, 400));
    load("/api/v1/media/old", QString("tok"));
    ASSERT_EQ(filesIn(Partition::Private).size(), 1);

    // Started before the clearing and answered after 400 ms, so the download finishes when its
    // folder is already gone.
    auto running =
        LocalImageCache::load(address("/api/v1/media/slow"), QString("tok"), fake.origin());
    runTask(LocalImageCache::clearPrivate());
    EXPECT_FALSE(QDir(LocalImageCache::folder(Partition::Private)).exists());

    EXPECT_EQ(runTask(std::move(running)), slow); // the caller still gets its bytes
    spinEventLoop(std::chrono::milliseconds(20));
    // Also holds when the folder is missing, so it checks only that the late download stored
    // nothing.
    EXPECT_TRUE(filesIn(Partition::Private).isEmpty());

    // A load that starts after the sign-out stores again.
    EXPECT_EQ(load("/api/v1/media/slow", QString("tok")), slow);
    // The second request proves that the first result was not kept on disk.
    EXPECT_EQ(hits("/api/v1/media/slow"), 2u);
    EXPECT_EQ(filesIn(Partition::Private).size(), 1);
}

// Sparse files: the sizes count, the disk stays empty.
void makeFile(const QString& path, qint64 size, const QDateTime& modified) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Gives a name of the same shape as a real cache key, which the sweep needs in order to treat the
// file as its own.
QString keyNumbered(int n) {
    return QString::fromLatin1(crypto::sha256(QByteArray::number(n)).toHex());
}

TEST_F(LocalImageCacheTest, StoreSweepsTheFolderDownToTheNewestFilesThatFit) {
    const QString folder = LocalImageCache::folder(Partition::Public);
    ASSERT_TRUE(QDir().mkpath(folder));
    const qint64 tenMiB = 10 * 1024 * 1024;
    // The files are 1 to 12 minutes old, far below the time to live, so only the size limit can
    // remove them.
    for (int i = 0; i < 12; ++i) // 120 MiB; file 0 is the newest
        makeFile(folder + '/' + keyNumbered(i), tenMiB, testNow.addSecs(-60 * (i + 1)));
    const QString twin = folder + '/' + keyNumbered(100) + ".tmp";
    const QString stranger = folder + "/NOTES.txt";
    // A year old and thus long expired, yet both must stay because their names are not plain keys.
    // Their 20 MiB must not count either: with them, nine old files would exceed 96 MiB.
    makeFile(twin, tenMiB, testNow.addYears(-1));
    makeFile(stranger, tenMiB, testNow.addYears(-1));

    fake.on("GET", "/media/new.png", imageAnswer(pngOf(Qt::black)));
    load("/media/new.png");
    // The sweep is queued by the store and runs only once the event loop turns.
    spinEventLoop(std::chrono::milliseconds(50));

    // The new image plus nine of ten MiB fit in 96 MiB; a tenth would not.
    EXPECT_TRUE(QFile::exists(fileFor(Partition::Public, "", "/media/new.png")));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(QFile::exists(folder + '/' + keyNumbered(i)), i < 9) << "file " << i;
    EXPECT_TRUE(QFile::exists(twin));
    EXPECT_TRUE(QFile::exists(stranger));
}

TEST_F(LocalImageCacheTest, SweepDropsExpiredFilesAtMostEveryFiveMinutes) {
    const QString folder = LocalImageCache::folder(Partition::Private);
    ASSERT_TRUE(QDir().mkpath(folder));
    const qint64 week = LocalImageCache::kPrivateTtlSeconds;
    // File 1 is exactly at the limit and file 2 one second past it. The sweep keeps an age equal
    // to the limit, while a load already refuses it.
    makeFile(folder + '/' + keyNumbered(1), 100, testNow.addSecs(-week));
    makeFile(folder + '/' + keyNumbered(2), 100, testNow.addSecs(-week - 1));

    LocalImageCache::sweep(Partition::Private);
    EXPECT_TRUE(QFile::exists(folder + '/' + keyNumbered(1)));
    EXPECT_FALSE(QFile::exists(folder + '/' + keyNumbered(2)));

    // File 1 is expired by now, but the gap since the last sweep is one second short, so this call
    // removes nothing.
    testNow = testNow.addSecs(LocalImageCache::kSweepGapSeconds - 1);
    LocalImageCache::sweep(Partition::Private);
    EXPECT_TRUE(QFile::exists(folder + '/' + keyNumbered(1)));

    // The full gap has now passed, so the sweep runs again and drops file 1.
    testNow = testNow.addSecs(1);
    LocalImageCache::sweep(Partition::Private);
    EXPECT_FALSE(QFile::exists(folder + '/' + keyNumbered(1)));
}

TEST_F(LocalImageCacheTest, RefusedAnswers) {
    FakeResponse html = FakeResponse::text(200, "<html>login</html>", "text/html");
    // Carries a real PNG with the right type, so only the status can be the reason for the
    // refusal.
    FakeResponse missing = FakeResponse::text(404, pngOf(Qt::red).toStdString(), "image/png");
    FakeResponse redirect = FakeResponse::text(302, "", "image/png");
    redirect.headers = {{"Location", "/media/elsewhere.png"}};
    // One byte over the limit; the last check of this test uses exactly the limit.
    FakeResponse tooLarge = FakeResponse::text(
        200, std::string(LocalImageCache::kMaxImageBytes + 1, 'x'), "image/jpeg");
    struct Case {
        const char* path;
        FakeResponse answer;
        const char* message;
    } const cases[] = {
        {"/media/html.png", html, "Invalid image response"},
        {"/media/missing.png", missing, "Invalid image response"},
        {"/media/moved.png", redirect, "Invalid image response"},
        {"/media/empty.png", FakeResponse::text(200, "", "image/png"), "Empty image"},
        {"/media/huge.jpg", tooLarge, "Image too large"},
    };
    for (const Case& c : cases) {
        fake.on("GET", c.path, c.answer);
        EXPECT_EQ(messageOf([&] { load(c.path); }), c.message) << c.path;
    }
    // The redirect was refused without being followed.
    EXPECT_EQ(hits("/media/elsewhere.png"), 0u);
    EXPECT_TRUE(filesIn(Partition::Public).isEmpty());

    // Exactly the limit is accepted; anything with an image type is the caller's to decode.
    fake.on("GET", "/media/limit.bin",
            FakeResponse::text(200, std::string(LocalImageCache::kMaxImageBytes, 'x'),
                               "Image/Webp; q=1"));
    // The media type is matched regardless of case and of the parameter after the semicolon.
    EXPECT_EQ(load("/media/limit.bin").size(), LocalImageCache::kMaxImageBytes);
}

TEST_F(LocalImageCacheTest, RefusedAddressesSendNothing) {
    // A second service with its own request log, so a token sent to the wrong store would show up.
    FakeService elsewhere;
    const QString otherPrivate = elsewhere.origin().toString() + "/api/v1/media/1";
    // An empty token counts as none. A private address is accepted only when its origin equals the
    // token's origin, so a missing origin is refused like a foreign one.
    struct Case {
        QString url;
        std::optional<QString> token;
        std::optional<QUrl> tokenOrigin;
        const char* message;
    } const cases[] = {
        {address("/api/v1/media/1"), std::nullopt, fake.origin(), "Image session required"},
        {address("/api/v1/media/1"), QString(""), fake.origin(), "Image session required"},
        {"", std::nullopt, fake.origin(), "Invalid image address"},
        {"http://[::1", std::nullopt, fake.origin(), "Invalid image address"},
        {"/media/relative.png", std::nullopt, fake.origin(), "Invalid image address"},
        {"http://user@127.0.0.1:9/media/a.png", std::nullopt, fake.origin(),
         "Invalid image address"},
        {"http://cdn.example.com/a.png", std::nullopt, fake.origin(),
         "A secure store origin is required."},
        {"ftp://127.0.0.1/a.png", std::nullopt, fake.origin(),
         "A secure store origin is required."},
        // The token belongs to the session's store and goes nowhere else.
        {otherPrivate, QString("tok"), fake.origin(), "Image address outside the session's store"},
        {address("/api/v1/media/1"), QString("tok"), std::nullopt,
         "Image address outside the session's store"},
        {address("/api/v1/media/1"), QString("tok"), QUrl("http://cdn.example.com"),
         "Image address outside the session's store"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageOf([&] { runTask(LocalImageCache::load(c.url, c.token, c.tokenOrigin)); }),
                  c.message)
            << c.url.toStdString();
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(LocalImageCacheTest, ViewShowsTheLatestSourceOnly) {
    // The sides of 10 and 6 pixels tell which picture the view holds, as image() keeps the decoded
    // size and not the 40 by 30 of the view.
    const QByteArray slow = pngOf(Qt::red, 10);
    const QByteArray fast = pngOf(Qt::blue, 6);
    fake.on("GET", "/media/slow.png", imageAnswer(slow, 300));
    fake.on("GET", "/media/fast.png", imageAnswer(fast));
    fake.on("GET", "/media/broken.png", imageAnswer("not an image"));

    LocalCachedImage view;
    view.setViewSize(40, 30);
    view.setSemanticLabel("Staff photo");
    view.setSource(address("/media/slow.png"), std::nullopt, fake.origin());
    QSignalSpy finished(&view, &LocalCachedImage::loadFinished);
    EXPECT_EQ(hits("/media/slow.png"), 0u); // nothing before it is shown
    view.show();
    EXPECT_TRUE(view.placeholder()->isVisible());

    // Replaces the source while the 300 ms answer is still open.
    view.setSource(address("/media/fast.png"), std::nullopt, fake.origin());
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(view.image().size(), QSize(6, 6));
    EXPECT_FALSE(view.placeholder()->isVisible());
    spinEventLoop(std::chrono::milliseconds(500)); // the slow answer arrives and is dropped
    EXPECT_EQ(hits("/media/slow.png"), 1u);
    EXPECT_EQ(view.image().size(), QSize(6, 6));
    // The dropped answer must not emit the signal either, so the count stays at one.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(view.size(), QSize(40, 30));
    EXPECT_EQ(view.accessibleName(), "Staff photo");

    view.setSource(address("/media/broken.png"), std::nullopt, fake.origin());
    ASSERT_TRUE(finished.wait(5000));
    // The cache accepts these bytes because of their image type; decoding fails in the view, which
    // drops the former picture but still reports the end of the load.
    EXPECT_FALSE(view.hasImage());
    EXPECT_TRUE(view.placeholder()->isVisible());

    view.setSource(address("/api/v1/media/x"), std::nullopt, fake.origin()); // fails at once
    // The signal may come during setSource, and wait() sees only later ones, so the count is
    // checked first: fast, broken and this one make three.
    ASSERT_TRUE(finished.size() == 3 || finished.wait(5000));
    EXPECT_TRUE(view.placeholder()->isVisible());
}

} // namespace
