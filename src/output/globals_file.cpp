/*
 * Walks the global slots after the system fields and declares the variables that do not yet carry
 * the declared mark. WriteGlobal decides what a slot holds and answers how many slots to pass
 * over, which drives the loop in WriteGlobalsFile. A plain variable gets an initial value if it
 * has one to show; an array goes to WriteArray, which takes its highest index from the slot before
 * it and lists the elements. Marks are read as they stand, so the result depends on what was
 * declared before the call.
 */
#include "output/globals_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "decompiler/decompiler_state.h"
#include "decompiler/translation_context.h"
#include "image/image.h"
#include "image/slot_table.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "text/float_text.h"
#include "text/literal.h"
#include "text/out_file.h"

namespace morlo::output {
namespace {

constexpr std::uint8_t kSystemFlag = 0x80;
constexpr std::size_t kElementLineBreak = 63;
constexpr std::size_t kCommentColumn = 64;

// A not-a-number word counts as no initial value, as zero does.
bool IsNonZero(std::uint32_t word) {
    // Minus zero compares equal to zero, so the word 0x80000000 also counts as no initial value.
    const float value = std::bit_cast<float>(word);
    return value != 0.0f && !std::isnan(value);
}

void WriteInitialValue(std::uint8_t type, std::int64_t slot) {
    const std::uint32_t word = image::GlobalWord(slot);
    switch (type) {
        case image::kString:
            if (word == 0) return;
            text::Write(" = \"");
            text::WriteEscapedString(static_cast<std::int32_t>(word));
            text::Write("\"");
            return;
        case image::kFloat:
            if (!IsNonZero(word)) return;
            text::Write(" = ");
            text::WriteFloatOfWord(word);
            return;
        case image::kVector:
            // One non-zero component is enough to have all three written: 0 0 5 gets an initial
            // value, 0 0 0 does not.
            if (!IsNonZero(word) && !IsNonZero(image::GlobalWord(slot + 1)) && !IsNonZero(image::GlobalWord(slot + 2)))
                return;
            text::Write(" = ");
            text::Write(text::VectorText(slot));
            return;
        default:
            return;
    }
}

std::string ElementText(std::uint8_t type, std::int64_t slot) {
    const std::uint32_t word = image::GlobalWord(slot);
    switch (type) {
        case image::kString:
            // Empty strings and zeros are written here, unlike in WriteInitialValue, because an
            // element's place in the list is its index.
            return word == 0 ? "\"\"" : "\"" + text::EscapeString(static_cast<std::int32_t>(word)) + "\"";
        case image::kFloat:
            return text::FloatTextOfWord(word);
        case image::kVector:
            return text::VectorText(slot);
        default:
            console::WriteLine("Unknown type for array.");
            throw ProgramBreak();
    }
}

void WriteElementLine(std::string line, std::int64_t first, std::int64_t last) {
    if (line.size() < kCommentColumn) line.resize(kCommentColumn, ' ');
    text::WriteLine(line + "// " + std::to_string(first) + "-" + std::to_string(last));
}

// Writes "[size] =" and the elements; answers the slots the elements written occupy.
std::int64_t WriteArray(std::uint8_t type, std::int64_t slot) {
    const std::int64_t highest = static_cast<std::int32_t>(image::GlobalWord(slot - 1));
    text::WriteLine("[" + std::to_string(highest + 1) + "] =");
    const std::int64_t width = type == image::kVector ? 3 : 1;
    // Elements whose words would lie past the globals are not written (element 0 always is).
    const std::int64_t fitting = std::max<std::int64_t>(1, (image::NumGlobals() - slot) / width);
    // With 100 globals, a float array at slot 90 whose highest index is 19 is headed [20] but gets
    // min(20, 10) = 10 elements. The count is at least 1, so the loop over the globals always
    // advances.
    const std::int64_t count = std::min(std::max<std::int64_t>(highest, 0) + 1, fitting);
    std::string line = " (";
    std::int64_t first = 0;
    for (std::int64_t k = 0; k < count; ++k) {
        const std::string element = ElementText(type, slot + width * k);
        // Both line starts are two characters long, so a longer line already holds an element. An
        // element too long for the limit therefore gets a line to itself instead of leaving an
        // empty one before it.
        if (line.size() > 2 && line.size() + element.size() >= kElementLineBreak) {
            WriteElementLine(line, first, k - 1);
            first = k;
            line = "  ";
        }
        line += element;
        line += k + 1 == count ? ");" : ", ";
    }
    WriteElementLine(line, first, count - 1);
    return width * count;
}

// Writes the global at slot s if it is one to write; answers the slots to pass over.
std::int64_t WriteGlobal(std::int64_t s) {
    text::Node* node = image::slotNodes[static_cast<std::size_t>(s)];
    if (node == nullptr || node->valueType < image::kString || node->valueType > image::kEntity) return 1;
    const std::int64_t slots = node->valueType == image::kVector ? 3 : 1;
    if (node->mark == text::kDeclaredMark) return slots;
    // Only a variable can still be undeclared: every node made by translation is marked.
    text::VariableNode* variable = decompiler::AsVariable(node);
    const std::string_view name = image::LookupString(variable->nameOffset);
    if (name == "IMMEDIATE" || name == "I+") return slots;
    std::uint8_t flag = node->mark;
    // A vector takes its flag from the node of its second slot where there is one; its own mark is
    // only the fallback.
    if (node->valueType == image::kVector && s + 1 < image::NumGlobals() && image::slotNodes[s + 1] != nullptr)
        flag = image::slotNodes[s + 1]->mark;
    variable->DeclareAs(name);
    if (decompiler::IsArrayGlobal(s)) return WriteArray(node->valueType, s);
    WriteInitialValue(node->valueType, s);
    text::WriteLine(flag == kSystemFlag ? ";  // system" : ";");
    return slots;
}

}  // namespace

void WriteGlobalsFile() {
    console::WriteLine("Writing global variables (!GLOBALS.QC)");
    text::outFile.Create(kGlobalsFileName, image::inputStream.Identity());
    text::WriteLine(" // Global Variables and Constants");
    text::WriteLine();
    // The step is WriteGlobal's answer, so vector components and array elements are not taken for
    // globals of their own.
    for (std::int64_t s = std::int64_t{image::endSysFields} + 1; s < image::NumGlobals();) s += WriteGlobal(s);
    text::outFile.Close();
}

}  // namespace morlo::output
