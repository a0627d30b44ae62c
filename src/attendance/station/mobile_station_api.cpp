/*
 * Sends punches, status queries and station registrations to the attendance service and checks the
 * shape of what comes back. Each call builds its body or query, awaits mobileJsonRequest with the
 * stored origin and session token, and passes the text through decodeObject. Punch and
 * registration return that object as it is, while the status answer is read member by member into
 * typed values. The calls change nothing in the client, so they need no particular order.
 */
#include "attendance/station/mobile_station_api.h"

#include "auth/mobile_json_request.h"
#include "shared/errors.h"

#include <QDateTime>

using namespace std::chrono;

namespace {

// Shared by all the status readers below, so a caller learns that the answer was malformed but not
// which member was.
const QString kInvalidStatus = QStringLiteral("Invalid station status response.");

// A member that is not present gives no value, while one of another type fails the whole status
// answer.
std::optional<QString> optionalText(const Json& object, const char* key) {
    const Json* value = json::present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw TypeError(kInvalidStatus);
    return QString::fromStdString(value->get<std::string>());
}

// Only a number written without fraction or exponent: 7.0 and "7" do not pass.
std::optional<qint64> optionalInteger(const Json& object, const char* key) {
    const Json* value = json::present(object, key);
    if (!value)
        return std::nullopt;
    const std::optional<qint64> number = jsonInt64(*value);
    if (!number)
        throw TypeError(kInvalidStatus);
    return number;
}

// Never throws, unlike the two readers above: a missing member, the text "true" and the number 1
// all read as false.
bool flag(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// A missing id becomes 0 and a missing name becomes empty, so the caller cannot tell these from
// values sent that way. The other texts stay optional and keep the difference.
StationInfo stationOf(const Json& object) {
    if (!object.is_object())
        throw TypeError(kInvalidStatus);
    StationInfo station;
    station.id = optionalInteger(object, "id").value_or(0);
    station.name = optionalText(object, "name").value_or(QString());
    station.branchName = optionalText(object, "branch_name");
    station.isApproved = flag(object, "is_approved");
    station.pairCode = optionalText(object, "pair_code");
    station.pairExpired = flag(object, "pair_expired");
    // Not kept, but a wrong type still marks the answer as unreadable.
    optionalInteger(object, "branch_id");
    optionalText(object, "approved_at");
    optionalText(object, "pair_expires_at");
    return station;
}

BranchOption branchOf(const Json& object) {
    if (!object.is_object())
        throw TypeError(kInvalidStatus);
    BranchOption branch;
    branch.id = optionalInteger(object, "id").value_or(0);
    branch.name = optionalText(object, "name").value_or(QString());
    return branch;
}

// Text that is not JSON and JSON that is not an object are reported with different messages;
// `what` covers only the second case.
Json decodeObject(const QString& text, const QString& what) {
    Json answer = json::parse(text, QStringLiteral("Invalid JSON response."));
    if (!answer.is_object())
        throw TypeError(what);
    return answer;
}

// Pads on the left and never cuts: 7 at width 2 gives "07", while 12345 at width 4 stays "12345".
QString digits(qint64 value, int width) {
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

// ".mmm", or ".mmmuuu" when the microseconds are not zero.
QString fraction(qint64 micros) {
    // Expects 0 to 999999. 120000 gives ".120", 123456 gives ".123456", and 5 gives ".000005",
    // because both halves are padded to three digits.
    QString out = QLatin1Char('.') + digits(micros / 1000, 3);
    if (micros % 1000 != 0)
        out += digits(micros % 1000, 3);
    return out;
}

// Any request options are named values: g++ 12 mis-destroys a braced temporary handed to a
// coroutine inside a co_await expression.
MobileJsonOptions withBody(Json body) {
    MobileJsonOptions options;
    options.data = std::move(body);
    return options;
}

} // namespace

// The flag and the station are read independently, so test `station` itself before using it.
// Absent branches leave an empty list, but one malformed branch fails the whole answer.
StationStatusResult StationStatusResult::fromJson(const Json& object) {
    if (!object.is_object())
        throw TypeError(kInvalidStatus);
    StationStatusResult result;
    result.hasStation = flag(object, "has_station");
    if (const Json* station = json::present(object, "station"))
        result.station = stationOf(*station);
    if (const Json* branches = json::present(object, "branches")) {
        if (!branches->is_array())
            throw TypeError(kInvalidStatus);
        for (const Json& branch : *branches)
            result.branches.append(branchOf(branch));
    }
    return result;
}

QString encodeQueryComponent(const QString& text) {
    static const char* hex = "0123456789ABCDEF";
    QString out;
    for (const char byte : text.toUtf8()) {
        // Without the unsigned type a byte above 0x7F could be negative, and the shift below would
        // index outside the hex table. For 0xC3 the two indexes are 12 and 3, giving "%C3".
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += QLatin1Char(char(c));
        } else if (c == ' ') {
            out += QLatin1Char('+');
        } else {
            // A plus sign in the text also ends up here and becomes "%2B", so it cannot be
            // mistaken for an encoded space.
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0x0F]);
        }
    }
    return out;
}

QString punchTimeUtc(UtcInstant instant) {
    // floor goes to the earlier day even before 1970, so the time of day is never negative: one
    // microsecond before the epoch gives 23:59:59.999999 of the previous day.
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss<microseconds> time{instant - day};
    return digits(int(date.year()), 4) + QLatin1Char('-') + digits(unsigned(date.month()), 2) +
           QLatin1Char('-') + digits(unsigned(date.day()), 2) + QLatin1Char('T') +
           digits(time.hours().count(), 2) + QLatin1Char(':') + digits(time.minutes().count(), 2) +
           QLatin1Char(':') + digits(time.seconds().count(), 2) +
           fraction(time.subseconds().count()) + QLatin1Char('Z');
}

QString punchTimeLocal(UtcInstant instant) {
    const sys_seconds second = floor<seconds>(instant);
    // Kept apart because QDateTime holds only milliseconds. The zone shift is in whole seconds, so
    // the same fraction fits the local time.
    const qint64 micros = (instant - second).count();
    // The wall clock of the zone the machine is set to, as the device shows it.
    const QDateTime local =
        QDateTime::fromSecsSinceEpoch(second.time_since_epoch().count(), Qt::LocalTime);
    const QDate date = local.date();
    const QTime time = local.time();
    return digits(date.year(), 4) + QLatin1Char('-') + digits(date.month(), 2) + QLatin1Char('-') +
           digits(date.day(), 2) + QLatin1Char('T') + digits(time.hour(), 2) + QLatin1Char(':') +
           digits(time.minute(), 2) + QLatin1Char(':') + digits(time.second(), 2) +
           fraction(micros);
}

MobileStationApi::MobileStationApi(QUrl origin, MobileSession session)
    : origin_(std::move(origin))
    , session_(std::move(session)) {}

// Both time members come from the same instant, so they differ only by the zone of the machine.
// Half a second past 09:00 UTC on a machine three hours ahead is sent as 09:00:00.500Z and
// 12:00:00.500.
Json MobileStationApi::punchBody(const QString& token, const QString& action, UtcInstant occurredAt,
                                 double latitude, double longitude, double accuracy) {
    Json body = Json::object();
    body["token"] = token.toStdString();
    body["action"] = action.toStdString();
    body["extra"] = false;
    body["occurred_at"] = punchTimeUtc(occurredAt).toStdString();
    body["client_time"] = punchTimeLocal(occurredAt).toStdString();
    body["latitude"] = latitude;
    body["longitude"] = longitude;
    body["accuracy"] = accuracy;
    return body;
}

// The texts are taken by value so that they live in the coroutine's frame while the request is
// suspended; references could outlive the caller's strings.
QCoro::Task<Json> MobileStationApi::punchToken(QString token, QString action, UtcInstant occurredAt,
                                               double latitude, double longitude,
                                               double accuracy) const {
    MobileJsonOptions options =
        withBody(punchBody(token, action, occurredAt, latitude, longitude, accuracy));
    const QString text = co_await mobileJsonRequest(origin_, QStringLiteral("POST"),
                                                    QStringLiteral("attendance/punch"),
                                                    session_.token, std::move(options));
    co_return decodeObject(text, QStringLiteral("Invalid punch response."));
}

QCoro::Task<StationStatusResult> MobileStationApi::getStatus(std::optional<QString> secret) const {
    QString path = QStringLiteral("attendance/station/status");
    // An empty secret is treated like none, and the path then has no query at all. Encoding keeps
    // a secret such as "a&b" in one piece, as "a%26b".
    if (secret && !secret->isEmpty())
        path += QStringLiteral("?secret=") + encodeQueryComponent(*secret);
    const QString text =
        co_await mobileJsonRequest(origin_, QStringLiteral("GET"), path, session_.token);
    co_return StationStatusResult::fromJson(decodeObject(text, kInvalidStatus));
}

// The id and name are sent as given, without a check here. The answer is only required to be an
// object; it is not turned into a StationInfo.
QCoro::Task<Json> MobileStationApi::registerStation(qint64 branchId, QString name) const {
    Json body = Json::object();
    body["branch_id"] = branchId;
    body["name"] = name.toStdString();
    MobileJsonOptions options = withBody(std::move(body));
    const QString text = co_await mobileJsonRequest(origin_, QStringLiteral("POST"),
                                                    QStringLiteral("attendance/station/register"),
                                                    session_.token, std::move(options));
    co_return decodeObject(text, QStringLiteral("Invalid station registration response."));
}
