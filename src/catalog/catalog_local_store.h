#pragma once

#include "catalog/catalog_models.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class Preferences;

// The few preference operations the catalog store uses. The application passes its one
// preferences store; tests put a failing writer in between.
class CatalogPreferences {
public:
    virtual ~CatalogPreferences() = default;
    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<qint64> getInt(const QString& key) const = 0;
    // Raise StorageError when the value cannot be written.
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void setInt(const QString& key, qint64 value) = 0;

    static std::shared_ptr<CatalogPreferences> over(std::shared_ptr<Preferences> preferences);
};

// Keeps the last downloaded catalog of each store in the plain preferences and loads the
// product images into the image cache ahead of time.
class SharedPrefsCatalogStore {
public:
    static constexpr const char* kLatestKey = "kavlora.catalog.latest_cafe_id";
    static QString catalogKey(qint64 storeId);

    explicit SharedPrefsCatalogStore(std::shared_ptr<Preferences> preferences);
    explicit SharedPrefsCatalogStore(std::shared_ptr<CatalogPreferences> preferences);

    // Writes the catalog text, then (for a store id above 0) the latest id, so the latest id
    // never names a catalog whose text is missing. A failing write reaches the caller.
    QCoro::Task<> saveCatalog(OfflineCatalogData catalog) const;
    // The catalog of `storeId`, or of the store saved last when `storeId` is below 1; none
    // when nothing readable is stored. Never raises for bad stored data.
    QCoro::Task<std::optional<OfflineCatalogData>> loadCatalog(qint64 storeId) const;

    // An "image_url" resolved against the store origin (a path takes the origin's scheme,
    // host and port; a whole address stays), or none when it does not parse.
    static std::optional<QString> resolveImageAddress(const QString& imageUrl, const QUrl& origin);
    // The distinct image addresses of the catalog in product order, resolved against the
    // origin. Addresses that do not parse are left out.
    static QStringList imageAddresses(const OfflineCatalogData& catalog, const QUrl& origin);
    // Loads every image address into the image cache, four at a time. The token goes only to
    // `origin` (the store's): a private image elsewhere is refused, a public one is fetched
    // without it. Failed loads are skipped silently.
    static QCoro::Task<> prewarmImages(OfflineCatalogData catalog, QUrl origin, QString token);

    static constexpr int kPrewarmBatch = 4;

private:
    std::shared_ptr<CatalogPreferences> preferences_;
};
