#include "catalog/catalog_models.h"

#include "shared/errors.h"

namespace {

const QString kInvalid = QStringLiteral("Invalid catalog");

qint64 integerOr0(const Json& object, const char* key) {
    return json::optionalInteger(object, key, kInvalid).value_or(0);
}

QString textOrEmpty(const Json& object, const char* key) {
    return json::optionalText(object, key, kInvalid).value_or(QString());
}

// Prices come as integers or reals; both read as reals.
double realOr0(const Json& object, const char* key) {
    const Json* value = json::present(object, key);
    if (!value)
        return 0.0;
    if (!value->is_number())
        throw TypeError(
            QStringLiteral("%1: \"%2\" is not a number.").arg(kInvalid, QLatin1String(key)));
    return value->get<double>();
}

// A list member that may be absent or null; anything else than a list fails the read.
const Json* listOf(const Json& object, const char* key) {
    const Json* value = json::present(object, key);
    if (value && !value->is_array())
        throw TypeError(
            QStringLiteral("%1: \"%2\" is not a list.").arg(kInvalid, QLatin1String(key)));
    return value;
}

void requireObject(const Json& json) {
    if (!json.is_object())
        throw TypeError(QStringLiteral("%1: an entry is not an object.").arg(kInvalid));
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

CatalogVariant CatalogVariant::fromJson(const Json& json) {
    requireObject(json);
    CatalogVariant variant;
    variant.id = integerOr0(json, "id");
    variant.name = textOrEmpty(json, "name");
    variant.price = realOr0(json, "price");
    return variant;
}

Json CatalogVariant::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = utf8(name);
    out["price"] = price;
    return out;
}

CatalogProduct CatalogProduct::fromJson(const Json& json) {
    requireObject(json);
    CatalogProduct product;
    product.id = integerOr0(json, "id");
    product.categoryId = integerOr0(json, "category_id");
    product.name = textOrEmpty(json, "name");
    product.price = realOr0(json, "price");
    product.description = json::optionalText(json, "description", kInvalid);
    product.imageUrl = json::optionalText(json, "image_url", kInvalid);
    if (const Json* variants = listOf(json, "variants")) {
        for (const Json& entry : *variants) {
            // Entries that are not objects are left out; the product still reads.
            if (entry.is_object())
                product.variants.append(CatalogVariant::fromJson(entry));
        }
    }
    return product;
}

Json CatalogProduct::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["category_id"] = categoryId;
    out["name"] = utf8(name);
    out["price"] = price;
    out["description"] = description ? Json(utf8(*description)) : Json(nullptr);
    if (imageUrl)
        out["image_url"] = utf8(*imageUrl);
    if (!variants.isEmpty()) {
        Json list = Json::array();
        for (const CatalogVariant& variant : variants)
            list.push_back(variant.toJson());
        out["variants"] = std::move(list);
    }
    return out;
}

CatalogCategory CatalogCategory::fromJson(const Json& json) {
    requireObject(json);
    CatalogCategory category;
    category.id = integerOr0(json, "id");
    category.name = textOrEmpty(json, "name");
    category.slug = textOrEmpty(json, "slug");
    return category;
}

Json CatalogCategory::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = utf8(name);
    out["slug"] = utf8(slug);
    return out;
}

OfflineCatalogData OfflineCatalogData::fromJson(const Json& json) {
    if (!json.is_object())
        throw FormatError("Invalid catalog json format.");
    OfflineCatalogData catalog;
    catalog.cafeId = integerOr0(json, "cafe_id");
    catalog.cafeName = json::optionalText(json, "cafe_name", kInvalid);
    catalog.version = integerOr0(json, "version");
    catalog.syncedAt = textOrEmpty(json, "synced_at");
    if (const Json* categories = listOf(json, "categories"))
        for (const Json& entry : *categories)
            catalog.categories.append(CatalogCategory::fromJson(entry));
    if (const Json* items = listOf(json, "items"))
        for (const Json& entry : *items)
            catalog.items.append(CatalogProduct::fromJson(entry));
    return catalog;
}

Json OfflineCatalogData::toJson() const {
    Json out = Json::object();
    out["cafe_id"] = cafeId;
    if (cafeName)
        out["cafe_name"] = utf8(*cafeName);
    out["version"] = version;
    out["synced_at"] = utf8(syncedAt);
    Json categoryList = Json::array();
    for (const CatalogCategory& category : categories)
        categoryList.push_back(category.toJson());
    out["categories"] = std::move(categoryList);
    Json itemList = Json::array();
    for (const CatalogProduct& product : items)
        itemList.push_back(product.toJson());
    out["items"] = std::move(itemList);
    return out;
}
