#include "text/literal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image.h"
#include "support/image_builder.h"
#include "support/run_capture.h"

namespace morlo::text {
namespace {

using test::Lines;

const std::string kUnrecognised = "  Error : string with unrecognized char";

std::string Reports(int count) { return Lines(std::vector<std::string>(count, kUnrecognised)); }

TEST(EscapeString, EscapesLineFeedQuoteAndBackslashAndReportsTheUnknown) {
    std::string high;
    for (int c = 128; c <= 255; ++c) high += static_cast<char>(c);
    const struct {
        std::string text;
        std::string escaped;
        // One console line is due for each unrecognized character: the last row counts 3 for the
        // tab, '|' and 127, while its line feed is escaped without a report.
        int reports;
    } cases[] = {
        {"a\nb", R"(a\nb)", 0},
        {R"(say "hi")", R"(say \"hi\")", 0},
        {R"(C:\dir\)", R"(C:\\dir\\)", 0},
        {" !#[]{}~", " !#[]{}~", 0},  // the edges of the plain ranges
        {high, high, 0},
        {"\t", "\t", 1},
        {"|", "|", 1},
        {"\x7f", "\x7f", 1},
        {"\x1f", "\x1f", 1},
        {"\x01", "\x01", 1},
        {"\x0b", "\x0b", 1},
        {"a\tb|c\x7f\n", "a\tb|c\x7f\\n", 3},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.escaped);
        image::ResetImage();
        const std::int32_t offset = image::AppendString(row.text);
        std::string escaped;
        EXPECT_EQ(test::CaptureStdout([&] { escaped = EscapeString(offset); }), Reports(row.reports));
        EXPECT_EQ(escaped, row.escaped);
    }
    image::ResetImage();
}

// Texts are scanned eight characters at a time: every character is found wherever it stands.
TEST(EscapeString, EveryCharacterAtEveryPlaceOfALongerText) {
    int expectedReports = 0;
    const std::string console = test::CaptureStdout([&] {
        // Starts at 1 because a zero byte ends a stored text.
        for (int c = 1; c <= 255; ++c) {
            const std::string alone(1, static_cast<char>(c));
            const std::string escaped = c == '\n' ? "\\n" : c == '"' || c == '\\' ? "\\" + alone : alone;
            const bool reported = (c < 32 && c != '\n') || c == '|' || c == 127;
            // 17 characters make two groups of eight and one left over, so the places 0 to 16
            // cover both groups and the remainder.
            for (std::size_t at = 0; at <= 16; ++at) {
                SCOPED_TRACE(testing::Message() << "char " << c << " at " << at);
                std::string text(17, 'a');
                text[at] = static_cast<char>(c);
                image::ResetImage();
                const std::int32_t offset = image::AppendString(text);
                EXPECT_EQ(EscapeString(offset), text.substr(0, at) + escaped + text.substr(at + 1));
                expectedReports += reported;
            }
        }
    });
    // The 30 control characters other than line feed, '|' and 127 make 32 reported characters; at
    // 17 places each that is 544 lines.
    EXPECT_EQ(console, Reports(expectedReports));
    image::ResetImage();
}

// A statement is measured before it is printed; only the printing reports.
TEST(EscapeString, AStringConstantInAStatementReportsOncePerCharacter) {
    test::ImageBuilder image;
    const std::uint16_t constant = image.ImmediateString("a\tb|c");
    const std::uint16_t s = image.Global(image::kString, "s");
    image.Function("f", "f.qc", {test::Op(33, constant, s)});
    test::RunResult result = test::RunInProcess(image);
    EXPECT_EQ(result.exitCode, 0);
    int reports = 0;
    for (auto at = result.console.find(kUnrecognised); at != std::string::npos;
         at = result.console.find(kUnrecognised, at + 1))
        ++reports;
    // One report for the tab and one for '|'; if measuring reported as well, there would be 4.
    EXPECT_EQ(reports, 2) << result.console;
    EXPECT_NE(result.files["f.qc"].find(Lines({"\ts = \"a\tb|c\";"})), std::string::npos) << result.files["f.qc"];
}

}  // namespace
}  // namespace morlo::text
