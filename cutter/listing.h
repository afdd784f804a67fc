// The listing: what the walk over an image finds, disk by disk, as data for
// a face to show. The text listing (--list), the JSON listing (--json) and
// through it the web page each show these records.
//
//   ListedDisk                 number, offset, kind (its plan), header bytes,
//                              the header's verdict, name bytes
//     ListedFile x fileCount   name, size, state, bytes that can be read
//
// A disk is recorded as far as the walk could read it: after a failed read
// of the image, the files read before it, as a cut would have cut them.
#ifndef CUTTER_LISTING_H
#define CUTTER_LISTING_H

#include <cstdint>

#include "cutter/plans.h"
#include "cutter/walk.h"
#include "d88/d88_image.h"

namespace cutter {

struct ListedFile {
    char name[kFileNameSize];
    std::int32_t size;      // what a cut writes, whatever the disk holds
    FileState state;
    std::int32_t readable;  // the file's bytes that can be read: its size when
                            // complete, none when missing
};

struct ListedDisk {
    std::int32_t number;       // from 1, in file order
    std::int64_t offset;       // where its header starts in the file
    const DiskPlan* plan;      // the disk a plan knows; null for an unknown one
    bool headerRead;           // false when its header could not be read:
                               // the fields below are then -1, 0 and empty
    std::int32_t media;        // the header's media byte
    std::int32_t writeProtect; // the header's write-protect byte
    std::uint32_t size;        // the header's size field
    HeaderVerdict verdict;     // what the header says of the disk
                               // (judgeDiskHeader); kImplausible when it
                               // could not be read
    std::int32_t nameLength;
    char name[kDiskNameSize + 1];  // the name's bytes as stored, NUL-terminated
    std::int32_t fileCount;
    ListedFile files[kMaxPlannedFiles];
};

// Walks diskImage, which is open, writing no file and printing nothing, and
// hands each disk to `shown` as soon as the walk has recorded all of it that
// it will: a face that shows the disks as they come has shown every disk
// before the one a fault of the image's mapping ends the run in, as a cut
// has cut them.
WalkEnd listImage(void (*shown)(const ListedDisk& disk));

}  // namespace cutter

#endif
