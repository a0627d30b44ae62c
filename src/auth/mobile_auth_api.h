#pragma once

#include "shared/json.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

// The signed-in session, an immutable value copied freely.
struct MobileSession {
    QString token;
    QString name;
    std::optional<qint64> userId;
    std::optional<qint64> cafeId; // the active store
    std::optional<QString> role;
    std::optional<QUrl> origin; // none: the default service origin
    bool isPlatformAdmin = false;
    bool isKiosk = false;
    bool canViewMenu = false;
    bool canManageMenu = false;

    // Builds a session from a sign-in or restore answer. Raises FormatError("Invalid session
    // response.") for a malformed answer, TypeError for a value of the wrong type.
    static MobileSession fromJson(const Json& json, const QUrl& origin,
                                  const std::optional<QString>& token = std::nullopt);
};

struct PlatformStore {
    qint64 id = 0;
    QString name;
};

// The web client of sign-in, session and the token-only attendance calls, bound to one
// validated store origin.
class MobileAuthApi {
public:
    // Raises ArgumentError("A secure store origin is required.") for an unacceptable origin.
    explicit MobileAuthApi(const QUrl& origin);
    // Bound to the default service origin (a setting).
    static MobileAuthApi configured();

    const QUrl& origin() const { return origin_; }

    QCoro::Task<MobileSession> signIn(QString code, QString email, QString password) const;
    QCoro::Task<MobileSession> restoreSession(QString token) const;
    // A 401 answer counts as done: the session is already gone on the server.
    QCoro::Task<> signOut(MobileSession session) const;
    QCoro::Task<QList<PlatformStore>> platformStores(QString token) const;
    // Never raises: any failure gives an empty list.
    QCoro::Task<QList<Json>> fetchApprovedStations(MobileSession session) const;
    // The same list, but a failed call raises, so a caller that keeps a copy can tell it from
    // an empty answer.
    QCoro::Task<QList<Json>> fetchApprovedStationsOrFail(MobileSession session) const;
    QCoro::Task<Json> provisionStationKey(qint64 stationId, MobileSession session) const;
    QCoro::Task<Json> registerAttendanceDevice(QString name, QString secret,
                                               MobileSession session) const;
    // Never raises: any failure or a non-object answer gives none.
    QCoro::Task<std::optional<Json>> fetchDeviceStatus(QString secret, QString token) const;
    QCoro::Task<Json> requestDeviceUnlink(QString reason, MobileSession session) const;

private:
    QUrl origin_;
};
