#include "decompiler/translator.h"

#include <string>

#include "decompiler/block_stack.h"
#include "decompiler/decompiler_state.h"
#include "decompiler/instruction_table.h"
#include "decompiler/operand.h"
#include "decompiler/translation_context.h"
#include "image/image.h"
#include "platform/console.h"
#include "platform/failure.h"

namespace morlo::decompiler {
namespace {

using text::MakeNode;

// Function records may share code and run on into the code after them, so a statement can be
// translated over and over: a run may do this much work per statement the image file can hold.
constexpr std::int64_t kWorkPerFileStatement = 4;

using Statement = image::Statement;

void TranslateOperator(const Statement& s, bool swapped) {
    const OpcodeRow& row = RowOf(s.op);
    auto* node = MakeNode<text::BinaryNode>(row.result);
    node->opIndex = row.opIndex;
    node->left = ResolveOperand(swapped ? s.b : s.a, row.a);
    node->right = ResolveOperand(swapped ? s.a : s.b, row.b);
    BindResult(node, s.c);
}

void TranslateCompoundStore(const Statement& s) {
    const OpcodeRow& row = RowOf(s.op);
    auto* node = MakeNode<text::BinaryNode>(row.result);
    node->opIndex = row.opIndex;
    node->left = ResolveOperand(s.b, row.result);
    node->right = ResolveOperand(s.a, row.result);
    currentBody.Append(node);
    RebindSource(node, s.a);
}

void TranslateReturn(const Statement& s) {
    auto* node = MakeNode<text::ReturnNode>(image::kFloat);
    if (s.a != 0) node->value = ResolveOperand(s.a, image::kFloat);
    currentBody.Append(node);
}

void TranslateNot(const Statement& s) {
    auto* node = MakeNode<text::NotNode>(image::kFloat);
    node->operand = ResolveOperand(s.a, NotType(s.op));
    BindResult(node, s.c);
}

void TranslateLogic(const Statement& s) {
    auto* node = MakeNode<text::BinaryNode>(image::kFloat);
    node->opIndex = RowOf(s.op).opIndex;
    node->left = ResolveOperand(s.a, image::kFloat);
    node->right = ResolveOperand(s.b, image::kFloat);
    BindResult(node, s.c);
}

void TranslateIndex(const Statement& s) {
    const std::uint8_t type = s.op == 80 ? image::kFloat : image::kVector;
    SlotEntry(s.a);  // an array slot past the globals stops the run here
    NoteArrayGlobal(s.a);
    auto* node = MakeNode<text::IndexNode>(type);
    node->opIndex = RowOf(s.op).opIndex;
    node->left = ResolveOperand(s.a, type);
    node->right = ResolveOperand(s.b, image::kFloat);
    BindResult(node, s.c);
}

void TranslateState(const Statement& s) {
    auto* node = MakeNode<text::FrameNode>(image::kVoid);
    node->frame = SlotWord(s.a);
    node->thinkFunction = static_cast<std::uint32_t>(FunctionNumber(SlotWord(s.b)));
    currentBody.Append(node);
}

void FinishCall(text::CallNode* call) {
    currentBody.Append(call);
    SlotEntry(1) = call;
}

void TranslateCall(const Statement& s) {
    auto* call = MakeNode<text::CallNode>(image::kVoid);
    currentCall = call;
    call->callee = ResolveOperand(s.a, image::kFunction);
    call->SetArgCount(static_cast<std::uint8_t>(s.op - 51));
    text::VariableNode* callee = AsVariable(SlotEntry(s.a));
    const std::int32_t function = static_cast<std::int32_t>(SlotWord(s.a));
    if (callee != nullptr && callee->valueType == image::kFunction && function > 0) {
        const std::size_t number = FunctionNumber(function);
        const image::FunctionRecord record = image::functionRecords[number];
        call->valueType = image::functionRecords.ReturnType(number);
        for (int i = 1; i <= call->argCount; ++i) {
            const std::uint8_t type = record.paramSizes[i - 1] == 3 ? image::kVector : image::kFloat;
            call->args[i - 1] = ResolveOperand(ArgumentSlot(i), type);
        }
    } else {
        for (int i = 1; i <= call->argCount; ++i) call->args[i - 1] = ResolveOperand(ArgumentSlot(i), 0);
    }
    for (int i = 1; i <= call->argCount; ++i) SlotEntry(3 * i + 1) = nullptr;
    FinishCall(call);
}

struct PseudoCall {
    const char* text;
    std::uint8_t calleeType;
    std::uint8_t argCount;
};

PseudoCall PseudoCallOf(std::uint16_t opcode) {
    if (opcode == 87) return {"#SetNextThink", image::kFloat, 2};
    if (opcode <= 94) return {"#Random", image::kFloat, static_cast<std::uint8_t>(opcode - 92)};
    return {"#VectorRandom", image::kVector, static_cast<std::uint8_t>(opcode - 95)};
}

void TranslatePseudoCall(const Statement& s) {
    const PseudoCall kind = PseudoCallOf(s.op);
    auto* call = MakeNode<text::CallNode>(image::kFloat);
    currentCall = call;
    call->callee = MakeNode<text::NamedNode>(kind.calleeType, kind.text);
    call->SetArgCount(kind.argCount);
    const std::uint16_t operands[] = {s.a, s.b};
    for (int i = 0; i < kind.argCount; ++i) call->args[i] = ResolveOperand(operands[i], image::kFloat);
    FinishCall(call);
}

// Carries out one statement; answers false at the end of the function.
bool TranslateStatement(const Statement& s) {
    switch (GroupOf(s.op)) {
        case Group::kEnd:
            if (blockStack.AnyOpen()) throw ProgramBreak();
            return false;
        case Group::kOperator: TranslateOperator(s, false); break;
        case Group::kSwappedOperator: TranslateOperator(s, true); break;
        case Group::kCompoundStore: TranslateCompoundStore(s); break;
        case Group::kStore: Store(s.a, s.b); break;
        case Group::kReturn: TranslateReturn(s); break;
        case Group::kNot: TranslateNot(s); break;
        case Group::kIf: blockStack.JumpIfTrue(); break;
        case Group::kIfNot: blockStack.JumpIfFalse(); break;
        case Group::kGoto: blockStack.Jump(); break;
        case Group::kCall: TranslateCall(s); break;
        case Group::kState: TranslateState(s); break;
        case Group::kLogic: TranslateLogic(s); break;
        case Group::kIndex: TranslateIndex(s); break;
        case Group::kPseudoCall: TranslatePseudoCall(s); break;
        case Group::kUnsupported: throw ProgramBreak();
    }
    return true;
}

// Writes "number/last procedures decompiled", the number right-aligned in five columns.
void WriteProgress(std::size_t number, std::size_t count) {
    std::string line = std::to_string(number);
    if (line.size() < 5) line.insert(0, 5 - line.size(), ' ');
    line += "/" + std::to_string(count - 1) + " procedures decompiled";
    console::WriteLine(line);
}

}  // namespace

void TranslateFunction(std::size_t number) {
    const image::FunctionRecord record = image::functionRecords[number];
    if (record.IsBuiltin()) {
        bodyLists.emplace_back();
        return;
    }
    currentBody.Clear();
    statementCounter = 0;
    blockStack.Reset();
    for (;;) {
        SpendTranslationWork(1);
        currentStatement = image::ReadStatement(std::int64_t{record.firstStatement} + statementCounter);
        if (!TranslateStatement(currentStatement)) break;
        ++statementCounter;
        blockStack.CloseEnded();
    }
    // No file prints a function that names none, so its statements need no list.
    if (image::NamesNoSourceFile(record))
        bodyLists.emplace_back();
    else
        bodyLists.emplace_back(currentBody.Take());
}

void DecompileAll() {
    console::WriteLine("Decompiling " + image::inputPath + "...");
    SetTranslationAllowance(kWorkPerFileStatement * (image::inputStream.Size() / 8));
    const std::size_t count = image::functionRecords.Size();
    // One entry per function: grown one by one, the list would be copied over and over.
    bodyLists.reserve(count);
    bodyLists.emplace_back();  // function 0 is never translated
    // Room for a function of every statement in the file, made once: grown as functions grew,
    // the list was copied over and over (long-function x100: 22.0k to 16.1k page faults). A
    // statement lists at most itself and the end of the block it opens. Room no function fills
    // is never touched and takes no memory.
    currentBody.Reserve(2 * static_cast<std::size_t>(image::StatementsInFile()));
    for (std::size_t number = 0; number < count; ++number) {
        if (number >= 1) TranslateFunction(number);
        if (number + 1 == count || number % 100 == 0) WriteProgress(number, count);
    }
    console::WriteLine();
}

}  // namespace morlo::decompiler
