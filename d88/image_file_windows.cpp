// ImageFile on Windows: a file on a disk is mapped, as on POSIX, once the
// process has set a fault exit, and a read is a copy out of the view.
// Without a file handle, for an empty file, and where the system will not
// map the file, reads are positioned reads of the handle (or the stream)
// through the read window, with 64-bit positions and sizes. A read that
// fails keeps the system's own error code, so that the command can name it.
//
// A page of the view that the system cannot bring in (a failing medium, a
// network share gone away, a file cut short under the reader, which Windows
// itself refuses while the file is mapped but Wine does not) raises an
// exception at the access that touches it: an in-page error on Windows,
// which names the system's reason (an NTSTATUS), and an access violation at
// the same address under Wine. A vectored handler takes a read fault at an
// address inside the view and judges it by that alone: an in-page error is
// a file that ended early (STATUS_END_OF_FILE) or a medium that failed (any
// other reason); an access violation there is a file cut short, as only
// Wine raises one. It gives the fault exit that error, and the exit ends
// the process. Any other exception goes on to the system's handling as
// before.
#include <windows.h>

#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "d88/image_file.h"

namespace d88 {

const int kMappingFault = ERROR_READ_FAULT;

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

// A view of the file's first `length` bytes, or null. The view holds the
// mapping object, whose handle is closed at once.
const std::uint8_t* mapView(HANDLE file, std::int64_t length) {
    const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) {
        return nullptr;
    }
    // A file that shrank since its size was taken maps shorter than
    // `length`, and the view is refused.
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(length));
    CloseHandle(mapping);
    return static_cast<const std::uint8_t*>(view);
}

// ExceptionInformation of an access fault: [0] what the access did (0: a
// read), [1] the address, and for an in-page error [2] the system's reason.
constexpr int kAccessKind = 0;
constexpr int kAccessAddress = 1;
constexpr int kInPageStatus = 2;
constexpr ULONG_PTR kReadAccess = 0;
constexpr ULONG_PTR kStatusEndOfFile = 0xC0000011;

// The fault exit, and the one view of the process (the command reads one
// image).
std::atomic<FaultExit> faultExit{nullptr};
std::atomic<std::uintptr_t> mappedStart{0};
std::atomic<std::uintptr_t> mappedEnd{0};

bool handlerInstalled = false;

// The error a read fault inside the view stands for.
int faultError(const EXCEPTION_RECORD& fault) {
    if (fault.ExceptionCode == static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)) {
        return kFileShrank;
    }
    const bool endOfFile = fault.NumberParameters > kInPageStatus &&
                           fault.ExceptionInformation[kInPageStatus] == kStatusEndOfFile;
    return endOfFile ? kFileShrank : kMappingFault;
}

// Reads only the exception record and lock-free atomics, and calls nothing
// but the fault exit, which keeps to the same rule.
LONG CALLBACK onFault(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD& fault = *pointers->ExceptionRecord;
    const bool access = fault.ExceptionCode == static_cast<DWORD>(EXCEPTION_IN_PAGE_ERROR) ||
                        fault.ExceptionCode == static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION);
    const FaultExit exit = faultExit.load();
    if (!access || fault.NumberParameters <= kAccessAddress || exit == nullptr) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const std::uintptr_t address = fault.ExceptionInformation[kAccessAddress];
    if (fault.ExceptionInformation[kAccessKind] != kReadAccess || address < mappedStart.load() ||
        address >= mappedEnd.load()) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    exit(faultError(fault));  // does not return
    return EXCEPTION_CONTINUE_SEARCH;
}

// Installed once, with the first view; false when it cannot be, and the
// file is then read through the window.
bool installHandler() {
    if (!handlerInstalled) {
        handlerInstalled = AddVectoredExceptionHandler(1, onFault) != nullptr;
    }
    return handlerInstalled;
}

}  // namespace

int ImageFile::descriptorOf(std::FILE* file) { return _fileno(file); }

void setFaultExit(FaultExit exit) { faultExit.store(exit); }

void ImageFile::map() {
    const HANDLE handle = handleOf(descriptor_);
    if (handle == INVALID_HANDLE_VALUE || faultExit.load() == nullptr || mappedStart.load() != 0 ||
        !installHandler()) {
        return;  // nothing to map, a fault could not end the run, or one file is mapped already
    }
    mapping_ = mapView(handle, end_);
    if (mapping_ != nullptr) {
        mappedEnd.store(reinterpret_cast<std::uintptr_t>(mapping_) + static_cast<std::uintptr_t>(end_));
        mappedStart.store(reinterpret_cast<std::uintptr_t>(mapping_));
    }
}

void ImageFile::unmap() {
    if (mapping_ != nullptr) {
        mappedStart.store(0);
        mappedEnd.store(0);
        UnmapViewOfFile(mapping_);
    }
}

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
        return shortRead(static_cast<std::int32_t>(got), length);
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
    return shortRead(done, length);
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

}  // namespace d88
