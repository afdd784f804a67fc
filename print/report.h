// How the command words what a walk finds: the names of a header's bytes,
// the warnings about the image as a whole and the reason a read of it
// failed, for the run's last lines and for both faces of the listing.
#ifndef PRINT_REPORT_H
#define PRINT_REPORT_H

#include <cstddef>
#include <cstdint>

#include "cutter/walk.h"

namespace cutter {

// The name the format gives a media byte: "2D", "2DD", "2HD", "1D", "1DD";
// null for any other value.
const char* mediaName(std::int32_t media);

// The warning's text for the image named `image`, as the run says it
// without the leading "d88cut: warning: " and the line feed, in `text`
// (cut short to `size` bytes, NUL included). The image's name is copied as
// it is given: each face makes it fit its reader.
void formatWarning(const Warning& warning, const char* image, char* text, std::size_t size);

// The reason a read of the image failed, for the reader's error `error`.
const char* readErrorReason(int error);

// What a cut or a listing says on standard error once its walk is over: the
// warnings, or the read error alone when the walk ended at one. Returns
// whether the image was read to the end.
bool reportImage(const WalkEnd& end, const char* image);

}  // namespace cutter

#endif
