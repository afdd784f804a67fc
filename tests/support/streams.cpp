/*
 * Implements the test streams with glibc's fopencookie. An in-memory Cookie backs the failing,
 * unsized and counted streams, which share cookieRead and cookieSeek. A FileCookie reads a file
 * with pread at its own position, and the endless stream keeps nothing but a position. Each close
 * callback deletes its cookie, so fclose frees it. writeSparseFile sizes the file with ftruncate
 * and then writes its pieces with pwrite.
 */
#include "tests/support/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace fixture {

namespace {

struct Cookie {
    Bytes bytes;
    // A read that would deliver a byte at this position or beyond fails; INT64_MAX means reads
    // never fail.
    std::int64_t failFrom;
    int error = EIO;
    // When false, seeking from the end fails with ESPIPE.
    bool tellsItsEnd = true;
    std::int64_t position = 0;
    std::vector<CountedRead>* reads = nullptr;  // noted when not null
};

ssize_t cookieRead(void* c, char* out, std::size_t size) {
    Cookie* cookie = static_cast<Cookie*>(c);
    const std::int64_t left = static_cast<std::int64_t>(cookie->bytes.size()) - cookie->position;
    const std::size_t take = left <= 0 ? 0 : std::min(size, static_cast<std::size_t>(left));
    // The whole read fails, not just the part past failFrom: with failFrom 100, position 96 and 8
    // bytes asked, 96 + 8 = 104 > 100, so nothing is delivered and the position stays. A read at
    // the end (take 0) never fails.
    if (take > 0 && cookie->position + static_cast<std::int64_t>(take) > cookie->failFrom) {
        // An error of 0 leaves errno as it was.
        if (cookie->error != 0) errno = cookie->error;
        return -1;
    }
    if (take > 0) std::memcpy(out, cookie->bytes.data() + cookie->position, take);
    cookie->position += static_cast<std::int64_t>(take);
    // The bytes are added to the latest entry, so reads made before the first SEEK_SET are not
    // noted.
    if (cookie->reads != nullptr && !cookie->reads->empty()) {
        cookie->reads->back().bytes += static_cast<std::int64_t>(take);
    }
    return static_cast<ssize_t>(take);
}

int cookieSeek(void* c, off64_t* offset, int whence) {
    Cookie* cookie = static_cast<Cookie*>(c);
    if (whence == SEEK_END && !cookie->tellsItsEnd) {
        errno = ESPIPE;
        return -1;
    }
    const std::int64_t base = whence == SEEK_SET ? 0
                              : whence == SEEK_CUR ? cookie->position
                                                   : static_cast<std::int64_t>(cookie->bytes.size());
    // A negative target is refused; a target past the end is allowed, and reads from there return
    // 0.
    if (base + *offset < 0) {
        errno = EINVAL;
        return -1;
    }
    cookie->position = base + *offset;
    *offset = cookie->position;
    // Only a move to an absolute position opens a new entry; relative moves count toward the
    // current one.
    if (cookie->reads != nullptr && whence == SEEK_SET) {
        cookie->reads->push_back({cookie->position, 0});
    }
    return 0;
}

int cookieClose(void* c) {
    delete static_cast<Cookie*>(c);
    return 0;
}

struct FileCookie {
    int fd;
    off64_t position = 0;
};

ssize_t fileRead(void* c, char* out, std::size_t size) {
    FileCookie* cookie = static_cast<FileCookie*>(c);
    // pread reads at the cookie's own position and leaves the descriptor's offset alone; a file
    // cut short returns fewer bytes or 0.
    const ssize_t got = pread(cookie->fd, out, size, cookie->position);
    if (got > 0) cookie->position += got;
    return got;
}

int fileSeek(void* c, off64_t* offset, int whence) {
    FileCookie* cookie = static_cast<FileCookie*>(c);
    struct stat info;
    // info is filled only for SEEK_END, the only case that reads st_size; a failing fstat leaves
    // its errno.
    if (whence == SEEK_END && fstat(cookie->fd, &info) != 0) return -1;
    const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? cookie->position : info.st_size;
    if (base + *offset < 0) {
        errno = EINVAL;
        return -1;
    }
    cookie->position = base + *offset;
    *offset = cookie->position;
    return 0;
}

int fileClose(void* c) {
    FileCookie* cookie = static_cast<FileCookie*>(c);
    const int result = close(cookie->fd);
    delete cookie;
    return result;
}

}  // namespace

std::FILE* unmappableStream(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    cookie_io_functions_t functions = {fileRead, nullptr, fileSeek, fileClose};
    FileCookie* cookie = new FileCookie{fd};
    std::FILE* stream = fopencookie(cookie, "rb", functions);
    // Closes the descriptor and frees the cookie, since no stream will do it.
    if (stream == nullptr) fileClose(cookie);
    return stream;
}

std::FILE* failingStream(const Bytes& bytes, std::int64_t failFrom, int error) {
    cookie_io_functions_t functions = {cookieRead, nullptr, cookieSeek, cookieClose};
    return fopencookie(new Cookie{bytes, failFrom, error}, "rb", functions);
}

std::FILE* unsizedStream(const Bytes& bytes) {
    cookie_io_functions_t functions = {cookieRead, nullptr, cookieSeek, cookieClose};
    return fopencookie(new Cookie{bytes, INT64_MAX, EIO, false}, "rb", functions);
}

std::FILE* countedStream(const Bytes& bytes, std::vector<CountedRead>* reads) {
    cookie_io_functions_t functions = {cookieRead, nullptr, cookieSeek, cookieClose};
    Cookie* cookie = new Cookie{bytes, INT64_MAX};
    cookie->reads = reads;
    return fopencookie(cookie, "rb", functions);
}

void PrintTo(const CountedRead& read, std::ostream* out) {
    *out << "{" << read.position << ", " << read.bytes << "}";
}

namespace {

ssize_t endlessRead(void* c, char* out, std::size_t size) {
    std::int64_t& position = *static_cast<std::int64_t*>(c);
    // Each byte is its absolute position mod 251: position 300 gives 49.
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((position + static_cast<std::int64_t>(i)) % 251);
    position += static_cast<std::int64_t>(size);
    return static_cast<ssize_t>(size);
}

int endlessSeek(void* c, off64_t* offset, int whence) {
    std::int64_t& position = *static_cast<std::int64_t*>(c);
    // SEEK_END has no end to go from, so it fails with ESPIPE; a negative target fails with
    // EINVAL.
    if (whence == SEEK_END || (whence == SEEK_SET ? 0 : position) + *offset < 0) {
        errno = whence == SEEK_END ? ESPIPE : EINVAL;
        return -1;
    }
    position = (whence == SEEK_SET ? 0 : position) + *offset;
    *offset = position;
    return 0;
}

int endlessClose(void* c) {
    delete static_cast<std::int64_t*>(c);
    return 0;
}

}  // namespace

std::FILE* endlessStream() {
    cookie_io_functions_t functions = {endlessRead, nullptr, endlessSeek, endlessClose};
    return fopencookie(new std::int64_t{0}, "rb", functions);
}

void writeSparseFile(const std::string& path, std::int64_t size,
                     const std::map<std::int64_t, Bytes>& pieces) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    // Setting the size first makes every range outside the pieces read as zeros without writing
    // them; after a failure, ok stays false and later pwrites are skipped.
    bool ok = ftruncate(fd, size) == 0;
    for (const auto& [offset, bytes] : pieces) {
        ok = ok && pwrite(fd, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
    }
    // The descriptor is closed before any throw, on failure as well.
    if (close(fd) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace fixture
