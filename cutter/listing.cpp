#include "cutter/listing.h"

#include <cstdio>
#include <cstring>

#include "platform/host.h"
#include "print/messages.h"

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
bool walkSelectedDisk(std::int32_t slot, Listing& listing, WalkNotes& notes) {
    const DiskPlan* plan = planForSelectedDisk();
    if (diskImage.readError() != 0) {
        return false;
    }
    notes.noteSelectedDisk(plan);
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

void WalkNotes::noteSelectedDisk(const DiskPlan* plan) {
    recognised_ = recognised_ || plan != nullptr;
    if (zeroSizeDisk_ == 0 && diskImage.currentDisk() >= 0 && diskImage.diskSize() == 0) {
        zeroSizeDisk_ = diskImage.currentDisk() + 1;
    }
}

Warnings WalkNotes::finish() const {
    Warnings warnings{};
    if (!diskImage.checkUnchanged()) {
        return warnings;
    }
    auto add = [&warnings](WarningKind kind, std::int32_t disk) {
        warnings.items[warnings.count++] = Warning{kind, disk};
    };
    // A first disk whose size field is 0 cannot be a disk either; the
    // warning about its size says what is wrong with it.
    if (!recognised_ && !diskImage.firstHeaderCouldBeADisk() && zeroSizeDisk_ != 1) {
        add(WarningKind::kNotD88, 0);
    }
    // A size field of 0 is why the disks go on past the limit: it is what
    // is said.
    if (zeroSizeDisk_ != 0) {
        add(WarningKind::kZeroSize, zeroSizeDisk_);
    } else if (diskImage.hasMoreDisks()) {
        add(WarningKind::kMoreDisks, 0);
    }
    if (diskImage.stoppedAtLimit()) {
        add(WarningKind::kPastLimit, 0);
    }
    return warnings;
}

void walkImage(Listing& listing, void (*shown)(const ListedDisk& disk)) {
    listing.diskCount = 0;
    WalkNotes notes;
    const std::int32_t count = diskImage.diskCount();
    for (std::int32_t i = 0; i < count; ++i) {
        // A failed selection leaves nothing selected: the disk is recorded
        // without its header's fields, and no plan knows it.
        diskImage.selectDisk(i);
        const std::int32_t recorded = listing.diskCount;
        const bool read = walkSelectedDisk(i, listing, notes);
        if (shown != nullptr && listing.diskCount > recorded) {
            shown(listing.disks[recorded]);
        }
        if (!read) {
            break;
        }
    }
    listing.warnings = notes.finish();
    listing.readError = diskImage.readError();
}

void formatWarning(const Warning& warning, const char* image, char* text, std::size_t size) {
    const long limit = kMaxDisks;
    switch (warning.kind) {
        case WarningKind::kNotD88:
            std::snprintf(text, size, kNotD88Format, image);
            return;
        case WarningKind::kZeroSize:
            std::snprintf(text, size, kZeroSizeFormat, static_cast<long>(warning.disk), image, limit);
            return;
        case WarningKind::kMoreDisks:
            std::snprintf(text, size, kMoreDisksFormat, image, limit, limit);
            return;
        case WarningKind::kPastLimit:
            std::snprintf(text, size, kPastLimitFormat, image);
            return;
    }
}

const char* mediaName(std::int32_t media) {
    switch (media) {
        case 0x00:
            return "2D";
        case 0x10:
            return "2DD";
        case 0x20:
            return "2HD";
        default:
            return nullptr;
    }
}

const char* readErrorReason(int error) {
    return error == d88::kFileShrank    ? kFileShrankReason
           : error == d88::kFileChanged ? kFileChangedReason
                                        : host::systemReason(error);
}

}  // namespace cutter
