#include "recovery/printer.h"

#include <bit>

#include "program/opcodes.h"
#include "recovery/literals.h"
#include "recovery/operations.h"

namespace morlo::recovery {
namespace {

// qcc's binding strengths; operators of the same group associate to the left in both compilers.
enum class Group : std::uint8_t { kMultiply, kBits, kAdd, kCompare, kLogic };

Group GroupOf(std::uint32_t op) {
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

std::string_view OperatorText(std::uint32_t op) {
    const auto info = program::FindOpcode(op);
    return info ? info->operatorText : "?";
}

void Indent(int depth, std::string& out) { out.append(static_cast<std::size_t>(depth), '\t'); }

// hcc spells setting and clearing bits `(+)` and `(-)`.
std::string_view CompoundOperator(std::uint32_t op) {
    if (op == 88 || op == 89) return "(+)";
    if (op == 90 || op == 91) return "(-)";
    return OperatorText(op);
}

}  // namespace

std::string Printer::BaseName(std::uint32_t base) const {
    switch (base) {
        case kString: return "string";
        case kFloat: return "float";
        case kVector: return "vector";
        case kEntity: return "entity";
        case kFunction: return "void()";
        default: return "void";
    }
}

std::string Printer::FunctionType(const Signature& s) const {
    std::string text = BaseName(s.result) + "(";
    if (s.varargs) {
        text += "...";
    } else {
        for (std::size_t k = 0; k < s.params.size(); ++k) {
            if (k) text += ", ";
            text += s.params[k] == kField ? "." + BaseName(s.fieldOf[k]) : BaseName(s.params[k]);
            text += ' ';
            text += k < s.names.size() ? s.names[k] : "p" + std::to_string(k);
        }
    }
    return text + ")";
}

std::string Printer::TypeOf(std::uint32_t def) const {
    const std::uint32_t type = catalog_.Type(def);
    if (type == kFunction) return FunctionType(signatures_.OfGlobal(def));
    if (type != kField) return BaseName(type);
    const std::uint32_t fd = catalog_.FieldDefOf(def);
    if (fd == kNoIndex) return ".float";
    const std::uint32_t valueType = program::TypeOf(catalog_.program().fieldDefs[fd]);
    if (valueType == kField) return "..float";  // the image keeps no type for what the field holds
    return "." + (valueType == kFunction ? FunctionType(signatures_.OfField(fd)) : BaseName(valueType));
}

std::string Printer::Value(std::uint32_t type, std::uint32_t slot, std::string_view what) const {
    const auto& program = catalog_.program();
    std::string text;
    bool exact = true;
    if (type == kString) {
        exact = SpellString(program.String(program.Global(slot)), text);
    } else if (type == kVector) {
        text += '\'';
        for (std::uint32_t k = 0; k < 3; ++k) {
            if (k) text += ' ';
            exact = SpellFloat(program.GlobalFloat(slot + k), text) && exact;
        }
        text += '\'';
    } else {
        exact = SpellFloat(program.GlobalFloat(slot), text);
    }
    if (!exact) warnings_.push_back(std::string(what) + ": a value no literal spells, written as " + text);
    return text;
}

std::string Printer::Literal(std::uint32_t def) const {
    return Value(catalog_.Type(def), catalog_.Slot(def), "immediate at global " + std::to_string(catalog_.Slot(def)));
}

// ` = {1, 2, 3}` when any element is set: hcc zeroes an array declared without one.
std::string Printer::ArrayValues(std::uint32_t def) const {
    const std::uint32_t type = catalog_.Type(def);
    const std::uint32_t size = SizeOf(type);
    bool set = false;
    for (std::uint32_t k = 0; k < catalog_.Extent(def); ++k) set = set || catalog_.program().Global(catalog_.Slot(def) + k) != 0;
    if (!set) return "";
    std::string text = " = {";
    for (std::uint32_t k = 0; k < catalog_.ArrayLength(def); ++k) {
        if (k) text += ", ";
        text += Value(type, catalog_.Slot(def) + k * size, names_.Of(def));
    }
    return text + "}";
}

std::string Printer::Declaration(std::uint32_t def) const {
    const std::uint32_t type = catalog_.Type(def);
    if (catalog_.ArrayLength(def) != 0)
        return TypeOf(def) + " " + names_.Of(def) + "[" + std::to_string(catalog_.ArrayLength(def)) + "]" +
               ArrayValues(def) + ";\n";
    std::string text = TypeOf(def) + " " + names_.Of(def);
    const bool constant = !program::IsSaved(catalog_.program().globalDefs[def]) &&
                          (type == kFloat || type == kVector || type == kString);
    if (constant) text += " = " + Value(type, catalog_.Slot(def), names_.Of(def));
    if (type == kFunction && signatures_.OfGlobal(def).guessed)
        text += ";  // type guessed: nothing in the image tells its parameters\n";
    else if (text.starts_with(".."))
        text += ";  // type guessed: a field of fields, of float fields here\n";
    else
        text += ";\n";
    return text;
}

std::string Printer::Unnamed(std::uint32_t def, std::size_t ordinal) const {
    const std::string name = "unnamed_" + std::to_string(ordinal);
    if (def == kNoIndex) return "float " + name + ";\n";
    return TypeOf(def) + " " + name + " = " + Value(catalog_.Type(def), catalog_.Slot(def), name) + ";\n";
}

std::string Printer::Builtin(std::uint32_t def, std::uint32_t function) const {
    const std::string number = std::to_string(catalog_.program().functions[function].BuiltinNumber());
    std::string text;
    if (catalog_.dialect() == Dialect::kHexenC) {
        // hcc declares a builtin as `float name(float x) : n;`.
        const std::string type = TypeOf(def);
        const std::size_t open = type.find('(');
        text = type.substr(0, open) + " " + names_.Of(def) + type.substr(open) + " : " + number + ";";
    } else {
        text = TypeOf(def) + " " + names_.Of(def) + " = #" + number + ";";
    }
    if (signatures_.OfGlobal(def).guessed) text += "  // parameter types guessed from their sizes";
    return text + "\n";
}

std::string Printer::Function(const FunctionTree& tree) const {
    const Body& body = catalog_.bodies()[tree.body];
    const std::uint32_t def = catalog_.DefOfFunction(body.function);
    std::string text = TypeOf(def) + " " + names_.Of(def) + " =";
    if (tree.frameOp != 0) {
        std::string frame;
        SpellFloat(catalog_.program().GlobalFloat(tree.frameSlot), frame);
        if (FormOf(tree.frameOp) == Form::kState) {
            text += " [" + frame + ", " + names_.Of(catalog_.DefFor(tree.thinkSlot, kFunction)) + "]";
        } else {
            const float last = catalog_.program().GlobalFloat(tree.thinkSlot);
            const bool up = catalog_.program().GlobalFloat(tree.frameSlot) <= last;
            text += std::string(" [") + (up ? "++" : "--") + (tree.frameOp == 86 ? "(w) " : " ") + frame + "..";
            SpellFloat(last, text);
            text += "]";
        }
    }
    text += "\n{\n";
    Block(tree, tree.statements, 1, text);
    return text + "};\n";
}

void Printer::Block(const FunctionTree& tree, const std::vector<Stmt>& statements, int depth, std::string& out) const {
    for (const Stmt& s : statements) Statement(tree, s, depth, out);
}

void Printer::Nested(const FunctionTree& tree, const std::vector<Stmt>& statements, int depth, std::string& out) const {
    Indent(depth, out);
    out += "{\n";
    Block(tree, statements, depth + 1, out);
    Indent(depth, out);
    out += "}\n";
}

void Printer::Statement(const FunctionTree& tree, const Stmt& s, int depth, std::string& out) const {
    Indent(depth, out);
    switch (s.kind) {
        case Stmt::Kind::kExpression:
            out += Expression(tree, s.expr) + ";\n";
            return;
        case Stmt::Kind::kReturn:
            out += s.expr < 0 ? "return;\n" : "return " + Expression(tree, s.expr) + ";\n";
            return;
        case Stmt::Kind::kLocal: {
            if (s.def == kNoIndex) {
                out += "local float unused_" + std::to_string(s.slot - catalog_.bodies()[tree.body].firstSlot) + ";\n";
                return;
            }
            if (s.components) {
                const std::string& x = names_.Of(s.def);
                const bool suffixed = catalog_.Name(s.def).ends_with("_x");
                out += "local vector " + x.substr(0, x.size() - (suffixed ? 2 : 0)) + ";\n";
                return;
            }
            out += "local " + TypeOf(s.def) + " " + names_.Of(s.def);
            if (catalog_.ArrayLength(s.def) != 0) {
                out += "[" + std::to_string(catalog_.ArrayLength(s.def)) + "]" + ArrayValues(s.def) + ";\n";
                return;
            }
            const std::uint32_t slot = catalog_.Slot(s.def);
            const std::uint32_t size = SizeOf(catalog_.Type(s.def));
            bool initialized = false;
            for (std::uint32_t k = 0; k < size; ++k) initialized = initialized || catalog_.program().Global(slot + k) != 0;
            if (initialized) out += " = " + Value(catalog_.Type(s.def), slot, names_.Of(s.def));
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
            out += "goto " + Label(tree, s.label) + ";\n";
            return;
        case Stmt::Kind::kLabel:
            out += ":" + Label(tree, s.label) + "\n";
            return;
        case Stmt::Kind::kWhile:
            out += "while (" + (s.expr < 0 ? std::string("1") : Expression(tree, s.expr)) + ")\n";
            Nested(tree, s.body, depth, out);
            return;
        case Stmt::Kind::kSwitch:
            out += "switch (" + Expression(tree, s.expr) + ")\n";
            Nested(tree, s.body, depth, out);
            return;
        case Stmt::Kind::kCase:
            out += s.expr < 0 ? std::string("default:\n") : "case " + Expression(tree, s.expr) + ":\n";
            return;
        case Stmt::Kind::kFor:
            // The code before the loop is its own statements, so no first clause.
            out += "for (; " + Expression(tree, s.expr) + "; " + Expression(tree, s.orElse.front().expr) + ")\n";
            Nested(tree, s.body, depth, out);
            return;
        case Stmt::Kind::kDoWhile:
            out += "do\n";
            Nested(tree, s.body, depth, out);
            Indent(depth, out);
            out += "while (" + Expression(tree, s.expr) + ");\n";
            return;
        case Stmt::Kind::kIf: {
            const Stmt* branch = &s;
            while (true) {
                out += "if (" + Expression(tree, branch->expr) + ")\n";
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

// Numbered within the function, so that the rebuilt image gives the same names.
std::string Printer::Label(const FunctionTree& tree, std::uint32_t statement) const {
    return "label_" + std::to_string(statement - catalog_.bodies()[tree.body].firstStatement);
}

std::string Printer::SlotText(const FunctionTree& tree, const Expr& e) const {
    if (e.def == kNoIndex) return "0";
    if (catalog_.IsImmediate(e.def) || IsForeignConstant(tree, e.def)) return Literal(e.def);
    return names_.Of(e.def);
}

// qcc lets a literal share another function's initialized local, which no name reaches from
// here; the literal finds that slot again.
bool Printer::IsForeignConstant(const FunctionTree& tree, std::uint32_t def) const {
    const std::uint32_t type = catalog_.Type(def);
    const std::uint32_t owner = catalog_.BodyAt(catalog_.Slot(def));
    return owner != kNoIndex && owner != tree.body && (type == kFloat || type == kVector || type == kString);
}

std::string Printer::Expression(const FunctionTree& tree, int expr) const {
    const Expr& e = tree.exprs[expr];
    switch (e.kind) {
        case Expr::Kind::kSlot:
            return SlotText(tree, e);
        case Expr::Kind::kBinary:
            return Operand(tree, e.left, e.op, true) + " " + std::string(OperatorText(e.op)) + " " +
                   Operand(tree, e.right, e.op, false);
        case Expr::Kind::kNot: {
            const Expr::Kind k = tree.exprs[e.left].kind;
            const std::string operand = Expression(tree, e.left);
            const bool atom = k == Expr::Kind::kSlot || k == Expr::Kind::kField || k == Expr::Kind::kCall;
            return "!" + (atom ? operand : "(" + operand + ")");
        }
        case Expr::Kind::kField: {
            const bool call = tree.exprs[e.left].kind == Expr::Kind::kCall;
            const bool simple = call || tree.exprs[e.left].kind == Expr::Kind::kSlot ||
                                tree.exprs[e.left].kind == Expr::Kind::kField;
            std::string left = Expression(tree, e.left);
            // qcc reads `f().x` as a call that ends the term.
            if (call || !simple) left = "(" + left + ")";
            return left + "." + Expression(tree, e.right);
        }
        case Expr::Kind::kCall: {
            const Expr::Kind k = tree.exprs[e.left].kind;
            std::string text = Expression(tree, e.left);
            if (k != Expr::Kind::kSlot && k != Expr::Kind::kField) text = "(" + text + ")";
            text += "(";
            for (std::size_t a = 0; a < e.args.size(); ++a) {
                if (a) text += ", ";
                text += Expression(tree, e.args[a]);
            }
            return text + ")";
        }
        case Expr::Kind::kAssign:
            return Expression(tree, e.left) + " = " + AssignedValue(tree, e.right);
        case Expr::Kind::kIndex:
            return Expression(tree, e.left) + "[" + Expression(tree, e.right) + "]";
        case Expr::Kind::kCompound:
            return Expression(tree, e.left) + " " + std::string(CompoundOperator(e.op)) + " " + AssignedValue(tree, e.right);
        case Expr::Kind::kThinkTime:
            return "thinktime " + Expression(tree, e.left) + " : " + Expression(tree, e.right);
        case Expr::Kind::kConditional:
            return "(" + Expression(tree, e.args[0]) + " ? " + Expression(tree, e.left) + " : " + Expression(tree, e.right) + ")";
        case Expr::Kind::kRandom: {
            std::string text = e.op >= kRandomVector0 ? "randomv(" : "random(";
            for (std::size_t a = 0; a < e.args.size(); ++a) {
                if (a) text += ", ";
                text += Expression(tree, e.args[a]);
            }
            return text + ")";
        }
    }
    return {};
}

// qcc's and hcc's assignments bind tighter than `&&` and `||`.
std::string Printer::AssignedValue(const FunctionTree& tree, int expr) const {
    const Expr& e = tree.exprs[expr];
    const std::string text = Expression(tree, expr);
    return e.kind == Expr::Kind::kBinary && GroupOf(e.op) == Group::kLogic ? "(" + text + ")" : text;
}

std::string Printer::Operand(const FunctionTree& tree, int expr, std::uint32_t parentOp, bool left) const {
    const Expr& e = tree.exprs[expr];
    const std::string text = Expression(tree, expr);
    if (e.kind == Expr::Kind::kBinary && BindsWithoutParentheses(e.op, parentOp, left)) return text;
    if (e.kind == Expr::Kind::kSlot || e.kind == Expr::Kind::kField || e.kind == Expr::Kind::kCall ||
        e.kind == Expr::Kind::kRandom || e.kind == Expr::Kind::kIndex)
        return text;
    return "(" + text + ")";
}

}  // namespace morlo::recovery
