// The offline catalog: its records and stored form, the download against the loopback fake
// (statuses, cap, redirects, time limits) and the image prewarm (batches, token, bad
// addresses).
#include "auth/mobile_auth_failure.h"
#include "catalog/catalog_api.h"
#include "catalog/catalog_local_store.h"
#include "catalog/catalog_models.h"
#include "design_system/local_image_cache.h"
#include "platform/preferences.h"
#include "shared/errors.h"
#include "support/error_of.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

const char* kDownload = "/api/v1/catalog/download";

template <class F> MobileAuthFailure failureOf(F&& call) {
    try {
        call();
    } catch (const MobileAuthFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no MobileAuthFailure";
    return MobileAuthFailure(-1);
}

OfflineCatalogData download(const FakeService& service, CatalogApi::Limits limits = {}) {
    const CatalogApi api(service.origin(), limits);
    return runTask(api.downloadCatalog(QStringLiteral("kiosk-token")), 60s);
}

// A JSON object text of exactly `size` bytes.
std::string catalogOfSize(size_t size) {
    const std::string head = R"({"cafe_id":3,"cafe_name":")";
    const std::string tail = R"("})";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

QByteArray pngOf(QColor colour) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

FakeResponse imageAnswer() {
    return FakeResponse::text(200, pngOf(Qt::red).toStdString(), "image/png");
}

} // namespace

TEST(CatalogRecords, ReadRulesAsATable) {
    struct Case {
        const char* json;
        bool ok;
        double price = 0;
        int variants = 0;
    };
    const Case cases[] = {
        {R"({"items":[{"price":5000}]})", true, 5000.0},
        {R"({"items":[{"price":5000.5}]})", true, 5000.5},
        {R"({"items":[{"price":null,"variants":null}]})", true, 0.0},
        {R"({"items":[{"variants":[1,{"id":4,"name":"كبير","price":2500}]}]})", true, 0.0, 1},
        {R"({"items":[{"variants":["x",null,{},[]]}]})", true, 0.0, 1},
        {R"({"items":[{"id":"7"}]})", false},
        {R"({"items":[{"id":7.0}]})", false},
        {R"({"items":[{"name":5}]})", false},
        {R"({"items":[{"price":"5000"}]})", false},
        {R"({"items":[{"variants":{"id":1}}]})", false},
        {R"({"items":[{"variants":[{"price":"1"}]}]})", false},
        {R"({"items":[1]})", false},
        {R"({"categories":["x"]})", false},
        {R"({"categories":[{"id":"1"}]})", false},
        {R"({"cafe_id":"3"})", false},
        {R"({"cafe_name":3})", false},
        {R"({"items":{}})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Json json = Json::parse(c.json);
        if (!c.ok) {
            EXPECT_THROW(OfflineCatalogData::fromJson(json), TypeError);
            continue;
        }
        const OfflineCatalogData catalog = OfflineCatalogData::fromJson(json);
        ASSERT_EQ(catalog.items.size(), 1);
        EXPECT_EQ(catalog.items[0].price, c.price);
        EXPECT_EQ(catalog.items[0].variants.size(), c.variants);
    }
}

TEST(CatalogRecords, DefaultsAndFieldsOfAFullRead) {
    const OfflineCatalogData empty = OfflineCatalogData::fromJson(Json::parse(R"({"x":1})"));
    EXPECT_EQ(empty.cafeId, 0);
    EXPECT_FALSE(empty.cafeName);
    EXPECT_EQ(empty.version, 0);
    EXPECT_EQ(empty.syncedAt, "");
    EXPECT_TRUE(empty.categories.isEmpty());
    EXPECT_TRUE(empty.items.isEmpty());

    const OfflineCatalogData full = OfflineCatalogData::fromJson(Json::parse(R"({
        "cafe_id":12,"cafe_name":"مقهى","version":4,"synced_at":"2026-01-01T00:00:00Z",
        "categories":[{"id":1,"name":"مشروبات","slug":"drinks"}],
        "items":[{"id":9,"category_id":1,"name":"لاتيه","price":3000,"description":"حليب",
                  "image_url":"/media/a.png","variants":[{"id":2,"name":"وسط","price":3500.5}]}]})"));
    EXPECT_EQ(full.cafeId, 12);
    EXPECT_EQ(full.cafeName.value_or(""), QStringLiteral("مقهى"));
    EXPECT_EQ(full.version, 4);
    EXPECT_EQ(full.categories[0].slug, "drinks");
    const CatalogProduct& p = full.items[0];
    EXPECT_EQ(p.id, 9);
    EXPECT_EQ(p.categoryId, 1);
    EXPECT_EQ(p.description.value_or(""), QStringLiteral("حليب"));
    EXPECT_EQ(p.imageUrl.value_or(""), "/media/a.png");
    EXPECT_EQ(p.variants[0].price, 3500.5);
    EXPECT_THROW(OfflineCatalogData::fromJson(Json::array()), FormatError);
}

TEST(CatalogRecords, StoredTextByteForByte) {
    struct Case {
        const char* name;
        OfflineCatalogData catalog;
        std::string text;
    };
    OfflineCatalogData plain;
    plain.cafeId = 5;
    plain.version = 2;
    plain.syncedAt = QStringLiteral("2026-03-01T10:00:00Z");
    plain.categories = {{1, QStringLiteral("Drinks"), QStringLiteral("drinks")}};
    CatalogProduct bare;
    bare.id = 7;
    bare.categoryId = 1;
    bare.name = QStringLiteral("Tea");
    bare.price = 5000;
    plain.items = {bare};

    OfflineCatalogData rich = plain;
    rich.cafeName = QStringLiteral("Cafe");
    CatalogProduct full = bare;
    full.price = 1250.5;
    full.description = QStringLiteral("hot");
    full.imageUrl = QStringLiteral("/media/t.png");
    full.variants = {{3, QStringLiteral("L"), 6000}};
    CatalogProduct emptyFields = bare;
    emptyFields.imageUrl = QString(); // present but empty: kept
    rich.items = {full, emptyFields};

    const Case cases[] = {
        {"no name, no description, no image, no variants", plain,
         R"({"cafe_id":5,"version":2,"synced_at":"2026-03-01T10:00:00Z",)"
         R"("categories":[{"id":1,"name":"Drinks","slug":"drinks"}],)"
         R"("items":[{"id":7,"category_id":1,"name":"Tea","price":5000.0,"description":null}]})"},
        {"every field", rich,
         R"({"cafe_id":5,"cafe_name":"Cafe","version":2,"synced_at":"2026-03-01T10:00:00Z",)"
         R"("categories":[{"id":1,"name":"Drinks","slug":"drinks"}],)"
         R"("items":[{"id":7,"category_id":1,"name":"Tea","price":1250.5,"description":"hot",)"
         R"("image_url":"/media/t.png","variants":[{"id":3,"name":"L","price":6000.0}]},)"
         R"({"id":7,"category_id":1,"name":"Tea","price":5000.0,"description":null,"image_url":""}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json::dump(c.catalog.toJson()).toStdString(), c.text);
        // And it reads back to the same text.
        EXPECT_EQ(
            json::dump(OfflineCatalogData::fromJson(Json::parse(c.text)).toJson()).toStdString(),
            c.text);
    }
}

namespace {

// Records the order of writes, and fails those it is told to.
class RecordingPreferences : public CatalogPreferences {
public:
    std::shared_ptr<Preferences> inner = Preferences::open(QString());
    std::vector<QString> writes;
    bool failText = false;
    bool failInt = false;

    std::optional<QString> getString(const QString& key) const override {
        return inner->getString(key);
    }
    std::optional<qint64> getInt(const QString& key) const override { return inner->getInt(key); }
    void setString(const QString& key, const QString& value) override {
        writes.push_back(key);
        if (failText)
            throw StorageError("disk full");
        inner->setString(key, value);
    }
    void setInt(const QString& key, qint64 value) override {
        writes.push_back(key);
        if (failInt)
            throw StorageError("disk full");
        inner->setInt(key, value);
    }
};

OfflineCatalogData catalogOf(qint64 cafeId, const char* name) {
    OfflineCatalogData catalog;
    catalog.cafeId = cafeId;
    catalog.cafeName = QString::fromUtf8(name);
    return catalog;
}

} // namespace

TEST(CatalogStore, SaveAndLoadAsATable) {
    auto preferences = Preferences::open(QString());
    const SharedPrefsCatalogStore store(preferences);
    runTask(store.saveCatalog(catalogOf(12, "twelve")));
    EXPECT_EQ(preferences->getInt("kavlora.catalog.latest_cafe_id"), 12);
    ASSERT_TRUE(preferences->getString("kavlora.catalog.12"));
    runTask(store.saveCatalog(catalogOf(7, "seven")));
    runTask(store.saveCatalog(catalogOf(0, "no store"))); // latest id stays 7
    preferences->setString("kavlora.catalog.20", "not json {");
    preferences->setString("kavlora.catalog.21", "[1,2]");
    preferences->setString("kavlora.catalog.22", "");
    preferences->setString("kavlora.catalog.23", R"({"cafe_id":"23"})");

    struct Case {
        qint64 asked;
        std::optional<QString> name; // none: no catalog
    };
    const Case cases[] = {
        {12, QStringLiteral("twelve")},
        {7, QStringLiteral("seven")},
        {0, QStringLiteral("seven")},
        {-3, QStringLiteral("seven")},
        {20, std::nullopt},
        {21, std::nullopt},
        {22, std::nullopt},
        {23, std::nullopt},
        {99, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const auto loaded = runTask(store.loadCatalog(c.asked));
        ASSERT_EQ(loaded.has_value(), c.name.has_value());
        if (loaded)
            EXPECT_EQ(loaded->cafeName, c.name);
    }
    // Unreadable texts stay as they were.
    EXPECT_EQ(preferences->getString("kavlora.catalog.20"), "not json {");

    // Only store 12 saved, then a store without an id: loadCatalog(0) gives 12.
    auto fresh = Preferences::open(QString());
    const SharedPrefsCatalogStore second(fresh);
    runTask(second.saveCatalog(catalogOf(12, "twelve")));
    EXPECT_EQ(runTask(second.loadCatalog(0))->cafeId, 12);
    EXPECT_FALSE(runTask(SharedPrefsCatalogStore(Preferences::open(QString())).loadCatalog(0)));
}

TEST(CatalogStore, TextIsWrittenBeforeTheLatestId) {
    auto recording = std::make_shared<RecordingPreferences>();
    const SharedPrefsCatalogStore store(std::static_pointer_cast<CatalogPreferences>(recording));
    runTask(store.saveCatalog(catalogOf(4, "four")));
    const std::vector<QString> order{"kavlora.catalog.4", "kavlora.catalog.latest_cafe_id"};
    EXPECT_EQ(recording->writes, order);

    // A failing text write leaves the latest id naming the catalog that is there.
    recording->failText = true;
    EXPECT_EQ(errorOf<StorageError>([&] { runTask(store.saveCatalog(catalogOf(9, "nine"))); }),
              "disk full");
    EXPECT_EQ(recording->inner->getInt("kavlora.catalog.latest_cafe_id"), 4);
    EXPECT_EQ(runTask(store.loadCatalog(0))->cafeName, QStringLiteral("four"));

    // A failing id write reaches the caller; the text stays written.
    recording->failText = false;
    recording->failInt = true;
    EXPECT_THROW(runTask(store.saveCatalog(catalogOf(9, "nine"))), StorageError);
    EXPECT_EQ(runTask(store.loadCatalog(9))->cafeName, QStringLiteral("nine"));
}

TEST(CatalogDownload, ReadsTheCatalogWithTheBearerToken) {
    FakeService service;
    service.on("GET", kDownload,
               FakeResponse::text(200, R"({"cafe_id":3,"cafe_name":"مقهى","items":[{"id":1}]})",
                                  "application/json"));
    const OfflineCatalogData catalog = download(service);
    EXPECT_EQ(catalog.cafeId, 3);
    EXPECT_EQ(catalog.items.size(), 1);
    const auto requests = service.requestsTo("GET", kDownload);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("accept"), "application/json");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer kiosk-token");
    EXPECT_EQ(requests[0].query, "");

    // Whatever path the origin carries, the request goes to the fixed path.
    const CatalogApi api(QUrl(service.origin().toString() + "/"));
    runTask(api.downloadCatalog(QStringLiteral("t")));
    EXPECT_EQ(service.requestsTo("GET", kDownload).size(), 2u);
    EXPECT_EQ(errorOf<ArgumentError>([] { CatalogApi(QUrl("http://menu.example.com")); }),
              "A secure store origin is required.");
}

TEST(CatalogDownload, RefusedStatusesAndBodies) {
    FakeService service;
    FakeResponse moved = FakeResponse::json(302, Json::object());
    moved.headers.emplace_back("Location", "/api/v1/catalog/moved");
    service.on("GET", "/api/v1/catalog/moved", FakeResponse::json(200, Json::object()));
    // A refused status whose body never ends: reading it would end in the time-out.
    FakeResponse createdStalled = FakeResponse::json(201, Json{{"message", "made"}});
    createdStalled.stallAfterHead = true;
    FakeResponse overCapRefused = FakeResponse::text(500, catalogOfSize(3'000'000));

    struct Case {
        const char* name;
        FakeResponse answer;
        int status; // 0: a format error
        const char* message = "";
    };
    const Case cases[] = {
        {"304", FakeResponse::text(304, ""), 304},
        {"201 whose body stalls", createdStalled, 201},
        {"302 is not followed", moved, 302},
        {"500 over the cap", overCapRefused, 500},
        {"a JSON array", FakeResponse::text(200, "[1,2]"), 0, "Invalid catalog json format."},
        {"a JSON text", FakeResponse::text(200, "\"x\""), 0, "Invalid catalog json format."},
        {"exactly the cap and one byte", FakeResponse::text(200, catalogOfSize(2'097'153)), 0,
         "Catalog response exceeds limit."},
        {"broken UTF-8", FakeResponse::text(200, "{\"cafe_name\":\"\xC3\x28\"}"), 0,
         "Invalid UTF-8 response."},
        {"broken JSON", FakeResponse::text(200, "{\"cafe_id\":"), 0, "Invalid catalog json."},
    };
    CatalogApi::Limits limits;
    limits.overall = 10s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.on("GET", kDownload, c.answer);
        if (c.status) {
            const MobileAuthFailure failure = failureOf([&] { download(service, limits); });
            EXPECT_EQ(failure.statusCode(), c.status);
            EXPECT_FALSE(failure.serverMessage());
        } else {
            EXPECT_EQ(errorOf<FormatError>([&] { download(service, limits); }), c.message);
        }
    }
    EXPECT_TRUE(service.requestsTo("GET", "/api/v1/catalog/moved").empty());

    service.on("GET", kDownload, FakeResponse::text(200, catalogOfSize(2'097'152)));
    EXPECT_EQ(download(service).cafeId, 3);
}

TEST(CatalogDownload, LateHeadEndsInTheTimeOutWithTheRealLimit) {
    FakeService service;
    FakeResponse stalled;
    stalled.stall = true;
    service.on("GET", kDownload, stalled);
    const CatalogApi api(service.origin());
    EXPECT_EQ(api.limits().connect, 15s);
    EXPECT_EQ(api.limits().head, 20s);
    EXPECT_EQ(
        errorOf<TimeoutError>([&] { runTask(api.downloadCatalog(QStringLiteral("t")), 120s); }),
        "Request timed out.");
}

TEST(CatalogDownload, BodyStalledAfterTheHeadEndsInTheTimeOut) {
    FakeService service;
    FakeResponse stalled = FakeResponse::json(200, Json::object());
    stalled.stallAfterHead = true;
    service.on("GET", kDownload, stalled);
    EXPECT_EQ(CatalogApi(service.origin()).limits().overall, 60s);
    CatalogApi::Limits limits;
    limits.overall = 1500ms;
    EXPECT_EQ(errorOf<TimeoutError>([&] { download(service, limits); }), "Request timed out.");

    // A short head limit ends a late head the same way.
    FakeResponse late;
    late.stall = true;
    service.on("GET", kDownload, late);
    limits.head = 300ms;
    EXPECT_EQ(errorOf<TimeoutError>([&] { download(service, limits); }), "Request timed out.");
}

namespace {

// Holds each image answer until its batch is complete, and notes how many answers had
// already ended when each request came in: four at once, then two.
class BatchWatch {
public:
    explicit BatchWatch(int total)
        : total_(total) {}

    FakeResponse answer(const RecordedRequest& request) {
        std::unique_lock lock(mutex_);
        const int index = ++arrived_;
        arrivals_.push_back({request.path, completed_});
        const int target = std::min(((index - 1) / 4 + 1) * 4, total_);
        changed_.notify_all();
        // A generous bound: only a broken prewarm waits it out.
        changed_.wait_for(lock, 10s, [&] { return arrived_ >= target; });
        ++completed_;
        return imageAnswer();
    }

    std::vector<std::pair<std::string, int>> arrivals() const {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    const int total_;
    int arrived_ = 0;
    int completed_ = 0;
    std::vector<std::pair<std::string, int>> arrivals_;
};

class PrewarmTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        LocalImageCache::configure({root.filePath("images"), {}});
    }
    void TearDown() override { LocalImageCache::configure({}); }

    static CatalogProduct product(qint64 id, std::optional<QString> image) {
        CatalogProduct p;
        p.id = id;
        p.name = QStringLiteral("p%1").arg(id);
        p.imageUrl = std::move(image);
        return p;
    }

    QTemporaryDir root;
    FakeService service;
};

} // namespace

TEST_F(PrewarmTest, TenProductsMakeSixLoadsInBatchesOfFourThenTwo) {
    auto watch = std::make_shared<BatchWatch>(6);
    for (int i = 1; i <= 6; ++i)
        service.on("GET", "/media/" + std::to_string(i) + ".png",
                   [watch](const RecordedRequest& r) { return watch->answer(r); });
    const QString whole = service.origin().toString() + "/media/3.png";
    OfflineCatalogData catalog;
    catalog.items = {
        product(1, "/media/1.png"),  product(2, "/media/2.png"), product(3, whole),
        product(4, std::nullopt),    product(5, "/media/1.png"), product(6, "/media/4.png"),
        product(7, QString()),       product(8, "/media/5.png"), product(9, "/media/1.png"),
        product(10, "/media/6.png"),
    };
    EXPECT_EQ(SharedPrefsCatalogStore::imageAddresses(catalog, service.origin()).size(), 6);
    runTask(SharedPrefsCatalogStore::prewarmImages(catalog, service.origin(), "tok"), 60s);

    const auto arrivals = watch->arrivals();
    ASSERT_EQ(arrivals.size(), 6u);
    std::set<std::string> first, second;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The first four came in before any answer; the last two after all four.
        EXPECT_EQ(arrivals[i].second, i < 4 ? 0 : 4);
        (i < 4 ? first : second).insert(arrivals[i].first);
    }
    EXPECT_EQ(first, (std::set<std::string>{"/media/1.png", "/media/2.png", "/media/3.png",
                                            "/media/4.png"}));
    EXPECT_EQ(second, (std::set<std::string>{"/media/5.png", "/media/6.png"}));
    // Public images never carry the token.
    for (const RecordedRequest& r : service.requests())
        EXPECT_EQ(r.header("authorization"), "");
}

TEST_F(PrewarmTest, TokenGoesToTheStoreOnlyAndBadAddressesAreSkipped) {
    FakeService elsewhere;
    service.on("GET", "/api/v1/media/own.png", imageAnswer());
    service.on("GET", "/media/fine.png", imageAnswer());
    elsewhere.on("GET", "/media/public.png", imageAnswer());
    elsewhere.on("GET", "/api/v1/media/private.png", imageAnswer());
    const QString other = elsewhere.origin().toString();
    OfflineCatalogData catalog;
    catalog.items = {
        product(1, QStringLiteral("http://[bad")),
        product(2, QStringLiteral("http://exa mple.com/x.png")),
        product(3, other + "/api/v1/media/private.png"),
        product(4, other + "/media/public.png"),
        product(5, QStringLiteral("/api/v1/media/own.png")),
        product(6, QStringLiteral("/media/fine.png")),
    };
    runTask(SharedPrefsCatalogStore::prewarmImages(catalog, service.origin(), "tok"), 60s);

    EXPECT_TRUE(elsewhere.requestsTo("GET", "/api/v1/media/private.png").empty());
    const auto publicThere = elsewhere.requestsTo("GET", "/media/public.png");
    ASSERT_EQ(publicThere.size(), 1u);
    EXPECT_EQ(publicThere[0].header("authorization"), "");
    const auto own = service.requestsTo("GET", "/api/v1/media/own.png");
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].header("authorization"), "Bearer tok");
    EXPECT_EQ(service.requestsTo("GET", "/media/fine.png").size(), 1u);
}
