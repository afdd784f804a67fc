// The Windows entry: the command line arrives in UTF-16, so a file name in
// any script reaches the command whole.
#include "main/command.h"
#include "platform/host.h"

int wmain(int argc, wchar_t* argv[]) { return cutter::runCommand(argc, host::utf8Arguments(argc, argv)); }
