// The sample image of the demo and the listing's tests: a Program Disk, a
// disk the tool does not know, and a Data Disk. Every sector holds made-up
// text that names its own place on the disk, so the cut files are easy to
// check.
#ifndef TESTS_SUPPORT_SAMPLE_IMAGE_H
#define TESTS_SUPPORT_SAMPLE_IMAGE_H

#include "tests/support/d88_builder.h"

namespace fixture {

Bytes sampleImage();

}  // namespace fixture

#endif
