#pragma once

#include "shared/json.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

// Text fields in the order they are sent: the bodies of the onboarding calls.
using TextFields = QList<std::pair<QString, QString>>;

// What the applicant's calls say about the application. Anything the app cannot show
// (another status, none, a non-text value) reads as no application.
struct StoreApplicationStatus {
    enum class State { None, Pending, Rejected, Approved, Activated };

    State state = State::None;
    std::optional<QString> reason;   // only with Rejected
    std::optional<QString> storeUrl; // only with Activated: the store's host, no scheme

    static StoreApplicationStatus fromJson(const Json& object);
};

// The store-application client. Applicants call the platform origin with their tracking
// value as the bearer; administrators call their session's store origin with its token.
class StoreApplicationApi {
public:
    explicit StoreApplicationApi(const QUrl& origin)
        : origin_(origin) {}

    static constexpr const char* kTrackingKey = "kavelora.store_application_tracking";

    // The default service origin; the settings are read once for the run.
    static QUrl platformOrigin();
    // 64 lowercase hex digits of 32 bytes from the secure random source.
    static QString newTrackingValue();

    const QUrl& origin() const { return origin_; }

    // The https origin of a store host under the platform host; raises
    // FormatError("Invalid store address") otherwise.
    QUrl storeOrigin(const QString& host) const;

    // One call below "/api/v1/" through the shared request (200 and 201 accepted); the
    // answer must be a JSON object. Request-layer failures pass through unchanged.
    QCoro::Task<Json> request(QString method, QString path, std::optional<QString> token,
                              std::optional<TextFields> data = std::nullopt) const;

    QCoro::Task<Json> submit(QString tracking, TextFields application) const;
    // None when the service knows no application for the value (404).
    QCoro::Task<std::optional<Json>> status(QString tracking) const;
    QCoro::Task<> sendCode(QString tracking) const;
    QCoro::Task<Json> activate(QString tracking, TextFields activation) const;

    // The applications awaiting review, in the service's order. An "items" that is not a
    // list of objects fails the whole load.
    QCoro::Task<QList<Json>> list(QString token) const;
    // "reason" is sent only when given (a decline).
    QCoro::Task<> decide(qint64 id, QString token, QString decision,
                         std::optional<QString> reason) const;

private:
    QUrl origin_;
};
