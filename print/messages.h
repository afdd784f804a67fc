// The tool's fixed console texts, each in the forms its readers need: the
// Japanese ones as UTF-8 and as their Shift_JIS bytes. The console stream
// turns each line feed into the host's line ending.
#ifndef PRINT_MESSAGES_H
#define PRINT_MESSAGES_H

#include "platform/host.h"

namespace cutter {

// Standard error, with the invocation name for %s, for a command line
// without exactly one image and after a wrong option. Scripts may look for
// it: it stays as it always was.
constexpr char kUsageFormat[] = "Usage: %s [d88file]\n";

// Standard output, for -h or --help (or the host's own help switch): the
// synopsis, with the invocation name for %s as in the usage line, then
// kHelpText, then kReportBugsFormat with the project's address.
constexpr char kHelpUsageFormat[] = "Usage: %s [OPTION]... IMAGE\n";
constexpr char kHelpText[] =
    "Cuts the files of two known disks out of a D88 floppy-disk image into the\n"
    "current directory, replacing any files of the same names:\n"
    "  Program Disk  DRIVER, VOICE, MUS100 to MUS104\n"
    "  Data Disk     VOICE2, MUS200\n"
    "Other disks are passed over. The image is only read.\n"
    "\n"
    "Options come before the image:\n"
    "  -l, --list             list the disks of the image and the files each\n"
    "                         would give, and how much of each it holds; write\n"
    "                         no file\n"
    "      --json             the same listing as one JSON document, for\n"
    "                         scripts\n"
    "  -C, --directory=DIR    write the files into DIR, which must exist, instead\n"
    "                         of the current directory\n"
    "  -h, --help             show this help and exit (also /? on Windows)\n"
    "      --version          show the version and exit\n"
    "  --                     end the options: the next word is the image\n"
    "Short options combine (-lC DIR, -CDIR); a long option may be shortened\n"
    "while it stays unique (--dir=DIR). The first of --help and --version\n"
    "wins over the rest. An image whose name begins with a dash is given as\n"
    "./-NAME or after --.\n"
    "\n"
    "Standard output has a line for each disk recognised and each file cut;\n"
    "warnings and errors go to standard error. The exit status is 0 when all\n"
    "went well (a damaged disk is cut as far as it can be read), 1 when the\n"
    "command line is wrong, the image cannot be opened or read, or a file or\n"
    "standard output cannot be written.\n"
    "\n"
    "Examples:\n"
    "  d88cut disks.d88            cut into the current directory\n"
    "  d88cut -l disks.d88         list what is on the image\n"
    "  d88cut --json disks.d88     list it for a script\n"
    "  d88cut -C out disks.d88     cut into the directory out\n"
    "  d88cut -- -old-.d88         cut an image named -old-.d88\n"
    "\n";
constexpr char kReportBugsFormat[] = "Report bugs to: %s\n";

// Standard output, for --version: the first line with the version for %s,
// then the copyright and licence notice.
constexpr char kVersionFormat[] = "d88cut %s\n";
constexpr char kVersionNotice[] =
    "Copyright (C) 2026 the d88cut authors\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Standard error, each followed by the usage line: a wrong option. The
// option is shown as %s%.*s (see Options).
constexpr char kUnknownOptionFormat[] = "d88cut: unknown option '%s%.*s'\n";
constexpr char kAmbiguousOptionFormat[] = "d88cut: option '%s%.*s' is ambiguous\n";
constexpr char kNeedsDirectoryFormat[] = "d88cut: option '%s%.*s' needs a directory\n";
constexpr char kTakesNoArgumentFormat[] = "d88cut: option '%s%.*s' takes no argument\n";

// Standard error: the directory of -C, and the system's reason.
constexpr char kDirectoryFailedFormat[] = "d88cut: error: cannot use directory %s: %s\n";

// Standard error, when the image cannot be opened: first the Japanese line
// that was once the only one, "ファイルをオープンできません.\n" (the file
// cannot be opened), which scripts may look for, then kOpenFailedFormat
// with the image's path and the system's reason (or host::kNotRegularFile).
constexpr host::ConsoleText kOpenFailedText = {
    "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x82\x92\xE3\x82\xAA\xE3\x83\xBC\xE3\x83\x97"
    "\xE3\x83\xB3\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93.\n",
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93"
    "\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.\n",
};

constexpr char kOpenFailedFormat[] = "d88cut: error: cannot open %s: %s\n";

// Standard output: "Program Diskを認識しました.\n" and "Data Diskを認識しました.\n".
#define CUTTER_RECOGNISED_UTF8 "\xE3\x82\x92\xE8\xAA\x8D\xE8\xAD\x98\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F.\n"
#define CUTTER_RECOGNISED_SJIS "\x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n"
constexpr host::ConsoleText kProgramDiskRecognisedText = {
    "Program Disk" CUTTER_RECOGNISED_UTF8,
    "Program Disk" CUTTER_RECOGNISED_SJIS,
};
constexpr host::ConsoleText kDataDiskRecognisedText = {
    "Data Disk" CUTTER_RECOGNISED_UTF8,
    "Data Disk" CUTTER_RECOGNISED_SJIS,
};
#undef CUTTER_RECOGNISED_UTF8
#undef CUTTER_RECOGNISED_SJIS

// Standard output, once per file cut, with the file's name for %s.
constexpr char kCuttingFormat[] = "cutting ... %s\n";

// Standard error. Damage to a recognised disk, output that could not be
// written and an image that could not be read; %s is the file's name, then
// the system's reason where one is given.
constexpr char kSkippedFormat[] = "d88cut: warning: %s not written: its first sector cannot be read\n";
constexpr char kIncompleteFormat[] =
    "d88cut: warning: %s is incomplete: only the first %ld of its %ld bytes could be read\n";
constexpr char kWriteFailedFormat[] = "d88cut: error: cannot write %s: %s\n";
constexpr char kIsTheImageReason[] = "it is the image being read";
constexpr char kReadFailedFormat[] = "d88cut: error: cannot read %s: %s\n";
// The reason when the image ended before the size it had when it was opened:
// another program rewrote it under the tool.
constexpr char kFileShrankReason[] = "the file shrank while it was read";
// The reason when another program wrote to the image while it was read.
constexpr char kFileChangedReason[] = "the file changed while it was read";
// Standard error, after the walk: a warning about the image as a whole,
// whose text (below, and in the JSON listing's "warnings") is %s.
constexpr char kImageWarningFormat[] = "d88cut: warning: %s\n";
// The warnings' texts (walk.h), each with the image's path for its %s:
// the first disk's header is no disk's and no disk was recognised; disk
// %ld's header is no disk's; disk %ld's size field is 0, so the reader
// meets it again up to the limit of %ld disks; the disks past the reader's
// limit were not visited; disk %ld's size field, %lu, reaches past the end
// of the file, which holds %lu bytes from its start; the file goes on past
// the 2 GiB the reader addresses.
constexpr char kNotD88Format[] = "%s does not look like a D88 image";
constexpr char kNotADiskFormat[] = "disk %ld of %s is not a disk: its header does not look like one";
constexpr char kZeroSizeFormat[] = "disk %ld of %s has a size field of 0; it repeats up to the limit of %ld disks";
constexpr char kMoreDisksFormat[] = "%s holds more than %ld disks; only the first %ld were read";
constexpr char kCutShortFormat[] = "%s ends inside disk %ld: its size field says %lu bytes, the file holds %lu";
constexpr char kPastLimitFormat[] = "%s is larger than 2 GiB; only its first 2 GiB were read";
constexpr char kStandardOutputName[] = "standard output";

// When the command was started from Explorer (see launch.h), and so only
// ever to a Windows console, which takes text as Unicode:
//
// Standard error, in place of the usage line: "d88cut.exe に D88 イメージ
// (.d88) をひとつドロップするか、コマンド プロンプトから実行してください。"
// and the same in English.
constexpr host::ConsoleText kExplorerHintText = {
    "d88cut.exe \xE3\x81\xAB D88 \xE3\x82\xA4\xE3\x83\xA1\xE3\x83\xBC\xE3\x82\xB8 (.d88) "
    "\xE3\x82\x92\xE3\x81\xB2\xE3\x81\xA8\xE3\x81\xA4\xE3\x83\x89\xE3\x83\xAD\xE3\x83\x83\xE3\x83\x97"
    "\xE3\x81\x99\xE3\x82\x8B\xE3\x81\x8B\xE3\x80\x81\xE3\x82\xB3\xE3\x83\x9E\xE3\x83\xB3\xE3\x83\x89 "
    "\xE3\x83\x97\xE3\x83\xAD\xE3\x83\xB3\xE3\x83\x97\xE3\x83\x88\xE3\x81\x8B\xE3\x82\x89\xE5\xAE\x9F"
    "\xE8\xA1\x8C\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x8F\xE3\x81\xA0\xE3\x81\x95\xE3\x81\x84\xE3\x80\x82\n"
    "Drop one D88 image (.d88) on d88cut.exe, or run it from a command prompt.\n",
    "d88cut.exe \x82\xC9 D88 \x83\x43\x83\x81\x81\x5B\x83\x57 (.d88) "
    "\x82\xF0\x82\xD0\x82\xC6\x82\xC2\x83\x68\x83\x8D\x83\x62\x83\x76\x82\xB7\x82\xE9\x82\xA9\x81\x41"
    "\x83\x52\x83\x7D\x83\x93\x83\x68 \x83\x76\x83\x8D\x83\x93\x83\x76\x83\x67\x82\xA9\x82\xE7\x8E\xC0"
    "\x8D\x73\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42\n"
    "Drop one D88 image (.d88) on d88cut.exe, or run it from a command prompt.\n",
};
// Standard output, after a cut, with the absolute path of the folder the
// files went to for %s: "出力先フォルダー / Output folder: %s". A path is
// in UTF-8, so the line has no Shift_JIS form; no pipe ever gets it.
constexpr char kOutputFolderFormat[] =
    "\xE5\x87\xBA\xE5\x8A\x9B\xE5\x85\x88\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80\xE3\x83\xBC"
    " / Output folder: %s\n";
// Standard error, last, before the command waits for Enter: "閉じるには
// Enter キーを押してください / Press Enter to close".
constexpr host::ConsoleText kPressEnterText = {
    "\xE9\x96\x89\xE3\x81\x98\xE3\x82\x8B\xE3\x81\xAB\xE3\x81\xAF Enter "
    "\xE3\x82\xAD\xE3\x83\xBC\xE3\x82\x92\xE6\x8A\xBC\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x8F\xE3\x81\xA0"
    "\xE3\x81\x95\xE3\x81\x84 / Press Enter to close\n",
    "\x95\xC2\x82\xB6\x82\xE9\x82\xC9\x82\xCD Enter \x83\x4C\x81\x5B\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x82\xAD"
    "\x82\xBE\x82\xB3\x82\xA2 / Press Enter to close\n",
};

// Standard output, for --list (see listing.h): the header, a line per disk
// (its number, kind, media, write-protect byte, size field, and two spaces
// and its name when it has one), and a line per file of a known disk.
constexpr char kListingHeader[] = "disk  kind          media  protect        size  name\n";
constexpr char kListedDiskFormat[] = "%4ld  %-12s  %-5s  %-7s  %10lu%s%s\n";
constexpr char kUnknownDiskKind[] = "unknown";
// The kind's column of the line that stands for the disks that repeat a
// header whose size field is 0, with the last one's number for %ld.
constexpr char kRepeatedDisksKindFormat[] = "to %ld";
constexpr char kListedFileFormat[] = "        %-8s%6ld  %s\n";
constexpr char kListedIncompleteFileFormat[] = "        %-8s%6ld  incomplete %ld\n";
constexpr char kCompleteFileState[] = "complete";
constexpr char kMissingFileState[] = "missing";

}  // namespace cutter

#endif
