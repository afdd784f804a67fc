// Streams for the reader's tests that a plain file cannot give: one whose
// reads fail, as on a failing medium, one with no descriptor behind it, and
// sparse files far larger than the bytes written to them.
#ifndef TESTS_SUPPORT_STREAMS_H
#define TESTS_SUPPORT_STREAMS_H

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/d88_builder.h"

namespace fixture {

// A stream open for reading that holds `bytes` and fails every read that
// would deliver a byte at position `failFrom` or beyond (glibc's
// fopencookie), with `error`, or without naming a reason when it is 0.
std::FILE* failingStream(const Bytes& bytes, std::int64_t failFrom, int error = EIO);

// A stream open for reading that holds `bytes` but cannot tell where it
// ends: it seeks to a position, not to its end (as a stream from a pipe or
// a device may not), so the reader reads it until nothing arrives.
std::FILE* unsizedStream(const Bytes& bytes);

// A stream that never ends and cannot tell its size: the byte at position
// i is i % 251, however far it is read.
std::FILE* endlessStream();

// A stream open for reading the file at `path` as it is at each read, with
// no descriptor the reader could map (glibc's fopencookie): the reader reads
// it through its window, and a file cut short meanwhile reads short. Null
// when the file cannot be opened.
std::FILE* unmappableStream(const std::string& path);

// One positioned read of a counted stream: the position it went to, and the
// bytes read from there until the next.
struct CountedRead {
    std::int64_t position;
    std::int64_t bytes;
    bool operator==(const CountedRead& other) const {
        return position == other.position && bytes == other.bytes;
    }
};
void PrintTo(const CountedRead& read, std::ostream* out);

// A stream open for reading that holds `bytes`, with no descriptor, and
// notes in `reads` every move to a position with the bytes read after it:
// what the reader asked of the file, read by read.
std::FILE* countedStream(const Bytes& bytes, std::vector<CountedRead>* reads);

// Writes a file of `size` bytes that holds each of `pieces` at its offset
// and zeros elsewhere, without storing the zeros.
void writeSparseFile(const std::string& path, std::int64_t size,
                     const std::map<std::int64_t, Bytes>& pieces);

}  // namespace fixture

#endif
