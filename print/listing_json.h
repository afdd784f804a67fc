// The JSON listing (--json): what the walk over an image finds, as one JSON
// document on standard output (see listing_json.cpp for its keys).
#ifndef PRINT_LISTING_JSON_H
#define PRINT_LISTING_JSON_H

#include "cutter/listing.h"
#include "cutter/walk.h"

namespace cutter {

// The document's start, for the image named `image`; then each disk as the
// walk shows it; then the rest once the walk is over.
void beginJsonListing(const char* image);
void showJsonDisk(const ListedDisk& disk);
void endJsonListing(const WalkEnd& end, const char* image);

// The text that closes a document cut short by a fault of the image's
// mapping, whose error (as the reader's fault exit gives it) is `error`:
// what was shown stays, and read_error says why the document ends there.
// Made before the walk, since the run's end at the fault formats nothing;
// it stays as it is until the next call for the same error.
const char* jsonFaultTail(int error);

}  // namespace cutter

#endif
