// What the tool knows of the two disks: their boot-sector signatures and the
// sector runs it cuts from each into files. The plans are data: a cut
// carries them out, and a listing asks them what they would write.
//
//   DiskPlan       kind, key, signature, the line that announces it, its files
//     PlannedFile  name, first sector of the run (track index and C H R N),
//                  bytes of the run before the file's, the file's size
//     ExtractEntry a MUS table's row: track index, first sector, bytes;
//                  named from the table's pattern and the row number
#ifndef CUTTER_PLANS_H
#define CUTTER_PLANS_H

#include <cstdint>

#include "platform/host.h"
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

// A row of a MUS table: where one file's sectors start and its length. The
// sector ID follows from the track index: C = track / 2, H = track % 2, N = 1.
// A table ends at the row whose sector number is 0.
struct ExtractEntry {
    std::int32_t track;
    std::int32_t sector;
    std::int32_t bytes;
};

// Room for a file's name: "DRIVER", "MUS100" and the like.
constexpr std::int32_t kFileNameSize = 8;

// One file of a disk: a run of sectors read from (track, c, h, r, n) on,
// sector number after sector number and on across tracks; the file is the
// `size` bytes of the run after its first `skip`.
struct PlannedFile {
    char name[kFileNameSize];
    std::int32_t track, c, h, r, n;
    std::int32_t skip;
    std::int32_t size;
};

// A disk's plan: its own files first, then one file per row of its MUS
// table, named from `musNames` and the row number ("MUS1%02d": MUS100, ...).
struct DiskPlan {
    const char* kind;                        // as the listing names it
    const char* key;                         // as the JSON listing names it
    const std::uint8_t* signature;           // the boot sector's first kSignatureSize bytes
    const host::ConsoleText* recognisedText; // the cut's line when it meets the disk
    const PlannedFile* files;
    std::int32_t fileCount;
    const ExtractEntry* musTable;
    const char* musNames;
};

// The most files a plan names.
constexpr std::int32_t kMaxPlannedFiles = 16;

// The files of `plan` in the order they are cut, into `files`; returns how
// many there are.
std::int32_t plannedFiles(const DiskPlan& plan, PlannedFile (&files)[kMaxPlannedFiles]);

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
    std::int32_t arrived;  // the file's bytes that were read, a short last
                           // sector's included; its size when complete
};

// Reads the run of sectors that starts at (track, c, h, r, n) into the
// sector buffer and says how much of the file of `size` bytes after the
// run's first `skip` is there; the file's bytes then start `skip` bytes into
// the buffer, with zeros for what was not read. The one judge of a file's
// state, for the cut and the listing alike. After a failed read of the
// image (now or before) the answer means nothing: diskImage.readError()
// tells.
FileReading readFileRun(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                        std::int32_t n, std::int32_t skip, std::int32_t size);

enum class ExtractResult {
    kSkipped,  // the first sector could not be read: no file
    kWritten,
    kFailed,   // the file could not be written
    kNotRead,  // reading the image failed: no file, and nothing said here
};

// Reads the file's run (see readFileRun) and writes the file `name` in the
// output directory, replacing whatever had its name in one step. A name
// that is the image itself is not written. Reports a skipped or incomplete
// file and a failed write on standard error. After a failed read of the
// image it does nothing: the walk over the disks reports that.
ExtractResult extractFile(const char* name, std::int32_t track, std::int32_t c, std::int32_t h,
                          std::int32_t r, std::int32_t n, std::int32_t skip, std::int32_t size);

// Cuts every file of the plan from the selected disk. Returns false when an
// output file could not be written; the rest of the plan is carried out all
// the same.
bool runPlan(const DiskPlan& plan);

}  // namespace cutter

#endif
