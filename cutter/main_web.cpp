// The command's entry in the browser: what the page's worker (web/worker.js)
// calls. It lists the image as `d88cut --json` does, and cuts each file as
// a cut would write it, handing the bytes over instead of writing them.
//
//   d88cut_use_image(size)       the worker now holds an image of `size` bytes
//   d88cut_name_room()           room for the image's name, as UTF-8
//   d88cut_list()                the JSON listing on the standard output;
//                                returns the exit status
//   d88cut_written(stream)       what the run wrote to standard output (0)
//   d88cut_written_length(stream)  or standard error (1)
//   d88cut_cut_file(disk, file)  the file's size, -1 when a cut writes none
//   d88cut_file_bytes()          its bytes, good until the next call
#include <emscripten.h>

#include "cutter/console.h"
#include "cutter/host.h"
#include "cutter/listing.h"
#include "cutter/messages.h"
#include "cutter/plans.h"

namespace {

// A file name of the browser's as UTF-8; a longer one is cut short.
constexpr int kNameRoom = 4096;
char imageName[kNameRoom];

const std::uint8_t* fileBytes = nullptr;

cutter::host::Stream streamOf(int stream) {
    return stream == 0 ? cutter::host::Stream::kOut : cutter::host::Stream::kErr;
}

// TEMPORARY, until the command has --json: what `d88cut --json -- NAME`
// will do, with the stand-in JSON writer of web/listing_json_stand_in.cpp.
// At the merge this function's body becomes
//     static char program[] = "d88cut", json[] = "--json", end[] = "--";
//     char* words[] = {program, json, end, imageName, nullptr};
//     return cutter::runCommand(4, words);
// (and cutter.h is included in place of listing.h and messages.h).
int listAsJson() {
    using namespace cutter;
    host::beginRun();
    beginConsole();
    host::FileIdentity identity;
    if (!diskImage.openStream(host::openImage(imageName, &identity))) {
        print(Stream::kErr, kOpenFailedText);
        return 1;
    }
    static Listing listing;
    walkImage(listing);
    printJsonListing(listing, imageName);
    const bool printed = finishConsole();
    return listing.readError == 0 && printed ? 0 : 1;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void d88cut_use_image(std::uint32_t size) {
    cutter::diskImage.close();  // it was a stream over the image before
    cutter::host::useImage(size);
}

EMSCRIPTEN_KEEPALIVE char* d88cut_name_room() {
    imageName[kNameRoom - 1] = '\0';
    return imageName;
}

EMSCRIPTEN_KEEPALIVE int d88cut_list() {
    imageName[kNameRoom - 1] = '\0';
    cutter::host::forgetWritten();
    return listAsJson();
}

EMSCRIPTEN_KEEPALIVE const char* d88cut_written(int stream) { return cutter::host::written(streamOf(stream)).text; }

EMSCRIPTEN_KEEPALIVE std::uint32_t d88cut_written_length(int stream) {
    return static_cast<std::uint32_t>(cutter::host::written(streamOf(stream)).length);
}

// The file `file` (from 0, in the order of the listing) of disk `disk` (from
// 1), read as a cut reads it: no file when its first sector cannot be read
// or a read of the image failed, else all its bytes, zeros for what could
// not be read.
EMSCRIPTEN_KEEPALIVE std::int32_t d88cut_cut_file(std::int32_t disk, std::int32_t file) {
    using namespace cutter;
    fileBytes = nullptr;
    diskImage.selectDisk(disk - 1);
    const DiskPlan* plan = planForSelectedDisk();
    if (plan == nullptr || diskImage.readError() != 0) {
        return -1;
    }
    PlannedFile files[kMaxPlannedFiles];
    const std::int32_t count = plannedFiles(*plan, files);
    if (file < 0 || file >= count) {
        return -1;
    }
    const PlannedFile& f = files[file];
    const FileReading reading = readFileRun(f.track, f.c, f.h, f.r, f.n, f.skip, f.size);
    if (diskImage.readError() != 0 || reading.state == FileState::kMissing) {
        return -1;
    }
    fileBytes = sectorBuffer + f.skip;
    return f.size;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* d88cut_file_bytes() { return fileBytes; }

}  // extern "C"
