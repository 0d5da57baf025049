#include "recovery/printer.h"

#include <algorithm>
#include <bit>
#include <string>
#include <unordered_set>

#include "platform/opcodes.h"
#include "recovery/literals.h"
#include "recovery/operations.h"

namespace morlo::recovery {
namespace {

// Whether code stores into any word of the definition.
bool IsWrittenAnywhere(const Catalog& catalog, std::uint32_t def) {
    const std::uint32_t slot = catalog.Slot(def);
    for (std::uint32_t k = 0; k < SizeOf(catalog.Type(def)); ++k)
        if (catalog.IsWritten(slot + k)) return true;
    return false;
}

// qcc's binding strengths; operators of the same group associate to the left in both compilers.
enum class Group : std::uint8_t { kMultiply, kBits, kAdd, kCompare, kLogic };

// FTE's operators by their text: its opcodes come in no order of strength.
Group FteGroupOf(std::string_view text) {
    if (text == "*" || text == "/") return Group::kMultiply;
    if (text == "+" || text == "-") return Group::kAdd;
    if (text == "&&" || text == "||") return Group::kLogic;
    if (text == "&" || text == "|" || text == "^" || text == "<<" || text == ">>") return Group::kBits;
    return Group::kCompare;
}

Group GroupOf(std::uint32_t op) {
    if (op >= 105) return FteGroupOf(platform::FindOpcode(op) ? platform::FindOpcode(op)->operatorText : "");
    if (op <= 5) return Group::kMultiply;
    if (op <= 9) return Group::kAdd;
    if (op <= 23) return Group::kCompare;
    if (op <= 63) return Group::kLogic;
    return Group::kBits;
}

int Priority(Group g) {
    switch (g) {
        case Group::kMultiply:
        case Group::kBits: return 2;
        case Group::kAdd: return 3;
        case Group::kCompare: return 4;
        case Group::kLogic: return 6;
    }
    return 6;
}

// Whether `child` reads the same without parentheses under `parent` in qcc and in fteqcc,
// whose operator strengths differ for the bit and logic operators.
bool BindsWithoutParentheses(std::uint32_t child, std::uint32_t parent, bool left) {
    const Group c = GroupOf(child);
    const Group p = GroupOf(parent);
    if (c == Group::kBits || p == Group::kBits) return false;
    if (p == Group::kLogic) return c != Group::kLogic || (left && child == parent);
    if (Priority(c) < Priority(p)) return true;
    return left && c == p && c != Group::kCompare;
}

std::string UnnamedParameter(std::size_t k) { return "p" + std::to_string(k); }

std::string_view OperatorText(std::uint32_t op) {
    const auto info = platform::FindOpcode(op);
    return info ? info->operatorText : "?";
}

constexpr std::uint32_t kGlobalAddress = 143;

// `++` for an ADD, `--` for a SUB.
std::string_view StepOperator(std::uint32_t op) { return OperatorText(op) == "+" ? "++" : "--"; }

void Indent(int depth, std::string& out) { out.append(static_cast<std::size_t>(depth), '\t'); }

// hcc spells setting and clearing bits `(+)` and `(-)`, fteqcc `|=` and `&~=`.
std::string_view CompoundOperator(std::uint32_t op, Dialect dialect) {
    const bool fte = dialect == Dialect::kFte;
    if (op == 88 || op == 89) return fte ? "|=" : "(+)";
    if (op == 90 || op == 91) return fte ? "&~=" : "(-)";
    return OperatorText(op);
}

// Debian's fteqcc's assembler knows some of FTE's instructions by older names.
std::string_view AssemblerName(std::uint32_t op) {
    struct OlderName {
        std::uint32_t op;
        std::string_view name;
    };
    // Debian's fteqcc's assembler knows these by older names.
    static constexpr OlderName kOlderNames[] = {
        {20, "LE"},          {21, "GE"},          {22, "LT"},          {23, "GT"},           {24, "INDIRECT_F"},
        {25, "INDIRECT_V"},  {26, "INDIRECT_S"},  {27, "INDIRECT_E"},  {28, "INDIRECT_FI"},  {29, "INDIRECT_FU"},
        {62, "AND"},         {63, "OR"},          {67, "MULSTORE_V"},  {69, "MULSTOREP_V"},  {88, "BITSET_F"},
        {89, "BITSETP_F"},   {90, "BITCLR_F"},    {91, "BITCLRP_F"},   {122, "C_ITOF"},      {123, "C_FTOI"},
        {124, "CP_ITOF"},    {125, "CP_FTOI"},    {126, "INDIRECT"},   {136, "IFNOTS"},      {137, "IFS"},
        {140, "XOR_I"},      {143, "GET_POINTER"}, {144, "ARRAY_OFS"}, {153, "INDIRECT_P"}};
    for (const OlderName& older : kOlderNames)
        if (older.op == op) return older.name;
    return platform::FindOpcode(op)->name;
}

std::string_view BaseName(std::uint32_t base) {
    switch (base) {
        case kString: return "string";
        case kFloat: return "float";
        case kVector: return "vector";
        case kEntity: return "entity";
        case kFunction: return "void()";
        case kInteger: return "int";
        case kPointer: return "__variant*";  // what it points at, where nothing tells
        case kVariant: return "__variant";
        default: return "void";
    }
}

// An expression that no operator around it splits: a name, a field, a call or an element.
bool IsTerm(const Expr& e) {
    return e.kind == Expr::Kind::kSlot || e.kind == Expr::Kind::kFolded || e.kind == Expr::Kind::kField || e.kind == Expr::Kind::kCall ||
           e.kind == Expr::Kind::kRandom || e.kind == Expr::Kind::kIndex;
}

}  // namespace

// A damaged image can give a parameter the slot of the function that takes it; its type would
// never end.
bool Printer::Encloses(const EnclosingSignature* chain, const Signature& s) {
    for (; chain; chain = chain->outer)
        if (chain->signature == &s) return true;
    return false;
}

void Printer::FunctionType(const Signature& s, std::string& out, const EnclosingSignature* outer) const {
    const EnclosingSignature self{&s, outer};
    if (s.result == kField) out += '.';
    // Nor a `*` in a function's result, and a variant result it copies into nothing: an int
    // keeps the word as it is.
    if (s.result == kField && s.resultFieldOf == kFunction && !Encloses(&self, signatures_.OfField(s.resultField)))
        FunctionType(signatures_.OfField(s.resultField), out, &self);
    else
        out += s.result == kPointer ? std::string_view("int") : BaseName(s.result == kField ? s.resultFieldOf : s.result);
    out += '(';
    if (s.varargs) {
        out += "...";
    } else {
        for (std::size_t k = 0; k < s.params.size(); ++k) {
            if (k) out += ", ";
            if (s.params[k] == kField) {
                out += '.';
                out += BaseName(s.fieldOf[k]);
            } else if (s.params[k] == kFunction && k < s.paramDefs.size() && s.paramDefs[k] != kNoIndex &&
                       !Encloses(&self, signatures_.OfGlobal(s.paramDefs[k]))) {
                // A function parameter takes what its calls pass and read.
                FunctionType(signatures_.OfGlobal(s.paramDefs[k]), out, &self);
            } else {
                // fteqcc reads no `*` in a parameter list; a variant takes any word.
                out += s.params[k] == kPointer ? std::string_view("__variant") : BaseName(s.params[k]);
            }
            out += ' ';
            out += k < s.names.size() && !s.names[k].empty() ? s.names[k] : UnnamedParameter(k);
        }
    }
    out += ')';
}

void Printer::TypeOf(std::uint32_t def, std::string& out) const {
    const std::uint32_t type = catalog_.Type(def);
    if (type == kFunction) return FunctionType(signatures_.OfGlobal(def), out);
    if (type == kPointer && catalog_.PointeeFieldOf(def) != kNoIndex) {
        TypeOf(catalog_.PointeeFieldOf(def), out);
        out += '*';
        return;
    }
    if (type == kPointer && catalog_.PointeeOf(def) != kVoid) {
        out += BaseName(catalog_.PointeeOf(def));
        out += '*';
        return;
    }
    if (type != kField) {
        out += BaseName(type);
        return;
    }
    const std::uint32_t fd = catalog_.FieldDefOf(def);
    if (fd == kNoIndex) {
        // What the fields set into it hold, where any is.
        const std::uint32_t held = signatures_.HeldFieldOf(def);
        out += '.';
        out += BaseName(held == kVoid ? kFloat : held);
        return;
    }
    const std::uint32_t valueType = program::TypeOf(catalog_.program().fieldDefs[fd]);
    if (valueType == kField) {
        out += "..float";  // the image keeps no type for what the field holds
        return;
    }
    out += '.';
    if (valueType == kFunction)
        FunctionType(signatures_.OfField(fd), out);
    else if (valueType == kPointer)
        out += "int";  // Debian's fteqcc declares no field of pointers; the code reaches it by assembler
    else
        out += BaseName(valueType);
}

// A parameter declared again as a local keeps the type its signature gives: what its callers
// tell of a field parameter's field.
void Printer::LocalType(const FunctionTree& tree, std::uint32_t def, std::string& out) const {
    const auto param = std::find(tree.params.begin(), tree.params.end(), def);
    const Signature& s = signatures_.OfGlobal(catalog_.DefOfFunction(catalog_.bodies()[tree.body].function));
    const auto k = static_cast<std::size_t>(param - tree.params.begin());
    if (param == tree.params.end() || k >= s.params.size() || s.params[k] != kField) return TypeOf(def, out);
    out += '.';
    out += BaseName(s.fieldOf[k]);
}

// What a field that the plain form keeps in a local holds, as the field or the call it is set
// from tells; float where neither does.
std::uint32_t Printer::HeldFieldType(const FunctionTree& tree, std::uint32_t temporary) const {
    for (const Expr& e : tree.exprs) {
        if (e.kind != Expr::Kind::kAssign || tree.exprs[e.left].temporary != temporary) continue;
        const Expr& value = tree.exprs[e.right];
        std::uint32_t held = kFloat;
        if (value.kind == Expr::Kind::kCall) {
            const Signature* callee = signatures_.CalleeSignature(tree, value.left);
            if (callee && callee->result == kField) held = callee->resultFieldOf;
        } else if (value.kind == Expr::Kind::kSlot && value.def != kNoIndex && catalog_.FieldDefOf(value.def) != kNoIndex) {
            held = program::TypeOf(catalog_.program().fieldDefs[catalog_.FieldDefOf(value.def)]);
        }
        if (held != kFloat && held != kField) return held;
    }
    return kFloat;
}

// False when no literal spells the value; what is written is then its nearest form.
bool Printer::Value(std::uint32_t type, std::uint32_t slot, std::string& out) const {
    const auto& program = catalog_.program();
    if (type == kString) return SpellString(program.String(program.Global(slot)), out);
    if (type == kInteger) {
        SpellInteger(static_cast<std::int32_t>(program.Global(slot)), out);
        return true;
    }
    if (type != kVector) return SpellFloat(program.GlobalFloat(slot), out);
    bool exact = true;
    out += '\'';
    for (std::uint32_t k = 0; k < 3; ++k) {
        if (k) out += ' ';
        exact = SpellFloat(program.GlobalFloat(slot + k), out) && exact;
    }
    out += '\'';
    return exact;
}

void Printer::WarnUnspelled(std::string_view what, std::string_view text) const {
    warnings_.push_back(std::string(what) + ": a value no literal spells, written as " + std::string(text));
}

// The value at `slot` of definition `def`'s type; a warning names the definition.
void Printer::NamedValue(std::uint32_t def, std::uint32_t slot, std::string& out) const {
    const std::size_t start = out.size();
    if (!Value(catalog_.Type(def), slot, out)) WarnUnspelled(names_.Of(def), std::string_view(out).substr(start));
}

// An immediate as the expression reads it: an int one that a float operation reads keeps its
// bits as a float literal.
void Printer::Literal(std::uint32_t def, std::uint32_t readAs, std::string& out) const {
    const std::size_t start = out.size();
    const std::uint32_t type = catalog_.Type(def);
    // An int immediate that no int operand reads, nor an int parameter, holds a float's bits.
    const bool floatBits = type == kInteger && readAs != kInteger && !catalog_.IsReadAsInteger(catalog_.Slot(def));
    if (!Value(floatBits ? kFloat : type, catalog_.Slot(def), out))
        WarnUnspelled("immediate at global " + std::to_string(catalog_.Slot(def)), std::string_view(out).substr(start));
}

// ` = {1, 2, 3}` when any element is set: hcc zeroes an array declared without one. A field
// array's elements are the offsets the compiler gives its fields.
void Printer::ArrayValues(std::uint32_t def, std::string& out) const {
    const std::uint32_t type = catalog_.Type(def);
    if (type == kField) return;
    const std::uint32_t size = SizeOf(type);
    bool set = false;
    for (std::uint32_t k = 0; k < catalog_.Extent(def); ++k) set = set || catalog_.program().Global(catalog_.Slot(def) + k) != 0;
    if (!set) return;
    out += " = {";
    for (std::uint32_t k = 0; k < catalog_.ArrayLength(def); ++k) {
        if (k) out += ", ";
        NamedValue(def, catalog_.Slot(def) + k * size, out);
    }
    out += '}';
}

// `type name`, or `result name(parameters)` where asked and for a function returning a field,
// which fteqcc reads only so.
void Printer::TypedName(std::uint32_t def, bool nameBeforeParameters, std::string& out) const {
    std::string type;
    TypeOf(def, type);
    const bool split =
        nameBeforeParameters || (catalog_.Type(def) == kFunction && ReadsOnlySplit(signatures_.OfGlobal(def)));
    NameInType(type, names_.Of(def), split, out);
}

void Printer::FunctionTypedName(std::uint32_t function, bool nameBeforeParameters, std::string& out) const {
    const Signature& signature = signatures_.OfFunction(function);
    std::string type;
    FunctionType(signature, type);
    NameInType(type, names_.OfFunction(catalog_, function), nameBeforeParameters || ReadsOnlySplit(signature), out);
}

// fteqcc reads a function returning a field or a function only as `result name(parameters)`.
bool Printer::ReadsOnlySplit(const Signature& s) { return s.result == kField || s.result == kFunction; }

// `type name`, or with the name before the parameters: `type name(params)`, the last group of
// parentheses, where a result that is a function has its own.
void Printer::NameInType(std::string_view type, std::string_view name, bool beforeParameters, std::string& out) {
    std::size_t open = std::string_view::npos;
    if (beforeParameters && type.ends_with(')')) {
        int depth = 0;
        for (open = type.size(); open-- > 0;) {
            depth += type[open] == ')' ? 1 : type[open] == '(' ? -1 : 0;
            if (depth == 0) break;
        }
    }
    out.append(type.substr(0, open));
    out += ' ';
    out += name;
    if (open != std::string_view::npos) out.append(type.substr(open));
}

void Printer::Declaration(std::uint32_t def, std::string& out) const {
    const std::uint32_t type = catalog_.Type(def);
    const std::size_t start = out.size();
    const bool valueType = type == kFloat || type == kVector || type == kString || type == kInteger;
    const bool saved = program::IsSaved(catalog_.program().globalDefs[def]);
    const bool constant = !saved && valueType && !IsVariableApart(def);
    const bool scalar = valueType && catalog_.dialect() != Dialect::kHexenC && catalog_.ArrayLength(def) == 0;
    // A variable that starts with a value (newer fteqcc's, or one kept apart from an equal
    // constant): `var` keeps it one.
    const bool startsWithValue = !constant && scalar && catalog_.IsInitialized(def);
    // One that code writes where the image left it unsaved, which fteqcc would take for a
    // constant and share with others of its value: `var` keeps it a variable of its own.
    const bool writtenConstant =
        constant && scalar && catalog_.RebuildSharesFloatConstants() && IsWrittenAnywhere(catalog_, def);
    const bool initialVariable = startsWithValue || writtenConstant;
    // Only a value in braces does fteqcc mark saved, as the image marks it; but Debian's fteqcc
    // crashes on an int's value in braces, which then stays unsaved.
    const bool braced = startsWithValue && saved && type != kInteger;
    if (initialVariable) out += "var ";
    TypedName(def, false, out);
    if (catalog_.ArrayLength(def) != 0) {
        out += '[';
        out += std::to_string(catalog_.ArrayLength(def));
        out += ']';
        ArrayValues(def, out);
        out += ";\n";
        return;
    }
    if (constant || initialVariable) {
        out += braced ? " = {" : " = ";
        NamedValue(def, catalog_.Slot(def), out);
        if (braced) out += '}';
    }
    // A function variable that starts as another function (an initialized local array's
    // element that newer fteqcc's accessor reads).
    if (const std::uint32_t held = catalog_.FunctionOf(def); held != kNoIndex && catalog_.DefOfFunction(held) != def) {
        out += " = ";
        out += names_.OfFunction(catalog_, held);
    }
    if (type == kFunction && signatures_.OfGlobal(def).guessed)
        out += ";  // type guessed: nothing in the image tells its parameters\n";
    else if (std::string_view(out).substr(start).starts_with(".."))
        out += ";  // type guessed: a field of fields, of float fields here\n";
    else
        out += ";\n";
}

// Debian's fteqcc at its defaults gives a float constant the slot of the first equal one: a
// float that keeps a slot of its own beside an equal constant is a variable (`var float x = 2;`).
bool Printer::IsVariableApart(std::uint32_t def) const {
    // Not in FTE's source, whose rebuild keeps such floats apart by itself.
    if (catalog_.Type(def) != kFloat || !catalog_.AtFteqccDefaults() || !catalog_.ByFteqcc() ||
        catalog_.dialect() == Dialect::kFte || catalog_.BodyAt(catalog_.Slot(def)) != kNoIndex || !catalog_.IsInitialized(def))
        return false;
    const std::uint32_t first = catalog_.FloatConstantSlot(catalog_.program().GlobalFloat(catalog_.Slot(def)));
    return first != kNoIndex && first != catalog_.Slot(def);
}

void Printer::UnionField(std::uint32_t def, std::string& out) const {
    std::string type;
    TypeOf(def, type);
    out.append(type, 1);
    out += ' ';
    out += names_.Of(def);
    out += ";\n";
}

// A slot whose name fteqcc dropped as nothing reads it; a value it starts with (one the
// engine reads) is kept by `var`.
void Printer::UnnamedSlot(std::uint32_t slot, std::size_t ordinal, std::string& out) const {
    std::string name = "unnamed_" + std::to_string(ordinal);
    while (names_.IsGlobal(name)) name += '_';
    if (catalog_.program().Global(slot) == 0) {
        out += "float " + name + ";\n";
        return;
    }
    out += "var float " + name + " = ";
    const std::size_t start = out.size();
    if (!Value(kFloat, slot, out)) WarnUnspelled(name, std::string_view(out).substr(start));
    out += ";\n";
}

void Printer::Builtin(std::uint32_t function, std::string& out) const {
    const std::string number = std::to_string(catalog_.program().functions[function].BuiltinNumber());
    const Signature& signature = signatures_.OfFunction(function);
    // hcc declares a builtin as `float name(float x) : n;`.
    const bool hexen = catalog_.dialect() == Dialect::kHexenC;
    FunctionTypedName(function, hexen, out);
    out += hexen ? " : " : " = #";
    out += number;
    out += ';';
    if (signature.guessed) out += "  // parameter types guessed from their sizes";
    out += '\n';
}

void Printer::Function(const FunctionTree& tree, std::string& out) const {
    const Body& body = catalog_.bodies()[tree.body];
    FunctionTypedName(body.function, false, out);
    out += " =";
    if (tree.frameOp != 0) {
        out += " [";
        if (FormOf(tree.frameOp) == Form::kState) {
            SpellFloat(catalog_.program().GlobalFloat(tree.frameSlot), out);
            out += ", ";
            out += names_.Of(catalog_.DefFor(tree.thinkSlot, kFunction));
        } else {
            const float last = catalog_.program().GlobalFloat(tree.thinkSlot);
            const bool up = catalog_.program().GlobalFloat(tree.frameSlot) <= last;
            out += up ? "++" : "--";
            out += tree.frameOp == 86 ? "(w) " : " ";
            SpellFloat(catalog_.program().GlobalFloat(tree.frameSlot), out);
            out += "..";
            SpellFloat(last, out);
        }
        out += ']';
    }
    out += "\n{\n";
    NameTemporaries(tree);
    Block(tree, tree.statements, 1, out);
    out += "};\n";
}

void Printer::Block(const FunctionTree& tree, const std::vector<Stmt>& statements, int depth, std::string& out) const {
    for (const Stmt& s : statements) Statement(tree, s, depth, out);
}

void Printer::Nested(const FunctionTree& tree, const std::vector<Stmt>& statements, int depth, std::string& out) const {
    Indent(depth, out);
    out += "{\n";
    // hcc reads `{}` as a block that must hold a statement; the empty one does.
    if (statements.empty() && catalog_.dialect() == Dialect::kHexenC) {
        Indent(depth + 1, out);
        out += ";\n";
    }
    Block(tree, statements, depth + 1, out);
    Indent(depth, out);
    out += "}\n";
}

void Printer::Noref(std::uint32_t def, std::string& out) const {
    if (def < namedOnlyByAssembly_.size() && namedOnlyByAssembly_[def]) out += "noref ";
}

bool Printer::WritesAssembly(const FunctionTree& tree, const Stmt& s) const {
    return s.kind == Stmt::Kind::kExpression &&
           (tree.exprs[s.expr].kind == Expr::Kind::kInstruction || IsUntypedCopy(tree, s.expr) ||
            IsStoreThroughNamedPointer(tree, s.expr));
}

void Printer::Statement(const FunctionTree& tree, const Stmt& s, int depth, std::string& out) const {
    Indent(depth, out);
    switch (s.kind) {
        case Stmt::Kind::kExpression:
            if (IsUntypedCopy(tree, s.expr) || IsStoreThroughNamedPointer(tree, s.expr)) {
                // fteqcc's assembler copies the words as they are.
                const Expr& e = tree.exprs[s.expr];
                const Expr& place = tree.exprs[e.left];
                const int operands[] = {e.right, place.kind == Expr::Kind::kDeref ? place.left : e.left};
                Assembly(tree, e.op, operands, out);
                out += ";\n";
                return;
            }
            Expression(tree, s.expr, out);
            out += ";\n";
            return;
        case Stmt::Kind::kReturn:
            if (s.expr < 0) {
                out += "return;\n";
                return;
            }
            out += "return ";
            Expression(tree, s.expr, out);
            out += ";\n";
            return;
        case Stmt::Kind::kLocal: {
            if (s.def == kNoIndex) {
                if (s.temporary != kNoIndex) {
                    const std::uint32_t type = tree.temporaries[s.temporary].type;
                    out += "local ";
                    if (type == kField) out += '.';
                    if (type == kFunction)
                        FunctionType(signatures_.OfTemporary(tree, s.temporary), out);
                    else
                        out += BaseName(type == kField ? HeldFieldType(tree, s.temporary) : type);
                    out += ' ';
                    out += temporaryNames_[s.temporary];
                    out += ";\n";
                } else {
                    out += "local float unused_" + std::to_string(s.slot - catalog_.bodies()[tree.body].firstSlot) + ";\n";
                }
                return;
            }
            if (s.components) {
                const std::string& x = names_.Of(s.def);
                const bool suffixed = catalog_.Name(s.def).ends_with("_x");
                out += "local vector " + x.substr(0, x.size() - (suffixed ? 2 : 0)) + ";\n";
                return;
            }
            out += "local ";
            Noref(s.def, out);
            LocalType(tree, s.def, out);
            out += ' ';
            out += names_.Of(s.def);
            if (catalog_.ArrayLength(s.def) != 0) {
                out += '[';
                out += std::to_string(catalog_.ArrayLength(s.def));
                out += ']';
                ArrayValues(s.def, out);
                out += ";\n";
                return;
            }
            // fteqcc gives a field-typed local a field of its own, which the local holds.
            const bool ownField = catalog_.Type(s.def) == kField && catalog_.FieldDefOf(s.def) != kNoIndex;
            if (catalog_.IsInitialized(s.def) && !ownField) {
                out += " = ";
                NamedValue(s.def, catalog_.Slot(s.def), out);
            }
            out += ";\n";
            return;
        }
        case Stmt::Kind::kBreak:
            out += "break;\n";
            return;
        case Stmt::Kind::kContinue:
            out += "continue;\n";
            return;
        case Stmt::Kind::kGoto:
            out += "goto ";
            Label(tree, s.label, out);
            out += ";\n";
            return;
        case Stmt::Kind::kLabel:
            out += ':';
            Label(tree, s.label, out);
            out += '\n';
            return;
        case Stmt::Kind::kWhile:
            // hcc compiles `while (1)` with its test; its `loop` has none.
            if (s.expr < 0 && catalog_.dialect() == Dialect::kHexenC) {
                out += "loop\n";
            } else if (s.expr < 0) {
                out += "while (1)\n";
            } else {
                Test(tree, s.expr, "while", "until", out);
                out += '\n';
            }
            Nested(tree, s.body, depth, out);
            return;
        case Stmt::Kind::kSwitch:
            out += "switch (";
            Expression(tree, s.expr, out);
            out += ")\n";
            Nested(tree, s.body, depth, out);
            return;
        case Stmt::Kind::kCase:
            if (s.expr < 0) {
                out += "default:\n";
                return;
            }
            out += "case ";
            Expression(tree, s.expr, out);
            if (s.last >= 0) {
                out += " .. ";
                Expression(tree, s.last, out);
            }
            out += ":\n";
            return;
        case Stmt::Kind::kFor:
            // The code before the loop is its own statements, so no first clause.
            out += "for (; ";
            Expression(tree, s.expr, out);
            out += "; ";
            Expression(tree, s.orElse.front().expr, out);
            out += ")\n";
            Nested(tree, s.body, depth, out);
            return;
        case Stmt::Kind::kDoWhile:
            out += "do\n";
            Nested(tree, s.body, depth, out);
            Indent(depth, out);
            Test(tree, s.expr, "while", "until", out);
            out += ";\n";
            return;
        case Stmt::Kind::kIf: {
            const Stmt* branch = &s;
            while (true) {
                Test(tree, branch->expr, "if", "if not", out);
                out += '\n';
                Nested(tree, branch->body, depth, out);
                if (branch->orElse.empty()) return;
                Indent(depth, out);
                if (branch->orElse.size() == 1 && branch->orElse.front().kind == Stmt::Kind::kIf) {
                    out += "else ";
                    branch = &branch->orElse.front();
                    continue;
                }
                out += "else\n";
                Nested(tree, branch->orElse, depth, out);
                return;
            }
        }
    }
}

// `keyword (expr)`; a test whose jump goes the other way is hcc's inverted keyword instead.
void Printer::Test(const FunctionTree& tree, int expr, const char* keyword, const char* inverted, std::string& out) const {
    const Expr& e = tree.exprs[expr];
    const bool invert = e.kind == Expr::Kind::kNot && e.op == kJumpNot;
    out += invert ? inverted : keyword;
    out += " (";
    Expression(tree, invert ? e.left : expr, out);
    out += ')';
}

// Numbered within the function, so that the rebuilt image gives the same names.
void Printer::Label(const FunctionTree& tree, std::uint32_t statement, std::string& out) const {
    out += "label_";
    out += std::to_string(statement - catalog_.bodies()[tree.body].firstStatement);
}

// `tmp1`, `tmp2`, ... in the order the function first uses them, unless a global or the
// function's own names take that name.
void Printer::NameTemporaries(const FunctionTree& tree) const {
    temporaryNames_.clear();
    if (tree.temporaries.empty()) return;
    std::unordered_set<std::string_view> own;
    for (const std::uint32_t p : tree.params)
        if (p != kNoIndex) own.insert(names_.Of(p));
    for (const Stmt& s : tree.statements)
        if (s.kind == Stmt::Kind::kLocal && s.def != kNoIndex) own.insert(names_.Of(s.def));
    std::size_t count = 0;
    for (const auto& temporary : tree.temporaries) {
        if (temporary.parameter != kNoIndex) {
            temporaryNames_.push_back(UnnamedParameter(temporary.parameter));
            continue;
        }
        std::string name = "tmp" + std::to_string(++count);
        while (own.contains(name) || names_.IsGlobal(name)) name += '_';
        temporaryNames_.push_back(std::move(name));
    }
}

void Printer::SlotText(const FunctionTree& tree, const Expr& e, std::string& out) const {
    if (e.temporary != kNoIndex) {
        static constexpr const char* kComponents[] = {"", "_y", "_z", "_x"};
        out += temporaryNames_[e.temporary];
        out += kComponents[e.op];
        return;
    }
    if (e.def == kNoIndex) {
        // The plain form's constants that no definition names.
        const std::size_t start = out.size();
        if (e.slot == 0)
            out += '0';
        else if (e.type == kFunction && catalog_.program().Global(e.slot) == 0)
            out += "__NULL__";
        else if (!Value(e.type, e.slot, out))
            WarnUnspelled("global " + std::to_string(e.slot), std::string_view(out).substr(start));
        return;
    }
    if ((catalog_.IsImmediate(e.def) && !names_.IsNamedImmediate(catalog_, e.def)) || IsForeignConstant(tree, e.def)) {
        Literal(e.def, e.type, out);
        return;
    }
    out += names_.Of(e.def);
    if (e.op == kFirstComponent)
        out += "_x";
    else if (e.slot != catalog_.Slot(e.def))
        out += e.slot == catalog_.Slot(e.def) + 1 ? "_y" : "_z";
}

void Printer::Assembly(const FunctionTree& tree, std::uint32_t op, std::span<const int> operands, std::string& out) const {
    out += "asm ";
    out += AssemblerName(op);
    for (const int operand : operands) {
        out += ' ';
        Expression(tree, operand, out);
    }
}

// A copy of a word, or of a vector's three, between names of which one is a pointer and the
// other not, or of types Debian's fteqcc does not assign to one another (the words of a
// struct that newer fteqcc copies through floats).
bool Printer::IsUntypedCopy(const FunctionTree& tree, int expr) const {
    const Expr& e = tree.exprs[expr];
    if (e.kind != Expr::Kind::kAssign || !platform::FindOpcode(e.op)) return false;
    const Expr& to = tree.exprs[e.left];
    const Expr& from = tree.exprs[e.right];
    if (to.kind != Expr::Kind::kSlot || from.kind != Expr::Kind::kSlot) return false;
    if ((to.type == kPointer) != (from.type == kPointer)) return true;
    const auto named = [](const Expr& slot) { return slot.def != kNoIndex || slot.temporary != kNoIndex; };
    const auto plain = [](std::uint32_t type) { return type != kVoid && type < kPointer; };
    return named(to) && named(from) && plain(to.type) && plain(from.type) && to.type != from.type;
}

// The address of a global that is no array, at no offset: `&g`, not an element of it.
bool Printer::AddressesWholeGlobal(const FunctionTree& tree, const Expr& e) const {
    if (e.op != kGlobalAddress) return false;
    const Expr& global = tree.exprs[e.left];
    const Expr& offset = tree.exprs[e.right];
    return global.kind == Expr::Kind::kSlot && global.def != kNoIndex && catalog_.ArrayLength(global.def) == 0 &&
           offset.kind == Expr::Kind::kSlot && offset.slot == 0;
}

// A store through a pointer that a name holds, which Debian's fteqcc reads only as a load
// from it (LOADP, which Quake's instructions lack).
bool Printer::IsStoreThroughNamedPointer(const FunctionTree& tree, int expr) const {
    const Expr& e = tree.exprs[expr];
    if (e.kind != Expr::Kind::kAssign || !platform::FindOpcode(e.op) || catalog_.dialect() == Dialect::kFte) return false;
    const Expr& place = tree.exprs[e.left];
    const Expr& value = tree.exprs[e.right];
    return place.kind == Expr::Kind::kDeref && place.right < 0 && tree.exprs[place.left].kind == Expr::Kind::kSlot &&
           value.kind == Expr::Kind::kSlot && (value.def != kNoIndex || value.temporary != kNoIndex);
}

// qcc lets a literal share another function's initialized local, which no name reaches from
// here; the literal finds that slot again.
bool Printer::IsForeignConstant(const FunctionTree& tree, std::uint32_t def) const {
    const std::uint32_t type = catalog_.Type(def);
    const std::uint32_t owner = catalog_.BodyAt(catalog_.Slot(def));
    return owner != kNoIndex && owner != tree.body && (type == kFloat || type == kVector || type == kString);
}

void Printer::Expression(const FunctionTree& tree, int expr, std::string& out) const {
    const Expr& e = tree.exprs[expr];
    switch (e.kind) {
        case Expr::Kind::kSlot:
            SlotText(tree, e, out);
            return;
        case Expr::Kind::kFolded: {
            const std::size_t start = out.size();
            if (!SpellFloat(std::bit_cast<float>(e.slot), out))
                WarnUnspelled("a value computed from constants", std::string_view(out).substr(start));
            return;
        }
        case Expr::Kind::kBinary:
            Operand(tree, e.left, e.op, true, out);
            out += ' ';
            out += OperatorText(e.op);
            out += ' ';
            Operand(tree, e.right, e.op, false, out);
            return;
        case Expr::Kind::kNot:
            Prefixed(tree, "!", e.left, out);
            return;
        case Expr::Kind::kField: {
            const bool call = tree.exprs[e.left].kind == Expr::Kind::kCall;
            const bool simple = call || tree.exprs[e.left].kind == Expr::Kind::kSlot ||
                                tree.exprs[e.left].kind == Expr::Kind::kField;
            // qcc reads `f().x` as a call that ends the term.
            Enclosed(tree, e.left, call || !simple, out);
            out += '.';
            // A field that an expression computes: `e.(fields[i])`.
            Enclosed(tree, e.right, tree.exprs[e.right].kind != Expr::Kind::kSlot, out);
            return;
        }
        case Expr::Kind::kCall: {
            const Expr::Kind k = tree.exprs[e.left].kind;
            Enclosed(tree, e.left, k != Expr::Kind::kSlot && k != Expr::Kind::kField, out);
            Arguments(tree, e, out);
            return;
        }
        case Expr::Kind::kAssign:
            Expression(tree, e.left, out);
            out += " = ";
            AssignedValue(tree, e.right, out);
            return;
        case Expr::Kind::kIndex:
            Expression(tree, e.left, out);
            if (AddressesWholeGlobal(tree, e)) return;
            out += '[';
            Expression(tree, e.right, out);
            out += ']';
            return;
        case Expr::Kind::kCompound:
            Expression(tree, e.left, out);
            out += ' ';
            out += CompoundOperator(e.op, catalog_.dialect());
            out += ' ';
            AssignedValue(tree, e.right, out);
            return;
        case Expr::Kind::kThinkTime:
            out += "thinktime ";
            Expression(tree, e.left, out);
            out += " : ";
            Expression(tree, e.right, out);
            return;
        case Expr::Kind::kInstruction:
            Assembly(tree, e.op, tree.Arguments(e), out);
            return;
        case Expr::Kind::kDeref:
            if (e.right < 0) {
                Prefixed(tree, "*", e.left, out);
                return;
            }
            Expression(tree, e.left, out);
            out += '[';
            Expression(tree, e.right, out);
            out += ']';
            return;
        case Expr::Kind::kConvert:
            Prefixed(tree, "(" + std::string(BaseName(e.type)) + ")", e.left, out);
            return;
        case Expr::Kind::kConditional:
            out += '(';
            ChoicePart(tree, tree.Arguments(e)[0], out);
            out += " ? ";
            ChoicePart(tree, e.left, out);
            out += " : ";
            ChoicePart(tree, e.right, out);
            out += ')';
            return;
        case Expr::Kind::kRandom:
            out += e.op >= kRandomVector0 ? "randomv" : "random";
            Arguments(tree, e, out);
            return;
        case Expr::Kind::kPostStep:
            Expression(tree, e.left, out);
            out += StepOperator(e.op);
            return;
        case Expr::Kind::kPreStep:
            out += StepOperator(e.op);
            Expression(tree, e.left, out);
            return;
    }
}

// `(a, b)`
void Printer::Arguments(const FunctionTree& tree, const Expr& e, std::string& out) const {
    out += '(';
    const std::span<const int> arguments = tree.Arguments(e);
    for (std::size_t a = 0; a < arguments.size(); ++a) {
        if (a) out += ", ";
        Expression(tree, arguments[a], out);
    }
    out += ')';
}

void Printer::Enclosed(const FunctionTree& tree, int expr, bool parenthesize, std::string& out) const {
    if (parenthesize) out += '(';
    Expression(tree, expr, out);
    if (parenthesize) out += ')';
}

// `!x` or a cast: the operand in parentheses unless it is a name, a field or a call. Debian's
// fteqcc casts the function of a call, not its result: `(int)(f(x))`.
void Printer::Prefixed(const FunctionTree& tree, std::string_view prefix, int operand, std::string& out) const {
    const Expr::Kind k = tree.exprs[operand].kind;
    const bool cast = prefix.starts_with('(');
    const bool atom = k == Expr::Kind::kSlot || k == Expr::Kind::kField || (k == Expr::Kind::kCall && !cast);
    out += prefix;
    Enclosed(tree, operand, !atom, out);
}

// qcc's and hcc's assignments bind tighter than `&&` and `||`.
void Printer::AssignedValue(const FunctionTree& tree, int expr, std::string& out) const {
    constexpr std::uint32_t kAddress = 30;
    const Expr& e = tree.exprs[expr];
    // A field's address kept in a name: `p = &e.f`; a global's or an element's: `p = &g`.
    if ((e.kind == Expr::Kind::kField && e.op == kAddress) || (e.kind == Expr::Kind::kIndex && e.op == kGlobalAddress))
        out += '&';
    Enclosed(tree, expr, e.kind == Expr::Kind::kBinary && GroupOf(e.op) == Group::kLogic, out);
}

void Printer::Operand(const FunctionTree& tree, int expr, std::uint32_t parentOp, bool left, std::string& out) const {
    const Expr& e = tree.exprs[expr];
    const bool binds = e.kind == Expr::Kind::kBinary && BindsWithoutParentheses(e.op, parentOp, left);
    Enclosed(tree, expr, !binds && !IsTerm(e), out);
}

// fteqcc's `?:` binds tighter than any operator: `a == b ? c : d` compares a with the choice.
void Printer::ChoicePart(const FunctionTree& tree, int expr, std::string& out) const {
    const Expr& e = tree.exprs[expr];
    Enclosed(tree, expr, !IsTerm(e) && e.kind != Expr::Kind::kConditional, out);
}

}  // namespace morlo::recovery
