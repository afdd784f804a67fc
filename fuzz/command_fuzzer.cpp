// Any bytes as the image given to the command, run in a scratch directory.
// The input's last byte also picks the command line: a cut, a listing or a
// JSON listing, into the scratch directory or its subdirectory "out",
// options spelled short, long or combined, "--" before the image, and now
// and then a wrong option first. Whatever the bytes, the command exits 0
// (1 after a wrong option), leaves the image as it was, and writes nothing
// but its own output files, and those only in the directory it was given,
// only when it cuts; a JSON listing is one valid JSON document (read
// strictly, tests/support/json.h) that read the image to the end.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include "main/command.h"
#include "cutter/plans.h"
#include "fuzz/fuzz_args.h"
#include "tests/support/d88_builder.h"
#include "tests/support/json.h"

namespace {

const char* const kOutputs[] = {"DRIVER", "VOICE", "MUS100", "MUS101", "MUS102",
                                "MUS103", "MUS104", "VOICE2", "MUS200"};

void require(bool condition) {
    if (!condition) std::abort();
}

char scratch[] = "/tmp/d88cut-command-fuzz-XXXXXX";
// Where the command's standard output goes, in the scratch directory.
constexpr char kStandardOutput[] = ".stdout";

void removeOutputs() {
    for (const char* name : kOutputs) {
        std::remove(name);
        std::remove((std::string("out/") + name).c_str());
    }
}

void removeScratchDirectory() {
    removeOutputs();
    std::remove("image.d88");
    std::remove(kStandardOutput);
    rmdir("out");
    if (chdir("/") == 0) rmdir(scratch);
}

// The first run moves into a fresh scratch directory for good, removed when
// the process ends; the command's standard output goes to a file there.
void enterScratchDirectory() {
    static bool entered = false;
    if (entered) return;
    require(mkdtemp(scratch) != nullptr && chdir(scratch) == 0 && mkdir("out", 0777) == 0);
    std::atexit(removeScratchDirectory);
    require(std::freopen(kStandardOutput, "w", stdout) != nullptr);
    entered = true;
}

// Empties the file that takes the command's standard output.
void forgetStandardOutput() {
    require(std::fflush(stdout) == 0 && ftruncate(fileno(stdout), 0) == 0);
    std::rewind(stdout);
}

// The JSON listing the command wrote: one document, read to the end.
void requireJsonListing() {
    require(std::fflush(stdout) == 0);
    const fixture::Bytes bytes = fixture::readFile(kStandardOutput);
    const std::optional<fixture::Json> document = fixture::parseJson(std::string(bytes.begin(), bytes.end()));
    require(document.has_value());
    require((*document)["disks"].type == fixture::Json::Type::kArray);
    const fixture::Json& warnings = (*document)["warnings"];
    const fixture::Json& details = (*document)["warning_details"];
    require(warnings.type == fixture::Json::Type::kArray && details.type == fixture::Json::Type::kArray);
    // Each warning's detail is in the same place, with the same text.
    require(details.items.size() == warnings.items.size());
    for (std::size_t i = 0; i < details.items.size(); ++i) {
        require(details.items[i]["text"].text == warnings.items[i].text);
    }
    require((*document)["read_error"].isNull());
}

bool isOutput(const char* name) {
    for (const char* output : kOutputs) {
        if (std::strcmp(name, output) == 0) return true;
    }
    return false;
}

// `path` holds nothing but ".", "..", `others` and, where allowed, outputs.
void requireOnly(const char* path, std::initializer_list<const char*> others, bool outputsAllowed) {
    DIR* dir = opendir(path);
    require(dir != nullptr);
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        bool known = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || (outputsAllowed && isOutput(name));
        for (const char* other : others) known = known || std::strcmp(name, other) == 0;
        require(known);
    }
    closedir(dir);
}

// The command line the choice byte picks.
struct CommandLine {
    char* words[10];
    int count = 0;
    bool wrong = false;
    bool list = false;
    bool json = false;
    bool intoOut = false;

    void add(const char* word) { words[count++] = const_cast<char*>(word); }

    explicit CommandLine(std::uint8_t choice) {
        list = (choice & 0x01) != 0;
        intoOut = (choice & 0x02) != 0;
        const bool longForms = (choice & 0x04) != 0;
        const bool combined = (choice & 0x08) != 0;
        wrong = (choice & 0x30) == 0x30;
        json = (choice & 0x80) != 0;
        add("d88cut");
        if (wrong) add("-x");
        if (json) {
            add("--json");
            list = true;  // with or without -l
        }
        if (list && intoOut && combined) {
            add("-lCout");
        } else {
            if (list) add(longForms ? "--list" : "-l");
            if (intoOut) {
                if (longForms) {
                    add("--directory=out");
                } else {
                    add("-C");
                    add("out");
                }
            }
        }
        if ((choice & 0x40) != 0) add("--");
        add("image.d88");
        words[count] = nullptr;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enterScratchDirectory();
    removeOutputs();
    const fixture::Bytes image(data, data + size);
    fixture::writeFile("image.d88", image);

    fuzz::Args args(data, size);
    CommandLine line(args.byte());
    forgetStandardOutput();
    const int status = cutter::runCommand(line.count, line.words);
    // The command leaves the image open for the process's end; a fuzzing
    // process runs it many times.
    cutter::diskImage.close();

    // The image opens, and every output file is writable here.
    require(status == (line.wrong ? 1 : 0));
    require(fixture::readFile("image.d88") == image);
    const bool cuts = !line.wrong && !line.list;
    requireOnly(".", {"image.d88", "out", kStandardOutput}, cuts && !line.intoOut);
    requireOnly("out", {}, cuts && line.intoOut);
    if (line.json && !line.wrong) requireJsonListing();
    return 0;
}
