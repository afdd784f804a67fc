// The one walk over an image: the cut, the listing and the page each take
// part in it as a visitor, and none walks on its own.
//
//   for each disk of diskImage, in file order:
//     select it, read its boot sector, find its plan    visitor.disk(disk)
//     for each file of a known disk's plan:
//       read the file's run into the sector buffer      visitor.file(file, reading)
//                                                        visitor.diskDone()
//   once over: the warnings about the image (WalkEnd)
//
// A failed read of the image ends the walk where it happens: the disk or the
// file whose read failed is not handed on (a disk whose files were being
// read when it failed still gets its diskDone), and the walk ends with the
// read error and no warnings, for what an image that failed says of itself
// cannot be trusted.
#ifndef CUTTER_WALK_H
#define CUTTER_WALK_H

#include <cstdint>

#include "cutter/plans.h"
#include "d88/d88_image.h"

namespace cutter {

// What a walk says of the image as a whole, in the order it says it. Each
// is said at most once.
enum class WarningKind {
    // No disk was recognised, and the first disk's header is no disk's
    // (judgeDiskHeader): a file of another kind, or one shorter than a
    // header. Said alone: what the reader makes of such a file is not worth
    // a word.
    kNotD88,
    // Disk `disk`'s header is no disk's: what follows the disks before it
    // is something else (text appended to an image, say).
    kNotADisk,
    // Disk `disk`'s size field is 0, and the rest of its header is a
    // disk's, so the next disk starts where it does: the reader meets its
    // header again and again, up to kMaxDisks.
    kZeroSize,
    // The disks go on past kMaxDisks (not said where kZeroSize is, nor
    // after a disk that is none).
    kMoreDisks,
    // Disk `disk`'s size field, `size`, reaches past the end of the file,
    // which holds `holds` bytes from the disk's start: the image was cut
    // short.
    kCutShort,
    // The file goes on past the 2 GiB the reader addresses, and a disk
    // header or a track there was not read.
    kPastLimit,
};

struct Warning {
    WarningKind kind;
    std::int32_t disk;   // for kNotADisk, kZeroSize and kCutShort, the disk's number; else 0
    std::uint32_t size;  // for kCutShort, the disk's size field; else 0
    std::uint32_t holds; // for kCutShort, the bytes the file holds from the disk's start; else 0
};

constexpr std::int32_t kMaxWarnings = 6;

struct Warnings {
    std::int32_t count;
    Warning items[kMaxWarnings];  // in the order of WarningKind
};

struct WalkEnd {
    Warnings warnings;  // none when the walk ended at a failed read
    // The reader's error (D88Image::readError) when a read of the image
    // failed, or the image changed under the walk; 0 when it was read to
    // the end.
    int readError;
};

// A disk as the walk hands it on: selected in diskImage, whose header
// fields are then the disk's (or, where its header could not be read,
// nothing is selected).
struct WalkedDisk {
    std::int32_t number;   // from 1, in file order
    std::int64_t offset;   // where its header starts in the file
    const DiskPlan* plan;  // the plan of a disk the tool knows; null for any other
};

// What a walk notes, disk by disk, for the warnings. After the first disk
// whose header is no disk's, it notes only whether a disk was recognised:
// the disks after such a one are where its size field puts them, and what
// their headers say is no news.
class WalkNotes {
public:
    // After the selected disk's plan was asked for (null: it has none).
    void noteSelectedDisk(const DiskPlan* plan);
    // Once the walk is over: checks that the image is still what was read,
    // then gives the warnings, or the read error.
    WalkEnd finish() const;

private:
    bool recognised_ = false;
    std::int32_t notADisk_ = 0;    // the first disk whose header is no disk's
    std::int32_t zeroSizeDisk_ = 0;
    std::int32_t cutShortDisk_ = 0;
    std::uint32_t cutShortSize_ = 0;
    std::uint32_t cutShortHolds_ = 0;
};

// Walks every disk of diskImage, which is open, and hands what it finds to
// `visitor`, which has
//   void disk(const WalkedDisk& disk);
//   void file(const PlannedFile& file, const FileReading& reading);
//   void diskDone();
// A file's bytes are in the sector buffer from file.skip on while
// visitor.file runs.
template <typename Visitor>
WalkEnd walkImage(Visitor& visitor) {
    WalkNotes notes;
    const std::int32_t count = diskImage.diskCount();
    for (std::int32_t slot = 0; slot < count; ++slot) {
        // A failed selection leaves nothing selected: the boot sector's read
        // then delivers nothing and the disk passes unrecognised.
        diskImage.selectDisk(slot);
        const DiskPlan* plan = planForSelectedDisk();
        if (diskImage.readError() != 0) {
            break;
        }
        notes.noteSelectedDisk(plan);
        visitor.disk(WalkedDisk{slot + 1, diskImage.diskOffset(slot), plan});
        PlannedFile files[kMaxPlannedFiles];
        const std::int32_t fileCount = plan != nullptr ? plannedFiles(*plan, files) : 0;
        for (std::int32_t f = 0; f < fileCount && diskImage.readError() == 0; ++f) {
            const FileReading reading = readFileRun(files[f]);
            if (diskImage.readError() == 0) {
                visitor.file(files[f], reading);
            }
        }
        visitor.diskDone();
        if (diskImage.readError() != 0) {
            break;
        }
    }
    return notes.finish();
}

}  // namespace cutter

#endif
