// The host layer in the browser (WebAssembly, in the page's worker). There
// is no file system and no console: the page puts the image's bytes in
// memory, the image is a stream over those bytes, and what the command
// writes to its console streams is kept for the page to read. The page
// never cuts into a directory: it asks for each file's bytes instead
// (main_web.cpp), so the output side only refuses.
#include <cstdlib>
#include <cstring>

#include "cutter/host.h"

namespace cutter {
namespace host {

namespace {

// The image, in memory the host owns: the one allocation of a run, made
// once for each image the page is given, since an image may take up to
// 2 GiB and the page's memory grows only as far as the browser allows.
std::uint8_t* imageBytes = nullptr;
std::uint32_t imageSize = 0;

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

std::uint8_t* reserveImage(std::uint32_t size) {
    std::free(imageBytes);
    imageSize = 0;
    imageBytes = static_cast<std::uint8_t*>(std::malloc(size > 0 ? size : 1));
    if (imageBytes != nullptr) {
        imageSize = size;
    }
    return imageBytes;
}

std::FILE* openImage(const char*, FileIdentity*) {
    // A stream over no bytes cannot be made (fmemopen refuses a size of 0):
    // an empty image cannot be opened here, and the page says why itself.
    if (imageBytes == nullptr || imageSize == 0) {
        return nullptr;
    }
    return fmemopen(imageBytes, imageSize, "rb");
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

Written written(Stream stream) {
    return stream == Stream::kOut ? Written{outputText, outputLength} : Written{errorText, errorLength};
}

void forgetWritten() {
    outputLength = 0;
    errorLength = 0;
}

}  // namespace host
}  // namespace cutter
