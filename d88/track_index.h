// Where the records of one walk along a track lie, by sector ID, so that a
// track is walked at most once however many of its sectors are looked up.
//
//   walk:     start ──> record 0 ──> record 1 ──> ... ──> next (not yet walked)
//   entry:    sector ID << 32 | (record position + 1), 64 bits; 0 is none
//   entries:  the records passed, in walk order (a run of one ID once), at
//             most kMaxIndexEntries
//   slots:    an open-addressing table of the entries, one for the first
//             record of each ID; a power of two long and at most half full
//
// The index is filled as the walk goes: a lookup walks only as far as it
// must, adding every record it passes, and the next lookup of the track goes
// on from there. A walk only appends its records, a plain store each. A
// lookup finds what the table holds, then looks through the records walked
// since; only when lookups keep coming (or few records wait) does the table
// take those in. So a track looked up a few times, or walked to its end by
// a lookup few others follow (a file whose next sector is missing), never
// pays for hashing the records it passed.
// What a walk passes, and where it ends, is the reader's business; the
// index only keeps it.
//
// A few indexes live in static storage, shared by every image (the reader
// is single-threaded), each tagged with the image that owns it and the file
// position its walk starts at.
#ifndef D88_TRACK_INDEX_H
#define D88_TRACK_INDEX_H

#include <cstdint>

namespace d88 {

// A walk passes at most 65,535 records (see kMaxTrackRecords).
constexpr std::int32_t kMaxIndexEntries = 65535;
constexpr std::int32_t kMaxIndexSlots = 1 << 17;
constexpr std::int32_t kLeastIndexSlots = 256;
// Records walked since the table's last update that a lookup looks through
// rather than putting them in the table, and how many lookups may do so.
constexpr std::int32_t kLeastPending = 64;
constexpr std::int32_t kLooksBeforeTakingIn = 16;
// How many tracks keep their index at once: the Program Disk's plan reads
// tracks 0, 4, 1, 2, 1, 3 in that order, so four keep every track it comes
// back to.
constexpr std::int32_t kTrackIndexes = 4;

class TrackIndex {
public:
    // Starts an empty index of the walk from file position `start`.
    void begin(std::uint64_t owner, std::int64_t start);
    bool holds(std::uint64_t owner, std::int64_t start) const {
        return owner_ == owner && start_ == start;
    }

    // The position of the first record added with `id`; -1 when none was.
    std::int64_t find(std::uint32_t id);
    // Adds the record at `position`; of the records of one ID, find() gives
    // the first added.
    void add(std::uint32_t id, std::int64_t position) {
        if (!(hasLast_ && id == lastId_)) {  // a run of one ID costs no lookup
            addNew(id, position);
        }
    }

    // Where the walk stands: the next record's position, the records passed
    // so far, and whether the walk has ended.
    std::int64_t next = 0;
    std::int32_t passed = 0;
    bool ended = true;
    // When the index was last used, for choosing which one to replace.
    std::uint64_t lastUse = 0;

private:
    void addNew(std::uint32_t id, std::int64_t position);
    std::uint32_t home(std::uint32_t id) const;
    std::int64_t findHashed(std::uint32_t id) const;
    // Brings the table up to date with every record walked.
    void takeInWalked();
    // Puts `entry` in the table, unless one of its ID is there already.
    void insert(std::uint64_t entry);
    // Builds the table afresh from the entries, `slotCount` slots long.
    void fill(std::int32_t slotCount);

    std::uint64_t owner_ = 0;
    std::int64_t start_ = -1;
    std::int32_t entryCount_ = 0;
    std::int32_t hashedCount_ = 0;  // entries the table holds: the first ones
    std::int32_t slotCount_ = 0;     // 0 until the table is first built
    std::int32_t looksSinceTakingIn_ = 0;
    bool hasLast_ = false;
    std::uint32_t lastId_ = 0;
    std::uint64_t entries_[kMaxIndexEntries];
    std::uint64_t slots_[kMaxIndexSlots];
};

// The index of the walk from `start` for the image `owner`: the one kept for
// it, or else the least recently used one, begun afresh.
TrackIndex& trackIndexFor(std::uint64_t owner, std::int64_t start);

// A number no image has had before, for tagging its indexes.
std::uint64_t newIndexOwner();

}  // namespace d88

#endif
