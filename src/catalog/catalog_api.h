#pragma once

#include "catalog/catalog_models.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <qcoro/qcorotask.h>

// The client of "catalog/download", bound to one validated store origin.
class CatalogApi {
public:
    static constexpr qint64 kMaxBodyBytes = 2'097'152;

    struct Limits {
        std::chrono::milliseconds connect{15000};
        std::chrono::milliseconds head{20000};
        // The whole call, body included: a body that stalls after the head must not keep a
        // first-time menu loading for ever.
        std::chrono::milliseconds overall{60000};
    };

    // Raises ArgumentError "A secure store origin is required." for an unacceptable origin.
    explicit CatalogApi(const QUrl& origin);
    CatalogApi(const QUrl& origin, Limits limits);

    const QUrl& origin() const { return origin_; }
    const Limits& limits() const { return limits_; }

    // Only 200 is accepted: another status raises MobileAuthFailure without a server message
    // and its body is not read. FormatError "Catalog response exceeds limit." past
    // 2,097,152 bytes, "Invalid catalog json format." for JSON that is no object, the
    // decoder's FormatError for broken UTF-8 or JSON, TypeError for a field of the wrong
    // type, the engine's TimeoutError and SocketError.
    QCoro::Task<OfflineCatalogData> downloadCatalog(QString token) const;

private:
    QUrl origin_;
    Limits limits_;
};
