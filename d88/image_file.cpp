// The part of ImageFile every host shares: checking positions, the mapping's
// copies and the read window. What differs between hosts (finding the
// size, mapping, reading the file, catching faults of the mapping) is in
// image_file_posix.cpp and image_file_windows.cpp.
#include "d88/image_file.h"

#include <cerrno>
#include <cstring>

namespace d88 {

ImageFile::~ImageFile() { close(); }

bool ImageFile::open(const char* path) { return openStream(std::fopen(path, "rb")); }

bool ImageFile::openStream(std::FILE* file) {
    close();
    if (file == nullptr) {
        return false;
    }
    file_ = file;
    // The window does the buffering; a second buffer in stdio would only
    // copy every byte twice.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    descriptor_ = descriptorOf(file_);
    stampAtOpen_ = currentStamp();
    sizeAtOpen_ = stampAtOpen_.size;
    if (sizeAtOpen_ < 0) {
        return true;  // reads go on until nothing arrives
    }
    end_ = sizeAtOpen_ <= kMaxFilePosition ? sizeAtOpen_ : kMaxFilePosition + 1;
    endKnown_ = true;
    if (end_ > 0) {
        map();
    }
    return true;
}

void ImageFile::close() {
    if (file_ != nullptr) {
        unmap();
        std::fclose(file_);
        file_ = nullptr;
    }
    mapping_ = nullptr;
    descriptor_ = -1;
    error_ = 0;
    stoppedAtLimit_ = false;
    end_ = kMaxFilePosition + 1;
    endKnown_ = false;
    sizeAtOpen_ = -1;
    stampAtOpen_ = Stamp{};
    windowStart_ = 0;
    windowLength_ = 0;
    windowReads_ = 0;
    fillSize_ = kWindowSize;
}

std::int32_t ImageFile::fail(int error) {
    // A stream may fail without naming a reason; it is still a failure.
    // What the window holds stays, but no read looks at it again.
    if (error_ == 0) {
        error_ = error != 0 ? error : EIO;
    }
    return 0;
}

std::int32_t ImageFile::shortRead(std::int32_t got, std::int32_t length) {
    // Reads never ask past the end known at open, so a read that delivers
    // less met a file that has since become shorter.
    if (got < length && endKnown_) {
        return fail(kFileShrank);
    }
    return got;
}

std::int32_t ImageFile::readStream(std::int64_t position, std::uint8_t* out, std::int32_t length) {
    // Every position read lies below kMaxFilePosition, which a long holds
    // on every host.
    errno = 0;
    if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) {
        return fail(errno);
    }
    const std::size_t got = std::fread(out, 1, static_cast<std::size_t>(length), file_);
    if (got < static_cast<std::size_t>(length) && std::ferror(file_)) {
        return fail(errno);
    }
    return shortRead(static_cast<std::int32_t>(got), length);
}

bool ImageFile::checkUnchanged() {
    if (file_ != nullptr && error_ == 0) {
        const Stamp now = currentStamp();
        if (sizeAtOpen_ >= 0 && now.size >= 0 && now.size < sizeAtOpen_) {
            fail(kFileShrank);
        } else if (stampAtOpen_.modifiedKnown && now.modifiedKnown && now.modified != stampAtOpen_.modified) {
            fail(kFileChanged);
        }
    }
    return error_ == 0;
}

std::int32_t ImageFile::readAt(std::int64_t position, std::uint8_t* out, std::int32_t length) {
    noteLimit(position, length);
    if (file_ == nullptr || error_ != 0 || length <= 0 || position < 0 || position >= end_) {
        return 0;
    }
    if (length > end_ - position) {
        length = static_cast<std::int32_t>(end_ - position);
    }
    if (mapping_ != nullptr) {
        std::memcpy(out, mapping_ + position, static_cast<std::size_t>(length));
        return length;
    }
    const bool inWindow = position >= windowStart_ &&
                          position + length <= windowStart_ + windowLength_;
    if (!inWindow) {
        if (length > kWindowSize) {
            return readFile(position, out, length);
        }
        refill(position, length);
    } else {
        ++windowReads_;
    }
    const std::int64_t available = windowStart_ + windowLength_ - position;
    const std::int32_t take = available < length ? static_cast<std::int32_t>(available) : length;
    if (take <= 0) {
        return 0;
    }
    std::memcpy(out, window_ + (position - windowStart_), static_cast<std::size_t>(take));
    return take;
}

const std::uint8_t* ImageFile::viewThroughWindow(std::int64_t position, std::int32_t length) {
    noteLimit(position, length);
    if (file_ == nullptr || mapping_ != nullptr || error_ != 0 || length <= 0 ||
        length > kWindowSize || position < 0 || position > end_ - length) {
        return nullptr;
    }
    if (position >= windowStart_ && position + length <= windowStart_ + windowLength_) {
        ++windowReads_;
    } else {
        refill(position, length);
        if (windowLength_ < length) {
            return nullptr;  // the file ends sooner, or the read failed
        }
    }
    return window_ + (position - windowStart_);
}

void ImageFile::refill(std::int64_t position, std::int32_t length) {
    // A window that served nothing but the read that filled it was a jump
    // along a sparse chain: the next one reads little. Windows that keep
    // serving grow back to full size.
    if (windowLength_ > 0) {
        if (windowReads_ == 0) {
            fillSize_ = kMinimumFill;
        } else if (fillSize_ < kWindowSize) {
            fillSize_ *= 2;
        }
    }
    // The window ends where the file does, and at kMaxFilePosition + 1 at
    // the latest, like every read.
    const std::int64_t room = end_ - position;
    const std::int32_t wanted = length > fillSize_ ? length : fillSize_;
    const std::int32_t fill = room < wanted ? static_cast<std::int32_t>(room) : wanted;
    windowStart_ = position;
    windowReads_ = 0;
    windowLength_ = readFile(position, window_, fill);
}

}  // namespace d88
