/*
 * Converts the offline catalog between JSON and the four catalog structs, with a fromJson and
 * toJson pair for each. Reading starts at OfflineCatalogData::fromJson, which checks the root
 * itself and hands every list entry to the struct it belongs to. A shared reader fetches the
 * single fields, and a failure leaves by exception, so the caller never receives a half-read
 * catalog. Writing walks the same tree in the other direction.
 */
#include "catalog/catalog_models.h"

#include "shared/errors.h"
#include "shared/json_reader.h"

namespace {

// Built during static initialisation, so no fromJson may be called from the initialiser of a
// global in another file.
const json::Reader kReader(QStringLiteral("Invalid catalog"));

std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

CatalogVariant CatalogVariant::fromJson(const Json& json) {
    kReader.requireObject(json, "an entry");
    CatalogVariant variant;
    variant.id = kReader.integerOr(json, "id");
    variant.name = kReader.textOr(json, "name");
    variant.price = kReader.numberOr(json, "price");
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
    kReader.requireObject(json, "an entry");
    CatalogProduct product;
    product.id = kReader.integerOr(json, "id");
    product.categoryId = kReader.integerOr(json, "category_id");
    product.name = kReader.textOr(json, "name");
    product.price = kReader.numberOr(json, "price");
    product.description = kReader.optionalText(json, "description");
    product.imageUrl = kReader.optionalText(json, "image_url");
    // A null pointer means there is no list to read, and variants stays empty.
    if (const Json* variants = kReader.optionalList(json, "variants")) {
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
    // A missing description is written as null, while a missing image_url or an empty variants
    // list leaves its key out. Both forms read back as the default.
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
    kReader.requireObject(json, "an entry");
    CatalogCategory category;
    category.id = kReader.integerOr(json, "id");
    category.name = kReader.textOr(json, "name");
    category.slug = kReader.textOr(json, "slug");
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
    catalog.cafeId = kReader.integerOr(json, "cafe_id");
    catalog.cafeName = kReader.optionalText(json, "cafe_name");
    catalog.version = kReader.integerOr(json, "version");
    catalog.syncedAt = kReader.textOr(json, "synced_at");
    // Unlike variants, categories and items are not filtered: an entry that is no object reaches
    // requireObject in the struct's own fromJson, so one bad entry fails the whole catalog.
    if (const Json* categories = kReader.optionalList(json, "categories"))
        for (const Json& entry : *categories)
            catalog.categories.append(CatalogCategory::fromJson(entry));
    if (const Json* items = kReader.optionalList(json, "items"))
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
    // Both lists are written even when empty, unlike the variants of a product.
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
