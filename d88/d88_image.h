// D88Image: reads floppy-disk images in the D88 format.
//
// One file holds one or more disks back to back. Every multi-byte field is
// unsigned little-endian.
//
//   file:   [disk 0][disk 1]...        disk k+1 starts disk k's size field
//                                      bytes after disk k's header
//
//   disk header (688 bytes)
//     0x00  16   name, NUL-padded
//     0x10  10   not interpreted
//     0x1A   1   write-protect byte: 0x10 when the disk is protected
//     0x1B   1   media byte
//     0x1C   4   disk size: distance to the next disk's header, and the
//                bound for track offsets
//     0x20 656   track table: 164 x u32, offset of the track's first sector
//                record from the start of this header; 0 = track absent
//
//   sector record (16-byte header, then the data)
//     0     4    sector ID: C, H, R, N
//     4     2    number of sectors in this track
//     6     8    not interpreted
//     14    2    data length
//     16    ...  data; the next record of the track follows directly
//
// A sector is found by its stored ID, never by its position. The walk along
// a track starts at the track's first record and ends
//   - before a record whose header is cut short by the file's end,
//   - before a record whose count is 0,
//   - after the record whose place in the walk (0, 1, ...) is its count - 1,
//   - after kMaxTrackRecords records,
// and the first record with the wanted ID is the sector. A run of sectors
// wants one C, H and N and a range of sector numbers on each track it
// visits, so one walk notes the first record of each of them (kept for the
// next run on the same track), and a run walks each track once, however
// many of its sectors it reads. The reader never writes to the image and
// never prints.
#ifndef D88_D88_IMAGE_H
#define D88_D88_IMAGE_H

#include <cstdint>

#include "d88/image_file.h"

constexpr std::int32_t kMaxDisks = 64;
constexpr std::int32_t kTrackSlots = 164;
constexpr std::int32_t kDiskHeaderSize = 688;
constexpr std::int32_t kSectorRecordHeaderSize = 16;
constexpr std::int32_t kDiskNameSize = 16;
// The most records a walk along one track passes. A track's count field (16
// bits) can name no more, so a walk that honours the counts never reaches
// it; a chain whose counts never end the walk is cut off here instead of
// being followed to the end of the file.
constexpr std::int32_t kMaxTrackRecords = 65535;

// What a disk header's fields say of it, by the rule of
// docs/disk-header.md.
enum class HeaderVerdict {
    kPlausible,    // a disk's header: nothing in it contradicts the format
    kSizeZero,     // a disk's but for its size field of 0, which makes the
                   // reader meet it again and again (zeros after an image)
    kImplausible,  // no disk's: the bytes are something else
};

class D88Image {
public:
    D88Image();
    ~D88Image();  // closes the image if one is open
    D88Image(const D88Image&) = delete;
    D88Image& operator=(const D88Image&) = delete;

    // Opens `path` for reading and finds its disks, up to kMaxDisks. With a
    // null path it only closes. The selected disk's fields are left alone:
    // select a disk after opening.
    bool open(const char* path);
    // The same for a stream already open for binary reading, which the
    // instance takes over (the command opens the image itself, so that it
    // can refuse what is not a regular file). False for a null stream.
    bool openStream(std::FILE* file);
    // Closes the file; the disk count drops to 0 and nothing is selected. The
    // last selected disk's name, size, base and track table stay.
    void close();
    std::int32_t diskCount() const { return diskCount_; }
    // Where disk slot `index` starts in the file; -1 for a slot outside
    // 0..diskCount() - 1.
    std::int64_t diskOffset(std::int32_t index) const {
        return index >= 0 && index < diskCount_ ? diskOffsets_[index] : -1;
    }
    // Whether the disks went on past kMaxDisks: the scan stopped there while
    // a further disk would start inside the file by its rule (a whole header
    // at the next offset, below the 2 GiB limit). A size field of 0, which
    // repeats a disk for ever, counts.
    bool hasMoreDisks() const { return moreDisks_; }
    // What the first disk's header says of the file, judged on the bytes the
    // file holds there (see judgeDiskHeader): kImplausible for a file
    // shorter than a header, an empty one included.
    HeaderVerdict firstHeaderVerdict() const { return firstVerdict_; }
    // The whole file's size when it was opened, the part past the 2 GiB the
    // reader addresses included; -1 when the system could not tell it.
    std::int64_t fileSize() const { return file_.sizeAtOpen(); }
    // Whether a disk header or a track was not read because it lies at or
    // past the 2 GiB the reader addresses, in a file that goes on there.
    bool stoppedAtLimit() const { return file_.stoppedAtLimit(); }
    bool selectDisk(std::int32_t index);
    std::int32_t currentDisk() const { return currentDisk_; }
    // The sector numbers at which a run of sectors restarts on the next track
    // (`first`) and after which it moves there (`last`): a run that starts at
    // R wants R to `last` of its track (R to 255 when R is above `last`), and
    // its walk looks for all of them.
    void setSectorRange(std::int32_t first, std::int32_t last);
    std::int32_t mediaType() const { return media_; }
    // What the selected disk's header says of it (judgeDiskHeader);
    // kImplausible when no disk is selected.
    HeaderVerdict headerVerdict() const { return verdict_; }
    // The selected disk's write-protect byte; -1 when no disk is selected.
    std::int32_t writeProtect() const { return protect_; }
    // The selected disk's size field as stored; 0 when no disk is selected.
    std::uint32_t diskSize() const { return static_cast<std::uint32_t>(diskSize_); }
    const char* diskName() const { return name_; }
    // The system's error number of the first read of the image that failed
    // (as opposed to finding the file's end) since it was opened (on Windows
    // the system's own error code), d88::kFileShrank when the file ended
    // before the size it had at open, or d88::kFileChanged when it was
    // written to since; 0 while none has. After a failed read every lookup
    // delivers nothing.
    int readError() const { return file_.error(); }
    // Asks the system whether the file is still as long as at open and
    // unwritten since; a file that shrank or changed is a failed read
    // (kFileShrank, kFileChanged) from now on. A shrinking
    // file that still covers part of a mapped page shows zeros there rather
    // than failing a read, so a reader of such a file asks at the points
    // that matter. Returns readError() == 0.
    bool checkUnchanged() { return file_.checkUnchanged(); }

    // Finds the sector with ID (c, h, r, n) on track index `track` of the
    // selected disk and copies at most `capacity` bytes of its data into
    // `buffer`: a run of one sector. Returns the number of bytes that
    // arrived; 0 when none did.
    std::int32_t readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                            std::int32_t n, std::uint8_t* buffer, std::int32_t capacity);
    // Lists the sector IDs of track index `track` in stored order, four bytes
    // (C, H, R, N) each, whole entries only. Returns the bytes written.
    std::int32_t readSectorIds(std::int32_t track, std::uint8_t* buffer, std::int32_t length);
    // Reads `length` bytes of consecutive sectors of size code `n`, starting
    // at (track, c, h, r): sector number after sector number, and after the
    // last sector number on to the next track with the head flipped (and the
    // cylinder stepped after head 1). Returns the bytes of the whole sectors
    // delivered; a short sector ends the run uncounted, its bytes in `buffer`.
    // `*arrived`, when given, gets every byte placed in `buffer`, the short
    // sector's included.
    std::int32_t readSectors(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                             std::int32_t n, std::uint8_t* buffer, std::int32_t length,
                             std::int32_t* arrived = nullptr);

private:
    struct RecordHeader {
        std::int32_t c, h, r, n;
        std::int32_t sectorCount;
        std::int32_t dataLength;
    };

    // What the last walk found: along the track from file position `start`,
    // the first record of ID (C, H, R, N) for each R from `low` to `high`,
    // by its position, or -1 where the walk ended without one. `chn` holds
    // the ID's C, H and N as the record's first four bytes read little-endian
    // do, R's byte 0. Forgotten whenever the image or the disk changes.
    struct TrackNotes {
        std::int64_t start = -1;  // -1: no notes
        std::uint32_t chn = 0;
        std::int32_t low = 0;
        std::int32_t high = -1;
        std::int32_t first[256] = {};
    };

    void scanDisks();
    std::int64_t heldFrom(std::int64_t offset, std::int32_t got) const;
    void resetSelection();
    bool findTrack(std::int32_t track, std::int64_t* position) const;
    bool readRecordHeader(std::int64_t position, RecordHeader* record);
    std::int32_t readInRun(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                           std::int32_t n, std::int32_t high, std::uint8_t* buffer,
                           std::int32_t capacity);
    void walk(std::int64_t start, std::uint32_t chn, std::int32_t low, std::int32_t high);
    std::int32_t listIds(std::int64_t position, std::uint8_t* buffer, std::int32_t entries);

    d88::ImageFile file_;
    std::int32_t currentDisk_ = -1;
    std::int32_t diskCount_ = 0;
    bool moreDisks_ = false;
    HeaderVerdict firstVerdict_ = HeaderVerdict::kImplausible;
    HeaderVerdict verdict_ = HeaderVerdict::kImplausible;
    std::int32_t firstSector_ = 1;
    std::int32_t lastSector_ = 16;
    std::int32_t diskOffsets_[kMaxDisks] = {};
    std::int32_t diskSize_ = 0;
    std::int32_t diskBase_ = 0;
    std::int32_t trackOffsets_[kTrackSlots] = {};
    std::int32_t media_ = -1;
    std::int32_t protect_ = -1;
    char name_[kDiskNameSize + 1] = {};
    TrackNotes notes_;
};

// Judges the disk header at `header`, where the file holds `held` bytes
// from its start and the first kDiskHeaderSize of them, or all when it
// holds fewer, are at `header`. A header is a disk's when its media byte is
// one the format names, its write-protect byte is 0x00 or 0x10, and its
// track table fits one of the two layouts writers use: 164 entries after
// which the tracks start (a header of 688 bytes), or 160 (672 bytes, the
// older tools'). In the layout, every entry is 0 (no track) or an offset at
// or past the header's end and no greater than the size field, which is at
// least the header's size. Fewer than 688 bytes can only be a whole disk of
// the older layout, its size field within them. A size field of 0 bounds
// no track, and the file's end bounds them instead; a header that is a
// disk's but for it is kSizeZero. Only the warnings use the verdict: the
// reader's directory and the cut never do.
HeaderVerdict judgeDiskHeader(const std::uint8_t* header, std::int64_t held);

#endif
