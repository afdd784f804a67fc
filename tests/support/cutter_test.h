// What the end-to-end cases share (the cutter_test executable, one file of
// cases per behaviour): the fixture that runs the built command in a fresh
// directory and compares its exit status, standard output, standard error
// and the files it leaves there, byte for byte; and what the command is
// expected to say and write for the disks the fixture builder makes.
//
// The texts and files are made before main() runs: read them in a test, not
// in another file's namespace-scope initializer.
#ifndef TESTS_SUPPORT_CUTTER_TEST_H
#define TESTS_SUPPORT_CUTTER_TEST_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/d88_builder.h"
#include "tests/support/e2e.h"
#include "tests/support/json.h"
#include "tests/support/run.h"
#include "tests/support/sample_image.h"
#include "tests/support/streams.h"

namespace e2e {

using fixture::Bytes;
using fixture::Disk;

// Bytes written as hex pairs, spaced the way the tool's messages are listed
// here or unspaced as the JSON listing's name_bytes; a lone digit at the
// end is left out.
std::string hex(const std::string& pairs);

// The fixed Japanese lines as Shift_JIS, as a pipe gets them:
// ファイルをオープンできません. and Program Disk/Data Diskを認識しました.
extern const std::string kOpenFailed;
extern const std::string kRecognised;
extern const std::string kProgramLine;
extern const std::string kDataLine;

// The same lines as UTF-8: を認識しました. and ファイルをオープンできません.;
// and the line after the latter, for missing.d88.
extern const std::string kRecognisedUtf8;
extern const std::string kOpenFailedUtf8;
extern const std::string kMissingLine;

struct Outcome {
    int status = 0;
    std::string out;  // line feeds stand for the platform's line ending
    std::string err;
    std::map<std::string, Bytes> files;  // all files the run leaves beside the image...
    std::vector<std::string> others;     // ...and the other entries there, not compared
};

// `disk` with 72 KB of extra sectors on track 1, more than the reader holds
// in memory at once when it reads rather than maps the image: a run reads
// the image several times over as the plan moves between tracks, and its
// last read is for MUS104.
Disk readInSeveralGoes(Disk disk);

class CutterTest : public ::testing::Test {
protected:
    const fixture::E2eConfig& config = fixture::e2eConfig();

    static std::string withEol(const std::string& text);

    fixture::RunResult runWith(const std::vector<std::string>& args, const fixture::RunOptions& options = {},
                               const std::vector<std::string>& command = {});

    // Runs on `image`, written as image.d88; with `command` given, that
    // starts the command under test instead of the suite's own words.
    fixture::RunResult runOn(const Bytes& image, const fixture::RunOptions& options = {},
                             const std::vector<std::string>& command = {});

    void expect(const fixture::RunResult& got, const Outcome& want);

    // Each case of a table that leaves files starts in a directory of its own.
    void freshDir() { dir = std::make_unique<fixture::TempDir>(); }

    // The words that start the command under strace with `options`, quiet,
    // writing its trace to `trace`; a sanitizer build runs without its leak
    // check, which cannot work under strace. Empty where strace is missing.
    std::vector<std::string> underStrace(const std::vector<std::string>& options,
                                         const std::string& trace = "/dev/null") const;

    // strace's options that make the command read `image` rather than map
    // it (its mmap fails), trace only the image's successful reads (each a
    // pread), and, when `failingRead` is not 0, give that read `fault`, in
    // strace's words: it fails with EIO, or with "error=EINTR" is
    // interrupted, or with "retval=0" delivers nothing.
    std::vector<std::string> readingTheImage(int failingRead = 0, const std::string& image = "image.d88",
                                             const std::string& fault = "error=EIO") const;

    static std::string textOf(const std::string& path);

    // Which call of a trace, counted from 1, is the first to show `text`;
    // 0 when none does.
    static long firstCallShowing(const std::string& trace, const std::string& text);

    // The reads in a trace written with readingTheImage().
    static int countReads(const std::string& trace);

    std::unique_ptr<fixture::TempDir> dir = std::make_unique<fixture::TempDir>();
};

// The line that names an image that cannot be opened and the system's
// reason.
std::string cannotOpen(const std::string& image, const std::string& reason);

// The Japanese line that was once the only one comes first, as scripts
// expect it; the next line names the image and the system's reason.
std::string openFailed(const std::string& image, const std::string& reason);

extern const std::string kNoSuchFile;

// ------------------------------------------------------------- the cutting

using Files = std::map<std::string, Bytes>;

// The files of the builder's Program Disk and Data Disk.
Files programFiles();
Files dataFiles();

// The lines that announce the cut of each of `names`.
std::string cutting(std::initializer_list<const char*> names);

// What a cut of the builder's Program Disk and Data Disk prints: as a pipe
// gets it, and the Program Disk's as a UTF-8 terminal does.
extern const std::string kProgramOut;
extern const std::string kDataOut;
extern const std::string kProgramOutUtf8;

Files merged(Files a, const Files& b);

// `bytes` padded with zeros to `size`.
Bytes padded(Bytes bytes, std::size_t size);

Bytes joined(Bytes a, const Bytes& b);

// A Program Disk without track 1, where VOICE and MUS101 to MUS103 begin: a
// cut writes the other files and warns of those four.
Disk programDiskWithoutTrackOne();
Files programFilesWithoutTrackOne();
extern const std::string kWithoutTrackOneOut;
extern const std::string kWithoutTrackOneWarnings;

// A run's locale is only what `assignments` say.
std::vector<std::string> locale(std::initializer_list<const char*> assignments);

// The directory `path` holds `files` and, besides them, only `others`.
void expectDirectory(const std::string& path, const Files& files, std::vector<std::string> others = {});

// ------------------------------------------------------------ the listing

extern const std::string kListingHeader;

// A complete Program Disk whose size field says 100000, so that its
// listing does not hang on the builder's layout, padded with zeros to that
// size; it is the image's last.
Disk programDiskOfSize100000();

// Its listing, and its JSON listing in image.d88.
extern const std::string kProgramDiskListing;
extern const std::string kProgramDiskJson;

// The document on standard output, read strictly (tests/support/json.h); a
// document that fails says why.
std::optional<fixture::Json> jsonDocument(const std::string& out);

}  // namespace e2e

#endif
