// ImageFile on Windows: a file on a disk is mapped, as on POSIX, and a read
// is a copy out of the view. Without a file handle, for an empty file, and
// where the system will not map the file, reads are positioned reads of the
// handle (or the stream) through the read window, with 64-bit positions and
// sizes. A read that fails keeps the system's own error code, so that the
// command can name it.
//
// A page of the view that the system cannot bring in (a failing medium, a
// network share gone away, a file cut short under the reader) raises an
// exception at the access that touches it. Every access to the view runs
// inside runGuarded(), which marks where the task began:
//
//   runGuarded:  resumePoint <- __builtin_setjmp: [0] frame pointer,
//                                [1] address to resume at, [2] stack pointer
//                guard on (this thread, the view's addresses)
//                task()  ... a read of the view faults
//                              -> onFault (a vectored handler): the fault is
//                                 the guard's: guard off, the thread's
//                                 context set to resumePoint, resumed
//                <- resumes here: the fault is a failed read, false
//
// The fault is an in-page error on Windows; Wine turns the SIGBUS of a file
// cut short into an access violation, at the same address. Any other
// exception (another code, a write, another thread, an address outside the
// view, no guard on) goes on to the system's handling as before. The frames
// of the task are dropped without unwinding: a task holds nothing that needs
// undoing. Only the frame and stack pointers need setting: the compiler
// saves every register a caller keeps across a call (rbx, rbp, rsi, rdi,
// r12 to r15, xmm6 to xmm15) on entry to a function that sets a resume
// point, and restores them all when it returns.
#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "d88/image_file.h"

// Resuming a faulting task needs __builtin_setjmp and the x86-64 context: a
// build without them maps nothing and reads through the window.
#if defined(__GNUC__) && defined(__x86_64__)
#define D88_CAN_RESUME_TASKS 1
#else
#define D88_CAN_RESUME_TASKS 0
#endif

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

#if D88_CAN_RESUME_TASKS

// __builtin_setjmp's buffer, as GCC and clang lay it out on x86-64: five
// words, of which these three are where the mark resumes.
constexpr int kResumeWords = 5;
constexpr int kResumeFrame = 0;
constexpr int kResumeAddress = 1;
constexpr int kResumeStack = 2;

// ExceptionInformation of an access fault: [0] what the access did (0: a
// read), [1] the address; an in-page error adds [2], the NTSTATUS of the
// failed paging read.
constexpr int kAccessKind = 0;
constexpr int kAccessAddress = 1;
constexpr int kPagingStatus = 2;
constexpr ULONG_PTR kReadAccess = 0;

// The one guarded task under way (the reader is single-threaded, but the
// console's handler runs on a thread of its own) and where it resumes.
void* resumePoint[kResumeWords];
volatile LONG guardActive = 0;
volatile DWORD guardThread = 0;
volatile std::uintptr_t guardedStart = 0;
volatile std::uintptr_t guardedEnd = 0;
// The fault that ended the task: an in-page error's NTSTATUS, or 0.
volatile ULONG_PTR faultStatus = 0;

bool handlerInstalled = false;
using StatusToError = ULONG(WINAPI*)(LONG);
StatusToError statusToError = nullptr;

LONG CALLBACK onFault(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD& fault = *pointers->ExceptionRecord;
    const bool inPage = fault.ExceptionCode == static_cast<DWORD>(EXCEPTION_IN_PAGE_ERROR);
    const bool access = inPage || fault.ExceptionCode == static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION);
    if (!access || fault.NumberParameters <= kAccessAddress || guardActive == 0 ||
        GetCurrentThreadId() != guardThread) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const std::uintptr_t address = fault.ExceptionInformation[kAccessAddress];
    if (fault.ExceptionInformation[kAccessKind] != kReadAccess || address < guardedStart || address >= guardedEnd) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    guardActive = 0;
    faultStatus = inPage && fault.NumberParameters > kPagingStatus ? fault.ExceptionInformation[kPagingStatus] : 0;
    CONTEXT& context = *pointers->ContextRecord;
    context.Rbp = reinterpret_cast<DWORD64>(resumePoint[kResumeFrame]);
    context.Rip = reinterpret_cast<DWORD64>(resumePoint[kResumeAddress]);
    context.Rsp = reinterpret_cast<DWORD64>(resumePoint[kResumeStack]);
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Installed once, with the first mapping; false when it cannot be, and the
// file is then read through the window.
bool installHandler() {
    if (!handlerInstalled) {
        handlerInstalled = AddVectoredExceptionHandler(1, onFault) != nullptr;
        if (const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
            // Through void (*)(), the one function type any other converts to.
            statusToError = reinterpret_cast<StatusToError>(
                reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
        }
    }
    return handlerInstalled;
}

// The system's error code for the paging read that failed.
int faultError() {
    if (faultStatus != 0 && statusToError != nullptr) {
        const ULONG error = statusToError(static_cast<LONG>(static_cast<ULONG>(faultStatus)));
        if (error != ERROR_SUCCESS && error != ERROR_MR_MID_NOT_FOUND) {
            return static_cast<int>(error);
        }
    }
    return ERROR_READ_FAULT;
}

#else

bool installHandler() { return false; }

#endif

}  // namespace

int ImageFile::descriptorOf(std::FILE* file) { return _fileno(file); }

void ImageFile::map() {
    const HANDLE handle = handleOf(descriptor_);
    if (handle == INVALID_HANDLE_VALUE || !installHandler()) {
        return;  // nothing to map, or a fault could not be caught
    }
    mapping_ = mapView(handle, end_);
}

void ImageFile::unmap() {
    if (mapping_ != nullptr) {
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
#if D88_CAN_RESUME_TASKS
    if (mapping_ == nullptr || guardActive != 0) {
        task(context);  // nothing to guard, or guarded already
        return true;
    }
    guardedStart = reinterpret_cast<std::uintptr_t>(mapping_);
    guardedEnd = guardedStart + static_cast<std::uintptr_t>(end_);
    guardThread = GetCurrentThreadId();
    if (__builtin_setjmp(resumePoint) != 0) {
        // One past the file's end, when the file is now shorter than at
        // open; otherwise a page the system failed to read.
        const std::int64_t now = currentStamp().size;
        fail(now >= 0 && now < sizeAtOpen_ ? kFileShrank : faultError());
        return false;
    }
    guardActive = 1;
    task(context);
    guardActive = 0;
#else
    task(context);  // nothing is mapped
#endif
    return true;
}

}  // namespace d88
