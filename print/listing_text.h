// The text listing (--list): what the walk over an image finds, a line for
// each disk and one for each file a cut would write (see listing_text.cpp
// for the format).
#ifndef PRINT_LISTING_TEXT_H
#define PRINT_LISTING_TEXT_H

#include "cutter/listing.h"

namespace cutter {

// The header; then each disk as the walk shows it; then what is left to say
// once the walk is over.
void beginTextListing();
void showTextDisk(const ListedDisk& disk);
void endTextListing();

}  // namespace cutter

#endif
