// The file access under the reader, both ways in (a mapped file, and the read
// window over a stream with no descriptor, which may not tell its size):
// whatever the order of reads, each one delivers exactly the file's bytes
// at its position, and no more than exist; a read that fails, or meets a
// file cut short since it was opened, ends all reading with the reason, and
// a fault of the mapping ends the process through the fault exit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "d88/image_file.h"
#include "tests/support/d88_builder.h"
#include "tests/support/fault_exit.h"
#include "tests/support/run.h"
#include "tests/support/streams.h"

namespace {

// A stream whose size cannot be told is read through the window too, until
// nothing arrives.
enum class Way { kMapped, kWindow, kUnsized };

const char* name(Way way) {
    return way == Way::kMapped ? "mapped" : way == Way::kWindow ? "through the window" : "of no known size";
}

// Opens `path` the given way, and checks that it is that way; mapping needs
// a fixture::MappingAllowed.
void openAs(d88::ImageFile& file, const std::string& path, Way way) {
    if (way == Way::kMapped) {
        ASSERT_TRUE(file.open(path.c_str()));
    } else if (way == Way::kWindow) {
        ASSERT_TRUE(file.openStream(fixture::unmappableStream(path)));
    } else {
        ASSERT_TRUE(file.openStream(fixture::unsizedStream(fixture::readFile(path))));
    }
    ASSERT_EQ(file.isMapped(), way == Way::kMapped);
}

fixture::Bytes patterned(std::size_t size) {
    fixture::Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 % 251);
    return bytes;
}

TEST(ImageFileTest, EveryReadDeliversTheFilesBytes) {
    constexpr std::int64_t kStep = 65551;  // a record's header and its longest data
    constexpr std::int64_t kSize = 2 * kStep + 3 * d88::kWindowSize + 1000;
    const fixture::Bytes bytes = patterned(kSize);
    fixture::TempDir dir;
    fixture::writeFile(dir.file("f"), bytes);
    const fixture::MappingAllowed mapping;

    struct Read {
        std::int64_t position;
        std::int32_t length, expected;
    } const reads[] = {
        {0, 16, 16},
        {16, 16, 16},                                  // inside the window
        {d88::kWindowSize - 8, 16, 16},                // across its end
        {100, 16, 16},                                 // behind it
        {5, d88::kWindowSize + 10, d88::kWindowSize + 10},  // larger than the window
        {7, d88::kWindowSize, d88::kWindowSize},       // the window's own size
        {kSize - 16, 16, 16},                          // the file's last bytes
        {kStep, 16, 16},                               // a sparse chain's steps:
        {2 * kStep, 16, 16},                           //   each window serves one read,
        {2 * kStep + d88::kMinimumFill - 8, 16, 16},   //   so the next reads little
        {2 * kStep + 200, 1, 1},                       // one byte
        {kSize - 1, 1, 1},
        {kSize - 10, 16, 10},                          // the file ends inside
        {kSize - 10, 8, 8},
        {kSize, 16, 0},                                // at the end
        {kSize + 5, 16, 0},
        {-1, 16, 0},
        {d88::kMaxFilePosition + 1, 16, 0},
        {200, 0, 0},
        {200, -5, 0},
        {3, 1, 1},
        {200, 16, 16},
    };
    for (Way way : {Way::kMapped, Way::kWindow, Way::kUnsized}) {
        SCOPED_TRACE(name(way));
        d88::ImageFile file;
        ASSERT_NO_FATAL_FAILURE(openAs(file, dir.file("f"), way));
        EXPECT_EQ(file.size(), way == Way::kUnsized ? -1 : kSize);
        EXPECT_EQ(file.sizeAtOpen(), way == Way::kUnsized ? -1 : kSize);
        std::vector<std::uint8_t> out(2 * d88::kWindowSize);
        for (const Read& r : reads) {
            SCOPED_TRACE(std::to_string(r.position) + "+" + std::to_string(r.length));
            std::memset(out.data(), 0xEE, out.size());
            ASSERT_EQ(file.readAt(r.position, out.data(), r.length), r.expected);
            for (std::int32_t i = 0; i < r.expected; ++i) {
                ASSERT_EQ(out[static_cast<std::size_t>(i)], bytes[static_cast<std::size_t>(r.position + i)]) << i;
            }
            EXPECT_EQ(out[static_cast<std::size_t>(r.expected)], 0xEE) << "wrote past what it delivered";
            // A view holds the same bytes, and only whole.
            const std::uint8_t* view = file.view(r.position, r.length);
            const std::int32_t viewed =
                view == nullptr ? 0
                : std::memcmp(view, &bytes[static_cast<std::size_t>(r.position)], static_cast<std::size_t>(r.length)) == 0
                    ? r.length
                    : -1;
            EXPECT_EQ(viewed, r.length > 0 && r.length <= d88::kWindowSize && r.expected == r.length ? r.length : 0);
        }
        EXPECT_EQ(file.error(), 0) << "the end of the file is no failed read";
        EXPECT_TRUE(file.checkUnchanged());
        file.close();
        EXPECT_EQ(file.readAt(0, out.data(), 16), 0);
        EXPECT_TRUE(file.checkUnchanged()) << "a closed file has nothing to change";
    }
}

// What the window asks of the file: a read that lands in the window costs
// nothing, a jump refills it, a window that served only its own read makes
// the next fill small (a sparse chain), and one that keeps serving makes
// fills grow back; a read larger than the window goes straight to the file
// and leaves the window as it was.
TEST(ImageFileTest, TheWindowReadsLittleForJumpsAndNothingTwice) {
    constexpr std::int64_t kSize = 500000;
    constexpr std::int64_t kWindow = d88::kWindowSize;
    constexpr std::int64_t kSmall = d88::kMinimumFill;
    const fixture::Bytes bytes = patterned(kSize);
    std::vector<fixture::CountedRead> reads;
    d88::ImageFile file;
    ASSERT_TRUE(file.openStream(fixture::countedStream(bytes, &reads)));
    ASSERT_FALSE(file.isMapped());
    std::vector<std::uint8_t> out(2 * d88::kWindowSize);
    struct Step {
        std::int64_t position;
        std::int32_t length;
        std::vector<fixture::CountedRead> asked;  // of the file, by this read
    } const steps[] = {
        {0, 16, {{0, kWindow}}},
        {16, 16, {}},                           // inside the window
        {kWindow - 16, 16, {}},                 // its last bytes
        {kWindow - 8, 16, {{kWindow - 8, kWindow}}},  // across its end
        {kWindow, 16, {}},
        {kWindow - 8, 16, {}},                  // its first bytes
        {100000, 16, {{100000, kWindow}}},      // the last window served a read
        {200000, 16, {{200000, kSmall}}},       // it served none: a jump
        {300000, 16, {{300000, kSmall}}},
        {300016, 16, {}},
        {400000, 16, {{400000, 2 * kSmall}}},   // serving again: fills grow
        {1000, d88::kWindowSize + 1, {{1000, kWindow + 1}}},  // past the window
        {400016, 16, {}},                       // which stayed
        {10000, d88::kWindowSize, {{10000, kWindow}}},  // the window's own size fills it
        {10000 + kWindow - 16, 16, {}},
        {kSize - 10, 16, {{kSize - 10, 10}}},   // the file's end bounds a fill
        {kSize, 16, {}},
        {100, 16, {{100, kSmall}}},
        {kSize, 16, {}},                        // nothing there to ask for
        {450000, 0, {}},
        {450000, -16, {}},
        {150, 16, {}},
        {kSize - 1, 1, {{kSize - 1, 1}}},       // a window of one byte,
        {200, 16, {{200, kSmall}}},             //   which served no read
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.position) + "+" + std::to_string(step.length));
        reads.clear();
        const std::int32_t got = file.readAt(step.position, out.data(), step.length);
        ASSERT_EQ(got, std::max<std::int64_t>(0, std::min<std::int64_t>(step.length, kSize - step.position)));
        EXPECT_EQ(fixture::Bytes(out.begin(), out.begin() + got),
                  fixture::Bytes(bytes.begin() + step.position, bytes.begin() + step.position + got));
        EXPECT_EQ(reads, step.asked);
    }
    // A view refills the window as a read does, one inside it reads
    // nothing, and one at the file's very end is whole.
    reads.clear();
    ASSERT_NE(file.view(kSize - 8, 8), nullptr);
    EXPECT_EQ(reads, (std::vector<fixture::CountedRead>{{kSize - 8, 8}}));
    reads.clear();
    ASSERT_NE(file.view(kSize - 8, 4), nullptr);
    ASSERT_NE(file.view(kSize - 4, 4), nullptr);
    EXPECT_EQ(reads, std::vector<fixture::CountedRead>{});
    const std::uint8_t* last = file.view(kSize - 1, 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(*last, bytes.back());
    reads.clear();
    EXPECT_EQ(file.view(kSize - 1, 2), nullptr);
    EXPECT_EQ(reads, std::vector<fixture::CountedRead>{}) << "nothing to ask for past the end";
    EXPECT_EQ(file.view(0, 0), nullptr);
    EXPECT_EQ(file.error(), 0);
    file.close();
    EXPECT_EQ(file.view(0, 16), nullptr) << "a closed file has nothing to view";
}

// An empty file has nothing to map or to read; a file of one byte is
// mapped like any other.
TEST(ImageFileTest, AnEmptyFileHasNothingToRead) {
    fixture::TempDir dir;
    const fixture::MappingAllowed mapping;
    for (std::int64_t size : {0, 1}) {
        SCOPED_TRACE(size);
        fixture::writeFile(dir.file("f"), fixture::Bytes(static_cast<std::size_t>(size), 0x42));
        d88::ImageFile file;
        ASSERT_TRUE(file.open(dir.file("f").c_str()));
        EXPECT_EQ(file.size(), size);
        EXPECT_EQ(file.isMapped(), size > 0);
        std::uint8_t out[2] = {0, 0};
        EXPECT_EQ(file.readAt(0, out, 2), size);
        EXPECT_EQ(out[0], size > 0 ? 0x42 : 0);
        EXPECT_EQ(file.error(), 0);
    }
}

// Positions are held as signed 32-bit numbers: a read that crosses 2^31
// delivers the bytes before it and nothing of what the sparse file holds
// beyond.
TEST(ImageFileTest, ReadsStopAtTheTwoGibibyteLimit) {
    constexpr std::int64_t kLimit = d88::kMaxFilePosition + 1;
    const fixture::Bytes tail = patterned(64);  // 32 bytes each side of the limit
    fixture::TempDir dir;
    fixture::writeSparseFile(dir.file("huge"), kLimit + 4096, {{kLimit - 32, tail}});
    const fixture::MappingAllowed mapping;
    for (Way way : {Way::kMapped, Way::kWindow}) {
        SCOPED_TRACE(name(way));
        d88::ImageFile file;
        ASSERT_NO_FATAL_FAILURE(openAs(file, dir.file("huge"), way));
        EXPECT_EQ(file.size(), kLimit);
        std::uint8_t out[64];
        ASSERT_EQ(file.readAt(kLimit - 20, out, 20), 20);
        EXPECT_FALSE(file.stoppedAtLimit());
        ASSERT_EQ(file.readAt(kLimit - 10, out, 20), 10);
        EXPECT_TRUE(file.stoppedAtLimit()) << "the file goes on where the read was cut";
        EXPECT_EQ(fixture::Bytes(out, out + 10), fixture::Bytes(tail.begin() + 22, tail.begin() + 32));
        EXPECT_EQ(file.readAt(kLimit, out, 1), 0);
        const std::uint8_t* whole = file.view(kLimit - 16, 16);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(fixture::Bytes(whole, whole + 16), fixture::Bytes(tail.begin() + 16, tail.begin() + 32));
        EXPECT_EQ(file.view(kLimit - 8, 16), nullptr);
        EXPECT_EQ(file.error(), 0);
    }
    // A view that crosses the limit is cut off there as well; a file that
    // ends at the limit has nothing past it to miss, and reopening forgets.
    fixture::writeSparseFile(dir.file("exact"), kLimit, {{kLimit - 32, fixture::Bytes(tail.begin(), tail.begin() + 32)}});
    for (Way way : {Way::kMapped, Way::kWindow}) {
        SCOPED_TRACE(name(way));
        d88::ImageFile file;
        ASSERT_NO_FATAL_FAILURE(openAs(file, dir.file("huge"), way));
        EXPECT_EQ(file.view(kLimit - 8, 16), nullptr);
        EXPECT_TRUE(file.stoppedAtLimit());
        ASSERT_NO_FATAL_FAILURE(openAs(file, dir.file("exact"), way));
        EXPECT_FALSE(file.stoppedAtLimit());
        std::uint8_t out[64];
        EXPECT_EQ(file.readAt(kLimit - 10, out, 20), 10);
        EXPECT_EQ(file.readAt(kLimit, out, 1), 0);
        EXPECT_EQ(file.view(kLimit - 8, 16), nullptr);
        EXPECT_FALSE(file.stoppedAtLimit());
    }
    // A file that ends a byte before the limit is read to its end, and a
    // stream of no known size to the limit.
    fixture::writeSparseFile(dir.file("short"), kLimit - 1,
                             {{kLimit - 33, fixture::Bytes(tail.begin(), tail.begin() + 32)}});
    for (Way way : {Way::kMapped, Way::kWindow}) {
        SCOPED_TRACE(name(way));
        d88::ImageFile file;
        ASSERT_NO_FATAL_FAILURE(openAs(file, dir.file("short"), way));
        EXPECT_EQ(file.size(), kLimit - 1);
        std::uint8_t out[64];
        ASSERT_EQ(file.readAt(kLimit - 10, out, 20), 9);
        EXPECT_EQ(fixture::Bytes(out, out + 9), fixture::Bytes(tail.begin() + 23, tail.begin() + 32));
        EXPECT_EQ(file.readAt(kLimit - 1, out, 1), 0);
        EXPECT_EQ(file.error(), 0);
    }
    d88::ImageFile endless;
    ASSERT_TRUE(endless.openStream(fixture::endlessStream()));
    EXPECT_EQ(endless.size(), -1);
    std::uint8_t out[64];
    ASSERT_EQ(endless.readAt(kLimit - 10, out, 20), 10);
    for (std::int64_t i = 0; i < 10; ++i) EXPECT_EQ(out[i], (kLimit - 10 + i) % 251) << i;
    EXPECT_EQ(endless.readAt(kLimit, out, 1), 0);
    EXPECT_EQ(endless.error(), 0);
}

// The descriptors the process has open.
std::size_t openDescriptors() {
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// Reopening on another file must not serve the first file's bytes, not
// even the first, and lets go of the first file, as closing does.
TEST(ImageFileTest, ReopeningReadsTheNewFile) {
    fixture::TempDir dir;
    fixture::writeFile(dir.file("a"), fixture::Bytes(64, 0xAA));
    fixture::writeFile(dir.file("b"), fixture::Bytes(64, 0xBB));
    const fixture::MappingAllowed mapping;
    const std::size_t before = openDescriptors();
    for (Way way : {Way::kMapped, Way::kWindow}) {
        SCOPED_TRACE(name(way));
        d88::ImageFile file;
        std::uint8_t out[16];
        ASSERT_NO_FATAL_FAILURE(openAs(file, dir.file("a"), way));
        ASSERT_EQ(file.readAt(0, out, 16), 16);
        EXPECT_EQ(out[0], 0xAA);
        ASSERT_NO_FATAL_FAILURE(openAs(file, dir.file("b"), way));
        ASSERT_EQ(file.readAt(0, out, 1), 1);
        EXPECT_EQ(out[0], 0xBB);
        ASSERT_EQ(file.readAt(0, out, 16), 16);
        EXPECT_EQ(out[15], 0xBB);
        EXPECT_EQ(openDescriptors(), before + 1);
        file.close();
        EXPECT_EQ(openDescriptors(), before);
    }
}

// A failed read is remembered: nothing more is delivered, not even bytes the
// window already holds, until the next open.
TEST(ImageFileTest, AFailedReadEndsAllReading) {
    fixture::Bytes bytes(3 * d88::kWindowSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 253);
    d88::ImageFile file;
    ASSERT_TRUE(file.openStream(fixture::failingStream(bytes, 2 * d88::kWindowSize)));
    std::vector<std::uint8_t> out(2 * d88::kWindowSize);
    EXPECT_EQ(file.readAt(0, out.data(), 16), 16);
    EXPECT_EQ(file.error(), 0);
    EXPECT_EQ(file.readAt(2 * d88::kWindowSize - 8, out.data(), 16), 0);
    EXPECT_EQ(file.error(), EIO);
    EXPECT_EQ(file.readAt(0, out.data(), 16), 0);
    EXPECT_EQ(file.view(0, 16), nullptr);
    EXPECT_FALSE(file.checkUnchanged());
    ASSERT_TRUE(file.openStream(fixture::failingStream(bytes, 2 * d88::kWindowSize)));
    EXPECT_EQ(file.error(), 0);
    EXPECT_EQ(file.readAt(0, out.data(), 16), 16);
    // A read larger than the window goes straight to the file, and fails
    // the same way.
    EXPECT_EQ(file.readAt(d88::kWindowSize, out.data(), d88::kWindowSize + 1), 0);
    EXPECT_EQ(file.error(), EIO);
    // A stream that fails without naming a reason has failed all the same.
    ASSERT_TRUE(file.openStream(fixture::failingStream(bytes, 0, 0)));
    EXPECT_EQ(file.readAt(0, out.data(), 16), 0);
    EXPECT_EQ(file.error(), EIO);
}

// Another program cuts the file short while it is read: a read that comes
// up short is a failed read of its own kind, and so is a file found shorter
// when asked (the mapping shows zeros for the rest of a page the file still
// partly covers); a mapped page that is gone ends the process through the
// fault exit, with that error.
TEST(ImageFileDeathTest, AFileCutShortUnderTheReaderIsAFailedRead) {
    constexpr std::int64_t kSize = 3 * d88::kWindowSize + 1000;
    constexpr std::int64_t kFar = 2 * d88::kWindowSize;  // never in the first window
    const fixture::Bytes bytes = patterned(kSize);
    fixture::TempDir dir;
    const std::string path = dir.file("f");
    const fixture::MappingAllowed mapping;
    std::uint8_t out[64];
    fixture::writeFile(path, bytes);
    d88::ImageFile file;
    ASSERT_NO_FATAL_FAILURE(openAs(file, path, Way::kWindow));
    ASSERT_EQ(file.readAt(0, out, 16), 16);
    EXPECT_TRUE(file.checkUnchanged());
    ASSERT_EQ(truncate(path.c_str(), 8192), 0);
    EXPECT_EQ(file.readAt(kFar, out, 16), 0);
    EXPECT_EQ(file.error(), d88::kFileShrank);
    EXPECT_EQ(file.readAt(0, out, 16), 0);
    EXPECT_FALSE(file.checkUnchanged());
    EXPECT_EQ(file.error(), d88::kFileShrank);

    // Mapped, a copy or a view of a page that is gone faults.
    fixture::writeFile(path, bytes);
    ASSERT_NO_FATAL_FAILURE(openAs(file, path, Way::kMapped));
    ASSERT_EQ(file.readAt(kFar, out, 16), 16);
    ASSERT_EQ(truncate(path.c_str(), 8192), 0);
    EXPECT_EXIT(file.readAt(kFar, out, 16), ::testing::ExitedWithCode(fixture::kShrankStatus), "");
    EXPECT_EXIT(std::printf("%d\n", file.view(kFar + 100, 16)[0]), ::testing::ExitedWithCode(fixture::kShrankStatus),
                "");

    // The rest of a page the file still covers reads as zeros; only asking
    // tells.
    fixture::writeFile(path, bytes);
    ASSERT_NO_FATAL_FAILURE(openAs(file, path, Way::kMapped));
    ASSERT_EQ(truncate(path.c_str(), 8192 + 100), 0);
    ASSERT_EQ(file.readAt(8192 + 200, out, 16), 16);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(file.error(), 0);
    EXPECT_FALSE(file.checkUnchanged());
    EXPECT_EQ(file.error(), d88::kFileShrank);
    // So does a file cut to nothing, whatever its time of last change says.
    fixture::writeFile(path, bytes);
    ASSERT_NO_FATAL_FAILURE(openAs(file, path, Way::kMapped));
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    EXPECT_FALSE(file.checkUnchanged());
    EXPECT_EQ(file.error(), d88::kFileShrank);

    // A file written to while it is read, at its size or past it, is no
    // longer the file that was read: asking tells, by the file's time of
    // last change (which a stream without a descriptor cannot give, so the
    // file is mapped here). The time is set back first, so that the writes
    // below change it whatever the clock's grain.
    fixture::Bytes longer = bytes;
    longer.resize(bytes.size() + 100, 0);
    fixture::Bytes rewritten = bytes;
    rewritten[100] ^= 0xFF;
    for (const fixture::Bytes* written : {&longer, &rewritten}) {
        SCOPED_TRACE(written == &longer ? "grew" : "rewritten");
        fixture::writeFile(path, bytes);
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
        ASSERT_NO_FATAL_FAILURE(openAs(file, path, Way::kMapped));
        ASSERT_EQ(file.readAt(0, out, 16), 16);
        EXPECT_TRUE(file.checkUnchanged());
        fixture::writeFile(path, *written);
        EXPECT_FALSE(file.checkUnchanged());
        EXPECT_EQ(file.error(), d88::kFileChanged);
        EXPECT_EQ(file.readAt(0, out, 16), 0);
    }
}

// Killed by SIGBUS, or by the abort of a sanitizer that reported it.
bool diedOfTheFault(int status) {
    return WIFSIGNALED(status) && (WTERMSIG(status) == SIGBUS || WTERMSIG(status) == SIGABRT);
}

// Only a fault of the image's mapping goes to the fault exit: any other
// SIGBUS still ends the process, as it would without the reader. Without
// a fault exit nothing is mapped, and one file is mapped at a time.
TEST(ImageFileDeathTest, OnlyTheMappingsFaultsGoToTheFaultExit) {
    const fixture::Bytes bytes = patterned(3 * d88::kWindowSize);
    fixture::TempDir dir;
    fixture::writeFile(dir.file("f"), bytes);
    fixture::writeFile(dir.file("other"), bytes);
    d88::ImageFile unmapped;
    ASSERT_TRUE(unmapped.open(dir.file("f").c_str()));
    EXPECT_FALSE(unmapped.isMapped());

    const fixture::MappingAllowed mapping;
    d88::ImageFile file;
    ASSERT_NO_FATAL_FAILURE(openAs(file, dir.file("f"), Way::kMapped));
    d88::ImageFile second;
    ASSERT_TRUE(second.open(dir.file("f").c_str()));
    EXPECT_FALSE(second.isMapped());
    second.close();
    EXPECT_EXIT(std::raise(SIGBUS), diedOfTheFault, "");
    // A mapping of the program's own, cut short.
    const int fd = open(dir.file("other").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* other = mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    ASSERT_NE(other, MAP_FAILED);
    ASSERT_EQ(truncate(dir.file("other").c_str(), 0), 0);
    EXPECT_EXIT(std::printf("%d\n", static_cast<const volatile std::uint8_t*>(other)[2 * d88::kWindowSize]),
                diedOfTheFault, "");
    munmap(other, bytes.size());
    // Closing the mapped file lets the next one be mapped.
    file.close();
    ASSERT_TRUE(second.open(dir.file("f").c_str()));
    EXPECT_TRUE(second.isMapped());
}

}  // namespace
