// What one small preference read or write costs on the UI thread beside the caches the store
// holds: 0, 1 MB and 13 MB of cached values (offline catalogs, the commissary copy, the
// overview cache), in a store on disk as the app opens it.
//
// Get: one getBool of a key set before. GetAfterOtherWrite: the same, after another instance
// on the same store (standing for a second app process) has set some other key. Set: one
// setInt of a key of its own. The times are the call's own (manual timing around the one
// call); the store is filled before the clock runs. Only the public Preferences interface is
// used, so the same source measures any store behind it.
#include "platform/preferences.h"
#include "run_benchmarks.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr qsizetype kMegabyte = 1024 * 1024;

// 1 MB (UTF-8) of JSON text in the shape of a cached list: quotes, Arabic names, numbers.
QString cachedList(int seed) {
    const QByteArray name = QStringLiteral("مادة رقم ").toUtf8();
    QByteArray text("[");
    for (int n = 0; text.size() < kMegabyte - 100; ++n)
        text += "{\"id\":" + QByteArray::number(seed * 100000 + n) + ",\"name\":\"" + name +
                QByteArray::number(n) + "\",\"stock\":" + QByteArray::number(n % 97) + ".5},";
    text.back() = ']';
    return QString::fromUtf8(text);
}

struct Store {
    QTemporaryDir folder;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<Preferences> other;

    explicit Store(int megabytes) {
        const QString path = folder.filePath(QStringLiteral("preferences"));
        preferences = Preferences::open(path);
        preferences->update([&](Preferences::Edit& edit) {
            for (int n = 0; n < megabytes; ++n)
                edit.setString(QStringLiteral("bench.cache.%1").arg(n), cachedList(n));
        });
        preferences->setBool(QStringLiteral("app.darkMode"), true);
        preferences->setString(QStringLiteral("app.language"), QStringLiteral("ar"));
        other = Preferences::open(path);
    }
};

template <class Step> void timeEach(benchmark::State& state, Step step) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_PreferencesGet(benchmark::State& state) {
    Store store(int(state.range(0)));
    bool all = true;
    store.preferences->getBool(QStringLiteral("app.darkMode"));
    timeEach(state, [&] {
        all = all && store.preferences->getBool(QStringLiteral("app.darkMode")) == true;
    });
    if (!all)
        state.SkipWithError("the value did not read back");
}

void BM_PreferencesGetAfterOtherWrite(benchmark::State& state) {
    Store store(int(state.range(0)));
    bool all = true;
    qint64 n = 0;
    for (auto _ : state) {
        store.other->setInt(QStringLiteral("bench.other"), ++n);
        const auto start = std::chrono::steady_clock::now();
        all = all && store.preferences->getBool(QStringLiteral("app.darkMode")) == true;
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    if (!all)
        state.SkipWithError("the value did not read back");
}

void BM_PreferencesSet(benchmark::State& state) {
    Store store(int(state.range(0)));
    qint64 n = 0;
    timeEach(state, [&] { store.preferences->setInt(QStringLiteral("update.snooze.bench"), ++n); });
    if (store.preferences->getInt(QStringLiteral("update.snooze.bench")) != n)
        state.SkipWithError("the value did not read back");
}

void registerAll() {
    for (const auto& [name, run] :
         {std::pair{"BM_PreferencesGet", &BM_PreferencesGet},
          std::pair{"BM_PreferencesGetAfterOtherWrite", &BM_PreferencesGetAfterOtherWrite},
          std::pair{"BM_PreferencesSet", &BM_PreferencesSet}}) {
        for (const int megabytes : {0, 1, 13})
            benchmark::RegisterBenchmark(name, run)
                ->Arg(megabytes)
                ->UseManualTime()
                ->MinTime(0.5)
                ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv, registerAll);
}
