// The temporary file that replaces an output file in one step is written
// beside it, under a name that no file has yet: a dot, the output's name, a
// dot and six hex digits (".DRIVER.3fa2c1"), so that the rare one left
// behind (a run killed by SIGKILL, a power cut) is hidden and
// recognisable. Both hosts that write files name it so.
#ifndef PLATFORM_TEMPORARY_H
#define PLATFORM_TEMPORARY_H

namespace host {

// How many names are tried before the creation gives up: each try meets a
// file of that name only by chance.
constexpr int kTemporaryAttempts = 100;

// The six hex digits of the next name to try, from the process's number and
// the clock's finest digits: they differ between processes, and from one try
// to the next within one.
inline unsigned long nextTemporarySuffix(unsigned long process, unsigned long clock) {
    static unsigned long counter = 0;
    return ((clock ^ (process << 20)) + ++counter * 7919) & 0xFFFFFFul;
}

}  // namespace host

#endif
