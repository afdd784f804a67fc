// The header rule (docs/disk-header.md) against the corpus it was tuned on:
// files of other kinds made by the programs that make them (tests/corpus),
// and D88 images in the layouts their writers produce. Not one may be
// judged wrong: a D88 disk taken for none would be called no D88 image, and
// a file of another kind taken for a disk would be listed as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "tests/support/d88_builder.h"
#include "tests/support/d88_layouts.h"
#include "tests/support/run.h"

namespace {

std::vector<std::string> otherKinds() {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(D88CUT_CORPUS_DIR "/not-d88")) {
        paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

HeaderVerdict judged(const fixture::Bytes& bytes) {
    return judgeDiskHeader(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

TEST(HeaderCorpus, NoFileOfAnotherKindIsTakenForADisk) {
    const std::vector<std::string> paths = otherKinds();
    ASSERT_FALSE(paths.empty()) << "no corpus in " D88CUT_CORPUS_DIR;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(judged(fixture::readFile(path)), HeaderVerdict::kImplausible);
        D88Image image;
        ASSERT_TRUE(image.open(path.c_str()));
        EXPECT_EQ(image.firstHeaderVerdict(), HeaderVerdict::kImplausible);
    }
}

TEST(HeaderCorpus, EveryDiskOfEveryLayoutIsADisk) {
    fixture::TempDir dir;
    for (const fixture::NamedImage& layout : fixture::d88Layouts()) {
        SCOPED_TRACE(layout.name);
        EXPECT_EQ(judged(layout.bytes), HeaderVerdict::kPlausible);
        const std::string path = dir.file("layout.d88");
        fixture::writeFile(path, layout.bytes);
        D88Image image;
        ASSERT_TRUE(image.open(path.c_str()));
        EXPECT_EQ(image.firstHeaderVerdict(), HeaderVerdict::kPlausible);
        // Every disk the reader finds, and the disks fill the file.
        std::int64_t end = 0;
        for (std::int32_t disk = 0; disk < image.diskCount(); ++disk) {
            ASSERT_TRUE(image.selectDisk(disk));
            EXPECT_EQ(image.headerVerdict(), HeaderVerdict::kPlausible) << "disk " << disk + 1;
            EXPECT_EQ(image.diskOffset(disk), end);
            end = image.diskOffset(disk) + image.diskSize();
        }
        if (image.diskCount() > 0) {
            EXPECT_EQ(end, image.fileSize());
        }
    }
}

}  // namespace
