#include "text/direct_print.h"

#include <algorithm>

#include "platform/fd_writer.h"
#include "text/indent.h"
#include "text/out_file.h"

namespace morlo::text {
namespace {

// A statement that fits the room visits about as many nodes as it writes bytes, unless many of
// them write nothing (empty names): those cannot keep an attempt going for long.
constexpr std::uint32_t kMaxVisits = 1u << 16;

}  // namespace

bool DirectPrint::active_ = false;
bool DirectPrint::gaveUp_ = false;
char* DirectPrint::cursor_ = nullptr;
char* DirectPrint::end_ = nullptr;
std::uint32_t DirectPrint::depth_ = 0;
std::uint32_t DirectPrint::visitsLeft_ = 0;

std::size_t DirectPrint::WriteWhileItFits(std::span<Node* const> statements, void (*writeLine)(Node&)) {
    const std::span<char> spare = outFile.SpareRoom();
    char* kept = spare.data();
    cursor_ = kept;
    end_ = cursor_ + std::min<std::uint64_t>(spare.size(), output_allowance::left);
    gaveUp_ = false;
    active_ = true;
    std::size_t written = 0;
    for (; written < statements.size(); ++written) {
        const std::uint8_t savedDepth = indentDepth;
        const bool savedSemicolon = needsSemicolon;
        depth_ = 1;
        visitsLeft_ = kMaxVisits;
        try {
            writeLine(*statements[written]);
        } catch (...) {
            GiveUp();
        }
        if (gaveUp_) {
            indentDepth = savedDepth;
            needsSemicolon = savedSemicolon;
            break;
        }
        kept = cursor_;
    }
    active_ = false;
    outFile.Keep(static_cast<std::size_t>(kept - spare.data()));
    return written;
}

void DirectPrint::GiveUp() {
    gaveUp_ = true;
    end_ = cursor_;
    visitsLeft_ = 0;
}

}  // namespace morlo::text
