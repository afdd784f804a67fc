// The listing (--list): a line for each disk of the image, and under each
// disk a plan knows, a line for each file a cut would write, with how much
// of it the disk holds. It writes no file.
//
//   disk  kind          media  protect        size  name
//      1  Program Disk  2D     no           348848  SAMPLE PROGRAM
//           DRIVER      4096  complete
//           VOICE       1024  missing
//           MUS100      2048  incomplete 512
//      2  unknown       2HD    yes            5184  NOTES
//
// Columns have fixed widths, so that every field starts at the same place
// on every line; the disk's name comes last, and a line with no name ends
// after the size. The kind is the plan's ("Program Disk", "Data Disk") or
// "unknown". The media byte is shown as 2D, 2DD or 2HD, the write-protect
// byte as no or yes, and either as 0xNN when it is none of them. The size
// is the disk's size field. The name is shown as shift_jis.h says.
#ifndef CUTTER_LISTING_H
#define CUTTER_LISTING_H

namespace cutter {

// Lists every disk of diskImage, open, in file order. A failed read of the
// image ends the listing: the caller reports it.
void listImage();

}  // namespace cutter

#endif
