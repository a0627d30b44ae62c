#pragma once

#include <QUrl>

// The store-application client of the platform origin.
class StoreApplicationApi {
public:
    explicit StoreApplicationApi(const QUrl& origin) : origin_(origin) {}

    // The default service origin, parsed once at first use and kept for the run.
    static QUrl platformOrigin();

    const QUrl& origin() const { return origin_; }

    // The https origin of a store host under the platform host; raises
    // FormatError("Invalid store address") otherwise.
    QUrl storeOrigin(const QString& host) const;

private:
    QUrl origin_;
};
