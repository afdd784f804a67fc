// ImageFile on POSIX: a regular file is mapped; anything else, and a file
// the system would not map, is read through the stream.
//
// A mapped file that another program cuts short under the reader raises
// SIGBUS when a page past its new end is touched, and so does a page the
// medium fails to deliver. Every access to the mapping runs inside
// runGuarded(): the handler jumps back there, and the fault becomes a failed
// read. A SIGBUS anywhere else gets the action there was before.
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include "d88/image_file.h"

namespace d88 {

namespace {

// The one guarded task under way (the reader is single-threaded), and where
// its fault jumps to.
sigjmp_buf faultJump;
volatile std::sig_atomic_t guardActive = 0;
volatile std::uintptr_t guardedStart = 0;
volatile std::uintptr_t guardedEnd = 0;
volatile std::sig_atomic_t faultCode = 0;

struct sigaction actionBefore;
bool handlerInstalled = false;

extern "C" void onBusError(int signal, siginfo_t* info, void*) {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (guardActive != 0 && address >= guardedStart && address < guardedEnd) {
        guardActive = 0;
        faultCode = info->si_code;
        siglongjmp(faultJump, 1);
    }
    sigaction(SIGBUS, &actionBefore, nullptr);
    raise(signal);
}

// Installed once, with the first mapping. SA_NODEFER: the handler leaves by
// a jump that does not restore the signal mask, so SIGBUS must not be
// blocked while it runs.
void installHandler() {
    if (handlerInstalled) {
        return;
    }
    struct sigaction action = {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    handlerInstalled = sigaction(SIGBUS, &action, &actionBefore) == 0;
}

}  // namespace

int ImageFile::descriptorOf(std::FILE* file) { return fileno(file); }

void ImageFile::map() {
    installHandler();
    if (descriptor_ < 0 || !handlerInstalled) {
        return;  // nothing to map, or a fault could not be caught
    }
    void* mapped = mmap(nullptr, static_cast<std::size_t>(end_), PROT_READ, MAP_PRIVATE, descriptor_, 0);
    if (mapped != MAP_FAILED) {
        mapping_ = static_cast<const std::uint8_t*>(mapped);
    }
}

void ImageFile::unmap() {
    if (mapping_ != nullptr) {
        munmap(const_cast<std::uint8_t*>(mapping_), static_cast<std::size_t>(end_));
    }
}

std::int32_t ImageFile::readFile(std::int64_t position, std::uint8_t* out, std::int32_t length) {
    errno = 0;
    if (fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0) {
        return fail(errno);
    }
    const std::size_t got = std::fread(out, 1, static_cast<std::size_t>(length), file_);
    if (got < static_cast<std::size_t>(length) && std::ferror(file_)) {
        return fail(errno);
    }
    return shortRead(position, static_cast<std::int32_t>(got), length);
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

bool ImageFile::runGuarded(void (*task)(void*), void* context) {
    if (mapping_ == nullptr || guardActive != 0) {
        task(context);  // nothing to guard, or guarded already
        return true;
    }
    guardedStart = reinterpret_cast<std::uintptr_t>(mapping_);
    guardedEnd = guardedStart + static_cast<std::uintptr_t>(end_);
    if (sigsetjmp(faultJump, 0) != 0) {
        // A page the medium failed to deliver (BUS_OBJERR); otherwise one
        // past the file's end, when the file is now shorter than at open.
        const std::int64_t now = faultCode == BUS_OBJERR ? -1 : currentStamp().size;
        fail(now >= 0 && now < sizeAtOpen_ ? kFileShrank : EIO);
        return false;
    }
    guardActive = 1;
    task(context);
    guardActive = 0;
    return true;
}

}  // namespace d88
