/*
 * Turns one stored punch into an HTTP post and its answer into the receipt text to keep, and asks
 * the service in a second call what became of earlier punches. Both calls build a request from the
 * origin validated at construction and run it under a policy built by policyOf. They treat failure
 * differently: the upload lets errors reach its caller, while the status query swallows them.
 */
#include "attendance/attendance_upload.h"

#include "attendance/outbox_cipher.h"
#include "auth/store_origin.h"
#include "shared/errors.h"

namespace {

const QString kMismatch = QStringLiteral("Missing or mismatched server acknowledgement.");
constexpr qsizetype kStatusIdLimit = 50;

// Shared base of both policies. With redirects off, a 3xx answer is not followed, and it is not
// among the accepted statuses of either call.
ServicePolicy policyOf(std::chrono::milliseconds connect, std::chrono::milliseconds overall,
                       QList<int> accepted) {
    ServicePolicy policy;
    policy.http.connectTimeout = connect;
    policy.http.overallTimeout = overall;
    policy.http.maxBodyBytes = kOutboxAnswerBytes;
    policy.http.followRedirects = false;
    policy.acceptedStatuses = std::move(accepted);
    policy.messageRule = ServerMessageRule::MessageOnly;
    return policy;
}

// A value that is not a string is kept as its JSON text, so 3 becomes "3" and null becomes "null",
// and its id still gets an entry.
QString textOf(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : QString::fromStdString(value.dump());
}

} // namespace

QString decodeAttendanceReceipt(const QString& body, const QString& operationId) {
    // Unparsable text becomes a null value, so it fails the object test below with the same error
    // as a wrong type.
    const Json answer = json::tryParse(body).value_or(Json());
    if (!answer.is_object())
        throw FormatError(kMismatch);
    const auto id = answer.find("operation_id");
    // The type test must come before get, which throws the JSON library's own error on a value
    // that is not a string.
    if (id == answer.end() || !id->is_string() ||
        QString::fromStdString(id->get<std::string>()) != operationId)
        throw FormatError(kMismatch);
    const auto receiptValue = answer.find("receipt_id");
    if (receiptValue == answer.end() || !receiptValue->is_string())
        throw FormatError(kMismatch);
    const QString receipt = QString::fromStdString(receiptValue->get<std::string>());
    // Trimming serves only the blank test; the receipt is returned with its surrounding spaces
    // intact.
    if (receipt.trimmed().isEmpty() || receipt.size() > 256)
        throw FormatError(kMismatch);

    std::optional<QString> state;
    const auto stateValue = answer.find("state");
    // An absent state and a null one are treated alike: the receipt is not marked for review.
    if (stateValue != answer.end() && !stateValue->is_null()) {
        if (!stateValue->is_string())
            throw TypeError(QStringLiteral("Invalid acknowledgement state."));
        state = QString::fromStdString(stateValue->get<std::string>());
    }
    // A receipt too long for the prefix stays plain: the punch then counts as confirmed.
    if (state == QLatin1String("review") && !isReviewReceipt(receipt) && receipt.size() <= 240)
        return QStringLiteral("review:") + receipt;
    // Also reached by a receipt that isReviewReceipt already accepts, which keeps the prefix from
    // being added twice. With state "review", 240 characters are stored as 247, while 241 come
    // back unchanged.
    return receipt;
}

AttendanceUpload::AttendanceUpload(const QUrl& origin, AttendanceUploadLimits limits)
    : origin_(validateStoreOrigin(origin))
    , limits_(limits) {}

ServicePolicy AttendanceUpload::uploadPolicy() const {
    return policyOf(limits_.uploadConnect, limits_.uploadOverall, {200, 201});
}

ServicePolicy AttendanceUpload::statusPolicy() const {
    ServicePolicy policy = policyOf(limits_.statusConnect, limits_.statusOverall, {200});
    // Only a 200 answer is read at all.
    policy.statusBeforeBody = true;
    policy.messageRule = ServerMessageRule::None;
    return policy;
}

// Takes its arguments by value because the coroutine outlives the call expression: operation.id is
// still needed after the await to match the answer to this punch.
QCoro::Task<QString> AttendanceUpload::send(AttendanceOperation operation, QString token) const {
    if (!operation.hasDeviceEvidence())
        throw FormatError(QStringLiteral("Device evidence required."));

    ServiceRequest request;
    request.origin = origin_;
    request.method = "POST";
    request.path = QStringLiteral("attendance/punch");
    request.token = std::move(token);
    // The very bytes the outbox sealed, not a second serialisation of them.
    request.upload = OutboxCipher::plaintext(operation);
    request.uploadType = "application/json; charset=utf-8";

    ServiceResponse response;
    try {
        response = co_await serviceRequest(std::move(request), uploadPolicy());
    } catch (const FormatError& error) {
        // The engine's cap is the one format failure without a text of its own.
        if (error.message().isEmpty())
            throw FormatError(QStringLiteral("Oversized receipt."));
        throw;
    }
    co_return decodeAttendanceReceipt(response.text, operation.id);
}

QCoro::Task<QMap<QString, QString>> AttendanceUpload::fetchOutboxStatuses(QStringList operationIds,
                                                                          QString token) const {
    // Declared outside the try so that the handler can empty it: a failure midway through the
    // inserts leaves no partial map.
    QMap<QString, QString> statuses;
    if (operationIds.isEmpty())
        co_return statuses;

    Json ids = Json::array();
    // Given 120 ids, only the first 50 are sent.
    for (const QString& id : operationIds.mid(0, kStatusIdLimit))
        ids.push_back(id.toStdString());
    Json body = Json::object();
    body["operation_ids"] = std::move(ids);

    ServiceRequest request;
    request.origin = origin_;
    request.method = "POST";
    request.path = QStringLiteral("attendance/outbox-statuses");
    request.token = std::move(token);
    request.data = std::move(body);
    try {
        const ServiceResponse response =
            co_await serviceRequest(std::move(request), statusPolicy());
        const Json answer = json::tryParse(response.text).value_or(Json());
        if (answer.is_object()) {
            const auto found = answer.find("statuses");
            if (found != answer.end() && found->is_object())
                for (auto it = found->begin(); it != found->end(); ++it)
                    statuses.insert(QString::fromStdString(it.key()), textOf(it.value()));
        }
    } catch (const std::exception&) {
        // No statuses this time; the punches stay held for review and are asked about again.
        statuses.clear();
    }
    co_return statuses;
}
