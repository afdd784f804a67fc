#include "d88/track_index.h"

#include <chrono>
#include <cstring>

namespace d88 {

namespace {

TrackIndex indexes[kTrackIndexes];
std::uint64_t useClock = 0;
std::uint64_t ownerCount = 0;
std::uint64_t hashKey = 0;

// A bijection of 64-bit values that spreads every input bit over the output.
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// The image chooses its sector IDs, so a fixed hash would let an image put
// 65,535 of them into one cluster of slots and make every lookup pass them
// all. The key differs between runs: the time and the stack's address.
std::uint64_t chooseHashKey() {
    const std::uint64_t time =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const int local = 0;
    return mix(time ^ mix(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&local)))) | 1u;
}

}  // namespace

std::uint64_t newIndexOwner() { return ++ownerCount; }

TrackIndex& trackIndexFor(std::uint64_t owner, std::int64_t start) {
    ++useClock;
    TrackIndex* oldest = &indexes[0];
    for (TrackIndex& index : indexes) {
        if (index.holds(owner, start)) {
            index.lastUse = useClock;
            return index;
        }
        if (index.lastUse < oldest->lastUse) {
            oldest = &index;
        }
    }
    oldest->begin(owner, start);
    oldest->lastUse = useClock;
    return *oldest;
}

void TrackIndex::begin(std::uint64_t owner, std::int64_t start) {
    if (hashKey == 0) {
        hashKey = chooseHashKey();
    }
    owner_ = owner;
    start_ = start;
    entryCount_ = 0;
    hashed_ = false;
    hasLast_ = false;
    next = start;
    passed = 0;
    ended = false;
}

std::uint32_t TrackIndex::home(std::uint32_t id) const {
    return static_cast<std::uint32_t>(mix(id ^ hashKey)) & static_cast<std::uint32_t>(slotCount_ - 1);
}

std::int64_t TrackIndex::find(std::uint32_t id) {
    if (!hashed_) {
        if (entryCount_ == 0) {
            return -1;  // a first lookup: the walk will tell
        }
        std::int32_t slotCount = kLeastIndexSlots;
        while (slotCount < 2 * entryCount_) {
            slotCount *= 2;
        }
        fill(slotCount);
    }
    const std::uint32_t mask = static_cast<std::uint32_t>(slotCount_ - 1);
    for (std::uint32_t slot = home(id); slots_[slot] != 0; slot = (slot + 1) & mask) {
        if (slots_[slot] >> 32 == id) {
            return static_cast<std::int64_t>(slots_[slot] & 0xFFFFFFFFu) - 1;
        }
    }
    return -1;
}

bool TrackIndex::insert(std::uint64_t entry) {
    const std::uint32_t id = static_cast<std::uint32_t>(entry >> 32);
    const std::uint32_t mask = static_cast<std::uint32_t>(slotCount_ - 1);
    std::uint32_t slot = home(id);
    for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
        if (slots_[slot] >> 32 == id) {
            return false;  // an earlier record of this ID is in
        }
    }
    slots_[slot] = entry;
    return true;
}

// Entries of one ID after the first (a walk's appends keep them) stay out.
void TrackIndex::fill(std::int32_t slotCount) {
    slotCount_ = slotCount;
    std::memset(slots_, 0, sizeof slots_[0] * static_cast<std::size_t>(slotCount_));
    for (std::int32_t i = 0; i < entryCount_; ++i) {
        insert(entries_[i]);
    }
    hashed_ = true;
}

void TrackIndex::addNew(std::uint32_t id, std::int64_t position) {
    hasLast_ = true;
    lastId_ = id;
    // Positions the reader reads lie below 2^31; a walk adds no more records
    // than kMaxIndexEntries.
    if (entryCount_ == kMaxIndexEntries || position < 0 || position >= 0xFFFFFFFF) {
        return;
    }
    const std::uint64_t entry = static_cast<std::uint64_t>(id) << 32 | static_cast<std::uint64_t>(position + 1);
    if (hashed_ && !insert(entry)) {
        return;
    }
    entries_[entryCount_] = entry;
    ++entryCount_;
    if (hashed_ && 2 * entryCount_ > slotCount_) {
        fill(2 * slotCount_);
    }
}

}  // namespace d88
