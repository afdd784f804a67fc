// The JSON listing (--json): what the text listing says, as one valid JSON
// document in UTF-8 on every stream, whatever the image's names and its
// path hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/cutter_test.h"

namespace e2e {
namespace {

// `text` with every \xNN made the byte it stands for: in the text listing
// only a name holds one, and every backslash of a name is one.
std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\x") == 0 && i + 4 <= text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string kindName(const std::string& key) {
    return key == "program" ? "Program Disk" : key == "data" ? "Data Disk" : "unknown";
}

// What the text listing says of the same walk, by its rules (README): the
// disk lines with their names as stored, and the repeats of a size field of
// 0 as one line, or no disk line for a file that is no D88 image; each line
// ends with `eol`.
std::string textListingOf(const fixture::Json& document, const std::string& eol = "\n") {
    auto byteText = [](const fixture::Json& value, std::map<long long, std::string> names) {
        if (value.isNull()) return std::string("-");
        if (names.count(value.integer()) != 0) return names[value.integer()];
        char text[8];
        std::snprintf(text, sizeof text, "0x%02llx", value.integer());
        return std::string(text);
    };
    auto diskLine = [&](const fixture::Json& disk, const std::string& kind) {
        char line[128];
        std::snprintf(line, sizeof line, "%4lld  %-12s  %-5s  %-7s  %10lld", disk["number"].integer(), kind.c_str(),
                      byteText(disk["media"], {{0x00, "2D"}, {0x10, "2DD"}, {0x20, "2HD"}, {0x30, "1D"}, {0x40, "1DD"}})
                          .c_str(),
                      byteText(disk["write_protect"], {{0x00, "no"}, {0x10, "yes"}}).c_str(), disk["size"].integer());
        const std::string name = hex(disk["name_bytes"].text);
        return line + (name.empty() ? "" : "  " + name) + eol;
    };
    std::string text = "disk  kind          media  protect        size  name" + eol;
    // A file that is no D88 image lists none of what the reader found.
    for (const fixture::Json& warning : document["warning_details"].items) {
        if (warning["code"].text == "not_d88") return text;
    }
    const std::vector<fixture::Json>& disks = document["disks"].items;
    for (std::size_t i = 0; i < disks.size();) {
        text += diskLine(disks[i], kindName(disks[i]["kind"].text));
        for (const fixture::Json& file : disks[i]["files"].items) {
            char line[128];
            const std::string state = file["state"].text;
            std::snprintf(line, sizeof line, "        %-8s%6lld  %s", file["name"].text.c_str(), file["size"].integer(),
                          state == "incomplete" ? ("incomplete " + std::to_string(file["readable"].integer())).c_str()
                                                : state.c_str());
            text += line + eol;
        }
        std::size_t last = i;
        while (last + 1 < disks.size() && disks[last + 1]["offset"].integer() == disks[i]["offset"].integer()) ++last;
        if (last > i) text += diskLine(disks[i + 1], "to " + std::to_string(disks[last]["number"].integer()));
        i = last + 1;
    }
    return text;
}

// Standard error of a listing of the same walk: the warnings, or the read
// error alone.
std::string listingErrorsOf(const fixture::Json& document) {
    if (!document["read_error"].isNull()) {
        return "d88cut: error: cannot read image.d88: " + document["read_error"].text + "\n";
    }
    std::string err;
    for (const fixture::Json& warning : document["warnings"].items) err += "d88cut: warning: " + warning.text + "\n";
    return err;
}

// Every key of the document and of each disk and file, in order: the
// contract README states.
void expectTheKeys(const fixture::Json& document) {
    using Keys = std::vector<std::string>;
    EXPECT_EQ(document.keys(), (Keys{"image", "disks", "warnings", "warning_details", "read_error"}));
    for (const fixture::Json& disk : document["disks"].items) {
        EXPECT_EQ(disk.keys(), (Keys{"number", "offset", "kind", "media", "media_name", "write_protect", "size", "name",
                                     "name_bytes", "plausible", "files"}));
        for (const fixture::Json& file : disk["files"].items) {
            EXPECT_EQ(file.keys(), (Keys{"name", "size", "state", "readable"}));
        }
    }
}

// --json (or -l --json) lists the image as one JSON document on standard
// output and writes no file: the sample image byte for byte. Standard error
// and the status are as for --list, a failing standard output included.
TEST_F(CutterTest, TheJsonListingOfTheSampleImage) {
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    Outcome want;
    want.out = R"({
  "image": "image.d88",
  "disks": [
    {"number": 1, "offset": 0, "kind": "program", "media": 0, "media_name": "2D", "write_protect": 0, "size": 22448, "name": "SAMPLE PROGRAM", "name_bytes": "53414d504c452050524f4752414d", "plausible": true, "files": [
      {"name": "DRIVER", "size": 4096, "state": "complete", "readable": 4096},
      {"name": "VOICE", "size": 1024, "state": "complete", "readable": 1024},
      {"name": "MUS100", "size": 2048, "state": "complete", "readable": 2048},
      {"name": "MUS101", "size": 1024, "state": "complete", "readable": 1024},
      {"name": "MUS102", "size": 1024, "state": "complete", "readable": 1024},
      {"name": "MUS103", "size": 256, "state": "complete", "readable": 256},
      {"name": "MUS104", "size": 1792, "state": "complete", "readable": 1792}
    ]},
    {"number": 2, "offset": 22448, "kind": "unknown", "media": 0, "media_name": "2D", "write_protect": 0, "size": 9392, "name": "SAMPLE OTHER", "name_bytes": "53414d504c45204f54484552", "plausible": true, "files": []},
    {"number": 3, "offset": 31840, "kind": "data", "media": 0, "media_name": "2D", "write_protect": 0, "size": 9392, "name": "SAMPLE DATA", "name_bytes": "53414d504c452044415441", "plausible": true, "files": [
      {"name": "VOICE2", "size": 1024, "state": "complete", "readable": 1024},
      {"name": "MUS200", "size": 1024, "state": "complete", "readable": 1024}
    ]}
  ],
  "warnings": [],
  "warning_details": [],
  "read_error": null
}
)";
    want.files = {{"DRIVER", earlier}};
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--json"}, {"-l", "--json"}}) {
        SCOPED_TRACE(options.size());
        freshDir();
        fixture::writeFile(dir->file("image.d88"), fixture::sampleImage());
        fixture::writeFile(dir->file("DRIVER"), earlier);
        std::vector<std::string> args = options;
        args.push_back("image.d88");
        expect(runWith(args), want);
    }

    fixture::RunOptions full;
    full.out = fixture::Output::kDevFull;
    want = Outcome{};
    want.status = 1;
    want.err = "d88cut: error: cannot write standard output: No space left on device\n";
    want.files = {{"DRIVER", earlier}};
    expect(runWith({"--json", "image.d88"}, full), want);
    want.err = openFailed("missing.d88", kNoSuchFile);
    expect(runWith({"--json", "missing.d88"}), want);
}

// The JSON listing says what the text listing says and what a cut does, on
// every kind of image: the same disks and files, the same warnings (and
// the same standard error and status), the files a cut writes with their
// sizes, the cut's warnings about each of them, and zeros where a file
// could not be read. Names full of control bytes and bytes that are no
// Shift_JIS stay valid JSON, as do the repeats of a size field of 0.
TEST_F(CutterTest, TheJsonListingAgreesWithTheTextListingAndTheCut) {
    Disk damaged = programDiskOfSize100000();
    damaged.tracks.erase(1);
    damaged.tracks[4].sectors.resize(8);
    damaged.tracks[3].sectors[2].data.resize(128);
    Disk hostileProgram = fixture::programDisk();
    hostileProgram.name = "\x1b]0;x\x07\"\\\x01\x1f";
    Disk hostileUnknown;
    hostileUnknown.name = "\x83\x66\x83\x42\x7f\x80\xa0\xfd\xf0\x40\x85\x40\x88";
    hostileUnknown.media = 0x30;
    hostileUnknown.writeProtect = 0x01;
    Disk hostileData = fixture::dataDisk();
    hostileData.name = "ABCDEFGHIJKLMNO\x9b";  // 16 bytes, no NUL
    hostileData.media = 0x20;
    hostileData.writeProtect = 0x10;
    Disk noDriver = fixture::programDisk();
    noDriver.tracks.erase(4);
    Disk other;
    other.name = "OTHER";
    std::vector<Disk> sixtyFive(64, other);
    sixtyFive.push_back(fixture::dataDisk());
    const std::string text = fixture::kReadmeLikeText;

    const struct {
        const char* name;
        Bytes image;
    } cases[] = {
        {"the sample", fixture::sampleImage()},
        {"a damaged disk", fixture::buildImage({damaged})},
        {"hostile names", fixture::buildImage({hostileProgram, hostileUnknown, hostileData})},
        {"a second Program Disk without DRIVER", fixture::buildImage({fixture::programDisk(), noDriver})},
        {"65 disks", fixture::buildImage(sixtyFive)},
        {"zeros after the sample", padded(fixture::sampleImage(), fixture::sampleImage().size() + 1000)},
        {"text", Bytes(text.begin(), text.end())},
        {"an empty file", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDir();
        fixture::writeFile(dir->file("image.d88"), c.image);
        const fixture::RunResult json = runWith({"--json", "image.d88"});
        const fixture::RunResult list = runWith({"-l", "image.d88"});
        EXPECT_EQ(json.status, 0);
        EXPECT_EQ(json.status, list.status);
        EXPECT_EQ(json.err, list.err);
        const std::optional<fixture::Json> document = jsonDocument(json.out);
        if (!document) continue;
        expectTheKeys(*document);
        EXPECT_EQ((*document)["image"].text, "image.d88");
        EXPECT_EQ(textListingOf(*document, config.eol), unescaped(list.out));
        EXPECT_EQ(withEol(listingErrorsOf(*document)), list.err);
        // No control character, raw or as UTF-8, reaches the document.
        for (char byte : json.out) {
            EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 || byte == '\n' || byte == '\r') << int(byte);
        }
        for (unsigned char c1 = 0x80; c1 < 0xA0; ++c1) {
            EXPECT_EQ(json.out.find(std::string("\xC2") + static_cast<char>(c1)), std::string::npos);
        }
        EXPECT_EQ(json.out.find('\x7f'), std::string::npos);

        // What a cut of the same image prints and writes.
        Outcome cut;
        Files lastState;  // each name's file as the last disk that gives it leaves it
        std::map<std::string, std::pair<long long, long long>> sizes;  // size, readable
        for (const fixture::Json& disk : (*document)["disks"].items) {
            const std::string kind = disk["kind"].text;
            if (kind == "unknown") continue;
            cut.out += kind == "program" ? kProgramLine : kDataLine;
            for (const fixture::Json& file : disk["files"].items) {
                const std::string name = file["name"].text;
                const std::string state = file["state"].text;
                const long long size = file["size"].integer();
                const long long readable = file["readable"].integer();
                if (state == "missing") {
                    EXPECT_EQ(readable, 0);
                    cut.err += "d88cut: warning: " + name + " not written: its first sector cannot be read\n";
                    continue;
                }
                cut.out += "cutting ... " + name + "\n";
                if (state == "incomplete") {
                    cut.err += "d88cut: warning: " + name + " is incomplete: only the first " +
                               std::to_string(readable) + " of its " + std::to_string(size) + " bytes could be read\n";
                } else {
                    EXPECT_EQ(state, "complete");
                    EXPECT_EQ(readable, size);
                }
                sizes[name] = {size, readable};
            }
        }
        cut.err += listingErrorsOf(*document);
        const fixture::RunResult got = runWith({"image.d88"});
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.out, withEol(cut.out));
        EXPECT_EQ(got.err, withEol(cut.err));
        std::vector<std::string> written;
        for (const std::string& name : dir->entries()) {
            if (name != "image.d88") written.push_back(name);
        }
        std::vector<std::string> listed;
        for (const auto& entry : sizes) listed.push_back(entry.first);
        EXPECT_EQ(written, listed);
        for (const auto& [name, size] : sizes) {
            const Bytes bytes = fixture::readFile(dir->file(name));
            EXPECT_EQ(static_cast<long long>(bytes.size()), size.first) << name;
            const auto firstUnread = bytes.begin() + std::min<long long>(size.second, static_cast<long long>(bytes.size()));
            EXPECT_TRUE(std::all_of(firstUnread, bytes.end(), [](std::uint8_t b) { return b == 0; })) << name;
        }
    }
}

// A name's JSON form is its characters, decoded with the text listing's
// table: a byte that begins no character is U+FFFD, a control character
// is escaped, and name_bytes keeps the exact bytes.
TEST_F(CutterTest, TheJsonListingDecodesNamesFromShiftJis) {
    Disk named;
    named.name = "\x83\x66\x83\x42\x7f\x80\xa0\xfd\xf0\x40\x85\x40\x88";
    Disk escaped;
    escaped.name = "\x1b[2J\"\\\t\x83\x5c";
    fixture::writeFile(dir->file("image.d88"), fixture::buildImage({named, escaped}));
    const fixture::RunResult got = runWith({"--json", "image.d88"});
    EXPECT_EQ(got.status, 0);
    const std::optional<fixture::Json> document = jsonDocument(got.out);
    ASSERT_TRUE(document);
    const fixture::Json& first = (*document)["disks"].items.at(0);
    // デ ィ DEL U+0080 U+F8F0 U+F8F1 U+E000 U+FFFD @ U+FFFD
    EXPECT_EQ(first["name"].text,
              "\xE3\x83\x87\xE3\x82\xA3\x7F\xC2\x80\xEF\xA3\xB0\xEF\xA3\xB1\xEE\x80\x80\xEF\xBF\xBD@\xEF\xBF\xBD");
    EXPECT_EQ(first["name_bytes"].text, "836683427f80a0fdf040854088");
    const fixture::Json& second = (*document)["disks"].items.at(1);
    EXPECT_EQ(second["name"].text, "\x1b[2J\"\\\t\xE3\x82\xBD");  // the trail 0x5C of ソ is no backslash
    EXPECT_NE(got.out.find(R"("name": "\u001b[2J\"\\\t)" "\xE3\x82\xBD\""), std::string::npos) << got.out;
}

// The JSON listing is UTF-8 on every stream: a pipe, and a terminal in a
// Shift_JIS locale, get the names and the path in UTF-8, never in
// Shift_JIS or a code page; a Windows console shows them right.
TEST_F(CutterTest, TheJsonListingIsUtf8OnEveryStream) {
    Disk named;
    named.name = "\x83\x66\x83\x42\x83\x58\x83\x4E";  // ディスク
    const std::string disk = "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF";
    const std::string path = disk + ".d88";
    fixture::writeFile(dir->file(path), fixture::buildImage({named}));
    fixture::RunOptions options;
    options.environment = locale({"LANG=C.UTF-8"});  // Wine reads the command line in it
    fixture::RunResult got = runWith({"--json", path}, options);
    EXPECT_EQ(got.status, 0);
    const std::optional<fixture::Json> document = jsonDocument(got.out);
    ASSERT_TRUE(document);
    EXPECT_EQ((*document)["image"].text, path);
    EXPECT_EQ((*document)["disks"].items.at(0)["name"].text, disk);
    EXPECT_NE(got.out.find("\"image\": \"" + path + "\""), std::string::npos);

    options.out = fixture::Output::kTerminal;
    options.err = fixture::Output::kTerminal;
    if (!config.windows) options.environment = locale({"LANG=ja_JP.SJIS"});
    got = runWith({"--json", path}, options);
    EXPECT_EQ(got.status, 0);
    EXPECT_NE(fixture::terminalText(got.terminal).find("\"name\": \"" + disk + "\""), std::string::npos)
        << fixture::terminalText(got.terminal);

    // A terminal in a locale that reads neither UTF-8 nor Shift_JIS would
    // act on the bytes 0x80-0x9F that UTF-8 holds: it gets the same
    // document in ASCII, every other character as its \u escape.
    if (config.windows) return;  // a Windows console reads every character
    options.environment = locale({"LANG=C"});
    got = runWith({"--json", path}, options);
    EXPECT_EQ(got.status, 0);
    const std::string shown = fixture::terminalText(got.terminal);
    EXPECT_NE(shown.find(R"("name": "\u30c7\u30a3\u30b9\u30af")"), std::string::npos) << shown;
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << shown;
}

// A path is shown as given, made valid JSON: its control characters (C1
// included) escaped, and each byte that is not UTF-8 as U+FFFD; the
// warnings that repeat it the same.
TEST_F(CutterTest, TheJsonListingTakesAnyPath) {
    if (config.windows) GTEST_SKIP() << "Windows names hold neither control characters nor bytes that are not UTF-8";
    const std::string path = "a\x01\"\\\xff\xc2\x9b\xe3\x83.d88";
    fixture::writeFile(dir->file(path), {});
    const fixture::RunResult got = runWith({"--json", path});
    EXPECT_EQ(got.status, 0);
    const std::optional<fixture::Json> document = jsonDocument(got.out);
    ASSERT_TRUE(document);
    const std::string shown = "a\x01\"\\\xEF\xBF\xBD\xC2\x9B\xEF\xBF\xBD\xEF\xBF\xBD.d88";
    EXPECT_EQ((*document)["image"].text, shown);
    ASSERT_EQ((*document)["warnings"].items.size(), 1u);
    EXPECT_EQ((*document)["warnings"].items[0].text, shown + " does not look like a D88 image");
    EXPECT_NE(got.out.find(R"("image": "a\u0001\"\\)"), std::string::npos) << got.out;
    EXPECT_NE(got.out.find("\\u009b"), std::string::npos);
}

// A failed read of the image ends the JSON listing as it ends the text
// one: the document holds what was read before, says why in read_error,
// and still closes; the status is 1 and standard error holds the
// read-error line alone.
TEST_F(CutterTest, AFailedReadEndsTheJsonListing) {
    if (config.windows) GTEST_SKIP() << "strace";
    if (underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    Disk other;
    other.name = "OTHER";
    std::vector<Disk> disks = {readInSeveralGoes(fixture::programDisk()), fixture::dataDisk()};
    disks.insert(disks.end(), 64, other);
    fixture::writeFile(dir->file("image.d88"), fixture::buildImage(disks));
    fixture::TempDir traces;
    fixture::RunResult got =
        runWith({"--json", "image.d88"}, {}, underStrace(readingTheImage(), traces.file("reads")));
    ASSERT_EQ(got.status, 0);
    const std::optional<fixture::Json> whole = jsonDocument(got.out);
    ASSERT_TRUE(whole);
    ASSERT_EQ((*whole)["warnings"].items.size(), 1u);
    const int reads = countReads(traces.file("reads"));
    ASSERT_GE(reads, 3);

    for (int failing : {1, reads / 2, reads}) {
        SCOPED_TRACE(failing);
        got = runWith({"--json", "image.d88"}, {}, underStrace(readingTheImage(failing)));
        const fixture::RunResult list = runWith({"-l", "image.d88"}, {}, underStrace(readingTheImage(failing)));
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(list.status, 1);
        EXPECT_EQ(got.err, "d88cut: error: cannot read image.d88: Input/output error\n");
        EXPECT_EQ(got.err, list.err);
        const std::optional<fixture::Json> document = jsonDocument(got.out);
        if (!document) continue;
        EXPECT_EQ((*document)["read_error"].text, "Input/output error");
        EXPECT_TRUE((*document)["warnings"].items.empty());
        EXPECT_EQ(textListingOf(*document), list.out);
        // What was listed is what the whole listing holds, up to the failure.
        const std::vector<fixture::Json>& listed = (*document)["disks"].items;
        const std::vector<fixture::Json>& wholeDisks = (*whole)["disks"].items;
        ASSERT_LE(listed.size(), wholeDisks.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i]["name_bytes"].text, wholeDisks[i]["name_bytes"].text);
            const auto& files = listed[i]["files"].items;
            ASSERT_LE(files.size(), wholeDisks[i]["files"].items.size());
            for (std::size_t f = 0; f < files.size(); ++f) {
                EXPECT_EQ(files[f]["state"].text, wholeDisks[i]["files"].items[f]["state"].text);
            }
        }
    }
    EXPECT_EQ(dir->entries(), std::vector<std::string>{"image.d88"});
}

}  // namespace
}  // namespace e2e
