// The command line: d88cut [OPTION]... IMAGE
//
// POSIX utility syntax with GNU long options:
//   -l, --list                 list the image instead of cutting it
//   --json                     list it as one JSON document (implies --list)
//   -C DIR, --directory=DIR    cut into DIR (also -CDIR and --directory DIR)
//   -h, --help                 (and the host's own switch, /? on Windows)
//   --version
//   --                         ends the options
// Options come first; the first word that is not one (a lone "-" included)
// is the image and ends them. Short options combine (-lC DIR). A long option
// may be shortened to any prefix that names only one option (--dir=out).
// The options are read in order, and the first of --help, --version or a
// wrong option decides the run: what follows it is not looked at.
#ifndef CUTTER_OPTIONS_H
#define CUTTER_OPTIONS_H

namespace cutter {

enum class Request {
    kCut,
    kList,
    kHelp,
    kVersion,
    kUsage,      // no image, or more than one
    kBadOption,  // see OptionProblem
};

enum class OptionProblem {
    kNone,
    kUnknown,          // no such option
    kAmbiguous,        // a shortened long option that names more than one
    kNeedsDirectory,   // -C or --directory at the end of the command line
    kTakesNoArgument,  // --list=x and the like
};

struct Options {
    Request request = Request::kUsage;
    const char* image = nullptr;      // for kCut and kList
    const char* directory = nullptr;  // -C's directory; null for the current one
    bool json = false;                // for kList: --json
    // For kBadOption: the problem and the option it concerns, shown as
    // `optionPrefix` followed by `optionLength` bytes at `option` ("-" and
    // "x" for an unknown -x; "" and the whole word for an unknown long one;
    // "--" and the option's full name where it is known).
    OptionProblem problem = OptionProblem::kNone;
    const char* optionPrefix = "";
    const char* option = "";
    int optionLength = 0;
};

// Reads the command line's words after the program's name. `helpSwitch` is
// the host's own way of asking for help, or null.
Options parseOptions(int argc, char* const argv[], const char* helpSwitch);

}  // namespace cutter

#endif
