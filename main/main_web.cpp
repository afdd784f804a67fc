// The command's entry in the browser: what the page's worker (web/worker.js)
// calls. It lists the image with `d88cut --json -- NAME`, the command
// itself, and cuts its files as a cut would write them, handing the bytes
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
//   d88cut_cut_all()             after d88cut_list: walks the image once and
//                                hands each file a cut writes to the worker
//                                (d88cut_take_file, web/core_library.js);
//                                returns 0, or 1 when a read of the image
//                                failed and the walk ended there
#include <emscripten.h>

#include "cutter/walk.h"
#include "main/command.h"
#include "platform/host.h"

// Hands the worker the file `index` (from 0, in the order of the listing)
// of disk `disk` (from 1): `size` bytes at `bytes`, good until the call
// returns.
extern "C" void d88cut_take_file(std::int32_t disk, std::int32_t index, const std::uint8_t* bytes,
                                 std::int32_t size);

namespace {

// A file name of the browser's as UTF-8; a longer one is cut short.
constexpr int kNameRoom = 4096;
char imageName[kNameRoom];

host::Stream streamOf(int stream) { return stream == 0 ? host::Stream::kOut : host::Stream::kErr; }

// The walk's visitor: every file a cut writes (all but the missing ones),
// with its bytes as a cut writes them, zeros for what could not be read.
class PageCut {
public:
    void disk(const cutter::WalkedDisk& disk) {
        disk_ = disk.number;
        index_ = 0;
    }

    void file(const cutter::PlannedFile& file, const cutter::FileReading& reading) {
        if (reading.state != cutter::FileState::kMissing) {
            d88cut_take_file(disk_, index_, cutter::sectorBuffer + file.skip, file.size);
        }
        ++index_;
    }

    void diskDone() {}

private:
    std::int32_t disk_ = 0;
    std::int32_t index_ = 0;
};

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

EMSCRIPTEN_KEEPALIVE int d88cut_cut_all() {
    PageCut cut;
    return cutter::walkImage(cut).readError != 0 ? 1 : 0;
}

}  // extern "C"
