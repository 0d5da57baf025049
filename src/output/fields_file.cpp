/*
 * Goes through the field definitions in order and declares those that IsSystemField rejects, one
 * line each.
 */
#include "output/fields_file.h"

#include "image/image.h"
#include "output/field_declaration.h"
#include "output/system_fields.h"
#include "platform/console.h"
#include "text/out_file.h"

namespace morlo::output {

void WriteFieldsFile() {
    console::WriteLine("Writing object fields (!OBJDATA.QC)");
    text::outFile.Create(kFieldsFileName, image::inputStream.Identity());
    text::WriteLine(" // Object Fields");
    text::WriteLine();
    ForEachFieldDef([](const image::FieldDef& def) {
        if (!IsSystemField(def.fieldOffset)) WriteFieldLine(def);
        // Answered from the type even when nothing was written, so the components of a system
        // vector are passed over too.
        return (def.type & 0xFF) == image::kVector;
    });
    text::outFile.Close();
}

}  // namespace morlo::output
