/*
 * Carries the sign-in, session and attendance-device calls to the web service and turns the JSON
 * answers into values. Each call builds a path, an optional body and an expected status, awaits
 * mobileJsonRequest against origin_ and decodes the text it gets back. signIn and restoreSession
 * both end in MobileSession::fromJson, which checks the answer and fills the session whose token
 * the later calls send. The client holds nothing but its validated origin, so the calls share no
 * changing state.
 */
#include "auth/mobile_auth_api.h"

#include "auth/mobile_auth_failure.h"
#include "auth/mobile_json_request.h"
#include "auth/store_origin.h"
#include "platform/settings.h"
#include "shared/errors.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

const QString kInvalidSession = QStringLiteral("Invalid session response.");
// The start of the message for a member of the wrong type.
const QString kInvalidSessionMember = QStringLiteral("Invalid session response");

// Options are built as named values: g++ 12 mis-destroys a braced temporary handed to a
// coroutine inside a co_await expression.
MobileJsonOptions withBody(Json body, int expectedStatus = 200) {
    MobileJsonOptions options;
    options.data = std::move(body);
    options.expectedStatus = expectedStatus;
    return options;
}

MobileJsonOptions expecting(int expectedStatus) {
    MobileJsonOptions options;
    options.expectedStatus = expectedStatus;
    return options;
}

Json decode(const QString& text) {
    return json::parse(text, QStringLiteral("Invalid JSON response."));
}

} // namespace

// Raises on the first missing or malformed part, so a caller gets a complete session or none. The
// token comes from the argument or the answer, the user's details from the nested "user" object.
MobileSession MobileSession::fromJson(const Json& json, const QUrl& origin,
                                      const std::optional<QString>& token) {
    if (!json.is_object())
        throw FormatError(kInvalidSession);
    const auto userIt = json.find("user");
    if (userIt == json.end() || !userIt->is_object())
        throw FormatError(kInvalidSession);
    const Json& user = *userIt;
    const auto nameIt = user.find("name");
    if (nameIt == user.end() || !nameIt->is_string())
        throw FormatError(kInvalidSession);

    MobileSession session;
    session.name = QString::fromStdString(nameIt->get<std::string>());

    // A restore passes the token it sent, and the answer's own "token" is then not read. A sign-in
    // passes none, so its answer must carry one.
    const std::optional<QString> answerToken =
        token ? token : json::optionalText(json, "token", kInvalidSessionMember);
    if (!answerToken)
        throw FormatError(kInvalidSession);
    // An empty token, or one with a control character, can be neither sent back as a
    // header nor kept as an identity that a later start accepts.
    if (answerToken->isEmpty() ||
        std::any_of(answerToken->cbegin(), answerToken->cend(),
                    [](QChar c) { return c.category() == QChar::Other_Control; }))
        throw FormatError(kInvalidSession);
    // A token of another form still passes if it has no space: "abc" is accepted, "abc def"
    // raises.
    static const QRegularExpression hex64(QStringLiteral("^[a-f0-9]{64}$"));
    if (!hex64.match(*answerToken).hasMatch() && answerToken->contains(QLatin1Char(' ')))
        throw FormatError(kInvalidSession);
    session.token = *answerToken;

    // The store id is read from the top level of the answer, the user's id and role from "user".
    session.cafeId = json::optionalInteger(json, "cafe_id", kInvalidSessionMember);
    session.userId = json::optionalInteger(user, "id", kInvalidSessionMember);
    session.role = json::optionalText(user, "role", kInvalidSessionMember);
    // An absent role becomes an empty string, which matches none of the role names below.
    const QString role = session.role.value_or(QString());
    // The flag or either role name is enough: role "admin" gives true whatever the flag says.
    session.isPlatformAdmin = json::isTrue(user, "is_platform_admin") ||
                              role == QLatin1String("platform_admin") ||
                              role == QLatin1String("admin");
    session.isKiosk = json::isTrue(user, "is_kiosk") || role == QLatin1String("kiosk");
    session.canViewMenu = json::isTrue(user, "can_view_menu");
    session.canManageMenu = json::isTrue(user, "can_manage_menu");
    session.origin = origin;
    return session;
}

// The origin is checked before the object exists, so every method can use origin_ without checking
// it again.
MobileAuthApi::MobileAuthApi(const QUrl& origin)
    : origin_(validateStoreOrigin(origin)) {}

// The setting is read at each call; a client made earlier keeps the origin it was built with.
MobileAuthApi MobileAuthApi::configured() {
    return MobileAuthApi(appSettings().serviceOrigin);
}

QCoro::Task<MobileSession> MobileAuthApi::signIn(QString code, QString email,
                                                 QString password) const {
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    // An empty code leaves the member out of the body instead of sending an empty string.
    if (!code.isEmpty())
        body["code"] = code.toStdString();
    // Copied before the await, because the code after it may run when this client no longer
    // exists.
    const QUrl clientOrigin = origin_;
    MobileJsonOptions options = withBody(std::move(body));
    const QString text =
        co_await mobileJsonRequest(clientOrigin, QStringLiteral("POST"),
                                   QStringLiteral("auth/login"), std::nullopt, std::move(options));
    const Json answer = decode(text);
    // The answer may name another origin for the session. Without a string "origin" member the
    // session stays with the origin that was asked.
    QUrl sessionOrigin = clientOrigin;
    if (answer.is_object()) {
        const auto it = answer.find("origin");
        if (it != answer.end() && it->is_string()) {
            const QUrl parsed(QString::fromStdString(it->get<std::string>()), QUrl::StrictMode);
            if (!parsed.isValid())
                throw FormatError(QStringLiteral("Invalid store origin."));
            // An origin from the answer must pass the same rules as one given to the constructor,
            // since later calls will send the token there.
            sessionOrigin = validateStoreOrigin(parsed);
        }
    }
    co_return MobileSession::fromJson(answer, sessionOrigin);
}

// The token is used twice: to authorize the request and as the token of the new session. The
// session keeps the origin that was asked; an "origin" in the answer is not read here.
QCoro::Task<MobileSession> MobileAuthApi::restoreSession(QString token) const {
    const QUrl clientOrigin = origin_;
    const QString text = co_await mobileJsonRequest(clientOrigin, QStringLiteral("GET"),
                                                    QStringLiteral("auth/session"), token);
    co_return MobileSession::fromJson(decode(text), clientOrigin, token);
}

QCoro::Task<> MobileAuthApi::signOut(MobileSession session) const {
    try {
        MobileJsonOptions options = expecting(204);
        co_await mobileJsonRequest(origin_, QStringLiteral("DELETE"),
                                   QStringLiteral("auth/session"), session.token,
                                   std::move(options));
    } catch (const MobileAuthFailure& failure) {
        // Every other status still reaches the caller, as do errors of other types, which this
        // handler does not catch.
        if (failure.statusCode() != 401)
            throw;
    }
}

QCoro::Task<QList<PlatformStore>> MobileAuthApi::platformStores(QString token) const {
    const QString text = co_await mobileJsonRequest(origin_, QStringLiteral("GET"),
                                                    QStringLiteral("auth/stores"), token);
    const QString invalid = QStringLiteral("Invalid platform stores response.");
    const Json answer = json::parse(text, invalid);
    // The order of the tests matters: on a const object, operator[] with a missing key is
    // undefined, so contains must come first.
    if (!answer.is_object() || !answer.contains("stores") || !answer["stores"].is_array())
        throw FormatError(invalid);
    QList<PlatformStore> stores;
    for (const Json& entry : answer["stores"]) {
        // Unusable entries are dropped without an error, so the list can be shorter than the
        // answer: three entries, one of them without a name, give two stores.
        if (!entry.is_object())
            continue;
        const auto id = json::integer(entry, "id");
        const auto name = json::text(entry, "name");
        if (id && name)
            stores.append({*id, *name});
    }
    co_return stores;
}

QCoro::Task<QList<Json>> MobileAuthApi::fetchApprovedStations(MobileSession session) const {
    try {
        // The await has to stay inside the try; handing the task on without awaiting it would let
        // its failure reach the caller.
        co_return co_await fetchApprovedStationsOrFail(std::move(session));
    } catch (const std::exception&) {
        co_return QList<Json>();
    }
}

QCoro::Task<QList<Json>> MobileAuthApi::fetchApprovedStationsOrFail(MobileSession session) const {
    QList<Json> stations;
    const QString text = co_await mobileJsonRequest(
        origin_, QStringLiteral("GET"), QStringLiteral("attendance/stations"), session.token);
    const Json answer = decode(text);
    // JSON of another shape gives an empty list and does not raise. Only a failed call or text
    // that cannot be parsed does.
    if (answer.is_object() && answer.contains("stations") && answer["stations"].is_array()) {
        for (const Json& entry : answer["stations"])
            if (entry.is_object())
                stations.append(entry);
    }
    co_return stations;
}

QCoro::Task<Json> MobileAuthApi::provisionStationKey(qint64 stationId,
                                                     MobileSession session) const {
    // Checked before anything is sent: 0 and 4294967296 are both refused. Since this is a
    // coroutine, the error reaches the caller when the task is awaited.
    if (stationId < 1 || stationId > 4294967295LL)
        throw RangeError(QStringLiteral("Invalid value: stationId must be between 1 and "
                                        "4294967295, was %1.")
                             .arg(stationId));
    // mobileJsonPolicy accepts 200 here as well.
    MobileJsonOptions options = expecting(201);
    const QString text = co_await mobileJsonRequest(
        origin_, QStringLiteral("POST"),
        QStringLiteral("attendance/stations/%1/offline-key?force=1").arg(stationId), session.token,
        std::move(options));
    co_return decode(text);
}

QCoro::Task<Json> MobileAuthApi::registerAttendanceDevice(QString name, QString secret,
                                                          MobileSession session) const {
    Json body = Json::object();
    body["name"] = name.toStdString();
    body["secret"] = secret.toStdString();
    MobileJsonOptions options = withBody(std::move(body));
    const QString text = co_await mobileJsonRequest(origin_, QStringLiteral("POST"),
                                                    QStringLiteral("attendance/device"),
                                                    session.token, std::move(options));
    // The answer is returned as parsed, whatever its shape; checking its members is left to the
    // caller.
    co_return decode(text);
}

QCoro::Task<std::optional<Json>> MobileAuthApi::fetchDeviceStatus(QString secret,
                                                                  QString token) const {
    // Stays empty unless the call succeeds with an object, so a caller cannot tell a failed call
    // from an answer of another kind.
    std::optional<Json> status;
    try {
        // The secret is 64 lowercase hex digits and goes into the query unchanged.
        const QString text =
            co_await mobileJsonRequest(origin_, QStringLiteral("GET"),
                                       QStringLiteral("attendance/device?secret=") + secret, token);
        Json answer = decode(text);
        if (answer.is_object())
            status = std::move(answer);
    } catch (const std::exception&) {
        status.reset();
    }
    co_return status;
}

QCoro::Task<Json> MobileAuthApi::requestDeviceUnlink(QString reason, MobileSession session) const {
    Json body = Json::object();
    body["reason"] = reason.toStdString();
    MobileJsonOptions options = withBody(std::move(body));
    const QString text = co_await mobileJsonRequest(
        origin_, QStringLiteral("POST"), QStringLiteral("attendance/device/unlink-request"),
        session.token, std::move(options));
    Json answer = decode(text);
    // Text that is not JSON has already raised in decode; this refuses valid JSON of another kind,
    // such as [] or null.
    if (!answer.is_object())
        throw TypeError(QStringLiteral("Invalid device unlink response."));
    co_return answer;
}
