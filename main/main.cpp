/*
 * Hands the process's arguments to cutter::runCommand and returns its exit status unchanged.
 */
#include "main/command.h"

int main(int argc, char* argv[]) { return cutter::runCommand(argc, argv); }
