// The listing: what a walk over the image finds, as data. The walk is a
// cut's walk that writes nothing: it visits the disks in file order, reads
// each boot sector, and asks the plan of a recognised disk what each of its
// files would hold. Each face of the listing prints this record and none
// walks on its own: the text listing (--list, listing_text.cpp), the JSON
// listing (--json, listing_json.cpp) and the web page.
//
//   Listing
//     ListedDisk  x diskCount   number, offset, kind (its plan), header bytes,
//                               name bytes
//       ListedFile x fileCount  name, size, state, bytes that can be read
//     warnings                  what the run says of the image as a whole
//     readError                 why the walk ended early, 0 when it did not
//
// A walk that meets a failed read of the image ends there. The disk or the
// file whose read failed is not recorded: what is recorded is exactly what
// could be read before, as a cut would have done it.
//
// The warnings are facts a walk finds, a cut's as well as a listing's, and
// each face words them with the same texts (formatWarning). A run reports
// them once the walk is over, in the order of WarningKind, and only when
// the image was read to the end: after a failed read, the read error alone
// is reported, for what an image that failed says of itself cannot be
// trusted.
#ifndef CUTTER_LISTING_H
#define CUTTER_LISTING_H

#include <cstddef>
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

// What a run says of the image as a whole, in the order it says it.
enum class WarningKind {
    // No disk was recognised, and the first disk's header cannot be a disk's
    // (couldBeDiskHeader): an empty file, or one of another kind. Not said
    // where the first disk's size field is 0: kZeroSize says it.
    kNotD88,
    // Disk `disk`'s size field is 0, so the next disk starts where it does:
    // the reader meets its header again and again, up to kMaxDisks.
    kZeroSize,
    // The disks go on past kMaxDisks (not said where kZeroSize is).
    kMoreDisks,
    // The file goes on past the 2 GiB the reader addresses, and a disk
    // header or a track there was not read.
    kPastLimit,
};

struct Warning {
    WarningKind kind;
    std::int32_t disk;  // for kZeroSize, the disk's number; else 0
};

constexpr std::int32_t kMaxWarnings = 4;

struct Warnings {
    std::int32_t count;
    Warning items[kMaxWarnings];  // in the order of WarningKind
};

// What a walk notes, disk by disk, for the warnings: the cut's walk and the
// listing's keep the same notes.
class WalkNotes {
public:
    // After the selected disk's plan was asked for (null: it has none).
    void noteSelectedDisk(const DiskPlan* plan);
    // Once the walk is over: checks that the image is still what was read,
    // then gives the warnings; none when a read of the image failed, now or
    // before (diskImage.readError() says so then).
    Warnings finish() const;

private:
    bool recognised_ = false;
    std::int32_t zeroSizeDisk_ = 0;
};

struct Listing {
    std::int32_t diskCount;
    ListedDisk disks[kMaxDisks];
    Warnings warnings;
    // The reader's error when a read of the image failed (D88Image::readError),
    // or when the image changed under the walk: the walk ended there. 0 when
    // the image was read to the end.
    int readError;
};

// Walks every disk of diskImage, which is open, into `listing`, and notes
// the warnings. Reads into the sector buffer as a cut does; writes no file
// and prints nothing. `shown`, when given, is called with each disk as soon
// as the walk has recorded all of it that it will: a face that shows the
// disks as they come has shown every disk before the one a fault of the
// image's mapping ends the run in (see cutter.cpp), as a cut has cut them.
void walkImage(Listing& listing, void (*shown)(const ListedDisk& disk) = nullptr);

// The warning's text for the image named `image`, as the run says it
// without the leading "d88cut: warning: " and the line feed, in `text`
// (cut short to `size` bytes, NUL included). The image's name is copied as
// it is given: each face makes it fit its reader.
void formatWarning(const Warning& warning, const char* image, char* text, std::size_t size);

// The name the format gives a media byte: "2D", "2DD", "2HD"; null for any
// other value.
const char* mediaName(std::int32_t media);

// The reason a read of the image failed, for the reader's error `error`.
const char* readErrorReason(int error);

// The text listing on standard output (--list): the header, then each
// disk as the walk shows it, then what is left to say once it is over.
void beginTextListing();
void showTextDisk(const ListedDisk& disk);
void endTextListing();
// The same for a listing walked already.
void printTextListing(const Listing& listing);

// The run's warnings, or its read error when `readError` is not 0, on
// standard error, for a cut and a listing alike (see the top of this file).
// Returns whether the image was read to the end.
bool reportImage(const Warnings& warnings, int readError, const char* image);

// The JSON listing of the image named `image` as one document on standard
// output (--json): its start, then each disk as the walk shows it, then the
// rest of the document once the walk is over.
void beginJsonListing(const char* image);
void showJsonDisk(const ListedDisk& disk);
void endJsonListing(const Listing& listing, const char* image);
// The same for a listing walked already.
void printJsonListing(const Listing& listing, const char* image);
// Closes a document that a fault of the image's mapping (`error`, as the
// reader's fault exit gives it) cuts short, from the fault's handler: what
// was shown stays, and read_error says why the document ends there. Formats
// nothing: its text was made by beginJsonListing.
void endJsonListingAtFault(int error);

}  // namespace cutter

#endif
