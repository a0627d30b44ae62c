/*
 * Keeps catalogues as JSON text in key-value preferences, one entry per store id plus the id saved
 * last, and loads their images ahead of use. Saving and loading meet only in those keys, and a
 * missing or damaged record loads as nothing. Prewarming turns image references into distinct
 * absolute addresses and starts them in batches; a shared gate holds back the next batch until the
 * current one has ended.
 */
#include "catalog/catalog_local_store.h"

#include "design_system/local_image_cache.h"
#include "platform/preferences.h"
#include "shared/errors.h"

#include <QSet>
#include <QTimer>
#include <coroutine>
#include <memory>

namespace {

// Shares ownership of the preferences, so they live at least as long as the store using them.
class PreferencesAdapter : public CatalogPreferences {
public:
    explicit PreferencesAdapter(std::shared_ptr<Preferences> preferences)
        : preferences_(std::move(preferences)) {}

    std::optional<QString> getString(const QString& key) const override {
        return preferences_->getString(key);
    }
    std::optional<qint64> getInt(const QString& key) const override {
        return preferences_->getInt(key);
    }
    void setString(const QString& key, const QString& value) override {
        preferences_->setString(key, value);
    }
    void setInt(const QString& key, qint64 value) override { preferences_->setInt(key, value); }

private:
    std::shared_ptr<Preferences> preferences_;
};

// Counts the loads of one batch down; the batch's waiter resumes when the last one ends.
struct BatchGate {
    int pending = 0;
    std::coroutine_handle<> waiter;

    void done() {
        // With three loads the count goes 2, 1, 0 and only the last resumes the waiter. If all end
        // before anyone waits, there is no handle to resume, and await_ready then sees 0 and does
        // not suspend.
        if (--pending > 0 || !waiter)
            return;
        // From the event loop: the finishing load is still on the stack here.
        QTimer::singleShot(0, [handle = std::exchange(waiter, {})] { handle.resume(); });
    }
};

struct BatchAwaiter {
    std::shared_ptr<BatchGate> gate;
    bool await_ready() const noexcept { return gate->pending == 0; }
    void await_suspend(std::coroutine_handle<> waiter) { gate->waiter = waiter; }
    void await_resume() const noexcept {}
};

// Takes its arguments by value because the coroutine outlives the loop that starts it; references
// could dangle after the first suspension.
QCoro::Task<> loadOne(QString address, QString token, QUrl origin,
                      std::shared_ptr<BatchGate> gate) {
    try {
        co_await LocalImageCache::load(address, token, origin);
    } catch (...) {
        // A failed image counts as an empty result; the batch goes on.
    }
    // Must be reached after a failure too, or the count would stay above 0 and the batch would
    // wait for ever.
    gate->done();
}

} // namespace

std::shared_ptr<CatalogPreferences>
CatalogPreferences::over(std::shared_ptr<Preferences> preferences) {
    return std::make_shared<PreferencesAdapter>(std::move(preferences));
}

QString SharedPrefsCatalogStore::catalogKey(qint64 storeId) {
    return QStringLiteral("kavlora.catalog.") + QString::number(storeId);
}

SharedPrefsCatalogStore::SharedPrefsCatalogStore(std::shared_ptr<Preferences> preferences)
    : preferences_(CatalogPreferences::over(std::move(preferences))) {}

SharedPrefsCatalogStore::SharedPrefsCatalogStore(std::shared_ptr<CatalogPreferences> preferences)
    : preferences_(std::move(preferences)) {}

QCoro::Task<> SharedPrefsCatalogStore::saveCatalog(OfflineCatalogData catalog) const {
    const QString text = json::dump(catalog.toJson());
    const auto preferences = preferences_;
    preferences->setString(catalogKey(catalog.cafeId), text);
    // Written after the text, so the latest id does not name an entry that has yet to be stored.
    // Ids below 1 never become the latest.
    if (catalog.cafeId > 0)
        preferences->setInt(QString::fromLatin1(kLatestKey), catalog.cafeId);
    co_return;
}

QCoro::Task<std::optional<OfflineCatalogData>>
SharedPrefsCatalogStore::loadCatalog(qint64 storeId) const {
    const auto preferences = preferences_;
    qint64 id = storeId;
    // An id below 1 asks for the catalogue saved last: after saving store 7, loading 0 reads the
    // entry of 7. With nothing saved the id becomes 0 and the result is empty.
    if (id < 1)
        id = preferences->getInt(QString::fromLatin1(kLatestKey)).value_or(0);
    if (id <= 0)
        co_return std::nullopt;
    const std::optional<QString> text = preferences->getString(catalogKey(id));
    if (!text || text->isEmpty())
        co_return std::nullopt;
    // Decoding can throw on a field of the wrong type; that counts as no catalogue, just like
    // unreadable JSON.
    try {
        const std::optional<Json> value = json::tryParse(*text);
        if (!value || !value->is_object())
            co_return std::nullopt;
        co_return OfflineCatalogData::fromJson(*value);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

std::optional<QString> SharedPrefsCatalogStore::resolveImageAddress(const QString& imageUrl,
                                                                    const QUrl& origin) {
    if (imageUrl.isEmpty())
        return std::nullopt;
    const QUrl reference(imageUrl, QUrl::StrictMode);
    if (!reference.isValid())
        return std::nullopt;
    // A relative reference takes the origin's scheme and host, while an absolute one keeps its
    // own.
    const QUrl resolved = origin.resolved(reference);
    if (!resolved.isValid())
        return std::nullopt;
    return resolved.toString(QUrl::FullyEncoded);
}

QStringList SharedPrefsCatalogStore::imageAddresses(const OfflineCatalogData& catalog,
                                                    const QUrl& origin) {
    QStringList addresses;
    // Duplicates are judged after resolving, so a relative and an absolute spelling of one image
    // load once; the list keeps the order of first appearance.
    QSet<QString> seen;
    for (const CatalogProduct& product : catalog.items) {
        if (!product.imageUrl)
            continue;
        // One bad address (a damaged record) must not keep the other images from loading.
        const std::optional<QString> address = resolveImageAddress(*product.imageUrl, origin);
        if (!address || seen.contains(*address))
            continue;
        seen.insert(*address);
        addresses.append(*address);
    }
    return addresses;
}

QCoro::Task<> SharedPrefsCatalogStore::prewarmImages(OfflineCatalogData catalog, QUrl origin,
                                                     QString token) {
    const QStringList addresses = imageAddresses(catalog, origin);
    for (qsizetype start = 0; start < addresses.size(); start += kPrewarmBatch) {
        // The last batch may be short: with a batch size of 4, ten addresses would run as 4, 4 and
        // 2.
        const qsizetype end = std::min<qsizetype>(start + kPrewarmBatch, addresses.size());
        auto gate = std::make_shared<BatchGate>();
        // Set in full before any load starts, because a load may finish at once and count down
        // inside the loop.
        gate->pending = int(end - start);
        // Each load runs on by itself (a dropped QCoro task keeps running); the gate tells
        // when the whole batch has ended.
        for (qsizetype i = start; i < end; ++i)
            loadOne(addresses[i], token, origin, gate);
        // Named first: g++ 12 destroys a temporary of a co_await expression twice, and with
        // it a reference to the gate.
        BatchAwaiter batch{gate};
        co_await batch;
    }
}
