// ImageFile on POSIX: a regular file is mapped, once the process has set a
// fault exit; anything else, and a file the system would not map, is read
// with pread through the window (a stream without a descriptor with its
// own seek and read).
//
// A mapped file that another program cuts short under the reader raises
// SIGBUS when a page past its new end is touched, and so does a page the
// medium fails to deliver. The handler judges such a fault by its address,
// which must lie in the mapping, and by the file's size, which fstat tells
// (a file now shorter than the part mapped shrank; one that is not failed
// to deliver), and gives the fault exit that error; the exit ends the
// process. A SIGBUS at any other address gets the action there was before.
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "d88/image_file.h"

namespace d88 {

const int kMappingFault = EIO;

namespace {

// What the handler reads: the fault exit, and the one mapping of the
// process (the command reads one image) with its file's descriptor.
// Lock-free atomics, which a signal handler may read.
std::atomic<FaultExit> faultExit{nullptr};
std::atomic<std::uintptr_t> mappedStart{0};
std::atomic<std::uintptr_t> mappedEnd{0};
std::atomic<int> mappedDescriptor{-1};
static_assert(std::atomic<FaultExit>::is_always_lock_free && std::atomic<std::uintptr_t>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "a signal handler may only read lock-free atomics");

struct sigaction actionBefore;
bool handlerInstalled = false;

// A file now shorter than the part mapped shrank under the reader;
// otherwise the medium failed to deliver the page.
int faultError() {
    struct stat info;
    const std::uintptr_t length = mappedEnd.load() - mappedStart.load();
    if (fstat(mappedDescriptor.load(), &info) == 0 && info.st_size >= 0 &&
        static_cast<std::uintmax_t>(info.st_size) < length) {
        return kFileShrank;
    }
    return kMappingFault;
}

// Reads only lock-free atomics and calls only fstat(), sigaction() and
// raise(), besides the fault exit, which keeps to the same rule.
extern "C" void onBusError(int signal, siginfo_t* info, void*) {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const FaultExit exit = faultExit.load();
    if (exit != nullptr && address >= mappedStart.load() && address < mappedEnd.load()) {
        exit(faultError());  // does not return
    }
    // Not the mapping's: the fault comes again, to the action before.
    sigaction(SIGBUS, &actionBefore, nullptr);
    raise(signal);
}

// Installed once, with the first mapping.
bool installHandler() {
    if (!handlerInstalled) {
        struct sigaction action = {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        handlerInstalled = sigaction(SIGBUS, &action, &actionBefore) == 0;
    }
    return handlerInstalled;
}

}  // namespace

void setFaultExit(FaultExit exit) { faultExit.store(exit); }

int ImageFile::descriptorOf(std::FILE* file) { return fileno(file); }

void ImageFile::map() {
    if (descriptor_ < 0 || faultExit.load() == nullptr || mappedStart.load() != 0 || !installHandler()) {
        return;  // nothing to map, a fault could not end the run, or one file is mapped already
    }
    void* mapped = mmap(nullptr, static_cast<std::size_t>(end_), PROT_READ, MAP_PRIVATE, descriptor_, 0);
    if (mapped == MAP_FAILED) {
        return;
    }
    mapping_ = static_cast<const std::uint8_t*>(mapped);
    mappedDescriptor.store(descriptor_);
    mappedEnd.store(reinterpret_cast<std::uintptr_t>(mapping_) + static_cast<std::uintptr_t>(end_));
    mappedStart.store(reinterpret_cast<std::uintptr_t>(mapping_));
}

void ImageFile::unmap() {
    if (mapping_ != nullptr) {
        mappedStart.store(0);
        mappedEnd.store(0);
        mappedDescriptor.store(-1);
        munmap(const_cast<std::uint8_t*>(mapping_), static_cast<std::size_t>(end_));
    }
}

std::int32_t ImageFile::readFile(std::int64_t position, std::uint8_t* out, std::int32_t length) {
    if (descriptor_ < 0) {
        return readStream(position, out, length);
    }
    std::int32_t done = 0;
    while (done < length) {
        const ssize_t got = pread(descriptor_, out + done, static_cast<std::size_t>(length - done),
                                  static_cast<off_t>(position + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::int32_t>(got);
    }
    return shortRead(done, length);
}

ImageFile::Stamp ImageFile::currentStamp() {
    Stamp stamp;
    struct stat info;
    if (descriptor_ >= 0 && fstat(descriptor_, &info) == 0 && S_ISREG(info.st_mode)) {
        stamp.size = static_cast<std::int64_t>(info.st_size);
        stamp.modifiedKnown = true;
        stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    } else if (fseeko(file_, 0, SEEK_END) == 0) {
        // No descriptor (a stream of the program's own), or no regular
        // file: the stream says where it ends, if it can.
        stamp.size = static_cast<std::int64_t>(ftello(file_));
    }
    return stamp;
}

}  // namespace d88
