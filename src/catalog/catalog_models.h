#pragma once

#include "shared/json.h"

#include <QList>
#include <QString>
#include <optional>

// The store's menu as the kiosk keeps it offline. The same reading rules serve a download
// and the stored copy: a missing or null key takes its default, a key of another JSON type
// fails the whole read with TypeError.

struct CatalogVariant {
    qint64 id = 0;
    QString name;
    double price = 0.0;

    static CatalogVariant fromJson(const Json& json);
    Json toJson() const;
};

struct CatalogProduct {
    qint64 id = 0;
    qint64 categoryId = 0;
    QString name;
    double price = 0.0;
    std::optional<QString> description;
    // A path under the store origin or a whole address.
    std::optional<QString> imageUrl;
    QList<CatalogVariant> variants;

    static CatalogProduct fromJson(const Json& json);
    Json toJson() const;
};

struct CatalogCategory {
    qint64 id = 0;
    QString name;
    QString slug;

    static CatalogCategory fromJson(const Json& json);
    Json toJson() const;
};

struct OfflineCatalogData {
    qint64 cafeId = 0;
    std::optional<QString> cafeName;
    qint64 version = 0;
    QString syncedAt;
    QList<CatalogCategory> categories;
    QList<CatalogProduct> items;

    // Raises TypeError for a value of the wrong type, FormatError when `json` is no object.
    static OfflineCatalogData fromJson(const Json& json);
    // The stored form: fixed key order, reals for prices, "description" always present.
    Json toJson() const;
};
