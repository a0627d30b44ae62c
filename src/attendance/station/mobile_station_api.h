#pragma once

#include "attendance/capture/capture_formats.h"
#include "auth/mobile_auth_api.h"
#include "shared/json.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

// The kiosk's own station as the status call describes it.
struct StationInfo {
    qint64 id = 0;
    QString name;
    std::optional<QString> branchName;
    bool isApproved = false;
    std::optional<QString> pairCode;
    bool pairExpired = false;

    bool operator==(const StationInfo&) const = default;
};

// A branch the kiosk may register a station for.
struct BranchOption {
    qint64 id = 0;
    QString name;

    bool operator==(const BranchOption&) const = default;
};

struct StationStatusResult {
    bool hasStation = false;
    std::optional<StationInfo> station;
    QList<BranchOption> branches;

    // TypeError for a member of the wrong type (flags are never checked: anything but true
    // reads as false).
    static StationStatusResult fromJson(const Json& object);
};

// The client of the live punch and the kiosk's station status and registration. A value made
// per call: the origin is taken as given, and only the session's token is used.
class MobileStationApi {
public:
    MobileStationApi(QUrl origin, MobileSession session);

    const QUrl& origin() const { return origin_; }

    // Posts a live station token. `occurredAt` goes out twice: as UTC with "Z" and as the
    // device's local wall-clock time without a zone. Returns the answer object unchanged.
    QCoro::Task<Json> punchToken(QString token, QString action, UtcInstant occurredAt,
                                 double latitude, double longitude, double accuracy) const;
    // The kiosk secret, when given and not empty, travels in the query.
    QCoro::Task<StationStatusResult> getStatus(std::optional<QString> secret) const;
    QCoro::Task<Json> registerStation(qint64 branchId, QString name) const;

    // The punch body, built as it is sent.
    static Json punchBody(const QString& token, const QString& action, UtcInstant occurredAt,
                          double latitude, double longitude, double accuracy);

private:
    QUrl origin_;
    MobileSession session_;
};

// A text as a URL query component: ASCII letters, digits and "-._~" stay, a space becomes
// "+", every other character its UTF-8 bytes as upper-case percent escapes.
QString encodeQueryComponent(const QString& text);

// YYYY-MM-DDTHH:MM:SS.mmm, then three digits of microseconds only when they are not zero.
// The UTC form ends in "Z"; the local form is the device's wall-clock time without a zone.
QString punchTimeUtc(UtcInstant instant);
QString punchTimeLocal(UtcInstant instant);
