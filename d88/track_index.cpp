#include "d88/track_index.h"

#include <cstring>
#include <ctime>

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
// all. The key differs between runs: the time, the processor time used so
// far and the stack's address (which the system places anew for every
// process). Only the C library is asked, so that the tool needs no other.
std::uint64_t chooseHashKey() {
    const std::uint64_t time = static_cast<std::uint64_t>(std::time(nullptr)) << 20 ^
                               static_cast<std::uint64_t>(std::clock());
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
    hashedCount_ = 0;
    slotCount_ = 0;
    looksSinceTakingIn_ = 0;
    hasLast_ = false;
    next = start;
    passed = 0;
    ended = false;
}

std::uint32_t TrackIndex::home(std::uint32_t id) const {
    return static_cast<std::uint32_t>(mix(id ^ hashKey)) & static_cast<std::uint32_t>(slotCount_ - 1);
}

std::int64_t TrackIndex::find(std::uint32_t id) {
    // The table holds the first records walked, so what it finds comes
    // before anything walked since.
    const std::int64_t hashed = findHashed(id);
    if (hashed >= 0 || entryCount_ == hashedCount_) {
        return hashed;
    }
    // Records walked since the table was last brought up to date: looking
    // through them costs about a thirtieth of putting them in the table, so
    // a few lookups look, and the table takes them in only when lookups go
    // on coming. A track that few lookups come back to (as a file whose
    // next sector is missing) never pays for hashing a long walk.
    if (entryCount_ - hashedCount_ > kLeastPending && looksSinceTakingIn_ < kLooksBeforeTakingIn) {
        ++looksSinceTakingIn_;
        for (std::int32_t i = hashedCount_; i < entryCount_; ++i) {
            if (entries_[i] >> 32 == id) {
                return static_cast<std::int64_t>(entries_[i] & 0xFFFFFFFFu) - 1;
            }
        }
        return -1;
    }
    takeInWalked();
    return findHashed(id);
}

std::int64_t TrackIndex::findHashed(std::uint32_t id) const {
    if (slotCount_ == 0) {
        return -1;
    }
    const std::uint32_t mask = static_cast<std::uint32_t>(slotCount_ - 1);
    for (std::uint32_t slot = home(id); slots_[slot] != 0; slot = (slot + 1) & mask) {
        if (slots_[slot] >> 32 == id) {
            return static_cast<std::int64_t>(slots_[slot] & 0xFFFFFFFFu) - 1;
        }
    }
    return -1;
}

void TrackIndex::takeInWalked() {
    looksSinceTakingIn_ = 0;
    // The table grows to stay at most half full.
    std::int32_t slotCount = slotCount_ > kLeastIndexSlots ? slotCount_ : kLeastIndexSlots;
    while (slotCount < 2 * entryCount_) {
        slotCount *= 2;
    }
    if (slotCount != slotCount_) {
        fill(slotCount);
        return;
    }
    for (; hashedCount_ < entryCount_; ++hashedCount_) {
        insert(entries_[hashedCount_]);
    }
}

void TrackIndex::insert(std::uint64_t entry) {
    const std::uint32_t id = static_cast<std::uint32_t>(entry >> 32);
    const std::uint32_t mask = static_cast<std::uint32_t>(slotCount_ - 1);
    std::uint32_t slot = home(id);
    for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
        if (slots_[slot] >> 32 == id) {
            return;  // an earlier record of this ID is in
        }
    }
    slots_[slot] = entry;
}

// Entries of one ID after the first stay out: the table keeps the first.
void TrackIndex::fill(std::int32_t slotCount) {
    slotCount_ = slotCount;
    std::memset(slots_, 0, sizeof slots_[0] * static_cast<std::size_t>(slotCount_));
    for (hashedCount_ = 0; hashedCount_ < entryCount_; ++hashedCount_) {
        insert(entries_[hashedCount_]);
    }
}

void TrackIndex::addNew(std::uint32_t id, std::int64_t position) {
    hasLast_ = true;
    lastId_ = id;
    // Positions the reader reads lie below 2^31; a walk adds no more records
    // than kMaxIndexEntries.
    if (entryCount_ == kMaxIndexEntries || position < 0 || position >= 0xFFFFFFFF) {
        return;
    }
    entries_[entryCount_] = static_cast<std::uint64_t>(id) << 32 | static_cast<std::uint64_t>(position + 1);
    ++entryCount_;
}

}  // namespace d88
