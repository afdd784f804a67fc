// The listing: what a walk over the image finds, as data. The walk is a
// cut's walk that writes nothing: it visits the disks in file order, reads
// each boot sector, and asks the plan of a recognised disk what each of its
// files would hold. Each face of the listing prints this record and none
// walks on its own: the text listing (--list, listing_text.cpp), the JSON
// listing (--json) and the web page.
//
//   Listing
//     ListedDisk  x diskCount   number, offset, kind (its plan), header bytes,
//                               name bytes
//       ListedFile x fileCount  name, size, state, bytes that can be read
//     readError                 why the walk ended early, 0 when it did not
//
// A walk that meets a failed read of the image ends there. The disk or the
// file whose read failed is not recorded: what is recorded is exactly what
// could be read before, as a cut would have done it.
#ifndef CUTTER_LISTING_H
#define CUTTER_LISTING_H

#include <cstdint>

#include "cutter/plans.h"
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
    std::int32_t nameLength;
    char name[kDiskNameSize + 1];  // the name's bytes as stored, NUL-terminated
    std::int32_t fileCount;
    ListedFile files[kMaxPlannedFiles];
};

struct Listing {
    std::int32_t diskCount;
    ListedDisk disks[kMaxDisks];
    // The reader's error when a read of the image failed (D88Image::readError):
    // the walk ended there. 0 when the image was read to the end.
    int readError;
};

// Walks every disk of diskImage, which is open, into `listing`. Reads into
// the sector buffer as a cut does; writes no file and prints nothing.
void walkImage(Listing& listing);

// The text listing of `listing` on standard output (--list).
void printTextListing(const Listing& listing);

// The JSON listing of `listing`, the image at `image`, as one document on
// standard output (--json).
void printJsonListing(const Listing& listing, const char* image);

}  // namespace cutter

#endif
