#include "text/literal.h"

#include "image/image.h"
#include "image/records.h"
#include "platform/console.h"
#include "text/float_text.h"
#include "text/node.h"
#include "text/out_file.h"

namespace morlo::text {
namespace {

bool IsImmediateName(std::string_view name) {
    return name == "IMMEDIATE" || name == "I+" || name == "I+_x" || name == "I+_y" || name == "I+_z";
}

// Characters that the escaping leaves alone but reports.
bool IsUnrecognised(unsigned char c) { return (c >= 1 && c <= 31 && c != '\n') || c == '|' || c == 127; }

void WriteConstant(std::uint8_t valueType, std::uint32_t slot) {
    switch (valueType) {
        case image::kString:
            Write("\"");
            WriteEscapedString(static_cast<std::int32_t>(image::GlobalWord(slot)));
            Write("\"");
            return;
        case image::kFloat:
            Write(FloatTextOfWord(image::GlobalWord(slot)));
            return;
        case image::kVector:
            Write("'" + FloatTextOfWord(image::GlobalWord(slot)) + " " +
                  FloatTextOfWord(image::GlobalWord(slot + 1)) + " " +
                  FloatTextOfWord(image::GlobalWord(slot + 2)) + "'");
            return;
        default:
            Write("??");
    }
}

}  // namespace

std::int32_t VariableNode::Declare() {
    Write(image::TypeName(valueType));
    Write(" ");
    Write(image::LookupString(nameOffset));
    mark = kDeclaredMark;
    return valueType == image::kVector ? 3 : 1;
}

void VariableNode::Print() {
    std::string_view name = image::LookupString(nameOffset);
    if (IsImmediateName(name))
        WriteConstant(valueType, slot);
    else if (name == "FALSE")
        Write("0");
    else if (name == "TRUE")
        Write("1");
    else
        Write(name);
}

std::string EscapeString(std::int32_t offset) {
    std::string_view text = image::LookupString(offset);
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
        // Held back while a statement is only measured: it is reported when it is printed.
        if (IsUnrecognised(static_cast<unsigned char>(c)) && !Measuring())
            console::WriteLine("  Error : string with unrecognized char");
    }
    return escaped;
}

void WriteEscapedString(std::int32_t offset) { Write(EscapeString(offset)); }

}  // namespace morlo::text
