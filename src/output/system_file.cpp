/*
 * Writes the system definitions in a fixed sequence: checksum, variables, function headers,
 * fields. Variables and functions come from two passes over the same slots, from 28 up to but not
 * including endSysGlobals, so functions follow all the variables whatever their slot order. Fields
 * come from the field definitions instead, picked by IsSystemField.
 */
#include "output/system_file.h"

#include <string>

#include "decompiler/translation_context.h"
#include "image/image.h"
#include "image/slot_table.h"
#include "output/field_declaration.h"
#include "output/system_fields.h"
#include "platform/console.h"
#include "text/function_printer.h"
#include "text/out_file.h"

namespace morlo::output {
namespace {

// Slots 0 to 27 hold the call result and arguments, never system definitions.
constexpr std::int32_t kFirstSystemSlot = 28;

void WriteHeading(const char* heading) {
    text::WriteLine(heading);
    text::WriteLine();
}

void WriteSystemVariables() {
    for (std::int32_t s = kFirstSystemSlot; s < image::endSysGlobals; ++s) {
        text::Node* node = image::slotNodes[s];
        if (node == nullptr || node->valueType < image::kString || node->valueType > image::kEntity) continue;
        node->Declare();
        text::WriteLine(";");
        // Together with the loop's own step this passes the vector's three slots: a vector at 30
        // is followed by slot 33.
        if (node->valueType == image::kVector) s += 2;
    }
}

void WriteSystemFunctions() {
    for (std::int32_t s = kFirstSystemSlot; s < image::endSysGlobals; ++s) {
        const text::Node* node = image::slotNodes[s];
        if (node == nullptr || node->valueType != image::kFunction) continue;
        text::WriteFunctionHeader(decompiler::FunctionNumber(static_cast<std::int32_t>(image::globalValues[s])));
        text::WriteLine(";");
    }
}

}  // namespace

void WriteSystemFile() {
    console::WriteLine("Writing system variables (!DATASYS.QC)");
    text::outFile.Create(kSystemFileName, image::inputStream.Identity());
    WriteHeading((" // System code CRC : " + std::to_string(image::header.crc)).c_str());
    WriteHeading(" // System Variables");
    WriteSystemVariables();
    text::WriteLine();
    WriteHeading(" // System Functions");
    WriteSystemFunctions();
    text::WriteLine();
    WriteHeading(" // System Fields");
    ForEachFieldDef([](const image::FieldDef& def) {
        // WriteFieldLine runs only for a system field. For a vector that is not one the answer is
        // false, so its component definitions are visited and tested one by one.
        return IsSystemField(def.fieldOffset) && WriteFieldLine(def) == 3;
    });
    text::outFile.Close();
}

}  // namespace morlo::output
