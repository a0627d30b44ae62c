// The commissary's web client against the loopback fake service.
#include "auth/mobile_auth_failure.h"
#include "commissary/commissary_api.h"
#include "commissary/commissary_local_store.h"
#include "platform/http_engine.h"
#include "shared/errors.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <QDateTime>
#include <QUrlQuery>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Builds the session a client signs with. Only the token matters to the checks: it comes back in
// the Authorization header and in the export link's query. The user and cafe ids are fixed, and no
// expectation depends on them.
MobileSession sessionWith(const QString& token) {
    MobileSession session;
    session.token = token;
    session.userId = 7;
    session.cafeId = 3;
    return session;
}

// The dump of this list is spliced into the expected bodies, so a write that takes lines has to
// pass them on unchanged, down to the text.
const Json kLines = Json::parse(R"([{"item_id":5,"quantity":2}])");

// A payload whose keys are not in alphabetical order: it must reach the service as built.
const Json kPayload = Json::parse(R"({"z":1,"a":[2],"m":{"y":"x","b":null}})");

CommissaryOfflineAction queuedAction() {
    CommissaryOfflineAction action;
    action.id = "local_1735812000123";
    action.type = "pickup_transit";
    action.payload = Json::parse(R"({"manifest_id":9,"notes":"استلام بالسيارة من التطبيق"})");
    // The wall-clock time is expected on the wire as 2025-01-02T10:00:00.123, with milliseconds
    // and no zone suffix. Since nothing is converted to UTC, the result doesn't depend on the time
    // zone of the machine running the test.
    action.createdAt = QDateTime(QDate(2025, 1, 2), QTime(10, 0, 0, 123), Qt::LocalTime);
    return action;
}

} // namespace

// Runs a table of calls and compares what the fake recorded with the expected method, path, query,
// body and headers. Bodies are compared as text and not as parsed JSON, so the order of members
// and the absence of unset ones are part of the contract being checked.
TEST(CommissaryApiRequests, EveryOperationSendsItsRequest) {
    FakeService service;
    const CommissaryApi api(service.origin(), sessionWith("tok"));
    using Run = std::function<void()>;
    // The call is kept as a function so that it runs inside the loop, after the request log is
    // cleared and the reply is in place, and not while the table is being built.
    struct Case {
        const char* name;
        Run run;
        std::string method;
        std::string path;
        std::string query;
        std::string body; // empty: no body at all
    };
    // Dumped with the same JSON type the client is given, so a body that differs from these
    // strings means the client reordered or altered the data.
    const std::string lines = kLines.dump();
    const std::string payload = kPayload.dump();
    // The periods "all" and "" send no date at all, while other text is passed on percent-encoded:
    // "a&b=c" becomes date=a%26b%3Dc and can't add a parameter. Optional text that is empty is
    // left out of the body in the same way as an unset one. A POST with nothing to say still sends
    // "{}", but GET and DELETE send no body.
    const Case cases[] = {
        {"dashboard all", [&] { runTask(api.getDashboard("all")); }, "GET", "commissary/dashboard",
         "", ""},
        {"dashboard empty", [&] { runTask(api.getDashboard("")); }, "GET", "commissary/dashboard",
         "", ""},
        {"dashboard day", [&] { runTask(api.getDashboard("2025-03-07")); }, "GET",
         "commissary/dashboard", "date=2025-03-07", ""},
        {"dashboard week", [&] { runTask(api.getDashboard("week")); }, "GET",
         "commissary/dashboard", "date=week", ""},
        {"dashboard odd period", [&] { runTask(api.getDashboard("a&b=c")); }, "GET",
         "commissary/dashboard", "date=a%26b%3Dc", ""},
        {"procurement bare",
         [&] { runTask(api.recordProcurement(3, "", "", "direct_market", "", "", kLines)); },
         "POST", "commissary/procurements", "",
         R"({"location_id":3,"type":"direct_market","items":)" + lines + "}"},
        {"procurement unset",
         [&] {
             // Unset supplier, invoice, payment status and notes must leave just location, type
             // and items, the same shape that the empty strings of the case before give.
             runTask(api.recordProcurement(3, std::nullopt, std::nullopt, "emergency_daily",
                                           std::nullopt, std::nullopt, kLines));
         },
         "POST", "commissary/procurements", "",
         R"({"location_id":3,"type":"emergency_daily","items":)" + lines + "}"},
        {"procurement full",
         [&] {
             // With every argument filled in, this case ties each position to its member: "S" is
             // the supplier, "I-1" the invoice number, "paid" the payment status and "n" the
             // notes. A swap of two neighbouring text arguments would show up here and not in the
             // bare cases.
             runTask(api.recordProcurement(3, "S", "I-1", "direct_market", "paid", "n", kLines));
         },
         "POST", "commissary/procurements", "",
         R"({"location_id":3,"supplier_name":"S","invoice_no":"I-1","type":"direct_market",)"
         R"("payment_status":"paid","notes":"n","items":)" +
             lines + "}"},
        {"dispatch without vehicle",
         [&] { runTask(api.dispatchManifest(1, std::nullopt, 2, "", kLines)); }, "POST",
         "commissary/dispatch", "",
         R"({"source_location_id":1,"dest_location_id":2,"items":)" + lines + "}"},
        {"dispatch through vehicle", [&] { runTask(api.dispatchManifest(1, 5, 2, "n", kLines)); },
         "POST", "commissary/dispatch", "",
         R"({"source_location_id":1,"transit_location_id":5,"dest_location_id":2,)"
         R"("dispatch_notes":"n","items":)" +
             lines + "}"},
        {"pickup", [&] { runTask(api.pickupManifest(7)); }, "POST", "commissary/manifests/7/pickup",
         "", "{}"},
        {"receive without notes", [&] { runTask(api.receiveManifest(7, kLines, "")); }, "POST",
         "commissary/manifests/7/receive", "", R"({"items":)" + lines + "}"},
        {"receive with notes", [&] { runTask(api.receiveManifest(7, kLines, "short")); }, "POST",
         "commissary/manifests/7/receive", "", R"({"items":)" + lines + R"(,"notes":"short"})"},
        {"audit", [&] { runTask(api.submitAudit("2025-03-07", kLines, 4, std::nullopt, "am")); },
         "POST", "commissary/audits", "",
         R"({"location_id":4,"audit_date":"2025-03-07","shift":"am","items":)" + lines + "}"},
        {"audit with notes", [&] { runTask(api.submitAudit("2025-03-07", kLines, 4, "x", "pm")); },
         "POST", "commissary/audits", "",
         R"({"location_id":4,"audit_date":"2025-03-07","shift":"pm","notes":"x","items":)" + lines +
             "}"},
        {"offline sync", [&] { runTask(api.syncOfflineQueue({queuedAction()})); }, "POST",
         "commissary/offline-sync", "",
         R"({"actions":[{"id":"local_1735812000123","type":"pickup_transit",)"
         R"("payload":{"manifest_id":9,"notes":"استلام بالسيارة من التطبيق"},)"
         R"("created_at":"2025-01-02T10:00:00.123"}]})"},
        {"prep batch", [&] { runTask(api.recordPrepBatch(kPayload)); }, "POST",
         "commissary/prep-batches", "", payload},
        {"cancel batch", [&] { runTask(api.cancelPrepBatch(9)); }, "POST",
         "commissary/prep-batches/9/cancel", "", "{}"},
        {"save template", [&] { runTask(api.savePrepTemplate(kPayload)); }, "POST",
         "commissary/prep-templates", "", payload},
        {"delete template", [&] { runTask(api.deletePrepTemplate(4)); }, "DELETE",
         "commissary/prep-templates/4", "", ""},
        {"save rule", [&] { runTask(api.saveConversionRule(kPayload)); }, "POST",
         "commissary/conversion-rules", "", payload},
        {"delete rule", [&] { runTask(api.deleteConversionRule(11)); }, "DELETE",
         "commissary/conversion-rules/11", "", ""},
        {"fridge", [&] { runTask(api.storePrepToFridge(kPayload)); }, "POST",
         "commissary/prep-fridge", "", payload},
        {"categories", [&] { runTask(api.getCategories()); }, "GET", "commissary/categories", "",
         ""},
        {"create category", [&] { runTask(api.createCategory(kPayload)); }, "POST",
         "commissary/categories", "", payload},
        {"update category", [&] { runTask(api.updateCategory(3, kPayload)); }, "PUT",
         "commissary/categories/3", "", payload},
        {"delete category", [&] { runTask(api.deleteCategory(3)); }, "DELETE",
         "commissary/categories/3", "", ""},
        {"create item", [&] { runTask(api.createItem(kPayload)); }, "POST", "commissary/items", "",
         payload},
        {"update item", [&] { runTask(api.updateItem(8, kPayload)); }, "PUT", "commissary/items/8",
         "", payload},
    };
    for (const Case& c : cases) {
        // Without this, requests of earlier cases would still be in the log and the count of one
        // below would fail from the second case on.
        service.clearRequests();
        // The reply is an empty object for reads and writes alike. What the calls decode from it
        // is thrown away, but they must accept it, since an exception would end the test.
        service.on(c.method, "/api/v1/" + c.path, FakeResponse::text(200, "{}"));
        c.run();
        const std::vector<RecordedRequest> requests = service.requests();
        // Exactly one request: a retry or an extra load would be caught. The assertion also stops
        // the test before front() could touch an empty list.
        ASSERT_EQ(requests.size(), 1u) << c.name;
        const RecordedRequest& request = requests.front();
        EXPECT_EQ(request.method, c.method) << c.name;
        EXPECT_EQ(request.path, "/api/v1/" + c.path) << c.name;
        // The query is compared in its raw form, still percent-encoded, so a missing escape can't
        // hide behind decoding.
        EXPECT_EQ(request.query, c.query) << c.name;
        EXPECT_EQ(request.body, c.body) << c.name;
        EXPECT_EQ(request.header("authorization"), "Bearer tok") << c.name;
        EXPECT_EQ(request.header("accept"), "application/json") << c.name;
        // A content type is expected just when there is a body. The "{}" of a pickup or a cancel
        // counts as one, whereas a DELETE must not declare a type for nothing.
        EXPECT_EQ(request.header("content-type"),
                  c.body.empty() ? "" : "application/json; charset=utf-8")
            << c.name;
    }
}

// The outbox is emptied on the sync's answer, so only a JSON object counts as one.
TEST(CommissaryApiReplies, TheOutboxSyncTakesOnlyAnObject) {
    FakeService service;
    const CommissaryApi api(service.origin(), sessionWith("tok"));
    const std::string sync = "/api/v1/commissary/offline-sync";
    // Setting a reply again for the same method and path is relied on to replace the earlier one.
    // The rest of these tests switch replies in this way.
    service.on("POST", sync, FakeResponse::text(200, R"({"synced":1})"));
    EXPECT_EQ(runTask(api.syncOfflineQueue({queuedAction()})), Json::parse(R"({"synced":1})"));
    service.on("POST", sync, FakeResponse::text(201, "{}"));
    EXPECT_EQ(runTask(api.syncOfflineQueue({queuedAction()})), Json::object());

    // A status of 200 is not proof enough here. An HTML page could come from something between the
    // client and the service, and "[1]" and "null" are valid JSON but no objects. If one of these
    // passed as an answer, queued actions could be dropped without having been taken.
    for (const char* body : {"", "not json", "[1]", "null", "<html><body>OK</body></html>"}) {
        service.on("POST", sync, FakeResponse::text(200, body, "text/html"));
        EXPECT_THROW(runTask(api.syncOfflineQueue({queuedAction()})), AppError) << body;
    }
}

// The opposite rule to the outbox sync: once the status says the write was accepted, a body that
// can't be read means a missing record and not an exception. An error at this point would suggest
// repeating a write the service has already taken.
TEST(CommissaryApiReplies, AcceptedWritesNeverFailOnTheirBody) {
    FakeService service;
    const CommissaryApi api(service.origin(), sessionWith("tok"));
    const std::string batches = "/api/v1/commissary/prep-batches";
    const std::string cancel = "/api/v1/commissary/prep-batches/9/cancel";

    // 200 and 201 stand for each other.
    service.on("POST", "/api/v1/commissary/manifests/7/pickup",
               FakeResponse::text(201, R"({"ok":true})"));
    EXPECT_EQ(runTask(api.pickupManifest(7)), Json::parse(R"({"ok":true})"));
    service.on("POST", batches, FakeResponse::text(200, R"({"prep_batch":{"id":3}})"));
    ASSERT_TRUE(runTask(api.recordPrepBatch(kPayload)));

    // One body is used for both recording and cancelling a batch, so the two operations must read
    // the reply in the same way.
    struct Case {
        const char* body;
        std::optional<qint64> batchId; // none: no record, and no failure either
    };
    // A batch comes out only when "prep_batch" is an object that can be read as a record. A
    // missing member, null, plain text, a list at the top or an object without an id all give no
    // record.
    const Case cases[] = {
        {R"({"prep_batch":{"id":3,"batch_no":"B"}})", 3},
        {R"({"success":true})", std::nullopt},
        {"", std::nullopt},
        {"not json", std::nullopt},
        {"[1]", std::nullopt},
        {R"("text")", std::nullopt},
        {R"({"prep_batch":null})", std::nullopt},
        {R"({"prep_batch":"B"})", std::nullopt},
        {R"({"prep_batch":{"batch_no":5}})", std::nullopt},
    };
    for (const Case& c : cases) {
        service.on("POST", batches, FakeResponse::text(201, c.body));
        service.on("POST", cancel, FakeResponse::text(200, c.body));
        // Both calls run while this list is being built, before the first check. Recording is
        // answered with 201 and cancelling with 200, so the table covers both statuses.
        for (const auto& result :
             {runTask(api.recordPrepBatch(kPayload)), runTask(api.cancelPrepBatch(9))}) {
            EXPECT_EQ(result.has_value(), c.batchId.has_value()) << c.body;
            // The check above doesn't stop the test on a mismatch, so the ids are compared only
            // when both sides hold a value.
            if (result && c.batchId)
                EXPECT_EQ(result->id, *c.batchId) << c.body;
        }
    }

    // The operations that return the reply give an empty object for a body they cannot read.
    for (const char* body : {"", "not json", "[1]", "null"}) {
        service.on("POST", "/api/v1/commissary/procurements", FakeResponse::text(201, body));
        // The empty braces are unset optionals. Here the caller gets the reply itself and not a
        // record, so "nothing readable" is an empty object, for "[1]" and "null" as well as for
        // broken text.
        EXPECT_EQ(runTask(api.recordProcurement(1, {}, {}, "t", {}, {}, kLines)), Json::object())
            << body;
    }

    // The other record writes follow the same rule.
    service.on("POST", "/api/v1/commissary/items", FakeResponse::text(200, R"({"item":[]})"));
    // The member is present but holds a list where an object belongs, which counts as no record.
    EXPECT_FALSE(runTask(api.createItem(kPayload)));
    service.on("PUT", "/api/v1/commissary/items/8",
               FakeResponse::text(200, R"({"item":{"id":8,"cost":"1500.00"}})"));
    const std::optional<CommissaryItem> item = runTask(api.updateItem(8, kPayload));
    ASSERT_TRUE(item);
    // The service may send money as text: "1500.00" has to arrive as the number 1500.
    EXPECT_EQ(item->costPerPurchaseUnit, 1500);
    service.on("POST", "/api/v1/commissary/categories", FakeResponse::text(200, "{}"));
    EXPECT_FALSE(runTask(api.createCategory(kPayload)));
    service.on("POST", "/api/v1/commissary/prep-templates",
               FakeResponse::text(201, R"({"prep_template":{"id":2,"name":"T"}})"));
    EXPECT_EQ(runTask(api.savePrepTemplate(kPayload))->name, "T");
    service.on("POST", "/api/v1/commissary/conversion-rules", FakeResponse::text(201, "x"));
    // Text that isn't JSON at all, under an accepting status, still gives no rule and no
    // exception.
    EXPECT_FALSE(runTask(api.saveConversionRule(kPayload)));
}

// Three delete operations share one way of reading replies, so each body of the table is served to
// all three and must give the same result.
TEST(CommissaryApiReplies, DeletesGiveTheFlagAndTheMessage) {
    FakeService service;
    const CommissaryApi api(service.origin(), sessionWith("tok"));
    struct Case {
        const char* body;
        CommissaryDeleteResult expected;
    };
    // The flag is true for the JSON value true alone: the text "true" and the number 1 both count
    // as false. The message is trimmed, so " in use " becomes "in use", and one that is blank or
    // not text is treated as absent. An empty body or a list means not deleted, without an
    // exception.
    const Case cases[] = {
        {R"({"success":true})", {true, std::nullopt}},
        {R"({"success":false})", {false, std::nullopt}},
        {R"({"success":"true"})", {false, std::nullopt}},
        {R"({"success":1})", {false, std::nullopt}},
        {R"({"success":false,"message":" in use "})", {false, QString("in use")}},
        {R"({"success":true,"message":"deleted"})", {true, QString("deleted")}},
        {R"({"success":false,"message":"  "})", {false, std::nullopt}},
        {R"({"success":false,"message":3})", {false, std::nullopt}},
        {"", {false, std::nullopt}},
        {"[true]", {false, std::nullopt}},
    };
    for (const Case& c : cases) {
        service.on("DELETE", "/api/v1/commissary/prep-templates/4",
                   FakeResponse::text(200, c.body));
        service.on("DELETE", "/api/v1/commissary/conversion-rules/4",
                   FakeResponse::text(200, c.body));
        // Answered with 201 while the other two get 200, so that a delete is seen to accept either
        // status.
        service.on("DELETE", "/api/v1/commissary/categories/4", FakeResponse::text(201, c.body));
        EXPECT_EQ(runTask(api.deletePrepTemplate(4)), c.expected) << c.body;
        EXPECT_EQ(runTask(api.deleteConversionRule(4)), c.expected) << c.body;
        EXPECT_EQ(runTask(api.deleteCategory(4)), c.expected) << c.body;
    }
}

// Covers what must fail, in contrast to the lenient writes above: statuses that refuse, reads
// whose body has the wrong shape, and arguments that are wrong before anything is sent.
TEST(CommissaryApiReplies, RefusalsAndUnreadableReads) {
    FakeService service;
    const CommissaryApi api(service.origin(), sessionWith("tok"));
    const std::string dashboard = "/api/v1/commissary/dashboard";

    service.on("POST", "/api/v1/commissary/dispatch",
               FakeResponse::text(422, R"({"message":"Not enough stock"})"));
    // Caught by hand and not with EXPECT_THROW, because the status and the text of the failure are
    // checked too. The line after the call reports the case where nothing is thrown.
    try {
        runTask(api.dispatchManifest(1, std::nullopt, 2, std::nullopt, kLines));
        ADD_FAILURE() << "a refusal must fail";
    } catch (const MobileAuthFailure& failure) {
        EXPECT_EQ(failure.statusCode(), 422);
        // The service's own message is what the user gets to see when the reply has one.
        EXPECT_EQ(failure.text(), "Not enough stock");
    }
    service.on("DELETE", "/api/v1/commissary/categories/4", FakeResponse::text(500, "oops"));
    try {
        runTask(api.deleteCategory(4));
        ADD_FAILURE() << "a refusal must fail";
    } catch (const MobileAuthFailure& failure) {
        // The body "oops" holds no message, so the text falls back to the failure's name with the
        // status.
        EXPECT_EQ(failure.text(), "MobileAuthFailure(500)");
    }

    service.on("GET", dashboard, FakeResponse::text(200, "not json"));
    // The two kinds of bad read are kept apart: text that isn't JSON is a FormatError, while JSON
    // of the wrong shape is a TypeError.
    EXPECT_THROW(runTask(api.getDashboard("all")), FormatError);
    // The shape is checked below the top level as well: a number among the items and a list in
    // place of the user are refused like a body that is no object.
    for (const char* body : {"[]", "null", R"({"items":[1]})", R"({"user":[]})"}) {
        service.on("GET", dashboard, FakeResponse::text(200, body));
        EXPECT_THROW(runTask(api.getDashboard("all")), TypeError) << body;
    }
    service.on("GET", dashboard,
               FakeResponse::text(201, R"({"items":[{"id":1,"stocks":{"12":"3.5"}}]})"));
    // A stock of "3.5" sent as text under the location key "12" is read as 3.5 for location 12.
    // The read also accepts 201.
    EXPECT_DOUBLE_EQ(runTask(api.getDashboard("today")).items.at(0).stockAt(12), 3.5);

    const std::string categories = "/api/v1/commissary/categories";
    service.on("GET", categories, FakeResponse::text(200, "{}"));
    // A reply without the member is an empty list, whereas a member that is present but no list is
    // refused further down.
    EXPECT_TRUE(runTask(api.getCategories()).isEmpty());
    service.on("GET", categories,
               FakeResponse::text(200, R"({"categories":[{"id":2},{"key":"k"}]})"));
    const QList<CommissaryCategory> list = runTask(api.getCategories());
    // Entries may lack fields: the first has no key and the second no id, yet both are kept, in
    // order. The size is asserted before the second one is read.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].key, "k");
    for (const char* body : {"[]", R"({"categories":{}})", R"({"categories":[1]})"}) {
        service.on("GET", categories, FakeResponse::text(200, body));
        EXPECT_THROW(runTask(api.getCategories()), TypeError) << body;
    }

    // A payload that is not a map is the caller's mistake and sends nothing.
    service.clearRequests();
    // The check comes before the network, and the log was cleared just above, so an empty log
    // proves that no request left the client.
    EXPECT_THROW(runTask(api.createItem(Json::array())), ArgumentError);
    EXPECT_TRUE(service.requests().empty());
}

// The constructor refuses plain http for this host, user info in the address, a path and a foreign
// scheme, so a client holding a session token can't exist for such an origin.
TEST(CommissaryApiOrigin, OnlyValidatedStoreOrigins) {
    for (const char* bad : {"http://shop.example", "https://u@shop.example",
                            "https://shop.example/x", "ftp://shop.example"})
        EXPECT_THROW(CommissaryApi(QUrl(bad), sessionWith("t")), ArgumentError) << bad;
    // A lone trailing slash is accepted but dropped, so the base address has one form whichever
    // way it was given.
    EXPECT_EQ(CommissaryApi(QUrl("https://shop.example/"), sessionWith("t")).baseAddress(),
              QUrl("https://shop.example"));
}

// Here the token travels in the link itself and not in a header, which makes its escaping
// essential. The links are first compared as text, then one is fetched to see what the receiver
// decodes.
TEST(CommissaryExportLink, PeriodAndTokenAsQueryValues) {
    struct Case {
        const char* date;
        const char* token;
        const char* link;
    };
    // An empty period becomes "today" here, unlike the dashboard call, which then sends no date;
    // "all" is written out too. In the token "+", "&", "#" and the space become %2B, %26, %23 and
    // %20. Left bare, "#" would cut the token off and "&" would split it.
    const Case cases[] = {
        {"", "abc123",
         "https://shop.example/api/v1/commissary/export-daily?date=today&token=abc123"},
        {"all", "abc123",
         "https://shop.example/api/v1/commissary/export-daily?date=all&token=abc123"},
        {"2025-03-07", "T0k",
         "https://shop.example/api/v1/commissary/export-daily?date=2025-03-07&token=T0k"},
        {"week", "a+b&c#d e",
         "https://shop.example/api/v1/commissary/export-daily?date=week&token=a%2Bb%26c%23d%20e"},
        {"x&token=evil", "t",
         "https://shop.example/api/v1/commissary/export-daily?date=x%26token%3Devil&token=t"},
    };
    for (const Case& c : cases) {
        const CommissaryApi api(QUrl("https://shop.example"), sessionWith(c.token));
        const QUrl link = api.getDailyExportUrl(c.date);
        // The fully encoded form is compared because the default text of a QUrl may show some
        // escapes decoded.
        EXPECT_EQ(link.toString(QUrl::FullyEncoded), c.link) << c.date << " " << c.token;
        // Checks that the real token stays the last parameter, even when the period is
        // "x&token=evil" and tries to bring one of its own.
        EXPECT_TRUE(link.toString(QUrl::FullyEncoded)
                        .endsWith("&token=" + QUrl::toPercentEncoding(c.token)));
    }

    // Fetched from the fake, a token with "+" and "&" arrives as one value.
    FakeService service;
    const QString token = "a+b&c=d";
    const CommissaryApi api(service.origin(), sessionWith(token));
    service.on("GET", "/api/v1/commissary/export-daily", FakeResponse::text(200, "xlsx"));
    HttpRequest request;
    request.url = api.getDailyExportUrl("");
    HttpPolicy policy;
    // Sent straight through the HTTP layer with nothing but the link, so the query is the one
    // place the token can come from.
    const HttpResponse response = runTask(httpSend(request, policy));
    EXPECT_EQ(response.status, 200);
    const RecordedRequest received = service.requests().back();
    const QUrlQuery query(QString::fromStdString(received.query));
    // The values come as a list, so equality with a single entry shows both that the token was
    // decoded whole and that no second one arrived.
    EXPECT_EQ(query.allQueryItemValues("token", QUrl::FullyDecoded), QStringList{token});
    EXPECT_EQ(query.allQueryItemValues("date", QUrl::FullyDecoded), QStringList{"today"});
}
