// The command's entry: reads the command line, opens the image, walks its
// disks in file order and cuts every recognised one, or lists them all.
#ifndef MAIN_COMMAND_H
#define MAIN_COMMAND_H

namespace cutter {

// Runs the whole command and returns the exit status: 0 after the walk over
// the disks (or for --help and --version), 1 for a wrong command line, an
// output directory that cannot be used, an image that cannot be opened or
// read, an output file that could not be written, or a standard output that
// failed. The words are UTF-8. Started from Explorer (launch.h), a cut goes
// beside the image unless -C says otherwise, its folder is named, and the
// command waits for Enter before it returns.
int runCommand(int argc, char* argv[]);

}  // namespace cutter

#endif
