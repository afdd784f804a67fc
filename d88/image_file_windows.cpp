// ImageFile on Windows: positioned reads of the stream's file handle, with
// 64-bit positions and sizes, through the read window. A read that fails
// keeps the system's own error code, so that the command can name it.
#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstdlib>

#include "d88/image_file.h"

namespace d88 {

namespace {

HANDLE handleOf(int descriptor) {
    return descriptor >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)) : INVALID_HANDLE_VALUE;
}

std::int64_t sizeOf(HANDLE handle, std::FILE* file) {
    LARGE_INTEGER size;
    if (handle != INVALID_HANDLE_VALUE && GetFileSizeEx(handle, &size)) {
        return static_cast<std::int64_t>(size.QuadPart);
    }
    if (_fseeki64(file, 0, SEEK_END) == 0) {
        return static_cast<std::int64_t>(_ftelli64(file));
    }
    return -1;
}

// One ReadFile at `position`; the bytes it delivered, or -1 with the
// system's error code in `error`. The end of the file delivers 0.
std::int32_t readHandle(HANDLE handle, std::int64_t position, std::uint8_t* out, std::int32_t length,
                        DWORD* error) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
    DWORD got = 0;
    if (!ReadFile(handle, out, static_cast<DWORD>(length), &got, &at)) {
        *error = GetLastError();
        return *error == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<std::int32_t>(got);
}

}  // namespace

void ImageFile::attach() {
    descriptor_ = _fileno(file_);
    stampAtOpen_ = currentStamp();
    sizeAtOpen_ = stampAtOpen_.size;
    if (sizeAtOpen_ >= 0) {
        end_ = sizeAtOpen_ <= kMaxFilePosition ? sizeAtOpen_ : kMaxFilePosition + 1;
        endKnown_ = true;
    }
}

void ImageFile::detach() {}

std::int32_t ImageFile::readFile(std::int64_t position, std::uint8_t* out, std::int32_t length) {
    const HANDLE handle = handleOf(descriptor_);
    if (handle == INVALID_HANDLE_VALUE) {
        // No handle to ask: the stream, whose runtime keeps the system's
        // code of a failure in _doserrno.
        _doserrno = 0;
        if (_fseeki64(file_, position, SEEK_SET) != 0) {
            return fail(_doserrno != 0 ? static_cast<int>(_doserrno) : ERROR_SEEK);
        }
        const std::size_t got = std::fread(out, 1, static_cast<std::size_t>(length), file_);
        if (got < static_cast<std::size_t>(length) && std::ferror(file_)) {
            return fail(_doserrno != 0 ? static_cast<int>(_doserrno) : ERROR_READ_FAULT);
        }
        return shortRead(position, static_cast<std::int32_t>(got), length);
    }
    std::int32_t done = 0;
    while (done < length) {
        DWORD error = 0;
        const std::int32_t got = readHandle(handle, position + done, out + done, length - done, &error);
        if (got < 0) {
            return fail(error != 0 ? static_cast<int>(error) : ERROR_READ_FAULT);
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return shortRead(position, done, length);
}

ImageFile::Stamp ImageFile::currentStamp() {
    Stamp stamp;
    const HANDLE handle = handleOf(descriptor_);
    BY_HANDLE_FILE_INFORMATION info;
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info)) {
        stamp.size = static_cast<std::int64_t>(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 |
                                               info.nFileSizeLow);
        stamp.modifiedKnown = true;
        stamp.modified = static_cast<std::int64_t>(static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime)
                                                       << 32 |
                                                   info.ftLastWriteTime.dwLowDateTime);
        return stamp;
    }
    stamp.size = sizeOf(handle, file_);
    return stamp;
}

bool ImageFile::runGuarded(void (*task)(void*), void* context) {
    task(context);  // nothing is mapped
    return true;
}

}  // namespace d88
