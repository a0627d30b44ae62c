// What reading one service answer costs when one object in it has many members: 10,000 and
// 100,000 ("k0":0,...), the shape of a large hostile or broken answer. The time is the whole
// read of the text through the app's one JSON parse, tree included; the text is built before
// the clock runs.
#include "run_benchmarks.h"
#include "shared/json.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray manyMembers(int count) {
    QByteArray text("{");
    for (int n = 0; n < count; ++n)
        text += "\"k" + QByteArray::number(n) + "\":" + QByteArray::number(n) + ',';
    text.back() = '}';
    return text;
}

void BM_JsonParseManyMembers(benchmark::State& state) {
    const QByteArray text = manyMembers(int(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        const Json value = json::parse(text);
        size = value.size();
        benchmark::DoNotOptimize(size);
    }
    if (size != std::size_t(state.range(0)))
        state.SkipWithError("the members did not all read");
}

BENCHMARK(BM_JsonParseManyMembers)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
