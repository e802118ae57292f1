// Recording an event costs the caller one add and one save of the whole queue on the main thread,
// and sending builds one batch body; both must stay cheap with a full queue.
#include "PelloroCore/ReportJson.h"
#include "PelloroCore/ReportQueue.h"

#include <benchmark/benchmark.h>

namespace {

using namespace pelloro;

ReportEvent sampleEvent(int n) {
    return {
        ReportEvent::Level::warn,
        "update download failed",
        Date{std::chrono::seconds(1'772'000'000 + n)},
        {{"to", "1.4 (57)"}, {"status", 404}, {"n", n}},
        ReportError{"NSURLErrorDomain", -1001, "The request timed out.", "NSPOSIXErrorDomain 60: timed out"}};
}

ReportQueue fullQueue() {
    ReportQueue queue;
    for (int n = 0; n < int(ReportQueue::capacity); ++n)
        queue.add(sampleEvent(n));
    return queue;
}

// The steady state of a long offline spell: every add pushes the oldest event out.
void AddToFullQueue(benchmark::State& state) {
    auto queue = fullQueue();
    auto event = sampleEvent(0);
    for (auto _ : state) {
        queue.add(event);
        benchmark::DoNotOptimize(queue.events.data());
    }
}

void BatchBody(benchmark::State& state) {
    auto queue = fullQueue();
    AppFacts app{"1.4", "57", "14.5.0"};
    for (auto _ : state)
        benchmark::DoNotOptimize(queue.body(app, "2F1C7B0E-5A4D-4C59-9C3B-0A6B7E1D2F3A"));
}

// What the reporter writes after every event.
void SaveFullQueue(benchmark::State& state) {
    auto queue = fullQueue();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReportJson::encode(queue));
}

void ReadFullQueue(benchmark::State& state) {
    auto text = ReportJson::encode(fullQueue());
    for (auto _ : state)
        benchmark::DoNotOptimize(ReportJson::decode<ReportQueue>(text));
}

} // namespace

BENCHMARK(AddToFullQueue);
BENCHMARK(BatchBody)->Unit(benchmark::kMicrosecond);
BENCHMARK(SaveFullQueue)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadFullQueue)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
