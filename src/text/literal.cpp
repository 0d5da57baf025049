/*
 * Turns variables, constants and string table texts into source text. A VariableNode whose name
 * lies in the loaded strings decides at its first Print whether it reads as that name, as 0 or 1,
 * or as the value of its global slot, and later prints reuse the decision. String constants and
 * function names pass through the escaper, which copies runs of plain characters and treats the
 * rest by a table of character classes. Output goes through Write, so the same code serves direct
 * printing, measuring and the file.
 */
#include "text/literal.h"

#include <array>
#include <cstdint>

#include "image/image.h"
#include "image/records.h"
#include "platform/console.h"
#include "text/direct_print.h"
#include "text/float_text.h"
#include "text/node.h"
#include "text/out_file.h"

namespace morlo::text {
namespace {

bool IsImmediateName(std::string_view name) {
    return name == "IMMEDIATE" || name == "I+" || name == "I+_x" || name == "I+_y" || name == "I+_z";
}

enum class CharClass : std::uint8_t { kPlain, kLineFeed, kBackslashed, kReported };

// Reported characters are left alone, but each writes a console line.
constexpr std::array<CharClass, 256> MakeCharClasses() {
    // Value-initialised, so a character not set below is kPlain, including 0 and the bytes from
    // 128 up.
    std::array<CharClass, 256> classes{};
    for (int c = 1; c <= 31; ++c) classes[c] = CharClass::kReported;
    classes['|'] = CharClass::kReported;
    classes[127] = CharClass::kReported;
    // Must come after the loop, which has just marked 10, the line feed, as reported.
    classes['\n'] = CharClass::kLineFeed;
    classes['"'] = CharClass::kBackslashed;
    classes['\\'] = CharClass::kBackslashed;
    return classes;
}

constexpr std::array<CharClass, 256> charClasses = MakeCharClasses();

void WriteConstant(std::uint8_t valueType, std::uint32_t slot) {
    switch (valueType) {
        case image::kString:
            Write("\"");
            // The global's word is a string offset, read as signed, not the text itself.
            WriteEscapedString(static_cast<std::int32_t>(image::GlobalWord(slot)));
            Write("\"");
            return;
        case image::kFloat:
            WriteFloatOfWord(image::GlobalWord(slot));
            return;
        case image::kVector:
            Write(VectorText(slot));
            return;
        default:
            Write("??");
    }
}

}  // namespace

std::string VectorText(std::int64_t slot) {
    const std::string x = FloatTextOfWord(image::GlobalWord(slot));
    const std::string y = FloatTextOfWord(image::GlobalWord(slot + 1));
    const std::string z = FloatTextOfWord(image::GlobalWord(slot + 2));
    std::string text;
    // The 4 stands for two quotes and two spaces: the texts 1, 2 and 3 give '1 2 3', which is 3 +
    // 4 = 7 characters.
    text.reserve(x.size() + y.size() + z.size() + 4);
    text.append("'").append(x).append(" ").append(y).append(" ").append(z).append("'");
    return text;
}

namespace {

VariableNode::PrintedAs PrintedAsOf(std::string_view name) {
    if (IsImmediateName(name)) return VariableNode::PrintedAs::kConstant;
    if (name == "FALSE") return VariableNode::PrintedAs::kZero;
    if (name == "TRUE") return VariableNode::PrintedAs::kOne;
    return VariableNode::PrintedAs::kName;
}

}  // namespace

void VariableNode::SetName(std::int32_t offset) {
    nameOffset = offset;
    // Only an offset inside the loaded strings may be settled, because Print then builds the name
    // from that address. Setting a new name also discards what was settled for the old one.
    const bool inStringSection = offset >= 0 && static_cast<std::size_t>(offset) < image::loadedStrings.size();
    printedAs = inStringSection ? PrintedAs::kUnsettled : PrintedAs::kLookedUp;
}

void VariableNode::SettlePrintedAs() {
    const std::string_view name = image::LookupString(nameOffset);
    printedAs = PrintedAsOf(name);
    nameLength = static_cast<std::uint32_t>(name.size());
}

std::int32_t VariableNode::Declare() { return DeclareAs(image::LookupString(nameOffset)); }

std::int32_t VariableNode::DeclareAs(std::string_view name) {
    Write(image::TypeName(valueType));
    Write(" ");
    Write(name);
    // The locals scan passes over a marked node, so a variable is not declared twice.
    mark = kDeclaredMark;
    // Callers add this to their slot: a vector declared at slot 40 leads on to 43, past its other
    // two words.
    return valueType == image::kVector ? 3 : 1;
}

void VariableNode::Print() {
    if (printedAs == PrintedAs::kUnsettled) SettlePrintedAs();
    std::string_view name;
    PrintedAs kind = printedAs;
    if (kind == PrintedAs::kName) {
        name = {image::loadedStrings.data() + nameOffset, nameLength};
    } else if (kind == PrintedAs::kLookedUp) {
        name = image::LookupString(nameOffset);
        // Only the local copy changes; printedAs stays kLookedUp, so the next print looks the name
        // up again.
        kind = PrintedAsOf(name);
    }
    switch (kind) {
        case PrintedAs::kConstant: return WriteConstant(valueType, slot);
        case PrintedAs::kZero: return Write("0");
        case PrintedAs::kOne: return Write("1");
        // Only kName arrives here, as kUnsettled and kLookedUp were both replaced above.
        default: return Write(name);
    }
}

namespace {

void ReportUnrecognizedChar() {
    // A direct attempt may yet give up and print the statement again: it would report twice.
    if (DirectPrint::Active()) return DirectPrint::GiveUp();
    // Held back while a statement is only measured: it is reported when it is printed.
    if (!Measuring()) console::WriteLine("  Error : string with unrecognized char");
}

// The length of the run of plain characters that begins the text.
std::size_t PlainLength(std::string_view text) {
    // Indexing through unsigned char keeps bytes above 127 from becoming negative indexes where
    // char is signed.
    std::size_t length = 0;
    while (length < text.size() && charClasses[static_cast<unsigned char>(text[length])] == CharClass::kPlain) ++length;
    return length;
}

}  // namespace

std::string EscapeString(std::int32_t offset) {
    std::string_view text = image::LookupString(offset);
    std::string escaped;
    escaped.reserve(text.size());
    for (;;) {
        const std::size_t plain = PlainLength(text);
        escaped.append(text.substr(0, plain));
        // Also ends an empty text, and one whose last character was special: nothing is left then,
        // and 0 equals 0.
        if (plain == text.size()) return escaped;
        const char c = text[plain];
        text.remove_prefix(plain + 1);
        const CharClass kind = charClasses[static_cast<unsigned char>(c)];
        // The raw line feed is replaced, not kept, so this case must skip the append of c below.
        if (kind == CharClass::kLineFeed) {
            escaped += "\\n";
            continue;
        }
        if (kind == CharClass::kBackslashed) escaped += '\\';
        escaped += c;
        if (kind == CharClass::kReported) ReportUnrecognizedChar();
    }
}

// Most texts need no escape: written as they stand, they save building a copy, which was about
// 1% of a run of many functions, whose names are printed this way.
void WriteEscapedString(std::int32_t offset) {
    // The scan reports nothing itself; a text with a reported character goes to EscapeString,
    // which does.
    const std::string_view text = image::LookupString(offset);
    if (PlainLength(text) == text.size())
        Write(text);
    else
        Write(EscapeString(offset));
}

}  // namespace morlo::text
