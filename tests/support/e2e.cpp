/*
 * Keeps the suite's settings in one shared object that parseE2eArgs fills from the command line
 * before the tests run. Options of the form --key=value, plus --windows, are read up to "--";
 * every word after that becomes the command under test.
 */
#include "tests/support/e2e.h"

#include <cstdio>
#include <cstring>

namespace fixture {

E2eConfig& e2eConfig() {
    // A function-local static is built on its first call, so this works even when called during
    // another object's initialization.
    static E2eConfig config;
    return config;
}

bool parseE2eArgs(int argc, char** argv) {
    E2eConfig& config = e2eConfig();
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* key) -> const char* {
            const std::size_t length = std::strlen(key);
            // For "--eol=crlf" with key "--eol=" this points at "crlf" inside argv; nullptr when
            // the argument does not start with the key.
            return arg.compare(0, length, key) == 0 ? argv[i] + length : nullptr;
        };
        if (arg == "--") {
            ++i;
            break;
        } else if (const char* v = value("--eol=")) {
            if (std::strcmp(v, "lf") == 0) {
                config.eol = "\n";
            } else if (std::strcmp(v, "crlf") == 0) {
                config.eol = "\r\n";
            } else {
                std::fprintf(stderr, "--eol takes lf or crlf\n");
                return false;
            }
        } else if (const char* name = value("--usage-name=")) {
            config.usageName = name;
        } else if (const char* version = value("--version=")) {
            config.version = version;
        } else if (arg == "--windows") {
            config.windows = true;
        } else if (const char* explorer = value("--explorer=")) {
            config.explorer = explorer;
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return false;
        }
    }
    // Without "--", the loop ends at i == argc, the command is empty and is refused below.
    config.command.assign(argv + i, argv + argc);
    if (config.version.empty()) {
        std::fprintf(stderr, "--version=... is required\n");
        return false;
    }
    if (config.command.empty()) {
        std::fprintf(stderr, "the command to test is required after --\n");
        return false;
    }
    if (config.usageName.empty()) {
        // By default the usage name is the last word of the command.
        config.usageName = config.command.back();
    }
    return true;
}

}  // namespace fixture
