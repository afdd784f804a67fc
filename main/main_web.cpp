// The command's entry in the browser: what the page's worker (web/worker.js)
// calls. It lists the image with `d88cut --json -- NAME`, the command
// itself, and cuts each file as a cut would write it, handing the bytes
// over instead of writing them.
//
//   d88cut_use_image(size)       the worker now holds an image, from a file
//                                of `size` bytes
//   d88cut_name_room()           room for the image's name, as UTF-8, with
//   d88cut_name_room_size()      its size in bytes, its last one the NUL
//   d88cut_list()                the JSON listing on the standard output;
//                                returns the exit status
//   d88cut_written(stream)       what the run wrote to standard output (0)
//   d88cut_written_length(stream)  or standard error (1)
//   d88cut_cut_file(disk, file)  the file's size, -1 when a cut writes none
//   d88cut_file_bytes()          its bytes, good until the next call
#include <emscripten.h>

#include "main/command.h"
#include "platform/host.h"
#include "cutter/plans.h"

namespace {

// A file name of the browser's as UTF-8; a longer one is cut short.
constexpr int kNameRoom = 4096;
char imageName[kNameRoom];

const std::uint8_t* fileBytes = nullptr;

host::Stream streamOf(int stream) {
    return stream == 0 ? host::Stream::kOut : host::Stream::kErr;
}

}  // namespace

extern "C" {

// `size` is the whole file's, a JavaScript number: exact up to 2^53.
EMSCRIPTEN_KEEPALIVE void d88cut_use_image(double size) {
    cutter::diskImage.close();  // it was a stream over the image before
    host::useImage(size >= 0 && size < 9007199254740992.0 ? static_cast<std::int64_t>(size) : 0);
}

EMSCRIPTEN_KEEPALIVE char* d88cut_name_room() { return imageName; }

EMSCRIPTEN_KEEPALIVE std::int32_t d88cut_name_room_size() { return kNameRoom; }

EMSCRIPTEN_KEEPALIVE int d88cut_list() {
    static char program[] = "d88cut", json[] = "--json", end[] = "--";
    char* words[] = {program, json, end, imageName, nullptr};
    imageName[kNameRoom - 1] = '\0';
    host::forgetWritten();
    return cutter::runCommand(4, words);
}

EMSCRIPTEN_KEEPALIVE const char* d88cut_written(int stream) { return host::written(streamOf(stream)).text; }

EMSCRIPTEN_KEEPALIVE std::uint32_t d88cut_written_length(int stream) {
    return static_cast<std::uint32_t>(host::written(streamOf(stream)).length);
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
