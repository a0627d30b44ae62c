// Chunked release uploads against the loopback fake: framing byte for byte, chunking at the
// 2 MiB edge, and every kind of failure.
#include "updates/release_upload.h"

#include "auth/mobile_auth_failure.h"
#include "shared/errors.h"
#include "support/error_of.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace {

const std::string kApk = "/api/v1/admin/releases/apk";
const std::string kWindows = "/api/v1/admin/releases/windows";

// Gives each test its own temporary folder and its own fake service, so files and recorded
// requests do not carry over from one test to the next.
class ReleaseUploadTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without a usable
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A file of `size` bytes whose content tells every position apart.
    QString makeFile(const QString& name, qint64 size) {
        QByteArray bytes(size, Qt::Uninitialized);
        // i * 7 alone would repeat every 256 bytes; the i / 251 term shifts the pattern. Byte 0 is
        // 0 while byte 256 is 1, and byte 2,097,152, the first of a second chunk, is 163. A chunk
        // read from the wrong offset therefore shows up in the comparison.
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char((i * 7 + i / 251) & 0xFF);
        const QString path = dir.filePath(name);
        // The destructor closes the file on return, which flushes the bytes before a caller opens
        // the path.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Runs one upload to its end and returns the resulting url; errors pass through to the caller.
    // A route other than kWindows takes the APK path.
    QString upload(const std::string& route, const QString& path,
                   std::vector<double>* progress = nullptr, ReleaseUploadLimits limits = {}) {
        const UploadProgress report = [progress](double value) {
            if (progress)
                progress->push_back(value);
        };
        if (route == kWindows)
            return runTask(uploadWindowsInstaller(fake.origin(), "tok-1", path, report, limits));
        return runTask(uploadAndroidApk(fake.origin(), "tok-1", path, report, limits));
    }

    // What the failure of an upload reads as: the message of the error raised.
    QString failure(const QString& path, ReleaseUploadLimits limits = {}) {
        // The refusal is handled first so that its HTTP status becomes part of the text, as in
        // "403 Admins only". The upload goes through the APK route.
        try {
            upload(kApk, path, nullptr, limits);
        } catch (const MobileAuthFailure& refused) {
            return QStringLiteral("%1 %2")
                .arg(refused.statusCode())
                .arg(refused.serverMessage().value_or("<none>"));
        } catch (const AppError& error) {
            // typeid on a reference gives the type of the object actually thrown. The spelling of
            // name() differs between compilers, so the code looks for a part of the class name. A
            // timeout drops its message, while the other two keep theirs.
            return QString::fromLatin1(typeid(error).name()).contains("Format")
                       ? "format:" + error.message()
                   : QString::fromLatin1(typeid(error).name()).contains("Timeout")
                       ? "timeout"
                       : "other:" + error.message();
        }
        // An upload that succeeds yields this text, so a test expecting a failure shows a readable
        // mismatch.
        return "<not raised>";
    }

    QTemporaryDir dir;
    FakeService fake;
};

// Builds the multipart body by hand, separately from releaseChunkBody(), so the two can be
// compared. The order of the parts matters: four text fields first, then the binary chunk.
std::string expectedBody(const std::string& boundary, const std::string& uploadId, int index,
                         int total, const std::string& fileName, const QByteArray& chunk) {
    std::string body;
    // Each field ends with a line break, so the next "--" and boundary start on a line of their
    // own.
    const auto field = [&](const std::string& name, const std::string& value) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                "\"\r\n\r\n" + value + "\r\n";
    };
    field("upload_id", uploadId);
    field("chunk_index", std::to_string(index));
    field("total_chunks", std::to_string(total));
    field("filename", fileName);
    body += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"chunk\"; filename=\"chunk_" +
            std::to_string(index) + ".part\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    // The length is passed explicitly because a chunk may hold zero bytes, which would end a C
    // string early.
    body.append(chunk.constData(), size_t(chunk.size()));
    // The line break before the closing boundary belongs to the framing, not to the chunk. The two
    // dashes after the boundary mark the end of the body.
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

} // namespace

TEST_F(ReleaseUploadTest, ChunksAtTheTwoMebibyteEdgeWithExactFraming) {
    struct Case {
        const char* name;
        std::string route;
        qint64 size;
        // The expected size of each request in sending order; together they add up to the file
        // size.
        std::vector<qint64> chunks;
    };
    // 2,097,152 is 2 * 1024 * 1024. A file of exactly that size must not cause an empty second
    // request, and one byte more must give a second chunk of a single byte.
    const Case cases[] = {
        {"exactly one chunk", kApk, 2'097'152, {2'097'152}},
        {"one byte over", kWindows, 2'097'153, {2'097'152, 1}},
        {"a small file", kApk, 5, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two of the cases share the APK route, so requests left from an earlier case would spoil
        // the count below.
        fake.clearRequests();
        // Every chunk gets this same answer. In the two-chunk case the first reply already carries
        // a url, and the upload still has to send the second chunk.
        fake.on("POST", c.route, FakeResponse::json(201, Json{{"url", "https://r.example/f.bin"}}));
        const QString path = makeFile(QStringLiteral("نسخة 1.bin"), c.size);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();

        std::vector<double> progress;
        EXPECT_EQ(upload(c.route, path, &progress), "https://r.example/f.bin");

        const auto requests = fake.requestsTo("POST", c.route);
        ASSERT_EQ(requests.size(), c.chunks.size());
        std::string uploadId;
        std::set<std::string> boundaries;
        qint64 offset = 0;
        for (size_t i = 0; i < requests.size(); ++i) {
            const RecordedRequest& r = requests[i];
            EXPECT_EQ(r.header("authorization"), "Bearer tok-1");
            EXPECT_EQ(r.header("accept"), "application/json");
            const std::string type = r.header("content-type");
            const std::string prefix = "multipart/form-data; boundary=";
            // rfind() with position 0 tests whether the header starts with the prefix. It is an
            // assertion because the boundary is cut out behind that prefix.
            ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
            const std::string boundary = type.substr(prefix.size());
            EXPECT_TRUE(QRegularExpression("^kavelora-apk-[0-9]{16,}$")
                            .match(QString::fromStdString(boundary))
                            .hasMatch())
                << boundary;
            boundaries.insert(boundary);
            ASSERT_EQ(r.parts.size(), 5u);
            // The id comes from the first request and is compared with every request of the case,
            // which proves that all chunks of one upload share it.
            if (i == 0)
                uploadId = r.parts[0].content;
            EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$")
                            .match(QString::fromStdString(uploadId))
                            .hasMatch());
            const QByteArray chunk = content.mid(offset, c.chunks[i]);
            // The parts as the server's parser split them, and a length that leaves no room
            // for a byte more or less than the exact framing.
            const std::vector<std::pair<std::string, std::string>> fields = {
                {"upload_id", uploadId},
                {"chunk_index", std::to_string(i)},
                {"total_chunks", std::to_string(c.chunks.size())},
                {"filename", "نسخة 1.bin"}};
            for (size_t p = 0; p < fields.size(); ++p) {
                EXPECT_EQ(r.parts[p].name, fields[p].first);
                EXPECT_EQ(r.parts[p].content, fields[p].second);
            }
            EXPECT_EQ(r.parts[4].name, "chunk");
            EXPECT_EQ(r.parts[4].filename, "chunk_" + std::to_string(i) + ".part");
            EXPECT_EQ(r.parts[4].contentType, "application/octet-stream");
            // Compared inside EXPECT_TRUE so that a mismatch does not print up to 2 MiB of binary
            // data.
            EXPECT_TRUE(r.parts[4].content == chunk.toStdString()) << "chunk " << i << " differs";
            const std::string expected =
                expectedBody(boundary, uploadId, int(i), int(c.chunks.size()), "نسخة 1.bin", chunk);
            EXPECT_EQ(r.header("content-length"), std::to_string(expected.size()));
            offset += c.chunks[i];
        }
        EXPECT_EQ(boundaries.size(), requests.size()); // a new boundary for every chunk
        ASSERT_EQ(progress.size(), c.chunks.size());
        EXPECT_DOUBLE_EQ(progress.back(), 1.0);
        // Progress counts bytes, not chunks: after the first of two chunks it is about 0.9999995,
        // where counting chunks would give 0.5. The narrow tolerance also tells it apart from 1.0.
        if (progress.size() == 2)
            EXPECT_NEAR(progress[0], 2'097'152.0 / 2'097'153.0, 1e-12);
    }
}

TEST_F(ReleaseUploadTest, ChunkBodyIsExactToTheByte) {
    // Binary content that holds line ends and dashes of its own.
    const QByteArray chunk("\r\n--kavelora-apk-1\r\n\0\xff", 23);
    // Index 3 of 4 is the last chunk, since indexes start at zero while the total is a plain
    // count.
    const QByteArray body =
        releaseChunkBody("kavelora-apk-1734600000000000", "0123456789abcdef0123456789abcdef", 3, 4,
                         QStringLiteral("إصدار.apk"), chunk);
    const std::string expected =
        expectedBody("kavelora-apk-1734600000000000", "0123456789abcdef0123456789abcdef", 3, 4,
                     "إصدار.apk", chunk);
    EXPECT_TRUE(body.toStdString() == expected);
    EXPECT_TRUE(
        body.startsWith("--kavelora-apk-1734600000000000\r\nContent-Disposition: form-data; "
                        "name=\"upload_id\"\r\n\r\n0123456789abcdef0123456789abcdef\r\n"));
    EXPECT_TRUE(body.endsWith("\r\n--kavelora-apk-1734600000000000--\r\n"));
}

// Both separators must work whatever system the test runs on, even mixed in one path. The second
// half checks that the upload itself sends the shortened name.
TEST_F(ReleaseUploadTest, NameSentIsTheBaseNameOfEitherSeparator) {
    EXPECT_EQ(uploadFileName("/home/ops/builds/kavelora-setup.exe"), "kavelora-setup.exe");
    EXPECT_EQ(uploadFileName("C:\\Builds\\kavelora-setup.exe"), "kavelora-setup.exe");
    EXPECT_EQ(uploadFileName("D:/mixed\\dir/app.apk"), "app.apk");
    EXPECT_EQ(uploadFileName("plain.apk"), "plain.apk");

    fake.on("POST", kApk, FakeResponse::json(200, Json{{"url", "https://r.example/a.apk"}}));
    const QString path = makeFile("app-release.apk", 10);
    upload(kApk, path);
    const auto requests = fake.requestsTo("POST", kApk);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].parts[3].name, "filename");
    EXPECT_EQ(requests[0].parts[3].content, "app-release.apk"); // never the local folders
}

TEST_F(ReleaseUploadTest, UploadIdsAreFreshRandomHex) {
    const QString a = randomHexId();
    const QString b = randomHexId();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(a).hasMatch());
    // 32 hex digits hold 128 bits, so two equal ids would mean a repeated value rather than
    // chance.
    EXPECT_NE(a, b);
}

// Both problems must be found before the first request, and they read differently: an empty file
// is a format error, an unreadable one is not.
TEST_F(ReleaseUploadTest, EmptyOrMissingFileSendsNothing) {
    const QString empty = makeFile("empty.apk", 0);
    EXPECT_EQ(failure(empty), "format:Empty file");
    EXPECT_EQ(failure(dir.filePath("missing.apk")), "other:The file could not be read.");
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(ReleaseUploadTest, FailuresReadAsTheServiceMeantThem) {
    struct Case {
        const char* name;
        FakeResponse answer;
        QString expected;
    };
    // One byte more than 1 MiB (1,048,576), the smallest reply that is over the limit.
    const std::string big(1'048'577, 'x');
    FakeResponse stalled;
    stalled.stall = true;
    const Case cases[] = {
        {"413 without a message", FakeResponse::text(413, "Request Entity Too Large"),
         "413 حجم الجزء يتجاوز الحد المسموح به على السيرفر (413)."},
        {"500 with a blank message", FakeResponse::json(500, Json{{"message", "   "}}),
         "500 فشل رفع الملف (\u2066HTTP 500\u2069)."},
        {"422 with errors only",
         FakeResponse::json(422,
                            Json{{"errors", {{"chunk", {"The chunk is damaged.", "second"}}}}}),
         "422 The chunk is damaged."},
        {"403 with a message", FakeResponse::json(403, Json{{"message", " Admins only "}}),
         "403 Admins only"},
        {"last reply with an empty url", FakeResponse::json(200, Json{{"url", ""}}),
         "format:Missing uploaded file URL"},
        {"last reply without JSON", FakeResponse::text(200, "done"),
         "format:Missing uploaded file URL"},
        {"a reply over 1 MiB", FakeResponse::text(200, big), "format:"},
        {"a stalled chunk", stalled, "timeout"},
    };
    ReleaseUploadLimits limits;
    // Keeps the stalled case short; the same limit applies to the other cases, whose answers have
    // to arrive within it.
    limits.chunkTimeout = std::chrono::milliseconds(1500);
    // 100 bytes fit in one chunk, so the single answer of each case is also the last reply, the
    // one that has to carry the url.
    const QString path = makeFile("app.apk", 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.on("POST", kApk, c.answer);
        EXPECT_EQ(failure(path, limits), c.expected);
    }
}

TEST_F(ReleaseUploadTest, FailedChunkEndsTheUploadWithoutRetry) {
    fake.onSequence("POST", kApk,
                    {FakeResponse::json(200, Json::object()),
                     FakeResponse::json(500, Json::object()),
                     FakeResponse::json(200, Json{{"url", "https://r.example/x"}})});
    // Two full chunks and 10 bytes make three requests if nothing fails. The third answer would
    // succeed, so a retry after the 500 would return a url instead of the error.
    const QString path = makeFile("three.apk", 2 * 2'097'152 + 10);
    EXPECT_EQ(failure(path), "500 فشل رفع الملف (\u2066HTTP 500\u2069).");
    EXPECT_EQ(fake.requestsTo("POST", kApk).size(), 2u);
}

TEST_F(ReleaseUploadTest, FileThatShrinksMidUploadNeverSendsAShortChunk) {
    // 2,597,152 bytes make two chunks, the second of 500,000 bytes.
    const QString path = makeFile("shrinking.apk", 2'097'152 + 500'000);
    // The first chunk's answer comes after the file was cut to half a chunk.
    fake.on("POST", kApk, [path](const RecordedRequest&) {
        // The cut happens before the reply is returned, so the second chunk cannot be read
        // earlier. The file then ends at byte 1,000, well before offset 2,097,152 where that chunk
        // starts.
        QFile::resize(path, 1000);
        return FakeResponse::json(200, Json::object());
    });
    EXPECT_EQ(failure(path), "other:The file changed while it was being uploaded.");
    const auto requests = fake.requestsTo("POST", kApk);
    ASSERT_EQ(requests.size(), 1u); // the short second chunk never went out
    // The first chunk still has its full size because it was sent before the cut.
    EXPECT_EQ(requests[0].parts[4].content.size(), 2'097'152u);
}
