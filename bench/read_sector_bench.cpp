// How long one step along a track's chain of sector records takes when the
// wanted sector stands at the end of a long chain, and how long a lookup
// takes that the last walk's notes answer.
//
// The reader keeps the notes of the last walk only, so the walks are
// measured over tracks visited in turn: every lookup is a fresh walk. The
// chains' records all have one ID, or each an ID of its own. The image is
// mapped, as the command maps it.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/hostile.h"
#include "d88/d88_image.h"
#include "tests/support/run.h"

namespace {

constexpr int kTracks = 4;

enum Shape { kOneId, kIdEach };

struct Bench {
    fixture::TempDir dir;
    D88Image image;

    bool open(Shape shape) {
        fixture::Disk disk;
        for (int t = 0; t < kTracks; ++t) {
            disk.tracks[t] = bench::hostileTrack(t);
            if (shape == kIdEach) {
                for (int i = 0; i < bench::kChainLength; ++i) {
                    disk.tracks[t].sectors[static_cast<std::size_t>(i)].r = static_cast<std::uint8_t>(i);
                    disk.tracks[t].sectors[static_cast<std::size_t>(i)].c = static_cast<std::uint8_t>(100 + (i >> 8));
                }
            }
        }
        const std::string path = dir.file("chain.d88");
        fixture::writeFile(path, fixture::buildDisk(disk));
        return image.open(path.c_str()) && image.selectDisk(0);
    }
};

void BM_WalkToTheEndOfAChain(benchmark::State& state) {
    Bench bench;
    if (!bench.open(static_cast<Shape>(state.range(0)))) {
        state.SkipWithError("cannot open the image");
        return;
    }
    std::uint8_t buffer[256];
    const std::int32_t steps = bench::kChainLength + 16;  // records passed to reach R16
    int track = 0;
    for (auto _ : state) {
        if (bench.image.readSector(track, track / 2, track % 2, 16, 1, buffer, 256) != 256) {
            state.SkipWithError("sector not found");
            break;
        }
        benchmark::DoNotOptimize(buffer);
        track = (track + 1) % kTracks;
    }
    state.counters["ns_per_record_step"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * steps,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WalkToTheEndOfAChain)
    ->ArgNames({"ids"})
    ->Arg(kOneId)
    ->Arg(kIdEach)
    ->Unit(benchmark::kMicrosecond);

void BM_LookupFromTheNotes(benchmark::State& state) {
    Bench bench;
    if (!bench.open(kOneId)) {
        state.SkipWithError("cannot open the image");
        return;
    }
    std::uint8_t buffer[256];
    for (auto _ : state) {
        if (bench.image.readSector(0, 0, 0, 16, 1, buffer, 256) != 256) {
            state.SkipWithError("sector not found");
            break;
        }
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_LookupFromTheNotes);

}  // namespace

BENCHMARK_MAIN();
