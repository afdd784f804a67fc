// Writes a small D88 image for trying the tool out: a Program Disk, a disk
// the tool does not know, and a Data Disk (tests/support/sample_image.h).
//
//   make_sample_image OUTPUT
#include <cstdio>
#include <exception>

#include "tests/support/sample_image.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argc > 0 ? argv[0] : "make_sample_image");
        return 1;
    }
    try {
        fixture::writeFile(argv[1], fixture::sampleImage());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample_image: %s\n", e.what());
        return 1;
    }
    return 0;
}
