// A track built to make sector lookup slow: `fillers` records (kChainLength
// unless told) whose ID matches nothing, then the track's 16 real sectors,
// every count field at its maximum so that no count ends the walk early. The
// fillers share one ID, or with `idEach` each has one of its own (H is 0xFF,
// which no wanted sector has).
#ifndef BENCH_HOSTILE_H
#define BENCH_HOSTILE_H

#include "tests/support/d88_builder.h"

namespace bench {

constexpr int kChainLength = 4096;

inline fixture::Track hostileTrack(int track, int fillers = kChainLength, bool idEach = false) {
    fixture::Track t;
    fixture::Sector filler;
    filler.c = 0xFF;
    filler.h = 0xFF;
    filler.r = 0xFF;
    filler.n = 0xFF;
    filler.count = 0xFFFF;
    t.sectors.assign(static_cast<std::size_t>(fillers), filler);
    for (int i = 0; idEach && i < fillers; ++i) {
        t.sectors[static_cast<std::size_t>(i)].c = static_cast<std::uint8_t>(i);
        t.sectors[static_cast<std::size_t>(i)].r = static_cast<std::uint8_t>(i >> 8);
    }
    for (fixture::Sector s : fixture::standardTrack(track).sectors) {
        s.count = 0xFFFF;
        t.sectors.push_back(s);
    }
    return t;
}

}  // namespace bench

#endif
