#include "cutter/listing.h"

#include <cstring>

namespace cutter {

namespace {

// The selected disk's header fields, as the reader holds them.
void recordHeader(ListedDisk& disk) {
    disk.headerRead = diskImage.currentDisk() >= 0;
    disk.media = diskImage.mediaType();
    disk.writeProtect = diskImage.writeProtect();
    disk.size = diskImage.diskSize();
    const char* name = diskImage.diskName();
    disk.nameLength = static_cast<std::int32_t>(std::strlen(name));
    std::memcpy(disk.name, name, static_cast<std::size_t>(disk.nameLength) + 1);
}

// Records the selected disk, slot `slot`. False when a read of the image
// failed: nothing of this disk is recorded then, or nothing past the last
// file that could be read.
bool walkSelectedDisk(std::int32_t slot, Listing& listing) {
    const DiskPlan* plan = planForSelectedDisk();
    if (diskImage.readError() != 0) {
        return false;
    }
    ListedDisk& disk = listing.disks[listing.diskCount++];
    disk.number = slot + 1;
    disk.offset = diskImage.diskOffset(slot);
    disk.plan = plan;
    disk.fileCount = 0;
    recordHeader(disk);
    if (plan == nullptr) {
        return true;
    }
    PlannedFile files[kMaxPlannedFiles];
    const std::int32_t count = plannedFiles(*plan, files);
    for (std::int32_t i = 0; i < count; ++i) {
        const PlannedFile& f = files[i];
        const FileReading reading = readFileRun(f.track, f.c, f.h, f.r, f.n, f.skip, f.size);
        if (diskImage.readError() != 0) {
            return false;
        }
        ListedFile& file = disk.files[disk.fileCount++];
        std::memcpy(file.name, f.name, sizeof file.name);
        file.size = f.size;
        file.state = reading.state;
        file.readable = reading.arrived;
    }
    return true;
}

}  // namespace

void walkImage(Listing& listing) {
    listing.diskCount = 0;
    const std::int32_t count = diskImage.diskCount();
    for (std::int32_t i = 0; i < count; ++i) {
        // A failed selection leaves nothing selected: the disk is recorded
        // without its header's fields, and no plan knows it.
        diskImage.selectDisk(i);
        if (!walkSelectedDisk(i, listing)) {
            break;
        }
    }
    listing.readError = diskImage.readError();
}

}  // namespace cutter
