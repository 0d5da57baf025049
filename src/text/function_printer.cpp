#include "text/function_printer.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <utility>

#include "decompiler/decompiler_state.h"
#include "image/image.h"
#include "image/slot_table.h"
#include "text/direct_print.h"
#include "text/indent.h"
#include "text/literal.h"
#include "text/node.h"
#include "text/out_file.h"
#include "text/statement_limits.h"

namespace morlo::text {
namespace {

Node* NodeAt(std::int64_t slot) {
    if (slot < 0 || static_cast<std::uint64_t>(slot) >= image::slotNodes.size()) return nullptr;
    return image::slotNodes[static_cast<std::size_t>(slot)];
}

std::string_view BuiltinParameterText(std::uint8_t size) { return size == 1 ? "arg" : "vector"; }

// Without a definition to declare, a parameter is written the way a builtin's is.
std::int64_t WriteUndefinedParameter(std::uint8_t size) {
    Write(BuiltinParameterText(size));
    return size == 1 ? 1 : 3;
}

// Where the locals scan goes on from each slot. Once translation is over no slot gains a node
// and no node loses its declared mark, so a slot found holding nothing to declare is passed
// over by every later scan: many functions over one huge range of slots then cost about one
// step per slot in all, not one per slot and function. Slot numbers fit 32 bits, and the
// table is filled once, not cleared first: it has an entry for every global.
std::unique_ptr<std::uint32_t[]> localScanNext;
std::size_t localScanSize = 0;

std::int64_t NextLocalCandidate(std::int64_t s) {
    const std::size_t size = static_cast<std::size_t>(image::NumGlobals()) + 1;
    if (localScanSize != size) {
        localScanNext = std::make_unique_for_overwrite<std::uint32_t[]>(size);
        std::iota(localScanNext.get(), localScanNext.get() + size, std::uint32_t{0});
        localScanSize = size;
    }
    auto candidate = static_cast<std::uint32_t>(s);
    while (localScanNext[candidate] != candidate) candidate = localScanNext[candidate];
    for (auto at = static_cast<std::uint32_t>(s); at != candidate;) at = std::exchange(localScanNext[at], candidate);
    return candidate;
}

void WriteLocals(const image::FunctionRecord& record, std::int64_t slot) {
    const std::int64_t end = std::min<std::int64_t>(std::int64_t{record.paramStart} + record.localCount,
                                                    image::NumGlobals());
    for (std::int64_t s = std::max<std::int64_t>(slot, 0); s < end && (s = NextLocalCandidate(s)) < end;) {
        Node* node = NodeAt(s);
        if (image::GlobalWord(s) != 0 || node == nullptr || node->mark == kDeclaredMark) {
            localScanNext[s] = static_cast<std::uint32_t>(s + 1);
            ++s;
            continue;
        }
        Write("\tlocal ");
        s += node->Declare();
        WriteLine(";");
    }
}

// Measured first, the statement stops the run before it is written if it is beyond the limits.
template <bool kMeasureFirst>
void WriteStatementLine(Node& statement) {
    needsSemicolon = true;
    statement.Indent();
    if constexpr (kMeasureFirst) StatementMeasure::Check(statement);
    statement.Print();
    if (needsSemicolon) WriteLine(";");
}

// Printing straight into the buffer first saves measuring most statements: 7 to 13% of a
// nodogs run.
void WriteStatements(std::span<Node* const> statements) {
    indentDepth = 1;
    while (!statements.empty()) {
        statements = statements.subspan(DirectPrint::WriteWhileItFits(statements, WriteStatementLine<false>));
        if (statements.empty()) break;
        WriteStatementLine<true>(*statements.front());
        statements = statements.subspan(1);
    }
}

}  // namespace

void ResetLocalScan() {
    localScanNext.reset();
    localScanSize = 0;
}

std::int64_t WriteFunctionHeader(std::size_t number) {
    const image::FunctionRecord record = image::functionRecords[number];
    Write(image::TypeName(image::functionRecords.ReturnType(number)));
    Write("(");
    std::int64_t s = record.paramStart;
    for (int i = 1; i <= record.EffectiveParamCount(); ++i) {
        if (s > record.paramStart) Write(", ");
        const std::uint8_t size = record.paramSizes[i - 1];
        if (record.firstStatement > 0) {
            Node* node = NodeAt(s);
            s += node ? node->Declare() : WriteUndefinedParameter(size);
        } else {
            Write(BuiltinParameterText(size));
            s += 1;
        }
    }
    Write(") ");
    WriteEscapedString(record.nameOffset);
    return s;
}

void WriteFunctionBody(std::size_t number, std::int64_t slot) {
    const image::FunctionRecord record = image::functionRecords[number];
    if (record.IsBuiltin()) {
        WriteLine(" = #" + std::to_string(-std::int64_t{record.firstStatement}) + ";");
        WriteLine();
        return;
    }
    Write(" = ");
    decompiler::StatementNodes none;
    auto& lists = decompiler::bodyLists;
    decompiler::StatementNodes& statements = number < lists.size() ? lists[number] : none;
    // A leading frame statement becomes the header's bracket and leaves the list for good.
    if (!statements.empty() && statements.front()->EmitAsFrameHeader()) statements = statements.subspan(1);
    WriteLine();
    WriteLine("{");
    WriteLocals(record, slot);
    WriteStatements(statements);
    WriteLine("};");
    WriteLine();
}

}  // namespace morlo::text
