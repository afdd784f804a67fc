// What the tool knows of the two disks: their boot-sector signatures and the
// sector runs it cuts from each into files. The plans are data: the walk
// over an image (walk.h) reads each planned file's run, and a cut, a listing
// or the page does with it what it does.
//
//   DiskPlan       which disk, its names, signature, its files
//     PlannedFile  name, first sector of the run (track index and C H R N),
//                  bytes of the run before the file's, the file's size
//     ExtractEntry a MUS table's row: track index, first sector, bytes;
//                  named from the table's pattern and the row number
#ifndef CUTTER_PLANS_H
#define CUTTER_PLANS_H

#include <cstdint>

#include "d88/d88_image.h"

namespace cutter {

constexpr std::int32_t kSignatureSize = 8;

// The one image and the one sector buffer of the process. Every read of the
// command lands at the start of the buffer.
constexpr std::int32_t kSectorBufferSize = 0x50000;
extern D88Image diskImage;
extern std::uint8_t sectorBuffer[kSectorBufferSize];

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

// The disks the tool knows.
enum class KnownDisk { kProgram, kData };

// A disk's plan: its own files first, then one file per row of its MUS
// table, named from `musNames` and the row number ("MUS1%02d": MUS100, ...).
struct DiskPlan {
    KnownDisk disk;
    const char* kind;               // as the listing names it
    const char* key;                // as the JSON listing names it
    const std::uint8_t* signature;  // the boot sector's first kSignatureSize bytes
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

// Reads the file's run of sectors into the sector buffer and says how much
// of the file (`size` bytes after the run's first `skip`) is there; the
// file's bytes then start `skip` bytes into the buffer, with zeros for what
// was not read. The one judge of a file's state. After a failed read of the
// image (now or before) the answer means nothing: diskImage.readError()
// tells.
FileReading readFileRun(const PlannedFile& file);

}  // namespace cutter

#endif
