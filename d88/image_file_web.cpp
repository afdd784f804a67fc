// ImageFile in the browser: the host hands the reader a stream over the
// image's bytes, which the page's worker holds (cutter/host_web.cpp), so
// every read goes through the window, by seeking and reading the stream.
// Nothing is mapped, so no fault of a mapping can occur and no fault exit
// is needed; and no other program can change the bytes while they are
// read: the size the stream tells at open is the size for good.
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "d88/image_file.h"

namespace d88 {

const int kMappingFault = EIO;

void setFaultExit(FaultExit) {}

int ImageFile::descriptorOf(std::FILE*) { return -1; }

void ImageFile::map() {}

void ImageFile::unmap() {}

std::int32_t ImageFile::readFile(std::int64_t position, std::uint8_t* out, std::int32_t length) {
    return readStream(position, out, length);
}

ImageFile::Stamp ImageFile::currentStamp() {
    Stamp stamp;
    if (fseeko(file_, 0, SEEK_END) == 0) {
        stamp.size = static_cast<std::int64_t>(ftello(file_));
    }
    return stamp;
}

}  // namespace d88
