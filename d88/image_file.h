// Read-only access to the image file by absolute position.
//
//   file:  [0 ............................................ end)
//           |<- read: min(end, kMaxFilePosition + 1) ->|
//   mapped (a regular file, a file on a disk,
//           and a fault exit set):               the readable part, mapped whole
//   otherwise:                                   a window of up to kWindowSize
//                                                bytes, refilled from the file
//                                                as reads move
//
// Finding a sector walks its track's chain of 16-byte record headers, one
// small read at a time, so a read should not cost a system call. A regular
// file (on Windows, a file on a disk) is mapped, and a read is a copy out
// of the mapping (a walk even reads the headers in place, through view()).
// Everywhere else (a stream without a descriptor or handle, an empty file, a
// mapping the system refused, as under `ulimit -v`, a process that set no
// fault exit, a second image while one is mapped) the last bytes read are
// kept in a window: a read that falls inside it is served from memory, any
// other refills it with one positioned read of the file. A refill reads a
// whole window while reads keep using the window they land in, and only a
// page while each window serves a single read (a chain whose records lie far
// apart), so that such a chain does not cost a whole window per step.
//
// A page of the mapping that the system cannot bring in (the file cut short
// by another program, a failing medium) faults at the access that touches
// it. Nothing resumes the read: the fault's handler calls the fault exit the
// process set (setFaultExit), which ends the process. Without one, nothing
// is mapped.
//
// Every position asked for is checked here, so no read lands anywhere but
// where the caller computed, and a position the reader does not address is
// refused rather than wrapped.
//
// The end of the file and a failed read are told apart: a read that fails
// (a bad sector of the medium, a network share gone away) is remembered, and
// from then on every read delivers nothing, so a failing medium is not read
// again and again and the caller can say why the image could not be read.
// A file that ends before the size it had when it was opened (another
// program rewrote it) is such a failure, of its own kind: kFileShrank; so is
// one that another program wrote to while it was read: kFileChanged.
#ifndef D88_IMAGE_FILE_H
#define D88_IMAGE_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace d88 {

// Highest file position the reader addresses: the image's offsets are held
// as signed 32-bit values.
constexpr std::int64_t kMaxFilePosition = 0x7FFFFFFF;

// The window's size: a power of two, as refills double from kMinimumFill.
// Small enough that the reader's static storage (the window, the disk's
// tables and a walk's notes) stays under 64 KiB; a walk along a dense chain
// through the window reads 32 KiB at a time.
constexpr std::int32_t kWindowSize = 32 * 1024;
// The least a refill reads.
constexpr std::int32_t kMinimumFill = 4 * 1024;
// How far ahead of a view of the mapping the processor is asked to fetch.
constexpr std::int32_t kFetchAhead = 1024;

// Asks the processor to start loading `address` into its caches. A walk
// along a chain of records that the page cache holds but the processor's
// caches do not would otherwise wait for each header before it can find the
// next; a hint lets the loads of a dense chain overlap.
inline void fetchAhead(const std::uint8_t* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;  // a compiler without the hint walks without it
#endif
}

// The errors of a file that ended before the size it had when it was
// opened, and of one that was written to since. Negative, so that they are
// no system's error number.
constexpr int kFileShrank = -1;
constexpr int kFileChanged = -2;

// The error of a fault of the mapping while the file still covers the
// page: a failing medium (EIO on POSIX, ERROR_READ_FAULT on Windows).
extern const int kMappingFault;

// Ends the process at a fault of the mapped file, given the error the read
// would have had: kFileShrank when the file is now shorter than the part
// mapped, else kMappingFault. It is called from the fault's handler (on
// POSIX a signal handler, where only async-signal-safe calls may be made)
// and must not return.
using FaultExit = void (*)(int error);

// Sets the process's fault exit, which files opened from then on need in
// order to be mapped; null for none.
void setFaultExit(FaultExit exit);

class ImageFile {
public:
    ImageFile() = default;
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // Opens `path` for binary reading.
    bool open(const char* path);
    // Takes over `file`, a stream already open for binary reading; it is
    // closed with this object. False for a null stream.
    bool openStream(std::FILE* file);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    // Whether reads are copies out of a mapping of the file.
    bool isMapped() const { return mapping_ != nullptr; }
    // The file's size when it was opened, as far as it is read (at most
    // kMaxFilePosition + 1); -1 when it could not be told.
    std::int64_t size() const { return endKnown_ ? end_ : -1; }
    // The whole file's size when it was opened, however large; -1 when it
    // could not be told.
    std::int64_t sizeAtOpen() const { return sizeAtOpen_; }

    // Copies up to `length` bytes starting at file position `position` into
    // `out` and returns how many arrived: fewer at the end of the file, 0 for
    // a position outside 0..kMaxFilePosition, and 0 once a read has failed.
    std::int32_t readAt(std::int64_t position, std::uint8_t* out, std::int32_t length);

    // The `length` bytes (at most kWindowSize) at `position`, in place: a
    // pointer into the mapping or the window, good until the next read.
    // Null unless all of them are there.
    const std::uint8_t* view(std::int64_t position, std::int32_t length) {
        if (mapping_ != nullptr && error_ == 0 && length > 0 && length <= kWindowSize &&
            position >= 0 && position <= end_ - length) {
            if (position < end_ - kFetchAhead) {
                fetchAhead(mapping_ + position + kFetchAhead);
            }
            return mapping_ + position;
        }
        return viewThroughWindow(position, length);
    }

    // Asks the system for the file's size and time of last change now: a
    // file smaller than at open, or written to since, is a failed read
    // (kFileShrank, kFileChanged) unless one failed before. True while no
    // read has failed.
    bool checkUnchanged();

    // The error of the first read that failed since the file was opened: the
    // system's error number (on Windows, its own error code), kFileShrank or
    // kFileChanged; 0 while none has.
    int error() const { return error_; }

    // Whether a read since the file was opened asked for bytes past
    // kMaxFilePosition that the file holds: the file goes on past the part
    // the reader addresses, and something there was not read.
    bool stoppedAtLimit() const { return stoppedAtLimit_; }

private:
    // Host-specific (image_file_posix.cpp, image_file_windows.cpp,
    // image_file_web.cpp).
    // The stream's descriptor, -1 when it has none.
    static int descriptorOf(std::FILE* file);
    // Maps the file's first end_ bytes where it can (a fault exit set, no
    // other file mapped, the system willing); reads through the window
    // otherwise.
    void map();
    void unmap();
    // Reads straight from the file, bypassing the window.
    std::int32_t readFile(std::int64_t position, std::uint8_t* out, std::int32_t length);
    // The file's size as the system tells it now (-1 when it cannot), and
    // when it was last written to, in the system's own units.
    struct Stamp {
        std::int64_t size = -1;
        bool modifiedKnown = false;
        std::int64_t modified = 0;
    };
    Stamp currentStamp();

    const std::uint8_t* viewThroughWindow(std::int64_t position, std::int32_t length);
    // Notes a read that reaches past kMaxFilePosition into bytes the file
    // holds (see stoppedAtLimit).
    void noteLimit(std::int64_t position, std::int32_t length) {
        if (sizeAtOpen_ > kMaxFilePosition + 1 && length > 0 && position >= 0 &&
            position < sizeAtOpen_ && position + length > kMaxFilePosition + 1) {
            stoppedAtLimit_ = true;
        }
    }
    // Refills the window from `position` with at least `length` bytes.
    void refill(std::int64_t position, std::int32_t length);
    std::int32_t fail(int error);
    // A read that came up short although the file reached further at open.
    std::int32_t shortRead(std::int32_t got, std::int32_t length);
    // Reads by seeking and reading the stream itself: the way of a stream
    // without a descriptor to read by position (a host's own stream).
    std::int32_t readStream(std::int64_t position, std::uint8_t* out, std::int32_t length);

    std::FILE* file_ = nullptr;
    int descriptor_ = -1;
    int error_ = 0;
    bool stoppedAtLimit_ = false;
    // Where reading ends: the file's end as found at open, or past
    // kMaxFilePosition when that is where it ends or it could not be told.
    std::int64_t end_ = kMaxFilePosition + 1;
    bool endKnown_ = false;
    std::int64_t sizeAtOpen_ = -1;  // the whole file, as the system told it
    Stamp stampAtOpen_;
    const std::uint8_t* mapping_ = nullptr;  // end_ bytes, when mapped
    std::int64_t windowStart_ = 0;
    std::int32_t windowLength_ = 0;  // bytes of the file held, from windowStart_
    std::int32_t windowReads_ = 0;   // reads the window served besides its fill
    std::int32_t fillSize_ = kWindowSize;
    std::uint8_t window_[kWindowSize];
};

}  // namespace d88

#endif
