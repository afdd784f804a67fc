#include "d88/d88_image.h"

#include "d88/bytes.h"

namespace {

// Disk header fields.
constexpr std::int32_t kNameOffset = 0x00;
constexpr std::int32_t kWriteProtectOffset = 0x1A;
constexpr std::int32_t kMediaOffset = 0x1B;
constexpr std::int32_t kDiskSizeOffset = 0x1C;
constexpr std::int32_t kTrackTableOffset = 0x20;

// Sector record header fields.
constexpr std::int32_t kIdOffset = 0;
constexpr std::int32_t kSectorCountOffset = 4;
constexpr std::int32_t kDataLengthOffset = 14;

}  // namespace

D88Image::D88Image() = default;

D88Image::~D88Image() { close(); }

bool D88Image::open(const char* path) {
    if (path == nullptr) {
        close();
        return true;
    }
    return openStream(std::fopen(path, "rb"));
}

bool D88Image::openStream(std::FILE* file) {
    if (!file_.openStream(file)) {
        return false;
    }
    notes_.start = -1;
    scanDisks();
    return true;
}

// Follows the chain of size fields from offset 0. Any 688 bytes count as a
// header; the chain ends at the first short header, after kMaxDisks disks, or
// before a disk that would start past the highest position the reader
// addresses (the read refuses it, and notes it when the file goes on).
void D88Image::scanDisks() {
    std::uint8_t header[kDiskHeaderSize];
    std::int64_t offset = 0;
    std::int32_t count = 0;
    while (count < kMaxDisks) {
        const std::int32_t got = file_.readAt(offset, header, kDiskHeaderSize);
        if (count == 0) {
            firstVerdict_ = judgeDiskHeader(header, heldFrom(0, got));
        }
        if (got != kDiskHeaderSize) {
            break;
        }
        diskOffsets_[count] = static_cast<std::int32_t>(offset);
        offset += d88::u32le(header + kDiskSizeOffset);
        ++count;
    }
    diskCount_ = count;
    // Whether the scan would have gone on. Where the file's end is known this
    // reads nothing, so a 65th disk the tool never visits cannot fail a read.
    // That end, like a read, stops at the 2 GiB the reader addresses.
    const std::int64_t end = file_.size();
    moreDisks_ = count == kMaxDisks && (end >= 0 ? offset + kDiskHeaderSize <= end
                                                 : file_.readAt(offset, header, kDiskHeaderSize) == kDiskHeaderSize);
}

// The bytes the file holds from `offset`, where a read there gave `got`
// bytes of a header: those alone when the read came up short, else what the
// file's size leaves from there, or as many as a file can hold when its
// size is not known.
std::int64_t D88Image::heldFrom(std::int64_t offset, std::int32_t got) const {
    const std::int64_t size = file_.sizeAtOpen();
    if (got < kDiskHeaderSize) {
        return got;
    }
    return size >= 0 ? size - offset : INT64_MAX;
}

void D88Image::close() {
    file_.close();
    notes_.start = -1;
    diskCount_ = 0;
    moreDisks_ = false;
    firstVerdict_ = HeaderVerdict::kImplausible;
    verdict_ = HeaderVerdict::kImplausible;
    currentDisk_ = -1;
    media_ = -1;
    protect_ = -1;
}

void D88Image::resetSelection() {
    notes_.start = -1;
    diskBase_ = -1;
    currentDisk_ = -1;
    media_ = -1;
    protect_ = -1;
    verdict_ = HeaderVerdict::kImplausible;
    diskSize_ = 0;
    name_[0] = '\0';
}

bool D88Image::selectDisk(std::int32_t index) {
    if (!file_.isOpen()) {
        return false;
    }
    resetSelection();
    if (index < 0 || index >= diskCount_) {
        return false;
    }
    std::uint8_t header[kDiskHeaderSize];
    if (file_.readAt(diskOffsets_[index], header, kDiskHeaderSize) != kDiskHeaderSize) {
        return false;
    }
    diskBase_ = diskOffsets_[index];
    for (std::int32_t t = 0; t < kTrackSlots; ++t) {
        trackOffsets_[t] = d88::asSigned32(d88::u32le(header + kTrackTableOffset + 4 * t));
    }
    media_ = header[kMediaOffset];
    protect_ = header[kWriteProtectOffset];
    verdict_ = judgeDiskHeader(header, heldFrom(diskOffsets_[index], kDiskHeaderSize));
    diskSize_ = d88::asSigned32(d88::u32le(header + kDiskSizeOffset));
    std::int32_t length = 0;
    while (length < kDiskNameSize && header[kNameOffset + length] != 0) {
        name_[length] = static_cast<char>(header[kNameOffset + length]);
        ++length;
    }
    name_[length] = '\0';
    currentDisk_ = index;
    return true;
}

void D88Image::setSectorRange(std::int32_t first, std::int32_t last) {
    firstSector_ = first;
    lastSector_ = last;
}

// Where the first sector record of `track` starts. An absent track (offset 0),
// an offset with its top bit set and an offset beyond the disk size are all
// refused; an offset equal to the disk size is still followed.
bool D88Image::findTrack(std::int32_t track, std::int64_t* position) const {
    if (!file_.isOpen() || track < 0 || track >= kTrackSlots) {
        return false;
    }
    const std::int32_t offset = trackOffsets_[track];
    if (offset <= 0 || offset > diskSize_) {
        return false;
    }
    *position = static_cast<std::int64_t>(diskBase_) + offset;
    return true;
}

bool D88Image::readRecordHeader(std::int64_t position, RecordHeader* record) {
    const std::uint8_t* raw = file_.view(position, kSectorRecordHeaderSize);
    if (raw == nullptr) {
        return false;
    }
    record->c = raw[kIdOffset + 0];
    record->h = raw[kIdOffset + 1];
    record->r = raw[kIdOffset + 2];
    record->n = raw[kIdOffset + 3];
    record->sectorCount = static_cast<std::int32_t>(d88::u16le(raw + kSectorCountOffset));
    record->dataLength = static_cast<std::int32_t>(d88::u16le(raw + kDataLengthOffset));
    return true;
}

std::int32_t D88Image::readSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                  std::int32_t r, std::int32_t n, std::uint8_t* buffer,
                                  std::int32_t capacity) {
    return readInRun(track, c, h, r, n, r, buffer, capacity);
}

// Reads sector (c, h, r, n) of `track` for a run that wants the sector
// numbers r to `high` there. The last walk's notes answer when they are of
// this track and ID and cover those numbers; otherwise one walk notes them
// all.
std::int32_t D88Image::readInRun(std::int32_t track, std::int32_t c, std::int32_t h,
                                 std::int32_t r, std::int32_t n, std::int32_t high,
                                 std::uint8_t* buffer, std::int32_t capacity) {
    std::int64_t start = 0;
    // A stored ID is four bytes: no other value matches any record.
    const auto isByte = [](std::int32_t v) { return v >= 0 && v <= 0xFF; };
    if (!isByte(c) || !isByte(h) || !isByte(r) || !isByte(n) || !findTrack(track, &start)) {
        return 0;
    }
    high = high < r ? r : high > 0xFF ? 0xFF : high;
    const std::uint32_t chn = static_cast<std::uint32_t>(c) | static_cast<std::uint32_t>(h) << 8 |
                              static_cast<std::uint32_t>(n) << 24;
    const bool noted = notes_.start == start && notes_.chn == chn && notes_.low <= r && high <= notes_.high;
    if (!noted) {
        walk(start, chn, r, high);
    }
    const std::int64_t position = notes_.first[r];
    RecordHeader record;
    if (position < 0 || !readRecordHeader(position, &record)) {
        return 0;
    }
    const std::int32_t take = record.dataLength < capacity ? record.dataLength : capacity;
    return file_.readAt(position + kSectorRecordHeaderSize, buffer, take);
}

// Walks the track from `start` and notes the first record of each sector
// number from `low` to `high` whose C, H and N are `chn`'s, until all of
// them are noted or the walk ends. The ID is read as one little-endian
// word, C in its low byte.
void D88Image::walk(std::int64_t start, std::uint32_t chn, std::int32_t low, std::int32_t high) {
    constexpr std::uint32_t kAllButR = 0xFF00FFFFu;
    notes_.start = start;
    notes_.chn = chn;
    notes_.low = low;
    notes_.high = high;
    for (std::int32_t r = low; r <= high; ++r) {
        notes_.first[r] = -1;
    }
    std::int32_t missing = high - low + 1;
    std::int64_t position = start;
    for (std::int32_t passed = 0; missing > 0 && passed < kMaxTrackRecords; ++passed) {
        const std::uint8_t* raw = file_.view(position, kSectorRecordHeaderSize);
        const std::int32_t count = raw != nullptr ? static_cast<std::int32_t>(d88::u16le(raw + kSectorCountOffset)) : 0;
        if (count == 0) {
            break;  // before this record
        }
        const std::uint32_t id = d88::u32le(raw + kIdOffset);
        const std::int32_t r = raw[kIdOffset + 2];
        if ((id & kAllButR) == chn && r >= low && r <= high && notes_.first[r] < 0) {
            notes_.first[r] = static_cast<std::int32_t>(position);
            --missing;
        }
        position += kSectorRecordHeaderSize + static_cast<std::int64_t>(d88::u16le(raw + kDataLengthOffset));
        if (passed == count - 1) {
            break;  // after this record
        }
    }
}

// Unlike a lookup, a record whose count is 0 does not end the listing.
std::int32_t D88Image::readSectorIds(std::int32_t track, std::uint8_t* buffer,
                                     std::int32_t length) {
    std::int64_t position = 0;
    if (length < 0 || !findTrack(track, &position)) {
        return 0;
    }
    const std::int32_t entries = length / 4 < kMaxTrackRecords ? length / 4 : kMaxTrackRecords;
    return listIds(position, buffer, entries);
}

std::int32_t D88Image::listIds(std::int64_t position, std::uint8_t* buffer, std::int32_t entries) {
    std::int32_t written = 0;
    for (std::int32_t i = 0; i < entries; ++i) {
        RecordHeader record;
        if (!readRecordHeader(position, &record)) {
            break;
        }
        std::uint8_t* id = buffer + written;
        id[0] = static_cast<std::uint8_t>(record.c);
        id[1] = static_cast<std::uint8_t>(record.h);
        id[2] = static_cast<std::uint8_t>(record.r);
        id[3] = static_cast<std::uint8_t>(record.n);
        written += 4;
        position += kSectorRecordHeaderSize + record.dataLength;
        if (i == record.sectorCount - 1) {
            break;
        }
    }
    return written;
}

// The run reads whole nominal sectors (128 << n bytes) and stops at the first
// one that is missing or short. On each track its first sector's lookup
// walks the track for every sector number the run may want there, so the
// sectors after it cost no walk. The advance to the next sector ID follows
// every delivered sector, but nothing is read after the last one, so a run
// that ends on a track's last sector never touches the next track. Only
// equality with the last sector number moves a run on: one that starts
// above it climbs until a sector number is missing.
std::int32_t D88Image::readSectors(std::int32_t track, std::int32_t c, std::int32_t h,
                                   std::int32_t r, std::int32_t n, std::uint8_t* buffer,
                                   std::int32_t length, std::int32_t* arrived) {
    std::int32_t ignored = 0;
    std::int32_t& placed = arrived != nullptr ? *arrived : ignored;
    placed = 0;
    if (n < 0) {
        return 0;  // no stored size code is negative
    }
    // A size code of 24 or more names a sector longer than any request.
    const std::int32_t unit = n < 24 ? (128 << n) : 0x7FFFFFFF;
    std::int32_t done = 0;
    while (done < length) {
        const std::int32_t chunk = length - done < unit ? length - done : unit;
        // The sector numbers this run may still want on this track.
        const std::int32_t high = r <= lastSector_ ? lastSector_ : 0xFF;
        const std::int32_t got = readInRun(track, c, h, r, n, high, buffer + done, chunk);
        placed = done + got;
        if (got < chunk) {
            return done;
        }
        done += chunk;
        // The sector just read matched c, h and r, so each is 0..255 and the
        // steps below cannot overflow.
        if (r == lastSector_) {
            ++track;
            if (h == 0) {
                h = 1;
            } else {
                h = 0;
                ++c;
            }
            r = firstSector_;
        } else {
            ++r;
        }
    }
    return done;
}

namespace {

// The older layout's header: a track table of 160 entries.
constexpr std::int32_t kOlderTrackSlots = 160;
constexpr std::int32_t kOlderHeaderSize = kTrackTableOffset + 4 * kOlderTrackSlots;

bool isMediaByte(std::uint8_t value) {
    return value == 0x00 || value == 0x10 || value == 0x20 || value == 0x30 || value == 0x40;
}

// Whether each of the table's first `slots` entries names no track (0) or
// one that starts at or past `headerSize` and no later than `size`.
bool tracksFit(const std::uint8_t* header, std::int32_t slots, std::uint32_t headerSize, std::uint64_t size) {
    for (std::int32_t slot = 0; slot < slots; ++slot) {
        const std::uint32_t offset = d88::u32le(header + kTrackTableOffset + 4 * slot);
        if (offset != 0 && (offset < headerSize || offset > size)) {
            return false;
        }
    }
    return true;
}

// Whether the table fits a header of `slots` entries, `headerSize` bytes,
// in a disk of `size` bytes; a size of 0 bounds no track, and `held`, the
// bytes the file holds from the header's start, bounds them instead.
bool layoutFits(const std::uint8_t* header, std::int32_t slots, std::int32_t headerSize, std::uint32_t size,
                std::int64_t held) {
    const auto least = static_cast<std::uint32_t>(headerSize);
    if (size == 0) {
        return tracksFit(header, slots, least, static_cast<std::uint64_t>(held));
    }
    return size >= least && tracksFit(header, slots, least, size);
}

}  // namespace

HeaderVerdict judgeDiskHeader(const std::uint8_t* header, std::int64_t held) {
    if (held < kOlderHeaderSize || !isMediaByte(header[kMediaOffset]) ||
        (header[kWriteProtectOffset] != 0x00 && header[kWriteProtectOffset] != 0x10)) {
        return HeaderVerdict::kImplausible;
    }
    const std::uint32_t size = d88::u32le(header + kDiskSizeOffset);
    if (held < kDiskHeaderSize) {
        // The file ends inside a header of 688 bytes: what it holds can only
        // be a whole disk of the older layout.
        const bool whole = size != 0 && size <= static_cast<std::uint64_t>(held) &&
                           layoutFits(header, kOlderTrackSlots, kOlderHeaderSize, size, held);
        return whole ? HeaderVerdict::kPlausible : HeaderVerdict::kImplausible;
    }
    if (!layoutFits(header, kTrackSlots, kDiskHeaderSize, size, held) &&
        !layoutFits(header, kOlderTrackSlots, kOlderHeaderSize, size, held)) {
        return HeaderVerdict::kImplausible;
    }
    return size == 0 ? HeaderVerdict::kSizeZero : HeaderVerdict::kPlausible;
}
