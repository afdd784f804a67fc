// Any bytes as an image file: the reader opens it, selects every disk (and
// slots outside the directory), and looks sectors up with any arguments. It
// must neither crash nor hang, every count it returns must stay within what
// the caller's buffer can hold, and every sector and run of sectors it
// finds (walking a track once a run, keeping the walk's notes for the next)
// must be exactly what a plain walk over the bytes for each sector finds.
// Half the inputs are read through a mapping, half through the window.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "d88/d88_image.h"
#include "fuzz/fuzz_args.h"
#include "tests/support/d88_builder.h"
#include "tests/support/reference_reader.h"

namespace {

constexpr std::int32_t kBufferSize = 8192;
constexpr std::int32_t kDisksVisited = 8;
constexpr int kCallsPerDisk = 3;

void removeImage();

// One image file per process, removed when the process ends.
const std::string& imagePath() {
    static const std::string path = "/tmp/d88cut-reader-fuzz-" + std::to_string(getpid()) + ".d88";
    static const bool cleanup = std::atexit(removeImage) == 0;
    (void)cleanup;
    return path;
}

void removeImage() { std::remove(imagePath().c_str()); }

void require(bool condition) {
    if (!condition) std::abort();
}

// The file does not change while it is read: a fault of its mapping is a
// finding.
void faultIsAFinding(int) { std::abort(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fixture::Bytes bytes(data, data + size);
    fixture::writeFile(imagePath(), bytes);
    const fixture::ReferenceReader reference(bytes);

    fuzz::Args args(data, size);
    static std::uint8_t buffer[kBufferSize];
    static std::uint8_t expected[kBufferSize];
    d88::setFaultExit(args.byte() % 2 == 0 ? faultIsAFinding : nullptr);
    D88Image image;
    require(image.open(imagePath().c_str()));
    const std::int32_t count = image.diskCount();
    require(count == reference.diskCount());
    require(!image.hasMoreDisks() || count == kMaxDisks);
    const std::int32_t last = count < kDisksVisited ? count : kDisksVisited;
    for (std::int32_t disk = -1; disk <= last; ++disk) {
        // The file is as it was at open, so exactly the listed slots select.
        require(image.selectDisk(disk) == (disk >= 0 && disk < count));
        const std::int32_t firstSector = args.value();
        const std::int32_t lastSector = args.value();
        image.setSectorRange(firstSector, lastSector);
        for (int call = 0; call < kCallsPerDisk; ++call) {
            const std::int32_t track = args.value(), c = args.value(), h = args.value(),
                               r = args.value(), n = args.value();
            std::int32_t length = args.length(kBufferSize);
            std::int32_t got = image.readSector(track, c, h, r, n, buffer, length);
            require(got >= 0 && got <= (length > 0 ? length : 0));
            require(got == reference.readSector(disk, track, c, h, r, n, expected, length));
            require(got == 0 || std::memcmp(buffer, expected, static_cast<std::size_t>(got)) == 0);
            length = args.length(kBufferSize);
            got = image.readSectorIds(track, buffer, length);
            require(got >= 0 && got <= (length > 0 ? length : 0) && got % 4 == 0);
            length = args.length(kBufferSize);
            std::int32_t arrived = -1;
            got = image.readSectors(track, c, h, r, n, buffer, length, &arrived);
            require(got >= 0 && got <= (length > 0 ? length : 0));
            require(arrived >= got && arrived <= (length > 0 ? length : 0));
            std::int32_t expectedArrived = -1;
            require(got == reference.readSectors(disk, firstSector, lastSector, track, c, h, r, n, expected, length,
                                                 &expectedArrived));
            require(arrived == expectedArrived);
            require(std::memcmp(buffer, expected, static_cast<std::size_t>(arrived)) == 0);
        }
    }
    require(image.checkUnchanged() && image.readError() == 0);
    image.close();
    return 0;
}
