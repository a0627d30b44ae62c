/*
 * Talks to the store application endpoints, for applicants as well as for administrators. Each
 * call goes through request(), which sends an optional JSON body, expects status 200 and accepts
 * only a JSON object as the answer. Applicant calls pass their tracking value in the token
 * argument, where list() and decide() pass the caller's token. Failures reach the caller as
 * exceptions, except that status() turns a 404 into an empty result.
 */
#include "onboarding/store_application_api.h"

#include "auth/mobile_auth_failure.h"
#include "auth/mobile_json_request.h"
#include "platform/crypto.h"
#include "platform/settings.h"
#include "shared/errors.h"

#include <QRegularExpression>

namespace {

Json bodyOf(const TextFields& fields) {
    // Starting from an object rather than a null value makes an empty field list serialize as {}.
    // If a key occurs twice, the later value wins.
    Json body = Json::object();
    for (const auto& [key, value] : fields)
        body[key.toStdString()] = value.toStdString();
    return body;
}

} // namespace

StoreApplicationStatus StoreApplicationStatus::fromJson(const Json& object) {
    StoreApplicationStatus result;
    // A missing status, like an unknown one further down, leaves the result at its defaults
    // instead of throwing. The reason is read only for a rejected application and the store
    // address only for an activated one.
    const std::optional<QString> status = json::text(object, "status");
    if (!status)
        return result;
    if (*status == QLatin1String("pending")) {
        result.state = State::Pending;
    } else if (*status == QLatin1String("rejected")) {
        result.state = State::Rejected;
        result.reason = json::text(object, "reason");
    } else if (*status == QLatin1String("approved")) {
        result.state = State::Approved;
    } else if (*status == QLatin1String("activated")) {
        result.state = State::Activated;
        result.storeUrl = json::text(object, "store_url");
    }
    return result;
}

QUrl StoreApplicationApi::platformOrigin() {
    // The settings are read from the environment once per run; reading through them (not a
    // copy of our own) keeps tests that point the app at another fake honest.
    return appSettings().serviceOrigin;
}

QString StoreApplicationApi::newTrackingValue() {
    // Each byte becomes two hex digits, so 32 random bytes give 64 characters.
    return QString::fromLatin1(crypto::randomBytes(32).toHex());
}

QUrl StoreApplicationApi::storeOrigin(const QString& host) const {
    // The leading dot makes the match fall on a label boundary. With the origin host example.com,
    // "shop.example.com" passes, "myexample.com" lacks the dot, and ".example.com" is no longer
    // than the suffix and so has no store name.
    const QString suffix = QLatin1Char('.') + origin_.host();
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9.-]+$"));
    if (host.length() <= suffix.length() || !host.endsWith(suffix, Qt::CaseSensitive) ||
        !allowed.match(host).hasMatch())
        throw FormatError(QStringLiteral("Invalid store address"));
    QUrl origin;
    // The scheme is fixed to https and no port is set, whatever origin_ uses.
    origin.setScheme(QStringLiteral("https"));
    origin.setHost(host);
    return origin;
}

QCoro::Task<Json> StoreApplicationApi::request(QString method, QString path,
                                               std::optional<QString> token,
                                               std::optional<TextFields> data) const {
    MobileJsonOptions options;
    // Without fields the body stays unset, which differs from an engaged but empty list, sent as
    // {}.
    if (data)
        options.data = bodyOf(*data);
    options.expectedStatus = 200;
    // The copy lives in the coroutine's own frame, and nothing after the await reads a member of
    // this object.
    const QUrl origin = origin_;
    const QString text = co_await mobileJsonRequest(origin, std::move(method), std::move(path),
                                                    std::move(token), std::move(options));
    const Json answer = json::parse(text, QStringLiteral("Invalid store application response."));
    // Valid JSON of another kind, such as an array or null, is refused here so that callers can
    // look up keys directly.
    if (!answer.is_object())
        throw FormatError(QStringLiteral("Invalid store application response."));
    co_return answer;
}

QCoro::Task<Json> StoreApplicationApi::submit(QString tracking, TextFields application) const {
    co_return co_await request(QStringLiteral("POST"), QStringLiteral("store-applications"),
                               std::move(tracking), std::move(application));
}

QCoro::Task<std::optional<Json>> StoreApplicationApi::status(QString tracking) const {
    try {
        co_return co_await request(QStringLiteral("GET"),
                                   QStringLiteral("store-applications/status"),
                                   std::move(tracking));
    } catch (const MobileAuthFailure& failure) {
        // Only 404 means that there is no application for this tracking value; other failures, and
        // a malformed answer, still reach the caller.
        if (failure.statusCode() != 404)
            throw;
    }
    co_return std::nullopt;
}

QCoro::Task<> StoreApplicationApi::sendCode(QString tracking) const {
    // The answer is dropped, yet it must still be a JSON object or request() throws.
    co_await request(QStringLiteral("POST"), QStringLiteral("store-applications/code"),
                     std::move(tracking));
}

QCoro::Task<Json> StoreApplicationApi::activate(QString tracking, TextFields activation) const {
    co_return co_await request(QStringLiteral("POST"),
                               QStringLiteral("store-applications/activate"), std::move(tracking),
                               std::move(activation));
}

QCoro::Task<QList<Json>> StoreApplicationApi::list(QString token) const {
    const Json answer = co_await request(
        QStringLiteral("GET"), QStringLiteral("admin/store-applications"), std::move(token));
    const auto items = answer.find("items");
    // An empty array is a valid answer and gives an empty list; a missing key is an error.
    if (items == answer.end() || !items->is_array())
        throw FormatError(QStringLiteral("Invalid store applications response."));
    QList<Json> applications;
    for (const Json& item : *items) {
        // One entry that is not an object fails the whole call, so callers never get a partial
        // list.
        if (!item.is_object())
            throw FormatError(QStringLiteral("Invalid store applications response."));
        applications.append(item);
    }
    co_return applications;
}

QCoro::Task<> StoreApplicationApi::decide(qint64 id, QString token, QString decision,
                                          std::optional<QString> reason) const {
    TextFields body{{QStringLiteral("decision"), std::move(decision)}};
    // Without a reason the key is left out altogether, while an empty string is still sent as one.
    if (reason)
        body.append({QStringLiteral("reason"), *reason});
    co_await request(QStringLiteral("POST"),
                     QStringLiteral("admin/store-applications/") + QString::number(id),
                     std::move(token), std::move(body));
}
