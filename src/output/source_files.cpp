#include "output/source_files.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "image/image.h"
#include "output/file_names.h"
#include "output/folded_name_index.h"
#include "platform/console.h"
#include "platform/fd_writer.h"
#include "text/function_printer.h"
#include "text/out_file.h"

namespace morlo::output {
namespace {

struct SourceFile {
    std::string name;                   // as first met, later the name the file got
    std::vector<std::size_t> functions;  // in image order
};

// The distinct names (case ignored) in folded order, each with its functions. Function 0 is
// never translated, so it belongs to no file.
std::vector<SourceFile> CollectSourceFiles() {
    FoldedNameIndex<SourceFile> byFoldedName;
    constexpr std::size_t kNoFile = static_cast<std::size_t>(-1);
    // The functions of one file share its name's offset, so each offset is looked up once. A
    // name may run to the end of a big table: the names count against the output allowance
    // before they are copied, as every one is listed on the console.
    std::unordered_map<std::int32_t, std::size_t> byOffset;
    // Most functions follow one of their file: the file of the one before is kept at hand.
    std::int32_t lastOffset = 0;
    std::size_t lastFile = kNoFile;
    for (std::size_t n = 1; n < image::functionRecords.Size(); ++n) {
        const std::int32_t offset = image::functionRecords[n].fileNameOffset;
        if (n == 1 || offset != lastOffset) {
            auto [known, isNew] = byOffset.try_emplace(offset, kNoFile);
            if (isNew) {
                std::string_view name = image::LookupString(offset);
                if (!name.empty()) {
                    SpendOutputAllowance(name.size());
                    bool added = false;
                    known->second = byFoldedName.FindOrAdd(name, added);
                    if (added) byFoldedName[known->second].name = name;
                }
            }
            lastOffset = offset;
            lastFile = known->second;
        }
        if (lastFile != kNoFile) byFoldedName[lastFile].functions.push_back(n);
    }
    return byFoldedName.TakeInFoldedOrder();
}

// The first "Morlo<N>.qc" that no name of the list, in its current state, equals. A taken
// candidate never leaves the list (it is a usable name, so it is never replaced), so each
// search starts at the number where the one before stopped.
std::string ReplacementName(const std::unordered_multiset<std::string>& foldedNames, unsigned long long& n) {
    for (;; ++n) {
        std::string candidate = "Morlo" + std::to_string(n) + ".qc";
        if (foldedNames.count(FoldCase(candidate)) == 0) return candidate;
    }
}

void WriteSourceFile(const SourceFile& file) {
    text::outFile.Create(file.name, image::inputStream.Identity());
    for (std::size_t n : file.functions) text::WriteFunctionBody(n, text::WriteFunctionHeader(n));
    text::outFile.Close();
}

}  // namespace

void WriteSourceFiles() {
    std::vector<SourceFile> files = CollectSourceFiles();
    console::WriteLine("Extracting " + std::to_string(files.size()) + " files...");
    std::unordered_multiset<std::string> foldedNames;
    foldedNames.reserve(files.size());
    for (const SourceFile& file : files) foldedNames.insert(FoldCase(file.name));
    unsigned long long replacementNumber = 1;
    for (SourceFile& file : files) {
        const std::string listed = file.name;
        console::Write(RightAligned(listed, 16));
        console::Flush();
        if (!IsUsableFileName(listed)) {
            file.name = ReplacementName(foldedNames, replacementNumber);
            console::Write(RightAligned("(is renamed to " + file.name + ")  ", 32));
            console::Flush();
        }
        WriteSourceFile(file);
        // Later replacement searches see the name this file got.
        if (file.name != listed) {
            foldedNames.erase(foldedNames.find(FoldCase(listed)));
            foldedNames.insert(FoldCase(file.name));
        }
    }
    console::WriteLine();
}

}  // namespace morlo::output
