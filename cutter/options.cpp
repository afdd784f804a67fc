/*
 * Reads the command line into an Options value. parseOptions hands the words to a one-use Parser,
 * which steps through them from the word after the program's name. Long words are matched against
 * kLongOptions, exactly or by a unique prefix, and short letters against kShortOptions. Each match
 * goes through take(), which either records it or decides the run. Reading stops at the first word
 * that is not an option, and exactly one word must be left then, the image. The strings in the
 * result point into argv, so argv must outlive it.
 */
#include "cutter/options.h"

#include <cstring>

namespace cutter {

namespace {

// What a matched word asks for, whether it came as a letter or as a long name.
enum class Option { kList, kJson, kDirectory, kHelp, kVersion };

struct LongOption {
    const char* name;
    Option option;
    bool takesDirectory;
};

constexpr LongOption kLongOptions[] = {
    {"list", Option::kList, false},
    {"json", Option::kJson, false},
    {"directory", Option::kDirectory, true},
    {"help", Option::kHelp, false},
    {"version", Option::kVersion, false},
};

struct ShortOption {
    char letter;
    Option option;
    bool takesDirectory;
};

// --json and --version have no letter.
constexpr ShortOption kShortOptions[] = {
    {'l', Option::kList, false},
    {'C', Option::kDirectory, true},
    {'h', Option::kHelp, false},
};

// The bytes of the character that starts at `text`: a UTF-8 sequence is
// shown whole when an unknown short option is named.
int characterLength(const char* text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    int length = 1;
    if (lead >= 0xC0) {
        // A lead byte of 0xC0 or above is followed by continuation bytes (10xxxxxx), counted to at
        // most four bytes in all. For C3 A9 (é) the result is 2. A NUL stops the count, because it
        // is no continuation byte.
        while (length < 4 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            ++length;
        }
    }
    return length;
}

// Reads the words one after the other. Each step either takes an option in
// or ends the reading with the run's request decided.
class Parser {
public:
    Parser(int argc, char* const argv[], const char* helpSwitch)
        : argc_(argc), argv_(argv), helpSwitch_(helpSwitch) {}

    Options parse() {
        for (; next_ < argc_; ++next_) {
            const char* word = argv_[next_];
            // This is tried before the dash test, so a switch such as /? is recognized. It is
            // tried only while options are still being read.
            if (helpSwitch_ != nullptr && std::strcmp(word, helpSwitch_) == 0) {
                return decided(Request::kHelp);
            }
            // A lone "-" is taken as the image, not as an option.
            if (word[0] != '-' || word[1] == '\0') {
                break;  // the image
            }
            if (std::strcmp(word, "--") == 0) {
                ++next_;
                break;
            }
            const bool goOn = word[1] == '-' ? readLongOption(word) : readShortOptions(word);
            if (!goOn) {
                // take() or fail() has already set the request in options_.
                return options_;
            }
        }
        // For `d88cut -l a b`, next_ stops at 2 with argc 4, so two words are left and the usage
        // is shown. No word left gives the same result.
        if (argc_ - next_ != 1) {
            return decided(Request::kUsage);
        }
        options_.image = argv_[next_];
        // list_ is kept apart from options_.request until here, because only the image's presence
        // decides between listing, cutting and usage.
        return decided(list_ ? Request::kList : Request::kCut);
    }

private:
    Options decided(Request request) {
        options_.request = request;
        return options_;
    }

    bool fail(OptionProblem problem, const char* prefix, const char* option, int length) {
        options_.request = Request::kBadOption;
        options_.problem = problem;
        options_.optionPrefix = prefix;
        options_.option = option;
        options_.optionLength = length;
        // Returning false lets a reader return fail(...) directly, which ends parse().
        return false;
    }

    // The word after the current one as an option's directory.
    const char* nextWord() { return next_ + 1 < argc_ ? argv_[++next_] : nullptr; }

    // Takes `option` in; false when it decides the run.
    bool take(Option option, const char* directory) {
        switch (option) {
            case Option::kList:
                list_ = true;
                return true;
            case Option::kJson:
                list_ = true;
                options_.json = true;
                return true;
            case Option::kDirectory:
                // A later -C or --directory replaces an earlier one.
                options_.directory = directory;
                return true;
            case Option::kHelp:
                options_.request = Request::kHelp;
                return false;
            case Option::kVersion:
                options_.request = Request::kVersion;
                return false;
        }
        return true;
    }

    // --name, --name=value, or a prefix of a name that fits only one.
    bool readLongOption(const char* word) {
        const char* name = word + 2;
        const char* equals = std::strchr(name, '=');
        // The name is measured up to any '='. For --d=out the length is 1, and the prefix "d"
        // matches only "directory".
        const std::size_t length = equals != nullptr ? static_cast<std::size_t>(equals - name) : std::strlen(name);
        const LongOption* found = nullptr;
        int candidates = 0;
        for (const LongOption& option : kLongOptions) {
            // A length of 0, as in --=x, matches no option and is reported as unknown.
            if (length == 0 || std::strncmp(option.name, name, length) != 0) {
                continue;
            }
            if (option.name[length] == '\0') {  // the whole name wins over prefixes
                found = &option;
                candidates = 1;
                break;
            }
            found = &option;
            ++candidates;
        }
        if (candidates == 0) {
            // The unknown word is shown whole, any =value included.
            return fail(OptionProblem::kUnknown, "", word, static_cast<int>(std::strlen(word)));
        }
        if (candidates > 1) {
            // length + 2 shows the "--" and the name as typed, without its =value.
            return fail(OptionProblem::kAmbiguous, "", word, static_cast<int>(length + 2));
        }
        const int nameLength = static_cast<int>(std::strlen(found->name));
        if (!found->takesDirectory) {
            if (equals != nullptr) {
                return fail(OptionProblem::kTakesNoArgument, "--", found->name, nameLength);
            }
            return take(found->option, nullptr);
        }
        const char* directory = equals != nullptr ? equals + 1 : nextWord();
        if (directory == nullptr) {
            return fail(OptionProblem::kNeedsDirectory, "--", found->name, nameLength);
        }
        return take(found->option, directory);
    }

    // -l, -lC DIR, -CDIR, -lCDIR: letters one after the other, and a letter
    // that takes a directory takes the rest of the word or the next word.
    bool readShortOptions(const char* word) {
        for (const char* letter = word + 1; *letter != '\0'; ++letter) {
            const ShortOption* found = nullptr;
            for (const ShortOption& option : kShortOptions) {
                if (option.letter == *letter) {
                    found = &option;
                }
            }
            if (found == nullptr) {
                // `letter` points into the word, so only the bad character is shown, as many bytes
                // as its UTF-8 sequence takes.
                return fail(OptionProblem::kUnknown, "-", letter, characterLength(letter));
            }
            if (!found->takesDirectory) {
                // In -lh, the l is recorded and then the h decides the run.
                if (!take(found->option, nullptr)) {
                    return false;
                }
                continue;
            }
            // In -lCout the rest of the word, "out", is the directory. A bare -C takes the next
            // word instead.
            const char* directory = letter[1] != '\0' ? letter + 1 : nextWord();
            if (directory == nullptr) {
                return fail(OptionProblem::kNeedsDirectory, "-", letter, 1);
            }
            // The directory used up the rest of the word, so no letters remain to read.
            return take(found->option, directory);
        }
        return true;
    }

    const int argc_;
    char* const* const argv_;
    const char* const helpSwitch_;
    int next_ = 1;
    bool list_ = false;
    Options options_;
};

}  // namespace

Options parseOptions(int argc, char* const argv[], const char* helpSwitch) {
    return Parser(argc, argv, helpSwitch).parse();
}

}  // namespace cutter
