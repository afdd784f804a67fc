#include "cutter/walk.h"

namespace cutter {

void WalkNotes::noteSelectedDisk(const DiskPlan* plan) {
    recognised_ = recognised_ || plan != nullptr;
    if (zeroSizeDisk_ == 0 && diskImage.currentDisk() >= 0 && diskImage.diskSize() == 0) {
        zeroSizeDisk_ = diskImage.currentDisk() + 1;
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
        warnings.items[warnings.count++] = Warning{kind, disk};
    };
    // A first disk whose size field is 0 cannot be a disk either; the
    // warning about its size says what is wrong with it.
    if (!recognised_ && diskImage.firstHeaderVerdict() == HeaderVerdict::kImplausible && zeroSizeDisk_ != 1) {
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
    return end;
}

}  // namespace cutter
