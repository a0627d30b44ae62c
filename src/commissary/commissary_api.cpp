/*
 * Turns each commissary operation into one HTTP request and its reply text into JSON or records.
 * The public coroutines compose a path and, for most writes, a JSON body, pass them to send with
 * the stored origin and the session's token, and hand the text that comes back to a reply reader.
 * The dashboard, the category list and the offline sync read strictly, so a malformed reply
 * throws. The other writes read leniently and answer with an empty object, no record or a default
 * message. The operations are const and share only the origin and session, so they need no order
 * among themselves.
 */
#include "commissary/commissary_api.h"

#include "auth/mobile_json_request.h"
#include "auth/store_origin.h"
#include "commissary/commissary_local_store.h"
#include "shared/errors.h"

namespace {

// Handed to the JSON parser and also the prefix of the TypeErrors thrown here when a reply parses
// but has the wrong shape.
const QString kInvalidReply = QStringLiteral("Invalid commissary response.");

// Each operation builds its Call as a named value before awaiting: g++ 12 mishandles
// temporaries made inside a co_await expression.
struct Call {
    QString method;
    QString path;
    // Empty for the reads and deletes. An action without fields, such as a pickup, still carries
    // an empty object, which is not the same as no body.
    std::optional<Json> body;
    // 201 for the prep batch, prep template, conversion rule and prep fridge posts, 200 for
    // everything else, including the creation of categories and items.
    int expectedStatus = 200;
};

// The parameters are taken by value because the coroutine can suspend: its frame then owns them,
// and nothing depends on the caller's variables outliving the request.
QCoro::Task<QString> send(QUrl origin, QString token, Call call) {
    MobileJsonOptions options;
    options.data = std::move(call.body);
    options.expectedStatus = call.expectedStatus;
    co_return co_await mobileJsonRequest(std::move(origin), std::move(call.method),
                                         std::move(call.path), std::move(token),
                                         std::move(options));
}

// A read's reply: a JSON object, else FormatError (not JSON) or TypeError (another kind).
Json readReply(const QString& text) {
    // Parsing comes first, so the two failures stay apart: a text such as [] parses and is refused
    // only by the kind check below.
    Json reply = json::parse(text, kInvalidReply);
    if (!reply.is_object())
        throw TypeError(QStringLiteral("%1: not an object.").arg(kInvalidReply));
    return reply;
}

// A write's reply: the service accepted the write, so whatever the body holds is no failure.
Json writeReply(const QString& text) {
    // Only FormatError is caught. Valid JSON of another kind, such as [] or null, throws nothing
    // and drops out of the block to the same empty object, so a caller cannot tell an unreadable
    // body from an empty one.
    try {
        Json reply = json::parse(text, kInvalidReply);
        if (reply.is_object())
            return reply;
    } catch (const FormatError&) {
    }
    return Json::object();
}

// Reads the record stored under `key` in a write's reply. The result is nullopt when the key is
// missing, its value is not an object, or fromJson throws an AppError. By then the request itself
// has succeeded, so nullopt means "no readable record", not "the write failed"; a failed request
// throws from send before this runs.
template <class Record> std::optional<Record> recordOf(const QString& text, const char* key) {
    const Json reply = writeReply(text);
    const auto it = reply.find(key);
    if (it == reply.end() || !it->is_object())
        return std::nullopt;
    try {
        return Record::fromJson(*it);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// Success is taken from the body's "success" entry, not from the HTTP status that send has already
// dealt with.
CommissaryDeleteResult deleteResultOf(const QString& text) {
    const Json reply = writeReply(text);
    CommissaryDeleteResult result;
    result.success = json::isTrue(reply, "success");
    const std::optional<QString> message = json::text(reply, "message");
    // A missing or whitespace-only message leaves the result's default in place; "  done " is
    // stored as "done".
    if (message && !message->trimmed().isEmpty())
        result.message = message->trimmed();
    return result;
}

// A payload map is sent unchanged; anything but an object is a caller's mistake.
Json payloadObject(Json payload) {
    // Callers run this before building the request, so a bad payload sends nothing. They are
    // coroutines, so the error reaches whoever awaits the task.
    if (!payload.is_object())
        throw ArgumentError(QStringLiteral("A commissary payload must be a JSON object."));
    return payload;
}

// Leaves the key out for both nullopt and an empty string, so the service sees no difference
// between them. The value is not trimmed: a single space is still sent.
void putText(Json& body, const char* key, const std::optional<QString>& value) {
    if (value && !value->isEmpty())
        body[key] = value->toStdString();
}

// QString::number ignores the locale, so 1234567 becomes "1234567" without separators, as a path
// segment needs.
QString id(qint64 value) {
    return QString::number(value);
}

// One query value, every character outside the unreserved set percent-encoded.
QString queryValue(const QString& value) {
    // Letters, digits and - . _ ~ stay as they are: "2025-03-07" is unchanged, while "a b&c"
    // becomes "a%20b%26c". The encoded bytes are plain ASCII, so the Latin-1 conversion loses
    // nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

// The address goes through validateStoreOrigin once, here; every request then uses the stored
// result. If that call throws, no object is created.
CommissaryApi::CommissaryApi(const QUrl& baseAddress, MobileSession session)
    : origin_(validateStoreOrigin(baseAddress))
    , session_(std::move(session)) {}

QCoro::Task<CommissaryDashboardData> CommissaryApi::getDashboard(QString date) const {
    QString path = QStringLiteral("commissary/dashboard");
    // An empty date and "all" both mean no filter, so the parameter is left off. The comparison is
    // case-sensitive, and any other text is passed on: "2025-03-07" gives
    // commissary/dashboard?date=2025-03-07.
    if (!date.isEmpty() && date != QLatin1String("all"))
        path += QStringLiteral("?date=") + queryValue(date);
    Call request{QStringLiteral("GET"), path, std::nullopt, 200};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    co_return CommissaryDashboardData::fromJson(readReply(text));
}

QCoro::Task<Json> CommissaryApi::recordProcurement(qint64 locationId,
                                                   std::optional<QString> supplierName,
                                                   std::optional<QString> invoiceNo, QString type,
                                                   std::optional<QString> paymentStatus,
                                                   std::optional<QString> notes, Json items) const {
    Json body = Json::object();
    // Location, type and items are written in every case, so an empty type goes out as "". The
    // fields set through putText vanish when empty.
    body["location_id"] = locationId;
    putText(body, "supplier_name", supplierName);
    putText(body, "invoice_no", invoiceNo);
    body["type"] = type.toStdString();
    putText(body, "payment_status", paymentStatus);
    putText(body, "notes", notes);
    body["items"] = std::move(items);
    Call request{QStringLiteral("POST"), QStringLiteral("commissary/procurements"), body, 200};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    co_return writeReply(text);
}

QCoro::Task<Json> CommissaryApi::dispatchManifest(qint64 sourceLocationId,
                                                  std::optional<qint64> transitLocationId,
                                                  qint64 destLocationId,
                                                  std::optional<QString> dispatchNotes,
                                                  Json items) const {
    Json body = Json::object();
    body["source_location_id"] = sourceLocationId;
    // Tests presence, not value: an id of 0 would be sent, while nullopt omits the key instead of
    // writing null.
    if (transitLocationId)
        body["transit_location_id"] = *transitLocationId;
    body["dest_location_id"] = destLocationId;
    putText(body, "dispatch_notes", dispatchNotes);
    body["items"] = std::move(items);
    Call request{QStringLiteral("POST"), QStringLiteral("commissary/dispatch"), body, 200};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    co_return writeReply(text);
}

QCoro::Task<Json> CommissaryApi::pickupManifest(qint64 manifestId) const {
    Call request{QStringLiteral("POST"),
                 QStringLiteral("commissary/manifests/") + id(manifestId) +
                     QStringLiteral("/pickup"),
                 Json::object(), 200};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    co_return writeReply(text);
}

QCoro::Task<Json> CommissaryApi::receiveManifest(qint64 manifestId, Json items,
                                                 std::optional<QString> notes) const {
    Json body = Json::object();
    body["items"] = std::move(items);
    putText(body, "notes", notes);
    Call request{QStringLiteral("POST"),
                 QStringLiteral("commissary/manifests/") + id(manifestId) +
                     QStringLiteral("/receive"),
                 body, 200};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    co_return writeReply(text);
}

QCoro::Task<Json> CommissaryApi::submitAudit(QString auditDate, Json items, qint64 locationId,
                                             std::optional<QString> notes, QString shift) const {
    Json body = Json::object();
    body["location_id"] = locationId;
    // Date and shift are sent exactly as given, even when empty; their format is not checked here.
    body["audit_date"] = auditDate.toStdString();
    body["shift"] = shift.toStdString();
    putText(body, "notes", notes);
    body["items"] = std::move(items);
    Call request{QStringLiteral("POST"), QStringLiteral("commissary/audits"), body, 200};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    co_return writeReply(text);
}

QCoro::Task<Json> CommissaryApi::syncOfflineQueue(QList<CommissaryOfflineAction> actions) const {
    Json list = Json::array();
    // The actions keep the order of the list and travel in one request. An empty list still sends
    // one, with an empty "actions" array.
    for (const CommissaryOfflineAction& action : actions)
        list.push_back(action.toJson());
    Json body = Json::object();
    body["actions"] = std::move(list);
    Call request{QStringLiteral("POST"), QStringLiteral("commissary/offline-sync"), body, 200};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    // The outbox is emptied on this answer alone: a proxy's page or an empty body is no
    // proof that the service took the actions.
    co_return readReply(text);
}

// A nullopt result follows an accepted post, so a caller that repeats the call because of it posts
// the batch a second time.
QCoro::Task<std::optional<CommissaryPrepBatch>> CommissaryApi::recordPrepBatch(Json payload) const {
    Json body = payloadObject(std::move(payload));
    Call request{QStringLiteral("POST"), QStringLiteral("commissary/prep-batches"), body, 201};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    co_return recordOf<CommissaryPrepBatch>(text, "prep_batch");
}

QCoro::Task<std::optional<CommissaryPrepBatch>>
CommissaryApi::cancelPrepBatch(qint64 batchId) const {
    Call request{QStringLiteral("POST"),
                 QStringLiteral("commissary/prep-batches/") + id(batchId) +
                     QStringLiteral("/cancel"),
                 Json::object(), 200};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    // The cancelled batch comes back under the same key as a newly recorded one, but with status
    // 200 instead of 201.
    co_return recordOf<CommissaryPrepBatch>(text, "prep_batch");
}

// The path carries no template id, so only the payload can say which template is meant. Categories
// and items differ: their updates are a separate PUT with the id in the path.
QCoro::Task<std::optional<CommissaryPrepTemplate>>
CommissaryApi::savePrepTemplate(Json payload) const {
    Json body = payloadObject(std::move(payload));
    Call request{QStringLiteral("POST"), QStringLiteral("commissary/prep-templates"), body, 201};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    co_return recordOf<CommissaryPrepTemplate>(text, "prep_template");
}

QCoro::Task<CommissaryDeleteResult> CommissaryApi::deletePrepTemplate(qint64 templateId) const {
    Call request{QStringLiteral("DELETE"),
                 QStringLiteral("commissary/prep-templates/") + id(templateId), std::nullopt, 200};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    co_return deleteResultOf(text);
}

QCoro::Task<std::optional<CommissaryConversionRule>>
CommissaryApi::saveConversionRule(Json payload) const {
    Json body = payloadObject(std::move(payload));
    Call request{QStringLiteral("POST"), QStringLiteral("commissary/conversion-rules"), body, 201};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    co_return recordOf<CommissaryConversionRule>(text, "conversion_rule");
}

QCoro::Task<CommissaryDeleteResult> CommissaryApi::deleteConversionRule(qint64 ruleId) const {
    Call request{QStringLiteral("DELETE"),
                 QStringLiteral("commissary/conversion-rules/") + id(ruleId), std::nullopt, 200};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    co_return deleteResultOf(text);
}

// Has its own path but shares the "prep_batch" reply key and the record type with recordPrepBatch.
QCoro::Task<std::optional<CommissaryPrepBatch>>
CommissaryApi::storePrepToFridge(Json payload) const {
    Json body = payloadObject(std::move(payload));
    Call request{QStringLiteral("POST"), QStringLiteral("commissary/prep-fridge"), body, 201};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    co_return recordOf<CommissaryPrepBatch>(text, "prep_batch");
}

QCoro::Task<QList<CommissaryCategory>> CommissaryApi::getCategories() const {
    Call request{QStringLiteral("GET"), QStringLiteral("commissary/categories"), std::nullopt, 200};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    const Json reply = readReply(text);
    QList<CommissaryCategory> categories;
    const Json* list = json::present(reply, "categories");
    // No list counts as no categories and gives an empty result, whereas a value of another kind
    // throws below.
    if (!list)
        co_return categories;
    if (!list->is_array())
        throw TypeError(QStringLiteral("%1: \"categories\" is not a list.").arg(kInvalidReply));
    // The service's order is kept. An entry whose fromJson throws fails the whole call, so a
    // caller never gets a partial list.
    for (const Json& entry : *list)
        categories.append(CommissaryCategory::fromJson(entry));
    co_return categories;
}

QCoro::Task<std::optional<CommissaryCategory>> CommissaryApi::createCategory(Json payload) const {
    Json body = payloadObject(std::move(payload));
    Call request{QStringLiteral("POST"), QStringLiteral("commissary/categories"), body, 200};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    co_return recordOf<CommissaryCategory>(text, "category");
}

// The id goes into the path only; it is not added to the payload or compared with anything in it.
QCoro::Task<std::optional<CommissaryCategory>> CommissaryApi::updateCategory(qint64 categoryId,
                                                                             Json payload) const {
    Json body = payloadObject(std::move(payload));
    Call request{QStringLiteral("PUT"), QStringLiteral("commissary/categories/") + id(categoryId),
                 body, 200};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    co_return recordOf<CommissaryCategory>(text, "category");
}

QCoro::Task<CommissaryDeleteResult> CommissaryApi::deleteCategory(qint64 categoryId) const {
    Call request{QStringLiteral("DELETE"),
                 QStringLiteral("commissary/categories/") + id(categoryId), std::nullopt, 200};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    co_return deleteResultOf(text);
}

QCoro::Task<std::optional<CommissaryItem>> CommissaryApi::createItem(Json payload) const {
    Json body = payloadObject(std::move(payload));
    Call request{QStringLiteral("POST"), QStringLiteral("commissary/items"), body, 200};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    co_return recordOf<CommissaryItem>(text, "item");
}

QCoro::Task<std::optional<CommissaryItem>> CommissaryApi::updateItem(qint64 itemId,
                                                                     Json payload) const {
    Json body = payloadObject(std::move(payload));
    Call request{QStringLiteral("PUT"), QStringLiteral("commissary/items/") + id(itemId), body,
                 200};
    const QString text = co_await send(origin_, session_.token, std::move(request));
    co_return recordOf<CommissaryItem>(text, "item");
}

// Only builds the link and sends nothing, so it is a plain function and not a coroutine.
QUrl CommissaryApi::getDailyExportUrl(const QString& date) const {
    QUrl link = origin_;
    // Replaces whatever path the origin has with the full absolute one; the other operations hand
    // mobileJsonRequest a relative path.
    link.setPath(QStringLiteral("/api/v1/commissary/export-daily"));
    // An empty date becomes "today" here, while getDashboard leaves the parameter out. "all" has
    // no special case and is sent as it stands.
    const QString period = date.isEmpty() ? QStringLiteral("today") : date;
    // Each value is encoded already, so a "+", "&" or "#" in the token stays inside its value.
    link.setQuery(QStringLiteral("date=") + queryValue(period) + QStringLiteral("&token=") +
                      queryValue(session_.token),
                  QUrl::StrictMode);
    return link;
}
