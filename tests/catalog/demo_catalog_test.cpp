// The demo service's menu: what `make demo` serves reads as a catalog, and every image it
// names is served under the store's origin.
#include "catalog/catalog_api.h"
#include "catalog/catalog_local_store.h"
#include "design_system/local_image_cache.h"
#include "support/demo_catalog_routes.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Runs the demo routes on a fake service, downloads the catalog through the real client, checks
// that products refer to listed categories, then resolves the image addresses and fetches them
// through the image cache. The cache settings are static and outlive the test, so they point at a
// temporary directory first and are reset at the end.
TEST(DemoCatalog, ServesABelievableMenuWithItsImages) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    LocalImageCache::configure({root.filePath("images"), {}});
    FakeService service;
    installCatalogDemo(service);

    const OfflineCatalogData catalog =
        runTask(CatalogApi(service.origin()).downloadCatalog(QStringLiteral("demo-token")));
    EXPECT_EQ(catalog.categories.size(), 4);
    QSet<qint64> categories;
    for (const CatalogCategory& category : catalog.categories)
        categories.insert(category.id);
    int withVariants = 0;
    int withoutImage = 0;
    for (const CatalogProduct& product : catalog.items) {
        EXPECT_TRUE(categories.contains(product.categoryId)) << product.name.toStdString();
        // Arabic names throughout.
        EXPECT_TRUE(product.name.front().script() == QChar::Script_Arabic)
            << product.name.toStdString();
        // Counts products that have variants. The bounds below ask for at least two of them and at
        // least one product without, so both kinds of card appear in the menu.
        withVariants += product.variants.isEmpty() ? 0 : 1;
        withoutImage += product.imageUrl ? 0 : 1;
    }
    EXPECT_GE(withVariants, 2);
    EXPECT_LT(withVariants, catalog.items.size());
    EXPECT_EQ(withoutImage, 1);

    const QStringList addresses =
        SharedPrefsCatalogStore::imageAddresses(catalog, service.origin());
    EXPECT_GE(addresses.size(), 5);
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_TRUE(address.startsWith(service.origin().toString() + "/media/"));
        // QImage::fromData gives a null image for bytes it cannot decode, so an empty or non-image
        // body fails here too.
        const QByteArray bytes =
            runTask(LocalImageCache::load(address, QStringLiteral("demo-token"), service.origin()));
        EXPECT_FALSE(QImage::fromData(bytes).isNull());
    }
    LocalImageCache::configure({});
}
