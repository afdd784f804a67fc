#include "cutter/walk.h"

namespace cutter {

void WalkNotes::noteSelectedDisk(const DiskPlan* plan) {
    recognised_ = recognised_ || plan != nullptr;
    const std::int32_t index = diskImage.currentDisk();
    if (index < 0 || notADisk_ != 0) {
        return;
    }
    const std::int32_t number = index + 1;
    switch (diskImage.headerVerdict()) {
        case HeaderVerdict::kImplausible:
            notADisk_ = number;
            return;
        case HeaderVerdict::kSizeZero:
            if (zeroSizeDisk_ == 0) {
                zeroSizeDisk_ = number;
            }
            return;
        case HeaderVerdict::kPlausible:
            break;
    }
    // Only the last disk can reach past the end: the next would start there.
    const std::int64_t end = diskImage.fileSize();
    const std::int64_t holds = end - diskImage.diskOffset(index);
    if (end >= 0 && diskImage.diskSize() > holds) {
        cutShortDisk_ = number;
        cutShortSize_ = diskImage.diskSize();
        cutShortHolds_ = static_cast<std::uint32_t>(holds);  // less than the size field
    }
}

WalkEnd WalkNotes::finish() const {
    WalkEnd end{};
    if (!diskImage.checkUnchanged()) {
        end.readError = diskImage.readError();
        return end;
    }
    Warnings& warnings = end.warnings;
    auto add = [&warnings](WarningKind kind, std::int32_t disk) {
        warnings.items[warnings.count++] = Warning{kind, disk, 0, 0};
    };
    if (!recognised_ && diskImage.firstHeaderVerdict() == HeaderVerdict::kImplausible) {
        add(WarningKind::kNotD88, 0);
        return end;
    }
    if (notADisk_ != 0) {
        add(WarningKind::kNotADisk, notADisk_);
    }
    // A size field of 0 is why the disks go on past the limit: it is what
    // is said. After a disk that is none, the rest are no disks either.
    if (zeroSizeDisk_ != 0) {
        add(WarningKind::kZeroSize, zeroSizeDisk_);
    } else if (notADisk_ == 0 && diskImage.hasMoreDisks()) {
        add(WarningKind::kMoreDisks, 0);
    }
    if (cutShortDisk_ != 0) {
        warnings.items[warnings.count++] = Warning{WarningKind::kCutShort, cutShortDisk_, cutShortSize_, cutShortHolds_};
    }
    if (diskImage.stoppedAtLimit()) {
        add(WarningKind::kPastLimit, 0);
    }
    return end;
}

}  // namespace cutter
