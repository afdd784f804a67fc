// Sector lookup done the plain way, over an image's bytes in memory: the
// walk from the track's first record for every sector, with the reader's
// rules for disks, tracks, the end of a walk and runs of sectors, and
// nothing kept between lookups. The reader walks a track once for a whole
// run and keeps what it found for the next run; what it finds must be
// exactly what this finds. Images here are small, so the 2 GiB limit never
// comes into play.
#ifndef TESTS_SUPPORT_REFERENCE_READER_H
#define TESTS_SUPPORT_REFERENCE_READER_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/d88_builder.h"

namespace fixture {

class ReferenceReader {
public:
    explicit ReferenceReader(const Bytes& image) : image_(image) {
        std::int64_t offset = 0;
        while (disks_.size() < 64 && has(offset, 688)) {
            disks_.push_back(offset);
            offset += u32(offset + 0x1C);
        }
    }

    std::int32_t diskCount() const { return static_cast<std::int32_t>(disks_.size()); }

    // Looks up (c, h, r, n) on `track` of disk `disk` and copies at most
    // `capacity` bytes of its data to `out`; the bytes delivered.
    std::int32_t readSector(std::int32_t disk, std::int32_t track, std::int32_t c, std::int32_t h,
                            std::int32_t r, std::int32_t n, std::uint8_t* out,
                            std::int32_t capacity) const {
        if (disk < 0 || disk >= diskCount() || track < 0 || track >= 164) return 0;
        const std::int64_t base = disks_[static_cast<std::size_t>(disk)];
        const std::int64_t offset = u32(base + 0x20 + 4 * track);
        const std::int64_t size = u32(base + 0x1C);
        // Fields of 2^31 or more are negative to the reader: no track.
        if (offset == 0 || offset > 0x7FFFFFFF || size > 0x7FFFFFFF || offset > size) return 0;
        std::int64_t position = base + offset;
        for (std::int32_t i = 0; i < 65535; ++i) {
            if (!has(position, 16)) return 0;
            const std::uint8_t* raw = image_.data() + position;
            const std::int32_t count = raw[4] | raw[5] << 8;
            const std::int32_t length = raw[14] | raw[15] << 8;
            if (count == 0) return 0;
            if (raw[0] == c && raw[1] == h && raw[2] == r && raw[3] == n) {
                std::int64_t take = length < capacity ? length : capacity;
                const std::int64_t left = static_cast<std::int64_t>(image_.size()) - position - 16;
                take = take < left ? take : left;
                if (take <= 0) return 0;
                std::memcpy(out, raw + 16, static_cast<std::size_t>(take));
                return static_cast<std::int32_t>(take);
            }
            position += 16 + length;
            if (i == count - 1) return 0;
        }
        return 0;
    }

    // Reads a run of sectors as D88Image::readSectors does, with `first` and
    // `last` the sector range, one lookup after another; `*arrived` gets
    // every byte placed in `out`.
    std::int32_t readSectors(std::int32_t disk, std::int32_t first, std::int32_t last, std::int32_t track,
                             std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n, std::uint8_t* out,
                             std::int32_t length, std::int32_t* arrived) const {
        *arrived = 0;
        if (n < 0) return 0;
        const std::int32_t unit = n < 24 ? (128 << n) : 0x7FFFFFFF;
        std::int32_t done = 0;
        while (done < length) {
            const std::int32_t chunk = length - done < unit ? length - done : unit;
            const std::int32_t got = readSector(disk, track, c, h, r, n, out + done, chunk);
            *arrived = done + got;
            if (got < chunk) return done;
            done += chunk;
            if (r == last) {
                ++track;
                if (h == 0) {
                    h = 1;
                } else {
                    h = 0;
                    ++c;
                }
                r = first;
            } else {
                ++r;
            }
        }
        return done;
    }

private:
    bool has(std::int64_t position, std::int64_t length) const {
        return position >= 0 && position + length <= static_cast<std::int64_t>(image_.size());
    }
    std::int64_t u32(std::int64_t at) const {
        const std::uint8_t* p = image_.data() + at;
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | p[i];
        return static_cast<std::int64_t>(value);
    }

    const Bytes& image_;
    std::vector<std::int64_t> disks_;
};

}  // namespace fixture

#endif
