// The end-to-end cases' shared fixture and expectations, and their main():
// the suite's own settings follow GoogleTest's on the command line
// (tests/support/e2e.h).
#include "tests/support/cutter_test.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace e2e {

// Walks the text two characters at a time and skips single spaces between pairs; each pair is
// parsed in base 16, so "4A 4B" and "4A4B" both give the bytes 0x4A and 0x4B.
std::string hex(const std::string& pairs) {
    std::string out;
    for (std::size_t i = 0; i + 1 < pairs.size();) {
        if (pairs[i] == ' ') {
            ++i;
            continue;
        }
        // std::stoi throws std::invalid_argument on a pair that holds no hex digit; the constants
        // below call this during static initialization, so such a throw happens before main.
        out += static_cast<char>(std::stoi(pairs.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

const std::string kOpenFailed =
    hex("83 74 83 40 83 43 83 8B 82 F0 83 49 81 5B 83 76 83 93 82 C5 82 AB 82 DC 82 B9 82 F1 2E 0A");
const std::string kRecognised = hex("82 F0 94 46 8E AF 82 B5 82 DC 82 B5 82 BD 2E 0A");
// Namespace-scope constants in one file are initialized in the order they are defined, so
// kRecognised is built before this concatenation reads it.
const std::string kProgramLine = "Program Disk" + kRecognised;
const std::string kDataLine = "Data Disk" + kRecognised;

const std::string kRecognisedUtf8 = hex("E3 82 92 E8 AA 8D E8 AD 98 E3 81 97 E3 81 BE E3 81 97 E3 81 9F 2E 0A");
const std::string kOpenFailedUtf8 = hex(
    "E3 83 95 E3 82 A1 E3 82 A4 E3 83 AB E3 82 92 E3 82 AA E3 83 BC E3 83 97 E3 83 B3 E3 81 A7 E3 81 8D "
    "E3 81 BE E3 81 9B E3 82 93 2E 0A");

// Nine sectors of 8192 zero bytes, R101 to R109, are 9 × 8192 = 73728 bytes. tracks[1] is created
// empty if the disk lacked it, and the caller's disk is left unchanged because it is taken by
// value.
Disk readInSeveralGoes(Disk disk) {
    for (int r = 101; r <= 109; ++r) {
        fixture::Sector extra;
        extra.c = 0;
        extra.h = 1;
        extra.r = static_cast<std::uint8_t>(r);
        extra.data.assign(8192, 0);
        disk.tracks[1].sectors.push_back(extra);
    }
    return disk;
}

// With --eol=crlf, "a\nb\n" becomes "a\r\nb\r\n"; all other characters are copied unchanged.
std::string CutterTest::withEol(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\n') {
            out += fixture::e2eConfig().eol;
        } else {
            out += ch;
        }
    }
    return out;
}

// The run's directory is the fixture's temporary one, so it sees the files written there and
// leaves its output there.
fixture::RunResult CutterTest::runWith(const std::vector<std::string>& args, const fixture::RunOptions& options,
                                       const std::vector<std::string>& command) {
    return fixture::run(command.empty() ? config.command : command, args, dir->path(), options);
}

fixture::RunResult CutterTest::runOn(const Bytes& image, const fixture::RunOptions& options,
                                     const std::vector<std::string>& command) {
    // Replaces any image.d88 from an earlier run in the same directory. The command gets only the
    // relative name, which is why expected messages say image.d88.
    fixture::writeFile(dir->file("image.d88"), image);
    return runWith({"image.d88"}, options, command);
}

// The directory is listed without image.d88, which runOn put there; the expected names, kept files
// and uncompared entries together, are sorted, so the listing must match them in that order.
void CutterTest::expect(const fixture::RunResult& got, const Outcome& want) {
    EXPECT_FALSE(got.timedOut);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.out, withEol(want.out));
    EXPECT_EQ(got.err, withEol(want.err));
    std::vector<std::string> names;
    for (const std::string& name : dir->entries()) {
        if (name != "image.d88") names.push_back(name);
    }
    std::vector<std::string> wantNames = want.others;
    for (const auto& file : want.files) wantNames.push_back(file.first);
    std::sort(wantNames.begin(), wantNames.end());
    EXPECT_EQ(names, wantNames);
    for (const auto& [name, bytes] : want.files) {
        // A missing file is reported once by the name comparison above; skipping it here avoids
        // readFile throwing.
        if (std::find(names.begin(), names.end(), name) == names.end()) continue;
        EXPECT_EQ(fixture::readFile(dir->file(name)), bytes) << "contents of " << name;
    }
}

std::vector<std::string> CutterTest::underStrace(const std::vector<std::string>& options,
                                                 const std::string& trace) const {
    const std::string strace = fixture::findProgram("strace");
    // An empty result lets a caller see that strace is not installed and skip its case.
    if (strace.empty()) return {};
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    // -E sets the variable for the traced command. The existing ASAN_OPTIONS is kept and
    // ":detect_leaks=0" appended; when it is unset this gives "ASAN_OPTIONS=:detect_leaks=0".
    std::vector<std::string> words = {strace, "-qq", "-o", trace, "-E",
                                      std::string("ASAN_OPTIONS=") + (asanOptions ? asanOptions : "") +
                                          ":detect_leaks=0"};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back("--");
    words.insert(words.end(), config.command.begin(), config.command.end());
    return words;
}

std::vector<std::string> CutterTest::readingTheImage(int failingRead, const std::string& image,
                                                     const std::string& fault) const {
    // -P keeps only calls on the image's path inside the fixture's directory; every mmap is failed
    // with ENODEV, and status=successful leaves failed calls out of the trace.
    std::vector<std::string> options = {"-P", dir->file(image), "-e", "trace=pread64,mmap",
                                        "-e", "status=successful", "-e", "inject=mmap:error=ENODEV"};
    if (failingRead > 0) {
        // For example, failingRead 3 with the default fault adds
        // "inject=pread64:error=EIO:when=3".
        options.insert(options.end(), {"-e", "inject=pread64:" + fault + ":when=" + std::to_string(failingRead)});
    }
    return options;
}

std::string CutterTest::textOf(const std::string& path) {
    const Bytes bytes = fixture::readFile(path);
    // readFile opens in binary mode, so the string holds the file byte for byte, with no
    // line-ending translation.
    return std::string(bytes.begin(), bytes.end());
}

long CutterTest::firstCallShowing(const std::string& trace, const std::string& text) {
    const std::string calls = textOf(trace);
    const std::size_t at = calls.find(text);
    if (at == std::string::npos) return 0;
    // Counts the line feeds before the match and adds one, so a match on the trace's third line
    // gives 2 + 1 = 3; this takes each call to be one line.
    return std::count(calls.begin(), calls.begin() + static_cast<long>(at), '\n') + 1;
}

int CutterTest::countReads(const std::string& trace) {
    const std::string calls = textOf(trace);
    int reads = 0;
    // Searching again from at + 1 moves past the match just counted, so a trace of three pread64
    // lines gives 3.
    for (std::size_t at = calls.find("pread64("); at != std::string::npos; at = calls.find("pread64(", at + 1)) {
        ++reads;
    }
    return reads;
}

std::string cannotOpen(const std::string& image, const std::string& reason) {
    return "d88cut: error: cannot open " + image + ": " + reason + "\n";
}

std::string openFailed(const std::string& image, const std::string& reason) {
    return kOpenFailed + cannotOpen(image, reason);
}

const std::string kNoSuchFile = "No such file or directory";
// Gives "d88cut: error: cannot open missing.d88: No such file or directory\n"; kNoSuchFile is
// defined on the line above, so it is ready first.
const std::string kMissingLine = cannotOpen("missing.d88", kNoSuchFile);

// Each expected file is a run of 256-byte sectors: DRIVER is track 4, R1 to R16, 16 × 256 = 4096
// bytes; MUS104 is track 3, R1 to R7, 1792 bytes.
Files programFiles() {
    return {
        {"DRIVER", fixture::sectorRun(4, 1, 16)}, {"VOICE", fixture::sectorRun(1, 1, 4)},
        {"MUS100", fixture::sectorRun(2, 1, 8)},  {"MUS101", fixture::sectorRun(1, 5, 4)},
        {"MUS102", fixture::sectorRun(1, 9, 4)},  {"MUS103", fixture::sectorRun(1, 13, 1)},
        {"MUS104", fixture::sectorRun(3, 1, 7)},
    };
}

// Track 29, sectors R5 to R8 and R9 to R12: 1024 bytes each.
Files dataFiles() {
    return {{"VOICE2", fixture::sectorRun(29, 5, 4)}, {"MUS200", fixture::sectorRun(29, 9, 4)}};
}

std::string cutting(std::initializer_list<const char*> names) {
    std::string out;
    for (const char* name : names) out += std::string("cutting ... ") + name + "\n";
    return out;
}

// The lines follow the command's order of cutting, not the map's alphabetical order of
// programFiles().
const std::string kProgramOut =
    kProgramLine + cutting({"DRIVER", "VOICE", "MUS100", "MUS101", "MUS102", "MUS103", "MUS104"});
const std::string kDataOut = kDataLine + cutting({"VOICE2", "MUS200"});
const std::string kProgramOutUtf8 =
    "Program Disk" + kRecognisedUtf8 +
    cutting({"DRIVER", "VOICE", "MUS100", "MUS101", "MUS102", "MUS103", "MUS104"});

Files merged(Files a, const Files& b) {
    // On a duplicate name, b's bytes replace a's.
    for (const auto& [name, bytes] : b) a[name] = bytes;
    return a;
}

Bytes padded(Bytes bytes, std::size_t size) {
    // resize pads with zeros, and it also truncates when size is smaller than the input.
    bytes.resize(size, 0);
    return bytes;
}

Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Disk programDiskWithoutTrackOne() {
    Disk disk = fixture::programDisk();
    // With no track 1 in the map, buildDisk leaves that table entry zero.
    disk.tracks.erase(1);
    return disk;
}

Files programFilesWithoutTrackOne() {
    Files files = programFiles();
    // These four are exactly the files whose sector run starts on track 1 in programFiles().
    for (const char* gone : {"VOICE", "MUS101", "MUS102", "MUS103"}) files.erase(gone);
    return files;
}

const std::string kWithoutTrackOneOut = kProgramLine + cutting({"DRIVER", "MUS100", "MUS104"});
const std::string kWithoutTrackOneWarnings =
    "d88cut: warning: VOICE not written: its first sector cannot be read\n"
    "d88cut: warning: MUS101 not written: its first sector cannot be read\n"
    "d88cut: warning: MUS102 not written: its first sector cannot be read\n"
    "d88cut: warning: MUS103 not written: its first sector cannot be read\n";

std::vector<std::string> locale(std::initializer_list<const char*> assignments) {
    // The three names come first and bare, then the assignments: locale({"LANG=C"}) gives LC_ALL,
    // LC_CTYPE, LANG, LANG=C.
    std::vector<std::string> environment = {"LC_ALL", "LC_CTYPE", "LANG"};
    environment.insert(environment.end(), assignments.begin(), assignments.end());
    return environment;
}

// Unlike expect(), this sorts the listing itself and leaves no name out, image.d88 included;
// others is taken by value so the kept files' names can be added to it.
void expectDirectory(const std::string& path, const Files& files, std::vector<std::string> others) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (const auto& file : files) others.push_back(file.first);
    std::sort(others.begin(), others.end());
    EXPECT_EQ(names, others) << "in " << path;
    for (const auto& [name, bytes] : files) {
        if (std::find(names.begin(), names.end(), name) == names.end()) continue;
        EXPECT_EQ(fixture::readFile(path + "/" + name), bytes) << "contents of " << name;
    }
}

const std::string kListingHeader = "disk  kind          media  protect        size  name\n";

Disk programDiskOfSize100000() {
    Disk disk = fixture::programDisk();
    disk.sizeField = 100000;
    // buildDisk then pads the built disk with zeros up to 100000 bytes, since the built disk is
    // smaller.
    disk.padToSize = true;
    return disk;
}

const std::string kProgramDiskListing = kListingHeader +
    "   1  Program Disk  2D     no           100000  PROGRAM\n"
    "        DRIVER    4096  complete\n"
    "        VOICE     1024  complete\n"
    "        MUS100    2048  complete\n"
    "        MUS101    1024  complete\n"
    "        MUS102    1024  complete\n"
    "        MUS103     256  complete\n"
    "        MUS104    1792  complete\n";

// The raw literal keeps its line breaks and indentation verbatim and ends with a line feed after
// the closing brace.
const std::string kProgramDiskJson = R"({
  "image": "image.d88",
  "disks": [
    {"number": 1, "offset": 0, "kind": "program", "media": 0, "media_name": "2D", "write_protect": 0, "size": 100000, "name": "PROGRAM", "name_bytes": "50524f4752414d", "plausible": true, "files": [
      {"name": "DRIVER", "size": 4096, "state": "complete", "readable": 4096},
      {"name": "VOICE", "size": 1024, "state": "complete", "readable": 1024},
      {"name": "MUS100", "size": 2048, "state": "complete", "readable": 2048},
      {"name": "MUS101", "size": 1024, "state": "complete", "readable": 1024},
      {"name": "MUS102", "size": 1024, "state": "complete", "readable": 1024},
      {"name": "MUS103", "size": 256, "state": "complete", "readable": 256},
      {"name": "MUS104", "size": 1792, "state": "complete", "readable": 1792}
    ]}
  ],
  "warnings": [],
  "warning_details": [],
  "read_error": null
}
)";

std::optional<fixture::Json> jsonDocument(const std::string& out) {
    std::string why;
    std::optional<fixture::Json> document = fixture::parseJson(out, &why);
    // Marks the test failed with the parser's reason and the whole text, but still returns the
    // empty result, so a caller must check has_value before using it.
    EXPECT_TRUE(document.has_value()) << why << " in\n" << out;
    return document;
}

}  // namespace e2e

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!fixture::parseE2eArgs(argc, argv)) {
        // Bad suite arguments end the run with status 2 before any test runs.
        return 2;
    }
    return RUN_ALL_TESTS();
}
