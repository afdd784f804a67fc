// The fixed Japanese texts are written out byte by byte in both forms; each
// Shift_JIS form must read as its UTF-8 form, or a pipe would get other
// words than a terminal.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "print/messages.h"
#include "print/shift_jis.h"

namespace {

// The UTF-8 that `shiftJis` reads as, line feeds kept.
std::string read(const char* shiftJis) {
    std::string text;
    for (const char* line = shiftJis; *line != '\0';) {
        const auto length = static_cast<std::int32_t>(std::strcspn(line, "\n"));
        std::vector<char> utf8(static_cast<std::size_t>(cutter::shiftJisFormSize(length)));
        cutter::showShiftJis(reinterpret_cast<const std::uint8_t*>(line), length, cutter::NameForm::kUtf8,
                             utf8.data());
        text += utf8.data();
        line += length;
        if (*line == '\n') {
            text += '\n';
            ++line;
        }
    }
    return text;
}

TEST(Messages, EachShiftJisFormReadsAsItsUtf8Form) {
    const struct {
        const char* name;
        host::ConsoleText text;
    } texts[] = {
        {"open failed", cutter::kOpenFailedText},
        {"Program Disk recognised", cutter::kProgramDiskRecognisedText},
        {"Data Disk recognised", cutter::kDataDiskRecognisedText},
        {"hint for Explorer", cutter::kExplorerHintText},
        {"press Enter", cutter::kPressEnterText},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        ASSERT_NE(t.text.shiftJis, nullptr);
        EXPECT_EQ(read(t.text.shiftJis), t.text.utf8);
    }
}

}  // namespace
