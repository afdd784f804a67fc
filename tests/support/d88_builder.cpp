/*
 * Turns Disk descriptions into D88 bytes and produces the patterned data the tests check files
 * against. buildDisk lays down a zeroed header and track table, appends each track's sector
 * records in track-index order while noting each track's start in the table, then applies the
 * table overrides, the padding and the size field; buildImage puts disks back to back.
 * sectorContents feeds both standardTrack and sectorRun, so a disk's sectors and the files
 * expected from them come out of the same formula. writeFile and readFile move bytes to and from
 * the file system and throw std::runtime_error when a file cannot be opened.
 */
#include "tests/support/d88_builder.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace fixture {

namespace {

// Each sector record is this 16-byte header followed directly by its data.
constexpr std::size_t kRecordHeaderSize = 16;

// Little-endian: v = 0x1234 stores 0x34 then 0x12; any bits above the low 16 are dropped.
void put16(Bytes& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Low half first, so 0x00012345 lands as 45 23 01 00.
void put32(Bytes& out, std::size_t at, std::uint32_t v) {
    put16(out, at, v & 0xFFFF);
    put16(out, at + 2, v >> 16);
}

// Where track `index`'s entry stands in the header's track table.
std::size_t trackEntry(int index) { return 0x20 + 4 * static_cast<std::size_t>(index); }

}  // namespace

// The header's size comes from the table's length: 0x20 + 4 × 164 = 688 bytes, or 672 for 160
// slots, all zero to start. A name of 16 bytes or more is cut to 16, and a shorter one is followed
// by the zeros already there.
Bytes buildDisk(const Disk& disk) {
    Bytes out(trackEntry(disk.trackSlots), 0);
    std::memcpy(out.data(), disk.name.data(), disk.name.size() < 16 ? disk.name.size() : 16);
    out[0x1A] = disk.writeProtect;
    out[0x1B] = disk.media;
    for (const auto& [index, track] : disk.tracks) {
        // The entry gets the offset from this disk's own start, because it is taken before the
        // track's records are appended.
        put32(out, trackEntry(index), static_cast<std::uint32_t>(out.size()));
        for (const Sector& s : track.sectors) {
            const std::size_t at = out.size();
            out.resize(at + kRecordHeaderSize, 0);
            out[at + 0] = s.c;
            out[at + 1] = s.h;
            out[at + 2] = s.r;
            out[at + 3] = s.n;
            // Without overrides, the count field is the number of sectors in this track and the
            // length field the data's real size; an override lets a record say otherwise while the
            // real data is still written.
            put16(out, at + 4, s.count.value_or(static_cast<std::uint16_t>(track.sectors.size())));
            put16(out, at + 14, s.dataLength.value_or(static_cast<std::uint16_t>(s.data.size())));
            out.insert(out.end(), s.data.begin(), s.data.end());
        }
    }
    // Written after the computed entries, so an override replaces them and can also point a slot
    // that has no track anywhere.
    for (const auto& [index, field] : disk.trackOffsetFields) {
        put32(out, trackEntry(index), field);
    }
    // Padding happens only when asked, with a size field larger than what was built; a smaller
    // field neither pads nor truncates the bytes.
    if (disk.padToSize && disk.sizeField && *disk.sizeField > out.size()) {
        out.resize(*disk.sizeField, 0);
    }
    // Written last so that the default size counts the padding; an override is stored as given,
    // even when it differs from the real length.
    put32(out, 0x1C, disk.sizeField.value_or(static_cast<std::uint32_t>(out.size())));
    return out;
}

// Each disk is built on its own, so its table offsets count from that disk's start, not from the
// image's.
Bytes buildImage(const std::vector<Disk>& disks) {
    Bytes out;
    for (const Disk& disk : disks) {
        const Bytes one = buildDisk(disk);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

const char* const kReadmeLikeText =
    "# d88cut\n"
    "\n"
    "`d88cut` cuts files out of floppy-disk images in the D88 format, for people\n"
    "who keep images of their own disks and want the files on them as plain files.\n"
    "\n"
    "Give it one image file. A D88 file can hold several disks back to back;\n"
    "`d88cut` visits each in turn and recognises two of them by the first eight\n"
    "bytes of their boot sector:\n"
    "\n"
    "| disk | files it cuts |\n"
    "|---|---|\n"
    "| Program Disk | `DRIVER` (4096 bytes), `VOICE` (1024), `MUS100` to `MUS104` |\n"
    "| Data Disk | `VOICE2` (1024), `MUS200` (1024) |\n"
    "\n"
    "The files are raw sector data, written to the current directory, or to the\n"
    "one `-C DIR` names (a file of the same name is replaced). Other disks pass in\n"
    "silence; `d88cut -l` lists eve";

// Byte i is (track × 37 + r × 11 + i) mod 256 before the first two are replaced: for track 4, R1
// the base is 159, so byte 2 is 161.
Bytes sectorContents(int track, int r, std::size_t length) {
    Bytes data(length);
    for (std::size_t i = 0; i < length; ++i) {
        data[i] = static_cast<std::uint8_t>(static_cast<std::size_t>(track * 37 + r * 11) + i);
    }
    if (length > 0) data[0] = static_cast<std::uint8_t>(track);
    if (length > 1) data[1] = static_cast<std::uint8_t>(r);
    return data;
}

// Always 256-byte sectors, matching standardTrack's default length, so a run equals those sectors'
// data laid end to end.
Bytes sectorRun(int track, int firstR, int count) {
    Bytes out;
    for (int r = firstR; r < firstR + count; ++r) {
        const Bytes data = sectorContents(track, r, 256);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

Track standardTrack(int track, int count, std::size_t length) {
    Track t;
    for (int r = 1; r <= count; ++r) {
        Sector s;
        s.c = static_cast<std::uint8_t>(track / 2);
        s.h = static_cast<std::uint8_t>(track % 2);
        s.r = static_cast<std::uint8_t>(r);
        s.n = 1;
        s.data = sectorContents(track, r, length);
        t.sectors.push_back(s);
    }
    return t;
}

// Track 0 is always assigned here, and again if it is listed; the 8 signature bytes then overwrite
// the start of its R1 data, including the track and sector bytes, so the caller must pass at least
// 8 bytes.
Disk standardDisk(const std::uint8_t* signature, const std::vector<int>& tracks) {
    Disk disk;
    disk.tracks[0] = standardTrack(0);
    for (int t : tracks) {
        disk.tracks[t] = standardTrack(t);
    }
    std::memcpy(disk.tracks[0].sectors[0].data.data(), signature, 8);
    return disk;
}

Disk programDisk() {
    Disk disk = standardDisk(kProgramSignature, {1, 2, 3, 4});
    disk.name = "PROGRAM";
    return disk;
}

Disk dataDisk() {
    Disk disk = standardDisk(kDataSignature, {29});
    disk.name = "DATA";
    return disk;
}

// An empty vector writes nothing; fclose is checked too, so a failure while flushing buffered data
// is reported.
void writeFile(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot create " + path);
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

// Reads in 4096-byte chunks until fread returns 0, so a file of any size comes back whole.
Bytes readFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) throw std::runtime_error("cannot open " + path);
    Bytes out;
    std::uint8_t chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        out.insert(out.end(), chunk, chunk + got);
    }
    std::fclose(f);
    return out;
}

}  // namespace fixture
