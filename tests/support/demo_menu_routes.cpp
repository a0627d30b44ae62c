/*
 * Serves an in-memory menu administration API on a FakeService: products, categories and an image
 * library that demo screens can read and change. installMenuDemo seeds one shared MenuState and
 * registers the routes. A menu request passes through the `serve` wrapper, which turns the token
 * into a user, refuses writes without the manage flag, takes the state's mutex and picks the
 * user's store before the handler runs. Products and categories belong to a store, while the image
 * library is common to all stores. Handlers check the whole input before they change anything, so
 * a refused request leaves the data as it was.
 */
#include "support/demo_menu_routes.h"

#include "support/demo_route_shapes.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kPageSize = 12;
// The trailing slash counts: installMenuDemo appends route names straight to this text and uses
// its length to find the id in a path.
const char* const kMenuPrefix = "/api/v1/admin/menu/";

// The full set, given to users who manage the store. setupOf filters it for the others. The names
// are only reported to the client; the routes themselves go by the manage flag.
const std::vector<std::string>& allPermissions() {
    static const std::vector<std::string> list = {
        "products.view",    "products.create", "products.update",
        "products.archive", "categories.view", "categories.manage",
        "media.select",     "media.upload",    "media.update"};
    return list;
}

// A product image: a plate on a coloured ground, served under a media path of the store.
struct DemoMedia {
    long id;
    std::string path;
    std::string alt;
    // The encoded file exactly as it is served. The content type is worked out from these bytes,
    // not from the path.
    std::string bytes;
    std::string kind = "menu";
    // Reported and editable, but mediaPage lists images by their place in the library vector, not
    // by this number.
    long sortOrder = 0;
    bool published = true;
};

// The hex form of a SHA-1 digest is 40 lowercase digits, which is just what the
// "/media/[a-f0-9]{40}\.webp" route accepts, so a change of hash needs a change of that pattern.
// Equal names give equal paths, so the seeded images keep theirs from run to run.
std::string mediaPath(const std::string& name) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray("demo-menu-") + name.c_str(), QCryptographicHash::Sha1)
            .toHex();
    return "/media/" + digest.toStdString() + ".webp";
}

std::string plate(QRgb ground, QRgb food) {
    QImage image(320, 320, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so the ground has to be filled in before anything is
    // drawn over it.
    image.fill(QColor::fromRgba(ground));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawEllipse(QPointF(160, 165), 120, 110);
    painter.setBrush(QColor::fromRgba(food));
    painter.drawEllipse(QPointF(160, 160), 78, 70);
    // Ends the painting before the image is read for saving.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Builds the seeded library of 18 images. Their order is a contract: firstStore refers to the
// first six by index, and the `set` calls below refer to the last six the same way, so a new image
// belongs after the existing ones.
std::vector<DemoMedia> demoMedia() {
    const struct {
        const char* name;
        const char* alt;
        QRgb ground;
        QRgb food;
    } kinds[] = {
        {"coffee", "فنجان قهوة", 0xFF3B2416, 0xFFC68B59},
        {"tea", "كوب شاي", 0xFFB7791F, 0xFFFBD38D},
        {"juice", "Fresh juice", 0xFF2F855A, 0xFFF6E05E},
        {"cake", "قطعة كيك", 0xFFE53E3E, 0xFFFFF5F5},
        {"breakfast", "Breakfast plate", 0xFFC53030, 0xFFF6AD55},
        {"sandwich", "Sandwich", 0xFF975A16, 0xFF9AE6B4},
        // The rest of the library: not used by products; two pages in all, a few unpublished.
        {"salad", "سلطة خضراء", 0xFF276749, 0xFF68D391},
        {"soup", "شوربة عدس", 0xFFDD6B20, 0xFFFBD38D},
        {"pizza", "Pizza slice", 0xFF9C4221, 0xFFF6E05E},
        {"burger", "برغر", 0xFF744210, 0xFFED8936},
        {"icecream", "Ice cream", 0xFF6B46C1, 0xFFFED7E2},
        {"kunafa", "كنافة", 0xFFC05621, 0xFFF6AD55},
        {"logo", "شعار المقهى", 0xFF1A202C, 0xFFE2E8F0},
        {"eid", "عرض العيد", 0xFF2C5282, 0xFFF6E05E},
        {"ramadan", "Ramadan nights", 0xFF322659, 0xFFFAF089},
        {"terrace", "الجلسة الخارجية", 0xFF2F855A, 0xFFC6F6D5},
        {"old-menu", "Old menu board", 0xFF4A5568, 0xFFA0AEC0},
        {"blurry", "صورة غير واضحة", 0xFF718096, 0xFFCBD5E0},
    };
    std::vector<DemoMedia> out;
    // Incremented before use, so the images get the ids 301 to 318, below the range from 401 on
    // that uploads take.
    long id = 300;
    for (const auto& kind : kinds)
        out.push_back({++id, mediaPath(kind.name), kind.alt, plate(kind.ground, kind.food)});
    for (size_t i = 0; i < out.size(); ++i)
        out[i].sortOrder = long(i) + 1;
    // Overrides the defaults ("menu", published) by index. Index 12 is the "logo" row and 17 the
    // "blurry" one; inserting a row earlier in the table would move these settings to the wrong
    // images.
    const auto set = [&out](size_t at, const char* kind, bool published) {
        out[at].kind = kind;
        out[at].published = published;
    };
    set(12, "logo", true);
    set(13, "occasion", true);
    set(14, "occasion", false);
    set(15, "gallery", true);
    set(16, "gallery", false);
    set(17, "gallery", false);
    return out;
}

// The row of the library's list and of a product's image.
Json mediaRow(const DemoMedia& media) {
    // The image bytes stay out of the row. A client fetches them through `path`, which the media
    // route answers.
    return Json{{"id", media.id},     {"path", media.path},
                {"alt", media.alt},   {"published", media.published},
                {"kind", media.kind}, {"sort_order", media.sortOrder}};
}

// One store's menu. Ids are looked up within a store, so two stores may both have a product 1. New
// products, categories, variants, option groups and option values all draw from the same nextId,
// which is incremented before use: the first one handed out is 1001.
struct MenuStore {
    long nextId = 1000;
    Json categories = Json::array(); // rows without products_count
    std::vector<Json> products;      // full records
    Json stations = Json::array();
    Json branchId = nullptr;
};

// One shape for two uses: the variants of a product and the values inside an option group.
Json sizeRow(long id, const char* name, long price, bool available = true) {
    return Json{{"id", id}, {"name", name}, {"price", price}, {"available", available}};
}

// The limits should satisfy what saveProduct checks: the minimum above neither the maximum nor the
// number of values. Otherwise a client that sends the group back unchanged would be refused.
Json group(long id, const char* name, int minimum, int maximum, Json values) {
    return Json{{"id", id},
                {"name", name},
                {"min_choices", minimum},
                {"max_choices", maximum},
                {"values", std::move(values)}};
}

// Store 1: six categories (one empty), forty products, three kitchen stations.
MenuStore firstStore(const std::vector<DemoMedia>& media) {
    // `media` has to be the list from demoMedia in its original order, because the product table
    // below picks images by index.
    MenuStore store;
    store.branchId = 1;
    store.stations = Json::parse(R"([
        {"id": 1, "name": "المطبخ الساخن", "active": true},
        {"id": 2, "name": "البار", "active": true},
        {"id": 3, "name": "Old grill", "active": false}])");
    store.categories = Json::parse(R"([
        {"id": 1, "name": "المشروبات الساخنة", "slug": "hot-drinks", "subtitle": "قهوة وشاي", "sort_order": 1, "published": true},
        {"id": 2, "name": "المشروبات الباردة", "slug": "cold-drinks", "subtitle": null, "sort_order": 2, "published": true},
        {"id": 3, "name": "الحلويات", "slug": "desserts", "subtitle": "", "sort_order": 3, "published": true},
        {"id": 4, "name": "Breakfast", "slug": "breakfast", "subtitle": "Until noon", "sort_order": 4, "published": true},
        {"id": 5, "name": "Sandwiches", "slug": "sandwiches", "subtitle": null, "sort_order": 5, "published": true},
        {"id": 6, "name": "موسمي", "slug": "seasonal", "subtitle": "قريباً", "sort_order": 6, "published": false}])");
    const struct {
        const char* name;
        long category;
        long price;
        int image; // index into media, -1 none
        bool published;
        bool available;
        long station;
    } rows[] = {
        {"إسبريسو", 1, 2500, 0, true, true, 2},
        {"أمريكانو", 1, 3000, 0, true, true, 2},
        {"كابتشينو", 1, 4000, 0, true, true, 2},
        {"لاتيه", 1, 4500, 0, true, true, 2},
        {"Flat white", 1, 4500, 0, true, false, 2},
        {"Turkish coffee", 1, 3000, 0, true, true, 2},
        {"شاي كرك", 1, 2000, 1, true, true, 2},
        {"شاي أخضر", 1, 1500, 1, true, true, 2},
        {"Hot chocolate", 1, 4000, -1, false, true, 2},
        {"سحلب", 1, 3500, -1, true, true, 3},
        {"ليمون بالنعناع", 2, 3500, 2, true, true, 2},
        {"Iced latte", 2, 5000, 0, true, true, 2},
        {"موهيتو", 2, 4500, 2, true, false, 2},
        {"عصير برتقال", 2, 4000, 2, true, true, 2},
        {"Iced mocha", 2, 5500, 0, true, true, 2},
        {"سموذي فراولة", 2, 5000, 2, true, true, 2},
        {"Cold brew", 2, 5000, 0, false, false, 2},
        {"ميلك شيك فانيلا", 2, 5500, -1, true, true, 2},
        {"كنافة", 3, 6000, 3, true, true, 1},
        {"تشيز كيك", 3, 5500, 3, true, true, 1},
        {"Brownie", 3, 3500, 3, true, true, 1},
        {"بسبوسة", 3, 3000, -1, true, true, 1},
        {"أم علي", 3, 5000, -1, false, true, 1},
        {"Tiramisu", 3, 6000, 3, true, false, 1},
        {"كيكة العسل", 3, 4500, 3, true, true, 1},
        {"Croissant", 3, 2500, -1, true, true, 1},
        {"شكشوكة", 4, 6500, 4, true, true, 1},
        {"فول مدمس", 4, 4000, 4, true, true, 1},
        {"Pancakes", 4, 6000, 4, true, true, 1},
        {"بيض عيون", 4, 4000, -1, true, true, 1},
        {"Full breakfast", 4, 12000, 4, true, true, 1},
        {"فطور عراقي", 4, 10000, 4, false, true, 3},
        {"كاهي وقيمر", 4, 5000, -1, true, false, 1},
        {"Club sandwich", 5, 8000, 5, true, true, 1},
        {"فلافل", 5, 3500, 5, true, true, 1},
        {"شاورما دجاج", 5, 6000, 5, true, true, 1},
        {"Halloumi wrap", 5, 7000, 5, true, true, 1},
        {"تكة لحم", 5, 9000, -1, true, true, 3},
        {"Tuna melt", 5, 7500, 5, false, true, 1},
        {"سندويش جبن", 5, 1000000, -1, true, true, 1},
    };
    // Ids follow the position in the table, starting at 1, and several traits below depend on the
    // id. Inserting a row in the middle therefore changes the flags, sizes and options of the
    // products after it; adding at the end leaves them alone.
    long id = 0;
    for (const auto& row : rows) {
        ++id;
        // The remainders spread the variations: ids divisible by 3 have no description, those
        // divisible by 4 are not reviewed, those divisible by 5 are on the homepage. Product 12
        // thus has a null description and is not reviewed, and product 20 is on the homepage but
        // not reviewed.
        Json record = {{"id", id},
                       {"name", row.name},
                       {"description", id % 3 == 0 ? Json(nullptr) : Json("من قائمة المقهى")},
                       {"category_id", row.category},
                       {"media_asset_id", nullptr},
                       {"media", nullptr},
                       {"price", row.price},
                       {"sort_order", id},
                       {"available", row.available},
                       {"published", row.published},
                       {"reviewed", id % 4 != 0},
                       {"show_in_pos", true},
                       {"show_on_homepage", id % 5 == 0},
                       {"channels_present", true},
                       {"preparation_station_id", row.station},
                       {"variants", Json::array()},
                       {"option_groups", Json::array()}};
        // The record keeps the image's id and also a copy of its row, the same pair that
        // saveProduct writes, so readers need no lookup in the library.
        if (row.image >= 0) {
            record["media_asset_id"] = media[size_t(row.image)].id;
            record["media"] = mediaRow(media[size_t(row.image)]);
        }
        // Only the two drink categories get sizes and options. Odd ids have three sizes: product 1
        // at 2500 gets variants 11, 12 and 13 at 2500, 3500 and 4500. When the id is also
        // divisible by 3, as for product 3, the largest size is unavailable.
        if (row.category == 1 || row.category == 2) {
            if (id % 2 == 1)
                record["variants"] =
                    Json::array({sizeRow(id * 10 + 1, "صغير", row.price),
                                 sizeRow(id * 10 + 2, "وسط", row.price + 1000),
                                 sizeRow(id * 10 + 3, "كبير", row.price + 2000, id % 3 != 0)});
            // Ids that leave 1 when divided by 3 get two groups, both optional as their minimum is
            // 0. Product 4 has groups 45 and 46 with values 401 to 405 and no sizes, while product
            // 7 has both sizes and groups.
            if (id % 3 == 1)
                record["option_groups"] = Json::array(
                    {group(id * 10 + 5, "نوع الحليب", 0, 1,
                           Json::array({sizeRow(id * 100 + 1, "حليب شوفان", 750),
                                        sizeRow(id * 100 + 2, "حليب لوز", 750),
                                        sizeRow(id * 100 + 3, "Lactose free", 500, false)})),
                     group(id * 10 + 6, "Extras", 0, 3,
                           Json::array({sizeRow(id * 100 + 4, "Extra shot", 1000),
                                        sizeRow(id * 100 + 5, "كراميل", 500)}))});
        }
        // Gives a single record a key that the others lack. The product route returns it with the
        // rest of the record, and saveProduct keeps it as long as the body does not name it.
        if (id == 31)
            record["source_note"] = "Imported from the old till";
        store.products.push_back(std::move(record));
    }
    return store;
}

// A small store for contrast: one category and one product, no stations and a null branch. Its ids
// repeat those of the first store, which is fine because lookups never cross stores.
MenuStore secondStore() {
    MenuStore store;
    store.categories = Json::parse(R"([
        {"id": 1, "name": "Kitchen specials", "slug": "specials", "subtitle": null, "sort_order": 1, "published": true}])");
    store.products.push_back(Json{{"id", 1},
                                  {"name", "Dolma"},
                                  {"description", nullptr},
                                  {"category_id", 1},
                                  {"media_asset_id", nullptr},
                                  {"media", nullptr},
                                  {"price", 9000},
                                  {"sort_order", 1},
                                  {"available", true},
                                  {"published", true},
                                  {"reviewed", true},
                                  {"show_in_pos", true},
                                  {"show_on_homepage", false},
                                  {"channels_present", true},
                                  {"variants", Json::array()},
                                  {"option_groups", Json::array()}});
    return store;
}

// All that the handlers share. After the seeding in installMenuDemo, `media` and `stores` are
// touched only with the mutex held.
struct MenuState {
    std::mutex mutex;
    std::vector<DemoMedia> media; // the library, newest upload first
    // Separate from the stores' counters because the library belongs to no store. The first upload
    // becomes 401.
    long nextMediaId = 400;
    std::map<long, MenuStore> stores;
};

// The message is sent twice: at the top for a general notice, and in `errors` under the name of
// the field it concerns.
FakeResponse invalid(const char* field, const char* message) {
    return FakeResponse::json(422, {{"message", message}, {"errors", {{field, {message}}}}});
}

FakeResponse forbidden() {
    return FakeResponse::json(403, {{"message", "This action is unauthorized."}});
}

FakeResponse notFound() {
    return FakeResponse::json(404, {{"message", "Not found."}});
}

FakeResponse done() {
    return FakeResponse::json(200, {{"ok", true}});
}

// The query text of a form-encoded parameter ("+" a blank, %XX a byte), or none.
std::optional<QString> queryValue(const std::string& query, const std::string& name) {
    size_t start = 0;
    // The bound is inclusive so that an empty query, or an empty last pair after a trailing "&",
    // still gets its pass. The loop ends once `start` is one beyond the size.
    while (start <= query.size()) {
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        const size_t equals = pair.find('=');
        // Without "=", `equals` is npos and the whole pair is the name, so a bare "q" is found
        // with an empty value. Names are compared without decoding, and the first match wins.
        if (pair.substr(0, equals) == name) {
            std::string value =
                equals == std::string::npos ? std::string() : pair.substr(equals + 1);
            // This has to come before the percent decoding, or an encoded plus would become a
            // blank too. "a%2Bb+c" turns into "a%2Bb c" here and then into "a+b c".
            std::replace(value.begin(), value.end(), '+', ' ');
            return QUrl::fromPercentEncoding(QByteArray::fromStdString(value));
        }
        start = end + 1;
    }
    return std::nullopt;
}

// atol stops at the first character that is not a digit, so text after the id does no harm:
// "products/12/archive" after the prefix gives 12. The offset must lie within the path, which the
// route patterns see to by asking for a digit there.
long idAt(const std::string& path, size_t offset) {
    return std::atol(path.c_str() + offset);
}

// Returns a pointer into the store's array, or null for an unknown id. It must not be kept beyond
// a change to the categories.
const Json* categoryOf(const MenuStore& store, long id) {
    for (const Json& row : store.categories)
        if (row.value("id", 0L) == id)
            return &row;
    return nullptr;
}

// The pointer leads into the products vector, so adding or erasing a product, or replacing the
// vector, makes it invalid.
Json* productOf(MenuStore& store, long id) {
    for (Json& record : store.products)
        if (record.value("id", 0L) == id)
            return &record;
    return nullptr;
}

// The short form for lists, without sizes, options or description. The category's name is looked
// up at each call, so a renamed category shows at once; a category that is not found gives null.
Json listRow(const MenuStore& store, const Json& record) {
    const Json* category = categoryOf(store, record.value("category_id", 0L));
    return Json{{"id", record["id"]},
                {"name", record["name"]},
                {"price", record["price"]},
                {"published", record["published"]},
                {"available", record["available"]},
                {"media", record.value("media", Json())},
                {"category", category
                                 ? Json{{"id", (*category)["id"]}, {"name", (*category)["name"]}}
                                 : Json(nullptr)}};
}

Json setupOf(const MenuStore& store, bool manage) {
    Json categories = Json::array();
    for (const Json& row : store.categories) {
        // Works on a copy so that the count never enters the stored row. It is taken afresh on
        // each call and includes unpublished products.
        Json counted = row;
        counted["products_count"] =
            std::count_if(store.products.begin(), store.products.end(), [&](const Json& p) {
                return p.value("category_id", 0L) == row.value("id", 0L);
            });
        categories.push_back(std::move(counted));
    }
    Json permissions = Json::array();
    // A user who cannot manage keeps two of the nine permissions, "products.view" and
    // "categories.view".
    for (const std::string& permission : allPermissions())
        if (manage || permission == "products.view" || permission == "categories.view")
            permissions.push_back(permission);
    return Json{{"permissions", permissions},
                {"categories", categories},
                {"stations", store.stations},
                {"branch_id", store.branchId}};
}

// Ids for rows the editor added, as the service gives them.
void numberRows(MenuStore& store, Json& rows) {
    // A missing list reaches this as null and is left alone, so callers need not check whether the
    // body had one.
    if (!rows.is_array())
        return;
    for (Json& row : rows) {
        if (!row.is_object())
            continue;
        // Rows that already carry an id keep it, so an edited size remains the same row across
        // saves.
        if (!row.contains("id"))
            row["id"] = ++store.nextId;
        // Option groups hold their values in a nested list. One recursion numbers a new group and
        // its new values; variants have no such list and stop here.
        if (row.contains("values"))
            numberRows(store, row["values"]);
    }
}

FakeResponse saveProduct(MenuStore& store, const Json& body, std::optional<long> id,
                         const std::vector<DemoMedia>& media) {
    // The callers parse without exceptions, so broken JSON arrives as a discarded value, which is
    // not an object and ends here with a 422.
    if (!body.is_object())
        return invalid("name", "The request is invalid.");
    if (!body.contains("name") || !body["name"].is_string() ||
        QString::fromStdString(body["name"].get<std::string>()).trimmed().isEmpty())
        return invalid("name", "The name field is required.");
    if (!body.contains("category_id") || !body["category_id"].is_number_integer() ||
        !categoryOf(store, body["category_id"].get<long>()))
        return invalid("category_id", "The selected category is invalid.");
    // A group must be possible to fulfil. With a minimum of 2, a maximum of 3 and a single value
    // it is refused, since two choices could never be made. Missing limits count as 0 and a
    // missing list as empty.
    for (const Json& group : body.value("option_groups", Json::array())) {
        const long minimum = group.value("min_choices", 0L);
        if (minimum > group.value("max_choices", 0L) ||
            minimum > long(group.value("values", Json::array()).size()))
            return invalid("option_groups", "An option group cannot be satisfied.");
    }
    // Looked up only after the checks, so an invalid body for an unknown product is answered with
    // 422, not 404.
    Json* record = id ? productOf(store, *id) : nullptr;
    if (id && !record)
        return notFound();
    if (!record) {
        // Nothing can be refused from here on, so no half-made product is left behind. The pointer
        // is taken after push_back, which may move the vector's storage.
        store.products.push_back(Json{{"id", ++store.nextId}});
        record = &store.products.back();
    }
    // A merge, not a replacement: keys missing from the body keep their stored values, and a new
    // product has just the keys that were sent.
    for (const auto& [key, value] : body.items())
        (*record)[key] = value;
    // The [] adds a null when the key is missing, which numberRows skips.
    numberRows(store, (*record)["variants"]);
    numberRows(store, (*record)["option_groups"]);
    (*record)["media"] = nullptr;
    // The image row is always derived from the id, so whatever the body sent as "media" is
    // dropped. It stays null when the id is null or not in the library.
    if (record->contains("media_asset_id") && (*record)["media_asset_id"].is_number_integer())
        for (const DemoMedia& m : media)
            if (m.id == (*record)["media_asset_id"].get<long>())
                (*record)["media"] = mediaRow(m);
    return FakeResponse::json(id ? 200 : 201, {{"id", (*record)["id"]}});
}

// Creates a category, or replaces the whole row when `id` is given. Unlike saveProduct it does not
// merge, so a key missing from the body is gone after the save.
FakeResponse saveCategory(MenuStore& store, const Json& body, std::optional<long> id) {
    if (!body.is_object())
        return invalid("name", "The request is invalid.");
    // Checked in this order, so when both are missing the answer names "name". Text made of blanks
    // counts as missing.
    for (const char* key : {"name", "slug"})
        if (!body.contains(key) || !body[key].is_string() ||
            QString::fromStdString(body[key].get<std::string>()).trimmed().isEmpty())
            return invalid(key, "This field is required.");
    // Slugs are unique within the store. An edited category is not compared with itself, otherwise
    // saving it with an unchanged slug would fail.
    for (const Json& row : store.categories)
        if (row["slug"] == body["slug"] && (!id || row.value("id", 0L) != *id))
            return invalid("slug", "The URL name is taken.");
    Json row = body;
    // setupOf adds this count to the rows it hands out, so a client may send it back. It is
    // dropped here because a stored count would soon be out of date.
    row.erase("products_count");
    if (id) {
        for (Json& existing : store.categories)
            if (existing.value("id", 0L) == *id) {
                // The id from the path decides, whatever the body says.
                row["id"] = *id;
                existing = row;
                return done();
            }
        return notFound();
    }
    row["id"] = ++store.nextId;
    store.categories.push_back(row);
    return FakeResponse::json(201, {{"id", row["id"]}});
}

// Supplies what a client needs to choose a deleteCategory mode: the products that need a decision
// and the categories that can take them. The category itself is left out, as it is no valid
// target.
FakeResponse categoryProducts(const MenuStore& store, long id) {
    if (!categoryOf(store, id))
        return notFound();
    Json products = Json::array();
    for (const Json& record : store.products)
        if (record.value("category_id", 0L) == id)
            products.push_back({{"id", record["id"]}, {"name", record["name"]}});
    Json others = Json::array();
    for (const Json& row : store.categories)
        if (row.value("id", 0L) != id)
            others.push_back({{"id", row["id"]}, {"name", row["name"]}});
    return FakeResponse::json(200, {{"products", products}, {"other_categories", others}});
}

// Deletes a category once the fate of its products is settled. The first half only fills `fate`
// and may still refuse; the second half applies it and cannot fail on input, so there is no partly
// moved category.
FakeResponse deleteCategory(MenuStore& store, long id, const std::string& rawBody) {
    if (!categoryOf(store, id))
        return notFound();
    // An empty body counts as an empty object, which is enough for a category without products.
    // Unreadable text is not an object and gets a 422.
    const Json body = rawBody.empty() ? Json::object() : Json::parse(rawBody, nullptr, false);
    if (!body.is_object())
        return invalid("mode", "The request is invalid.");
    std::vector<long> linked;
    for (const Json& record : store.products)
        if (record.value("category_id", 0L) == id)
            linked.push_back(record.value("id", 0L));
    const std::string mode = body.value("mode", "");
    // What happens to each linked product: moved to a category, or deleted (0).
    std::map<long, long> fate;
    // With no linked products the mode does not matter; `fate` stays empty and only the category
    // is removed.
    if (linked.empty()) {
    } else if (mode == "move_all") {
        // A missing target becomes 0, which no category has, so the same check refuses it. The
        // category being deleted is refused as well, or its products would point to nothing.
        const long target = body.value("target_category_id", 0L);
        if (target == id || !categoryOf(store, target))
            return invalid("target_category_id", "Please select a target category.");
        for (long product : linked)
            fate[product] = target;
    } else if (mode == "delete_all") {
        for (long product : linked)
            fate[product] = 0;
    } else if (mode == "per_product") {
        // Decisions are keyed by product id written as text, for example {"31": {"action": "move",
        // "target_category_id": 5}, "32": {"action": "delete"}}. Every linked product needs an
        // entry; ids of products outside the category are ignored because only `linked` is walked.
        const Json assignments = body.value("assignments", Json::object());
        for (long product : linked) {
            const std::string key = std::to_string(product);
            if (!assignments.is_object() || !assignments.contains(key))
                return invalid("assignments", "Every product needs a decision.");
            const Json& choice = assignments[key];
            if (choice.value("action", "") == "move") {
                const long target = choice.value("target_category_id", 0L);
                if (target == id || !categoryOf(store, target))
                    return invalid("assignments", "A target category is invalid.");
                fate[product] = target;
            } else {
                // Any action other than "move" leads here and deletes the product.
                fate[product] = 0;
            }
        }
    } else {
        return FakeResponse::json(422, {{"message", "The category still has products."}});
    }
    // Rebuilds the list in its old order. A product without a fate stays as it is, one with a
    // target gets the new category, and one with 0 is left out. In the example above product 31
    // ends up in category 5 and 32 disappears.
    std::vector<Json> kept;
    for (Json& record : store.products) {
        const auto it = fate.find(record.value("id", 0L));
        if (it == fate.end()) {
            kept.push_back(std::move(record));
        } else if (it->second != 0) {
            record["category_id"] = it->second;
            kept.push_back(std::move(record));
        }
    }
    store.products = std::move(kept);
    Json categories = Json::array();
    for (const Json& row : store.categories)
        if (row.value("id", 0L) != id)
            categories.push_back(row);
    store.categories = std::move(categories);
    return done();
}

FakeResponse productsPage(const MenuStore& store, const RecordedRequest& request) {
    // A missing page is 1. Text that is no number converts to 0, and like negative numbers it is
    // raised to 1.
    const int page =
        std::max(1, queryValue(request.query, "page").value_or(QStringLiteral("1")).toInt());
    // Trimmed so that a search of blanks lists everything.
    const QString search = queryValue(request.query, "q").value_or(QString()).trimmed();
    // Holds pointers, so sorting does not move the records themselves. They stay valid because the
    // store does not change while the lock is held.
    std::vector<const Json*> found;
    for (const Json& record : store.products)
        if (search.isEmpty() ||
            QString::fromStdString(record.value("name", "")).contains(search, Qt::CaseInsensitive))
            found.push_back(&record);
    // A product saved without a sort_order counts as 0 and comes before the seeded ones, which
    // start at 1. The order among equal numbers is not defined.
    std::sort(found.begin(), found.end(), [](const Json* a, const Json* b) {
        return a->value("sort_order", 0L) < b->value("sort_order", 0L);
    });
    const DemoPageSlice slice = demoPageSlice(found.size(), page, kPageSize);
    Json items = Json::array();
    for (size_t i = slice.from; i < slice.to; ++i)
        items.push_back(listRow(store, *found[i]));
    return FakeResponse::json(200,
                              {{"items", items}, {"last_page", slice.lastPage}, {"page", page}});
}

std::string imageType(const std::string& bytes) {
    // Searching backwards from position 0 can match only at the very start, so this tests for the
    // PNG signature without scanning the whole file.
    return bytes.rfind("\x89PNG", 0) == 0 ? "image/png" : "image/jpeg";
}

constexpr int kMediaPageSize = 12;
// The limit itself is allowed: 8388608 bytes pass and one more is refused.
constexpr size_t kMaxImageBytes = 8 * 1024 * 1024;

// Pages through the library in its stored order, unpublished images included, since this list is
// for administration.
FakeResponse mediaPage(const MenuState& all, const RecordedRequest& request) {
    const int page =
        std::max(1, queryValue(request.query, "page").value_or(QStringLiteral("1")).toInt());
    const DemoPageSlice slice = demoPageSlice(all.media.size(), page, kMediaPageSize);
    Json items = Json::array();
    for (size_t i = slice.from; i < slice.to; ++i)
        items.push_back(mediaRow(all.media[i]));
    return FakeResponse::json(200,
                              {{"items", items}, {"last_page", slice.lastPage}, {"page", page}});
}

// A new image from the multipart parts "alt" and "image": stored for the run and listed first.
FakeResponse uploadMedia(MenuState& all, const RecordedRequest& request) {
    const RecordedPart* alt = nullptr;
    const RecordedPart* image = nullptr;
    // Parts with other names are ignored. If a name comes twice, the last part counts.
    for (const RecordedPart& part : request.parts) {
        if (part.name == "alt")
            alt = &part;
        else if (part.name == "image")
            image = &part;
    }
    if (!alt || QString::fromStdString(alt->content).trimmed().isEmpty())
        return invalid("alt", "The image description is required.");
    // Measured after conversion to QString, so an Arabic letter counts as one and not as its two
    // UTF-8 bytes. The text is measured as sent, with outer blanks.
    if (QString::fromStdString(alt->content).size() > 200)
        return invalid("alt", "The image description may not be longer than 200 characters.");
    if (!image || image->content.empty())
        return invalid("image", "The image is required.");
    // Checked before the decoding below, so an oversized file is turned away without that work.
    if (image->content.size() > kMaxImageBytes)
        return invalid("image", "The image may not be larger than 8 MB.");
    // Decoding serves only as a test; the bytes are stored as they were sent.
    if (QImage::fromData(QByteArray::fromStdString(image->content)).isNull())
        return invalid("image", "The file is not a readable image.");
    DemoMedia media;
    media.id = ++all.nextMediaId;
    // The id is part of the hashed name, so the same picture uploaded twice gets two different
    // paths and the path lookup stays unambiguous.
    media.path = mediaPath("upload-" + std::to_string(media.id) + "-" +
                           QCryptographicHash::hash(QByteArray::fromStdString(image->content),
                                                    QCryptographicHash::Sha1)
                               .toHex()
                               .toStdString());
    media.alt = alt->content;
    media.bytes = image->content;
    media.kind = "menu";
    media.sortOrder = 0;
    // Puts the newest upload first. This shifts the indexes of the seeded images, which no longer
    // matters because they are used only while the stores are being built.
    all.media.insert(all.media.begin(), media);
    return FakeResponse::json(201, mediaRow(media));
}

// The details of one image; the keys it does not know are ignored.
FakeResponse saveMedia(MenuState& all, long id, const Json& body) {
    const auto at = std::find_if(all.media.begin(), all.media.end(),
                                 [id](const DemoMedia& m) { return m.id == id; });
    if (at == all.media.end())
        return notFound();
    if (!body.is_object())
        return invalid("alt", "The image description is required.");
    // The null default lets a missing key and a value of the wrong type fail in the same check.
    const Json alt = body.value("alt", Json());
    if (!alt.is_string() || QString::fromStdString(alt.get<std::string>()).trimmed().isEmpty())
        return invalid("alt", "The image description is required.");
    // The kind is optional: missing or null leaves the stored one as it is.
    const Json kind = body.value("kind", Json());
    if (!kind.is_null() && (!kind.is_string() || (kind != "gallery" && kind != "menu" &&
                                                  kind != "logo" && kind != "occasion")))
        return invalid("kind", "The selected kind is invalid.");
    // Unlike the kind, the order is required, as a missing one is null and not an integer. Both 0
    // and 10000 are allowed.
    const Json order = body.value("sort_order", Json());
    if (!order.is_number_integer() || order.get<long>() < 0 || order.get<long>() > 10000)
        return invalid("sort_order", "The display order must be between 0 and 10000.");
    // All checks are passed here, so the fields change together or not at all.
    at->alt = alt.get<std::string>();
    if (kind.is_string())
        at->kind = kind.get<std::string>();
    at->sortOrder = order.get<long>();
    // Accepts true or the number 1. Anything else, a missing key included, unpublishes the image,
    // so a client has to send the flag with each save.
    const Json published = body.value("published", Json());
    at->published = (published.is_boolean() && published.get<bool>()) ||
                    (published.is_number_integer() && published.get<long>() == 1);
    return done();
}

} // namespace

// Seeds the state and registers the routes. Each handler holds a share of the state, so it lives
// as long as the service keeps the handlers, and a second call starts from fresh data. The library
// is built first because firstStore copies image rows from it.
void installMenuDemo(FakeService& service, DemoMenuLookup lookup) {
    auto state = std::make_shared<MenuState>();
    state->media = demoMedia();
    state->stores[1] = firstStore(state->media);
    state->stores[2] = secondStore();
    // The image files, uploads included, under their media paths; no token needed.
    service.onPattern("GET", "/media/[a-f0-9]{40}\\.webp", [state](const RecordedRequest& r) {
        // This route does not go through `serve`, so it takes the lock itself; an upload or
        // deletion may be changing the library at the same time.
        std::lock_guard lock(state->mutex);
        for (const DemoMedia& media : state->media)
            if (media.path == r.path)
                return FakeResponse::text(200, media.bytes, imageType(media.bytes));
        return notFound();
    });

    // Every menu call: the caller's store and whether it may change the menu.
    const auto serve = [lookup, state](bool write, auto handler) {
        // Wraps a handler into the form the service expects. The order gives the answers their
        // meaning: 401 for an unknown token comes before 403 for a user who may not write. The
        // lookup runs before the lock is taken.
        return [lookup, state, write, handler](const RecordedRequest& request) {
            const std::optional<DemoMenuUser> who = lookup(demoBearer(request));
            if (!who)
                return demoUnauthenticated();
            if (write && !who->manage)
                return forbidden();
            // Held until the handler has returned, so handlers may use the store and library
            // freely but must not lock the mutex again, as it is not recursive.
            std::lock_guard lock(state->mutex);
            // A store id that was not seeded gets an empty store on its first call, with no
            // categories or products.
            MenuStore& store = state->stores[who->storeId];
            return handler(store, *who, request, *state);
        };
    };
    const std::string prefix = kMenuPrefix;
    // Where the id begins in a path: the prefix has 19 characters, so a product id starts at 28
    // and a category id at 30.
    const size_t productsAt = prefix.size() + std::string("products/").size();
    const size_t categoriesAt = prefix.size() + std::string("categories/").size();

    service.on("GET", prefix + "setup",
               serve(false, [](MenuStore& store, const DemoMenuUser& who, const RecordedRequest&,
                               MenuState&) {
                   return FakeResponse::json(200, setupOf(store, who.manage));
               }));
    service.on("GET", prefix + "products",
               serve(false, [](MenuStore& store, const DemoMenuUser&, const RecordedRequest& r,
                               MenuState&) { return productsPage(store, r); }));
    service.onPattern("GET", prefix + "products/[0-9]+",
                      serve(false, [productsAt](MenuStore& store, const DemoMenuUser&,
                                                const RecordedRequest& r, MenuState&) {
                          const Json* record = productOf(store, idAt(r.path, productsAt));
                          return record ? FakeResponse::json(200, *record) : notFound();
                      }));
    service.on("POST", prefix + "products",
               serve(true, [](MenuStore& store, const DemoMenuUser&, const RecordedRequest& r,
                              MenuState& all) {
                   return saveProduct(store, Json::parse(r.body, nullptr, false), std::nullopt,
                                      all.media);
               }));
    service.onPattern("POST", prefix + "products/[0-9]+",
                      serve(true, [productsAt](MenuStore& store, const DemoMenuUser&,
                                               const RecordedRequest& r, MenuState& all) {
                          return saveProduct(store, Json::parse(r.body, nullptr, false),
                                             idAt(r.path, productsAt), all.media);
                      }));
    service.onPattern("POST", prefix + "products/[0-9]+/archive",
                      serve(true, [productsAt](MenuStore& store, const DemoMenuUser&,
                                               const RecordedRequest& r, MenuState&) {
                          // Archiving only clears the published flag. The product stays in the
                          // lists and can be published again by a save, whereas DELETE removes the
                          // record.
                          Json* record = productOf(store, idAt(r.path, productsAt));
                          if (!record)
                              return notFound();
                          (*record)["published"] = false;
                          return done();
                      }));
    service.onPattern("DELETE", prefix + "products/[0-9]+",
                      serve(true, [productsAt](MenuStore& store, const DemoMenuUser&,
                                               const RecordedRequest& r, MenuState&) {
                          const long id = idAt(r.path, productsAt);
                          const auto at =
                              std::find_if(store.products.begin(), store.products.end(),
                                           [id](const Json& p) { return p.value("id", 0L) == id; });
                          if (at == store.products.end())
                              return notFound();
                          store.products.erase(at);
                          return done();
                      }));
    service.on("POST", prefix + "categories",
               serve(true, [](MenuStore& store, const DemoMenuUser&, const RecordedRequest& r,
                              MenuState&) {
                   return saveCategory(store, Json::parse(r.body, nullptr, false), std::nullopt);
               }));
    service.onPattern("POST", prefix + "categories/[0-9]+",
                      serve(true, [categoriesAt](MenuStore& store, const DemoMenuUser&,
                                                 const RecordedRequest& r, MenuState&) {
                          return saveCategory(store, Json::parse(r.body, nullptr, false),
                                              idAt(r.path, categoriesAt));
                      }));
    service.onPattern("GET", prefix + "categories/[0-9]+/products",
                      serve(false, [categoriesAt](MenuStore& store, const DemoMenuUser&,
                                                  const RecordedRequest& r, MenuState&) {
                          return categoryProducts(store, idAt(r.path, categoriesAt));
                      }));
    service.onPattern("DELETE", prefix + "categories/[0-9]+",
                      serve(true, [categoriesAt](MenuStore& store, const DemoMenuUser&,
                                                 const RecordedRequest& r, MenuState&) {
                          return deleteCategory(store, idAt(r.path, categoriesAt), r.body);
                      }));
    // Image ids start at 25. The media handlers ignore the store they are given and work on the
    // shared library, so a change made from one store shows in the others.
    const size_t mediaAt = prefix.size() + std::string("media/").size();
    service.on("GET", prefix + "media",
               serve(false, [](MenuStore&, const DemoMenuUser&, const RecordedRequest& r,
                               MenuState& all) { return mediaPage(all, r); }));
    service.on("POST", prefix + "media",
               serve(true, [](MenuStore&, const DemoMenuUser&, const RecordedRequest& r,
                              MenuState& all) { return uploadMedia(all, r); }));
    service.onPattern(
        "POST", prefix + "media/[0-9]+",
        serve(true,
              [mediaAt](MenuStore&, const DemoMenuUser&, const RecordedRequest& r, MenuState& all) {
                  return saveMedia(all, idAt(r.path, mediaAt), Json::parse(r.body, nullptr, false));
              }));
    service.onPattern("DELETE", prefix + "media/[0-9]+",
                      serve(true, [mediaAt](MenuStore&, const DemoMenuUser&,
                                            const RecordedRequest& r, MenuState& all) {
                          const long id = idAt(r.path, mediaAt);
                          const auto at =
                              std::find_if(all.media.begin(), all.media.end(),
                                           [id](const DemoMedia& m) { return m.id == id; });
                          if (at == all.media.end())
                              return notFound();
                          // After this the image's path is answered with 404 as well, since the
                          // file route searches the same list.
                          all.media.erase(at);
                          return done();
                      }));
}
