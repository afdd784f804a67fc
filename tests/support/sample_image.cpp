/*
 * Builds the sample image from three disks, each made by standardDisk with its signature and
 * tracks, given a name and filled sector by sector with repeating text naming the track index and
 * sector number, so any byte of a cut file shows where on the disk it came from.
 */
#include "tests/support/sample_image.h"

#include <cstdio>
#include <cstring>

namespace fixture {

namespace {

// "t04 r01 " repeated: track index and sector number of the sector.
void labelSectors(Disk& disk) {
    for (auto& [index, track] : disk.tracks) {
        for (Sector& sector : track.sectors) {
            char label[16];
            std::snprintf(label, sizeof label, "t%02d r%02d ", index, sector.r);
            const std::size_t length = std::strlen(label);
            // With two-digit numbers the label is 8 characters, such as "t29 r03 ", so byte i of
            // the sector is label[i % 8]; wider numbers lengthen the label, and strlen picks up
            // the new length.
            for (std::size_t i = 0; i < sector.data.size(); ++i) {
                sector.data[i] = static_cast<std::uint8_t>(label[i % length]);
            }
        }
    }
}

Disk sampleDisk(const char* name, const std::uint8_t* signature, std::vector<int> tracks) {
    Disk disk = standardDisk(signature, tracks);
    disk.name = name;
    labelSectors(disk);
    // This must run after labelSectors, or the label text would overwrite the signature; only the
    // first 8 bytes of that sector change and the rest keeps its label.
    std::memcpy(disk.tracks[0].sectors[0].data.data(), signature, 8);
    return disk;
}

}  // namespace

Bytes sampleImage() {
    const std::uint8_t otherSignature[8] = {'S', 'A', 'M', 'P', 'L', 'E', 0, 0};
    return buildImage({
        sampleDisk("SAMPLE PROGRAM", kProgramSignature, {1, 2, 3, 4}),
        sampleDisk("SAMPLE OTHER", otherSignature, {1}),
        sampleDisk("SAMPLE DATA", kDataSignature, {29}),
    });
}

}  // namespace fixture
