// What the command says of an image as a whole, end to end: a file of
// another kind, an image cut short, bytes after the last disk that are no
// disk, the older header layout and the media the format names, and the
// JSON listing's codes for each warning. A cut's standard output and files
// are the same as without the new words: they go to standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/d88_builder.h"
#include "tests/support/d88_layouts.h"
#include "tests/support/e2e.h"
#include "tests/support/json.h"
#include "tests/support/run.h"
#include "tests/support/sample_image.h"
#include "tests/support/streams.h"

using fixture::Bytes;
using fixture::Disk;

namespace {

const std::string kListingHeader = "disk  kind          media  protect        size  name\n";

std::string notD88() { return "image.d88 does not look like a D88 image"; }

std::string notADisk(int disk) {
    return "disk " + std::to_string(disk) + " of image.d88 is not a disk: its header does not look like one";
}

std::string cutShort(int disk, std::uint64_t size, std::uint64_t holds) {
    return "image.d88 ends inside disk " + std::to_string(disk) + ": its size field says " + std::to_string(size) +
           " bytes, the file holds " + std::to_string(holds);
}

std::string zeroSize(int disk) {
    return "disk " + std::to_string(disk) + " of image.d88 has a size field of 0; it repeats up to the limit of 64 disks";
}

std::string warned(const std::vector<std::string>& texts) {
    std::string err;
    for (const std::string& text : texts) err += "d88cut: warning: " + text + "\n";
    return err;
}

Bytes joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Bytes prefix(const Bytes& bytes, std::size_t length) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(length)); }

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The real files of other kinds the header rule was tuned on.
std::vector<std::string> otherKinds() {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(D88CUT_CORPUS_DIR "/not-d88")) {
        paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

class ImageWarningsTest : public ::testing::Test {
protected:
    const fixture::E2eConfig& config = fixture::e2eConfig();

    std::string withEol(const std::string& text) const {
        std::string out;
        for (char ch : text) out += ch == '\n' ? config.eol : std::string(1, ch);
        return out;
    }

    // A run on `image`, written as image.d88 in a fresh directory, with
    // `options` before it.
    fixture::RunResult runOn(const Bytes& image, std::vector<std::string> options = {}) {
        dir = std::make_unique<fixture::TempDir>();
        fixture::writeFile(dir->file("image.d88"), image);
        options.push_back("image.d88");
        return fixture::run(config.command, options, dir->path());
    }

    // The files a run left beside the image, with their bytes.
    std::map<std::string, Bytes> filesLeft() const {
        std::map<std::string, Bytes> files;
        for (const std::string& name : dir->entries()) {
            if (name != "image.d88") files[name] = fixture::readFile(dir->file(name));
        }
        return files;
    }

    // The JSON listing of `image`, read strictly; its standard error is the
    // text listing's.
    fixture::Json jsonOf(const Bytes& image) {
        const fixture::RunResult json = runOn(image, {"--json"});
        const fixture::RunResult list = runOn(image, {"-l"});
        EXPECT_EQ(json.status, 0);
        EXPECT_EQ(json.err, list.err);
        std::string why;
        const std::optional<fixture::Json> document = fixture::parseJson(json.out, &why);
        EXPECT_TRUE(document.has_value()) << why << " in\n" << json.out;
        return document.value_or(fixture::Json{});
    }

    std::unique_ptr<fixture::TempDir> dir;
};

// Each warning's detail: its code, the text "warnings" gives in the same
// place, and the numbers it names, in order; as "code key=value ...".
std::vector<std::string> detailsOf(const fixture::Json& document) {
    std::vector<std::string> details;
    const std::vector<fixture::Json>& warnings = document["warnings"].items;
    const std::vector<fixture::Json>& items = document["warning_details"].items;
    EXPECT_EQ(items.size(), warnings.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const fixture::Json& item = items[i];
        EXPECT_EQ(item["text"].text, i < warnings.size() ? warnings[i].text : "");
        std::string detail = item["code"].text;
        for (const auto& [key, value] : item.members) {
            if (key == "code" || key == "text") continue;
            detail += " " + key + "=" + (value.type == fixture::Json::Type::kNumber ? value.number : "?");
        }
        details.push_back(detail);
    }
    return details;
}

// Each disk's "plausible", in order.
std::vector<bool> plausibleOf(const fixture::Json& document) {
    std::vector<bool> plausible;
    for (const fixture::Json& disk : document["disks"].items) {
        EXPECT_EQ(disk["plausible"].type, fixture::Json::Type::kBool);
        plausible.push_back(disk["plausible"].boolean);
    }
    return plausible;
}

// Real files of other kinds, a file shorter than a header and an empty one:
// each is said to be no D88 image, and nothing else is said of it, not the
// size field of 0 that executables and tar archives have where a size
// field would be, nor the 64 disks that would make. The listing shows no
// disk; the JSON listing still lists what the reader found, none of it a
// disk, with the warning and its code.
TEST_F(ImageWarningsTest, AFileOfAnotherKindIsSaidToBeNoneAlone) {
    std::vector<std::pair<std::string, Bytes>> files = {{"hello", textBytes("hello\n")}, {"an empty file", {}}};
    for (const std::string& path : otherKinds()) files.emplace_back(path, fixture::readFile(path));
    const std::string err = withEol(warned({notD88()}));
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        fixture::RunResult got = runOn(bytes);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, err);
        EXPECT_TRUE(filesLeft().empty());
        got = runOn(bytes, {"-l"});
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.out, withEol(kListingHeader));
        EXPECT_EQ(got.err, err);
        const fixture::Json document = jsonOf(bytes);
        EXPECT_EQ(detailsOf(document), std::vector<std::string>{"not_d88"});
        const std::vector<bool> plausible = plausibleOf(document);
        EXPECT_EQ(std::count(plausible.begin(), plausible.end(), true), 0);
    }
    // An executable's header, read as a disk's, has a size field of 0: the
    // reader's view is 64 disks at offset 0.
    const fixture::Json elf = jsonOf(fixture::readFile(D88CUT_CORPUS_DIR "/not-d88/hello.elf"));
    ASSERT_EQ(elf["disks"].items.size(), 64u);
    EXPECT_EQ(elf["disks"].items[63]["offset"].integer(), 0);
}

// Every disk in the layouts writers produce, the older tools' 672-byte
// header among them, is read without a word, and is a disk in the JSON
// listing.
TEST_F(ImageWarningsTest, EveryLayoutIsReadWithoutAWarning) {
    for (const fixture::NamedImage& layout : fixture::d88Layouts()) {
        SCOPED_TRACE(layout.name);
        fixture::RunResult got = runOn(layout.bytes);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, "");
        got = runOn(layout.bytes, {"-l"});
        EXPECT_EQ(got.err, "");
        const fixture::Json document = jsonOf(layout.bytes);
        EXPECT_TRUE(document["warnings"].items.empty());
        const std::vector<bool> plausible = plausibleOf(document);
        EXPECT_EQ(std::count(plausible.begin(), plausible.end(), false), 0);
    }
}

// A disk whose size field reaches past the end of the file is said to be
// cut short: its number, its size field and what the file holds from its
// start, in decimal. The cut says what it said before (its files'
// warnings, then this one), and writes the same files. A file that ends
// where a disk does, or goes on for less than a header, is whole.
TEST_F(ImageWarningsTest, AnImageCutShortIsSaidToBe) {
    const Bytes sample = fixture::sampleImage();  // disks of 22448, 9392, 9392 bytes
    Disk huge;
    huge.name = "HUGE";
    huge.sizeField = 0x80000000u;
    Disk largest;
    largest.sizeField = 0xFFFFFFFFu;
    const struct {
        const char* name;
        Bytes image;
        std::vector<std::string> details;
        std::vector<std::string> warnings;
    } cases[] = {
        {"a whole header of the first disk", prefix(sample, 688), {"cut_short disk=1 size=22448 holds=688"},
         {cutShort(1, 22448, 688)}},
        {"the first disk's tracks", prefix(sample, 20000), {"cut_short disk=1 size=22448 holds=20000"},
         {cutShort(1, 22448, 20000)}},
        {"the second disk", prefix(sample, 30000), {"cut_short disk=2 size=9392 holds=7552"}, {cutShort(2, 9392, 7552)}},
        {"a byte short", prefix(sample, sample.size() - 1), {"cut_short disk=3 size=9392 holds=9391"},
         {cutShort(3, 9392, 9391)}},
        {"at a disk's end", prefix(sample, 22448), {}, {}},
        {"inside the next disk's header", prefix(sample, 22448 + 687), {}, {}},
        {"whole", sample, {}, {}},
        // A size field of 2^31 or more reaches past the 2 GiB the reader
        // addresses: no track of such a disk is read.
        {"a size field of 2^31", fixture::buildImage({huge}), {"cut_short disk=1 size=2147483648 holds=688"},
         {cutShort(1, 2147483648u, 688)}},
        {"a size field of 2^32 - 1 after the sample", joined(sample, fixture::buildImage({largest})),
         {"cut_short disk=4 size=4294967295 holds=688"}, {cutShort(4, 4294967295u, 688)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fixture::Json document = jsonOf(c.image);
        EXPECT_EQ(detailsOf(document), c.details);
        const fixture::RunResult got = runOn(c.image, {"-l"});
        EXPECT_EQ(got.err, withEol(warned(c.warnings)));
    }

    // The cut of a sample cut short in the Data Disk's last file: the cut's
    // warning about the file, then the image's.
    const Bytes shortData = prefix(sample, sample.size() - 2000);
    const fixture::RunResult whole = runOn(sample);
    const fixture::RunResult got = runOn(shortData);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, whole.out.substr(0, whole.out.rfind("cutting ... MUS200")));
    EXPECT_EQ(got.err, withEol("d88cut: warning: MUS200 not written: its first sector cannot be read\n" +
                               warned({cutShort(3, 9392, 7392)})));
    EXPECT_EQ(filesLeft().size(), 8u);

    // A Program Disk whose size field is 2^31 holds no track the reader
    // follows: it passes unrecognised, as ever.
    Disk program = fixture::programDisk();
    program.sizeField = 0x80000000u;
    const Bytes image = fixture::buildImage({program});
    const fixture::RunResult cut = runOn(image);
    EXPECT_EQ(cut.out, "");
    EXPECT_EQ(cut.err, withEol(warned({cutShort(1, 2147483648u, image.size())})));
    EXPECT_TRUE(filesLeft().empty());
    EXPECT_EQ(runOn(image, {"-l"}).out,
              withEol(kListingHeader + "   1  unknown       2D     no       2147483648  PROGRAM\n"));
}

// Bytes after the last disk that the reader takes for a disk, and whose
// header is none (text appended to an image, an executable), are named in
// one warning: the first such disk. The listing shows it as an unknown
// disk, the JSON listing marks it, and the cut is the same as without it.
// Zeros after the image keep their one warning about a size field of 0.
TEST_F(ImageWarningsTest, BytesAfterTheLastDiskThatAreNoDiskAreNamed) {
    const Bytes sample = fixture::sampleImage();
    const fixture::RunResult sampleCut = runOn(sample);
    const std::map<std::string, Bytes> sampleFiles = filesLeft();
    const std::string sampleListing = runOn(sample, {"-l"}).out;
    Disk small;  // a header no disk's whose size field puts more after it
    small.sizeField = 700;
    small.media = 0x50;
    const struct {
        const char* name;
        Bytes appended;
        std::string listing;  // the lines after the sample's
        std::size_t noDisks;  // the disks the reader finds after the sample's
        std::vector<std::string> details;
        std::vector<std::string> warnings;
    } cases[] = {
        {"text", textBytes(fixture::kReadmeLikeText),
         "   4  unknown       0x65   0x6c     1970217075  # d88cut\\x0a\\x0a`d88cu\n",
         1,
         {"not_a_disk disk=4"},
         {notADisk(4)}},
        {"an executable", fixture::readFile(D88CUT_CORPUS_DIR "/not-d88/hello.elf"),
         "   4  unknown       2D     no                0  \\x7f" "ELF\\x02\\x01\\x01\n"
         "   5  to 64         2D     no                0  \\x7f" "ELF\\x02\\x01\\x01\n",
         61,
         {"not_a_disk disk=4"},
         {notADisk(4)}},
        {"a header that is none, and another after it", joined(fixture::buildDisk(small), Bytes(800, 'x')),
         "   4  unknown       0x50   no              700\n"
         "   5  unknown       0x78   0x78     2021161080  xxxxxxxxxxxxxxxx\n",
         2,
         {"not_a_disk disk=4"},
         {notADisk(4)}},
        // What follows a disk that is none is no news, zeros included.
        {"a header that is none, then zeros", joined(fixture::buildDisk(small), Bytes(800, 0)),
         "   4  unknown       0x50   no              700\n"
         "   5  unknown       2D     no                0\n"
         "   6  to 64         2D     no                0\n",
         61,
         {"not_a_disk disk=4"},
         {notADisk(4)}},
        {"zeros", Bytes(1000, 0),
         "   4  unknown       2D     no                0\n"
         "   5  to 64         2D     no                0\n",
         61,
         {"zero_size disk=4"},
         {zeroSize(4)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes image = joined(sample, c.appended);
        const fixture::RunResult cut = runOn(image);
        EXPECT_EQ(cut.status, 0);
        EXPECT_EQ(cut.out, sampleCut.out);
        EXPECT_EQ(cut.err, withEol(warned(c.warnings)));
        EXPECT_EQ(filesLeft(), sampleFiles);
        const fixture::RunResult list = runOn(image, {"-l"});
        EXPECT_EQ(list.out, sampleListing + withEol(c.listing));
        const fixture::Json document = jsonOf(image);
        std::vector<bool> plausible(3 + c.noDisks, false);
        std::fill(plausible.begin(), plausible.begin() + 3, true);
        EXPECT_EQ(plausibleOf(document), plausible);
        EXPECT_EQ(detailsOf(document), c.details);
    }
}

// The "not a D88 image" warning needs both: a first header that is no
// disk's, and no disk recognised. A file whose first header is none but
// that holds a known disk is a D88 image all the same: the cut cuts it,
// the listing shows every disk in order (the first as an unknown one), and
// the first disk is named as none.
TEST_F(ImageWarningsTest, AFileThatHoldsAKnownDiskIsAD88Image) {
    Disk trackInHeader;
    trackInHeader.name = "ODD";
    trackInHeader.trackOffsetFields = {{0, 100}};
    Disk other;
    other.name = "OTHER";
    const Bytes program = fixture::buildImage({fixture::programDisk()});
    const fixture::RunResult alone = runOn(program);
    const std::map<std::string, Bytes> programFiles = filesLeft();
    const std::string programLines = runOn(program, {"-l"}).out.substr(withEol(kListingHeader).size());
    ASSERT_FALSE(programFiles.empty());

    const Bytes image = joined(fixture::buildImage({trackInHeader, other, other}), program);
    const fixture::RunResult cut = runOn(image);
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.out, alone.out);
    EXPECT_EQ(cut.err, withEol(warned({notADisk(1)})));
    EXPECT_EQ(filesLeft(), programFiles);
    const fixture::RunResult list = runOn(image, {"-l"});
    std::string listed = kListingHeader +
                         "   1  unknown       2D     no              688  ODD\n"
                         "   2  unknown       2D     no              688  OTHER\n"
                         "   3  unknown       2D     no              688  OTHER\n";
    std::string numbered = programLines;
    numbered.replace(0, 4, "   4");
    EXPECT_EQ(list.out, withEol(listed) + numbered);
    EXPECT_EQ(list.err, cut.err);
    const fixture::Json document = jsonOf(image);
    EXPECT_EQ(detailsOf(document), std::vector<std::string>{"not_a_disk disk=1"});
    EXPECT_EQ(plausibleOf(document), (std::vector<bool>{false, true, true, true}));

    // Without the known disk, none of it is shown.
    const fixture::RunResult none = runOn(fixture::buildImage({trackInHeader, other, other}), {"-l"});
    EXPECT_EQ(none.out, withEol(kListingHeader));
    EXPECT_EQ(none.err, withEol(warned({notD88()})));
}

// The media bytes 0x30 and 0x40 are 1D and 1DD, in the text listing and in
// the JSON listing's media_name; a byte the format does not name is still
// shown as it is, and makes its disk none.
TEST_F(ImageWarningsTest, OneDAndOneDdAreNamed) {
    Disk oneD;
    oneD.media = 0x30;
    Disk oneDd;
    oneDd.media = 0x40;
    oneDd.writeProtect = 0x10;
    Disk unnamed;
    unnamed.media = 0x50;
    const Bytes image = fixture::buildImage({oneD, oneDd, unnamed});
    const fixture::RunResult list = runOn(image, {"-l"});
    EXPECT_EQ(list.out, withEol(kListingHeader +
                                "   1  unknown       1D     no              688\n"
                                "   2  unknown       1DD    yes             688\n"
                                "   3  unknown       0x50   no              688\n"));
    EXPECT_EQ(list.err, withEol(warned({notADisk(3)})));
    const fixture::Json document = jsonOf(image);
    const std::vector<fixture::Json>& disks = document["disks"].items;
    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(disks[0]["media_name"].text, "1D");
    EXPECT_EQ(disks[1]["media_name"].text, "1DD");
    EXPECT_TRUE(disks[2]["media_name"].isNull());
    EXPECT_EQ(plausibleOf(document), (std::vector<bool>{true, true, false}));
}

// Each warning's code and numbers in the JSON listing, beside its text.
TEST_F(ImageWarningsTest, EachWarningHasItsCodeAndNumbers) {
    Disk zero;
    zero.sizeField = 0;
    std::vector<Disk> sixtyFive(65, Disk{});
    const struct {
        const char* name;
        Bytes image;
        std::vector<std::string> details;
    } cases[] = {
        {"no D88 image", textBytes(fixture::kReadmeLikeText), {"not_d88"}},
        {"a size field of 0", fixture::buildImage({Disk{}, zero}), {"zero_size disk=2"}},
        {"more than 64 disks", fixture::buildImage(sixtyFive), {"more_disks limit=64"}},
        {"cut short", prefix(fixture::sampleImage(), 1000), {"cut_short disk=1 size=22448 holds=1000"}},
        {"no disk after the first", joined(fixture::buildImage({Disk{}}), textBytes(fixture::kReadmeLikeText)),
         {"not_a_disk disk=2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detailsOf(jsonOf(c.image)), c.details);
    }

    // A file past the 2 GiB the reader addresses (sparse).
    Disk large = fixture::programDisk();
    large.sizeField = 0x7FFFFFFF;
    dir = std::make_unique<fixture::TempDir>();
    fixture::writeSparseFile(dir->file("image.d88"), (std::int64_t{1} << 31) + 1, {{0, fixture::buildImage({large})}});
    const fixture::RunResult got = fixture::run(config.command, {"--json", "image.d88"}, dir->path());
    const std::optional<fixture::Json> document = fixture::parseJson(got.out);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(detailsOf(*document), std::vector<std::string>{"past_limit"});
}

}  // namespace
