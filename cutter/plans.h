// What the tool knows of the two disks: their boot-sector signatures and the
// sector runs it cuts from each into files. The plans are data: a cut
// carries them out, and a listing asks them what they would write.
//
//   DiskPlan      kind, signature, the line that announces it, its files
//     PlannedFile name, first sector of the run (track index and C H R N),
//                 bytes of the run before the file's, the file's size
#ifndef CUTTER_PLANS_H
#define CUTTER_PLANS_H

#include <cstdint>

#include "cutter/host.h"
#include "d88/d88_image.h"

namespace cutter {

constexpr std::int32_t kSignatureSize = 8;

// The one image and the one sector buffer of the process. Every read of the
// command lands at the start of the buffer.
constexpr std::int32_t kSectorBufferSize = 0x50000;
extern D88Image diskImage;
extern std::uint8_t sectorBuffer[kSectorBufferSize];

// Remembers which file the image is, so that no output file replaces it.
void setImageIdentity(const host::FileIdentity& identity);

// One file of a disk: a run of sectors read from (track, c, h, r, n) on,
// sector number after sector number and on across tracks; the file is the
// `size` bytes of the run after its first `skip`.
struct PlannedFile {
    const char* name;
    std::int32_t track, c, h, r, n;
    std::int32_t skip;
    std::int32_t size;
};

struct DiskPlan {
    const char* kind;                        // as the listing names it
    const std::uint8_t* signature;           // the boot sector's first kSignatureSize bytes
    const host::ConsoleText* recognisedText; // the cut's line when it meets the disk
    const PlannedFile* files;                // in the order they are cut
    std::int32_t fileCount;
};

// Reads the boot sector of diskImage's selected disk (track 0, C0 H0 R1 N1)
// and returns the plan whose signature it starts with, with the disk's
// sector range set for its runs; null for a disk of no plan.
const DiskPlan* planForSelectedDisk();

// How much of a planned file the selected disk holds.
enum class FileState {
    kMissing,     // the run's first sector cannot be read: a cut writes no file
    kIncomplete,  // the run stops early: the file is cut with zeros for the rest
    kComplete,
};

struct FileReading {
    FileState state;
    std::int32_t arrived;  // the file's bytes that were read; its size when complete
};

// Reads the file's run into the sector buffer and says how much of it is
// there; the file's bytes then start `file.skip` bytes into the buffer, with
// zeros for what was not read. The one judge of a file's state, for the
// cut and the listing alike. After a failed read of the image (now or
// before) the answer means nothing: diskImage.readError() tells.
FileReading readPlannedFile(const PlannedFile& file);

enum class ExtractResult {
    kSkipped,  // the first sector could not be read: no file
    kWritten,
    kFailed,   // the file could not be written
    kNotRead,  // reading the image failed: no file, and nothing said here
};

// Reads the file's run and writes the file in the output directory,
// replacing whatever had its name in one step. A name that is the image
// itself is not written. Reports a skipped or incomplete file and a failed
// write on standard error. After a failed read of the image it does
// nothing: the walk over the disks reports that.
ExtractResult extractFile(const PlannedFile& file);

// Cuts every file of the plan from the selected disk. Returns false when an
// output file could not be written; the rest of the plan is carried out all
// the same.
bool runPlan(const DiskPlan& plan);

}  // namespace cutter

#endif
