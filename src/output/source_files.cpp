#include "output/source_files.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "image/image.h"
#include "output/file_names.h"
#include "platform/console.h"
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
    std::map<std::string, SourceFile> byFoldedName;
    for (std::size_t n = 1; n < image::functionRecords.size(); ++n) {
        std::string_view name = image::LookupString(image::functionRecords[n].fileNameOffset);
        if (name.empty()) continue;
        auto [entry, added] = byFoldedName.try_emplace(FoldCase(name));
        if (added) entry->second.name = name;
        entry->second.functions.push_back(n);
    }
    std::vector<SourceFile> files;
    files.reserve(byFoldedName.size());
    for (auto& [folded, file] : byFoldedName) files.push_back(std::move(file));
    return files;
}

// The first "Morlo<N>.qc" that no name of the list, in its current state, equals.
std::string ReplacementName(const std::multiset<std::string>& foldedNames) {
    for (unsigned long long n = 1;; ++n) {
        std::string candidate = "Morlo" + std::to_string(n) + ".qc";
        if (foldedNames.count(FoldCase(candidate)) == 0) return candidate;
    }
}

void WriteSourceFile(const SourceFile& file) {
    text::outFile.Create(file.name, image::inputStream.Identity());
    for (std::size_t n : file.functions) {
        const image::FunctionRecord& record = image::functionRecords[n];
        text::WriteFunctionBody(record, text::WriteFunctionHeader(record));
    }
    text::outFile.Close();
}

}  // namespace

void WriteSourceFiles() {
    std::vector<SourceFile> files = CollectSourceFiles();
    console::WriteLine("Extracting " + std::to_string(files.size()) + " files...");
    std::multiset<std::string> foldedNames;
    for (const SourceFile& file : files) foldedNames.insert(FoldCase(file.name));
    for (SourceFile& file : files) {
        const std::string listed = file.name;
        console::Write(RightAligned(listed, 16));
        console::Flush();
        if (!IsUsableFileName(listed)) {
            file.name = ReplacementName(foldedNames);
            console::Write(RightAligned("(is renamed to " + file.name + ")  ", 32));
            console::Flush();
        }
        WriteSourceFile(file);
        // Later replacement searches see the name this file got.
        foldedNames.erase(foldedNames.find(FoldCase(listed)));
        foldedNames.insert(FoldCase(file.name));
    }
    console::WriteLine();
}

}  // namespace morlo::output
