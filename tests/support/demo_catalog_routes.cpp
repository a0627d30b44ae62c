/*
 * Provides a fixed menu and draws the product pictures it refers to, so the demo needs no image
 * files. The menu is parsed afresh for each download and stamped with the demo clock, while the
 * pictures are painted once and kept until the process ends. The two are tied by path alone: an
 * image_url must equal the path built from a picture's name. The download wants a bearer header,
 * the pictures do not.
 */
#include "support/demo_catalog_routes.h"

#include "support/demo_clock.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <map>
#include <string>

namespace {

struct DemoImage {
    // Becomes part of the path: latte is served as /media/demo-latte.png, and the menu must spell
    // it the same way.
    const char* name;
    // These colours carry their opacity in the highest byte, which fromRgba keeps, so each value
    // begins with FF to be opaque.
    QRgb top;
    QRgb bottom;
    QRgb accent;
};

// Drawn once: a plate on a coloured ground, different for each product family.
const std::map<std::string, std::string>& demoImages() {
    // The lambda runs on the first call only; later calls return a reference to the same finished
    // map.
    static const std::map<std::string, std::string> images = [] {
        const DemoImage kinds[] = {
            {"espresso", 0xFF3B2416, 0xFF1A0F08, 0xFFC68B59},
            {"latte", 0xFF8D6E63, 0xFF4E342E, 0xFFF5E6D3},
            {"karak", 0xFFB7791F, 0xFF744210, 0xFFFBD38D},
            {"lemon-mint", 0xFF2F855A, 0xFF22543D, 0xFFF6E05E},
            {"iced-mocha", 0xFF5D4037, 0xFF263238, 0xFFD7CCC8},
            {"kunafa", 0xFFDD6B20, 0xFF9C4221, 0xFFFEEBC8},
            {"cheesecake", 0xFFE53E3E, 0xFF742A2A, 0xFFFFF5F5},
            {"shakshuka", 0xFFC53030, 0xFF63171B, 0xFFF6AD55},
            {"falafel", 0xFF975A16, 0xFF5F370E, 0xFF9AE6B4},
        };
        std::map<std::string, std::string> out;
        for (const DemoImage& kind : kinds) {
            // A new QImage has undefined pixels, so the fill over the whole rectangle must come
            // before the plate and the food.
            QImage image(480, 360, QImage::Format_ARGB32);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            QLinearGradient ground(0, 0, 480, 360);
            ground.setColorAt(0, QColor::fromRgba(kind.top));
            ground.setColorAt(1, QColor::fromRgba(kind.bottom));
            painter.fillRect(image.rect(), ground);
            painter.setPen(Qt::NoPen);
            // Slightly see-through at 230 of 255, so the ground's colour tints the plate.
            painter.setBrush(QColor(255, 255, 255, 230));
            painter.drawEllipse(QPointF(240, 190), 150, 120);
            // Centred 5 pixels above the middle of the food's ellipse, which sets the bright spot
            // a little high.
            QRadialGradient food(QPointF(240, 180), 95);
            food.setColorAt(0, QColor::fromRgba(kind.accent));
            food.setColorAt(1, QColor::fromRgba(kind.top));
            painter.setBrush(food);
            painter.drawEllipse(QPointF(240, 185), 100, 78);
            // Painting has to be finished before the image is encoded below.
            painter.end();
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // The buffer writes into bytes, which holds the whole PNG when this returns.
            image.save(&buffer, "PNG");
            out[std::string("/media/demo-") + kind.name + ".png"] = bytes.toStdString();
        }
        return out;
    }();
    return images;
}

} // namespace

Json demoCatalogJson() {
    // Optional keys are left out rather than set to null: item 104 has neither image_url nor
    // variants. Where an item has variants, the first one's price equals the item's own, as with
    // 2500 for item 101.
    Json catalog = Json::parse(R"({
  "cafe_id": 1, "cafe_name": "مقهى كافلورا التجريبي", "version": 7,
  "synced_at": "",
  "categories": [
    {"id": 1, "name": "مشروبات ساخنة", "slug": "hot-drinks"},
    {"id": 2, "name": "مشروبات باردة", "slug": "cold-drinks"},
    {"id": 3, "name": "حلويات", "slug": "desserts"},
    {"id": 4, "name": "فطور", "slug": "breakfast"}
  ],
  "items": [
    {"id": 101, "category_id": 1, "name": "إسبريسو", "price": 2500,
     "description": "جرعة مركزة من حبوب البن المحمصة محلياً",
     "image_url": "/media/demo-espresso.png",
     "variants": [{"id": 1, "name": "مفرد", "price": 2500}, {"id": 2, "name": "دبل", "price": 3500}]},
    {"id": 102, "category_id": 1, "name": "لاتيه", "price": 4000,
     "description": "إسبريسو مع حليب مبخر ورغوة ناعمة",
     "image_url": "/media/demo-latte.png",
     "variants": [{"id": 3, "name": "صغير", "price": 4000}, {"id": 4, "name": "وسط", "price": 4500},
                  {"id": 5, "name": "كبير", "price": 5250.5}]},
    {"id": 103, "category_id": 1, "name": "شاي كرك", "price": 1500,
     "description": "شاي بالحليب والهيل والزعفران", "image_url": "/media/demo-karak.png"},
    {"id": 104, "category_id": 1, "name": "قهوة عربية", "price": 2000,
     "description": "قهوة شقراء بالهيل تقدم مع التمر"},
    {"id": 201, "category_id": 2, "name": "ليمون بالنعناع", "price": 3000,
     "description": "ليمون طازج مع نعناع مثلج", "image_url": "/media/demo-lemon-mint.png"},
    {"id": 202, "category_id": 2, "name": "موكا مثلجة", "price": 5000,
     "image_url": "/media/demo-iced-mocha.png",
     "variants": [{"id": 6, "name": "وسط", "price": 5000}, {"id": 7, "name": "كبير", "price": 6000}]},
    {"id": 301, "category_id": 3, "name": "كنافة نابلسية", "price": 6000,
     "description": "كنافة بالجبن مع القطر والفستق", "image_url": "/media/demo-kunafa.png"},
    {"id": 302, "category_id": 3, "name": "تشيز كيك التوت", "price": 5500,
     "image_url": "/media/demo-cheesecake.png",
     "variants": [{"id": 8, "name": "قطعة", "price": 5500}, {"id": 9, "name": "كيكة كاملة", "price": 42000}]},
    {"id": 401, "category_id": 4, "name": "شكشوكة", "price": 7000,
     "description": "بيض مع طماطم وفلفل وخبز التنور", "image_url": "/media/demo-shakshuka.png"},
    {"id": 402, "category_id": 4, "name": "صحن فلافل", "price": 4500,
     "description": "فلافل مقرمشة مع الحمص والمخللات", "image_url": "/media/demo-falafel.png"}
  ]})");
    // Synced as it is asked for, whatever day the demo runs on.
    catalog["synced_at"] = demoIso(demoNow());
    return catalog;
}

void installCatalogDemo(FakeService& service) {
    service.on("GET", "/api/v1/catalog/download", [](const RecordedRequest& request) {
        // Starting rfind at position 0 makes it a test of the prefix; it does not search the rest
        // of the header.
        if (request.header("authorization").rfind("Bearer ", 0) != 0)
            return FakeResponse::json(401, Json{{"message", "Unauthenticated."}});
        return FakeResponse::json(200, demoCatalogJson());
    });
    // This first use of demoImages does all the drawing, so the cost falls on installation and not
    // on a request. Each path then answers with fixed bytes.
    for (const auto& [path, bytes] : demoImages())
        service.on("GET", path, FakeResponse::text(200, bytes, "image/png"));
}
