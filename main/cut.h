// The cut: the walk over an image (cutter/walk.h) with a visitor that says
// which disks it recognises and writes each planned file into the output
// directory, replacing whatever had its name in one step.
#ifndef MAIN_CUT_H
#define MAIN_CUT_H

#include "cutter/walk.h"
#include "platform/host.h"

namespace cutter {

struct CutEnd {
    WalkEnd walk;
    bool allWritten;  // false when an output file could not be written
};

// Cuts every recognised disk of diskImage, which is open, in file order.
// `image` is the image's own file, which no output file may replace: a name
// that is the image itself is refused (the image would be lost). Reports a
// file that is missing or incomplete, and one that could not be written, on
// standard error as it goes.
CutEnd cutImage(const host::FileIdentity& image);

}  // namespace cutter

#endif
