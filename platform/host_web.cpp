// The host layer in the browser (WebAssembly, in the page's worker). There
// is no file system and no console. The image stays in the worker's own
// memory, where the page read it in slices, and the command reads it as a
// stream that asks the worker for each stretch (web/core_library.js): so
// the program's memory stays small whatever the image's size, and an image
// of 2 GiB needs no block of 2 GiB. What the command writes to its console
// streams is kept, as UTF-8, for the page to read. The page never cuts into
// a directory: it asks for each file's bytes instead (main_web.cpp), so the
// output side only refuses. Nothing starts the command from Explorer here.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"
#include "d88/image_file.h"

// Copies `length` bytes of the image from `position` (both within the part
// the reader addresses) to `out`; returns how many arrived, fewer only when
// the worker no longer holds them.
extern "C" std::int32_t d88cut_read_image(std::int32_t position, std::uint8_t* out, std::int32_t length);

namespace host {

namespace {

// The image the worker holds, and where the stream over it stands. The
// worker holds the part the reader addresses (d88::kMaxFilePosition); the
// size is the whole file's, so that the reader knows when a file goes on
// past it.
struct ImageStream {
    std::int64_t size;
    std::int64_t position;
};
ImageStream image = {0, 0};

ssize_t readImage(void* cookie, char* out, std::size_t length) {
    ImageStream& stream = *static_cast<ImageStream*>(cookie);
    const std::int64_t held = stream.size < d88::kMaxFilePosition + 1 ? stream.size : d88::kMaxFilePosition + 1;
    std::int64_t wanted = held - stream.position;
    if (wanted <= 0) {
        return 0;
    }
    if (static_cast<std::uint64_t>(length) < static_cast<std::uint64_t>(wanted)) {
        wanted = static_cast<std::int64_t>(length);
    }
    if (wanted > d88::kMaxFilePosition) {
        wanted = d88::kMaxFilePosition;
    }
    // Within the part held, so that both fit in 32 bits.
    const std::int32_t got = d88cut_read_image(static_cast<std::int32_t>(stream.position),
                                               reinterpret_cast<std::uint8_t*>(out), static_cast<std::int32_t>(wanted));
    if (got != wanted) {
        errno = EIO;
        return -1;
    }
    stream.position += got;
    return got;
}

int seekImage(void* cookie, off_t* offset, int whence) {
    ImageStream& stream = *static_cast<ImageStream*>(cookie);
    const std::int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? stream.position : stream.size;
    const std::int64_t to = from + static_cast<std::int64_t>(*offset);
    if (to < 0 || to > stream.size) {
        errno = EINVAL;
        return -1;
    }
    stream.position = to;
    *offset = static_cast<off_t>(to);
    return 0;
}

int closeImage(void*) { return 0; }

// What each console stream was given. The JSON listing of 64 disks of 16
// files each, with a disk name of 16 bytes that each take a six-character
// escape, and a path of some thousand characters, takes under 200 KiB.
constexpr std::size_t kOutputRoom = 256 * 1024;
constexpr std::size_t kErrorRoom = 16 * 1024;
char outputText[kOutputRoom];
char errorText[kErrorRoom];
std::size_t outputLength = 0;
std::size_t errorLength = 0;

constexpr char kNoFilesReason[] = "the page writes no files";
constexpr char kRoomFullReason[] = "no room left for the page's text";

}  // namespace

const char* const kHelpSwitch = nullptr;

void beginRun() {}

void useImage(std::int64_t size) { image = {size, 0}; }

Reader readerOf(Stream) { return Reader::kUtf8; }

OpenedImage openImage(const char*) {
    image.position = 0;
    OpenedImage opened;
    opened.file = fopencookie(&image, "rb", cookie_io_functions_t{readImage, nullptr, seekImage, closeImage});
    if (opened.file == nullptr) {
        opened.failure = std::strerror(errno);
    }
    return opened;
}

const char* useOutputDirectory(const char* path) { return path == nullptr ? nullptr : kNoFilesReason; }

FileIdentity identifyEntry(const char*) { return FileIdentity{}; }

const char* replaceFile(const char*, const std::uint8_t*, std::size_t) { return kNoFilesReason; }

const char* systemReason(int code) { return std::strerror(code); }

const char* writeText(Stream stream, const ConsoleText& text) {
    const bool output = stream == Stream::kOut;
    char* room = output ? outputText : errorText;
    const std::size_t size = output ? kOutputRoom : kErrorRoom;
    std::size_t& length = output ? outputLength : errorLength;
    const std::size_t add = std::strlen(text.utf8);
    if (add > size - length) {
        return kRoomFullReason;
    }
    std::memcpy(room + length, text.utf8, add);
    length += add;
    return nullptr;
}

const char* flush(Stream) { return nullptr; }

// Nothing is mapped in the browser (d88/image_file_web.cpp): no fault of a
// mapping can end a run.
void prepareFaultEnd(const FaultWords&, const FaultWords&) {}

void endRunAtFault(int) { std::abort(); }

LaunchFacts launchFacts() { return LaunchFacts{}; }

const char* absolutePath(const char*) { return nullptr; }

const char* folderOf(const char*) { return nullptr; }

void waitForEnter() {}

Written written(Stream stream) {
    return stream == Stream::kOut ? Written{outputText, outputLength} : Written{errorText, errorLength};
}

void forgetWritten() {
    outputLength = 0;
    errorLength = 0;
}

}  // namespace host
