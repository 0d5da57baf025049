// Decompiled source rebuilt by the compiler that made the image must give the same program,
// and decompiling that again the same text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "program/file_source.h"
#include "recovery/source_set.h"
#include "support/run_capture.h"

namespace morlo::recovery {
namespace {

namespace fs = std::filesystem;

bool RunIn(const fs::path& dir, const std::string& command) {
    const std::string line = "cd '" + dir.string() + "' && " + command + " > build.log 2>&1";
    return std::system(line.c_str()) == 0;
}

// id's qcc and Hexen II's hcc, built once from the shared sources; none when they are absent.
const std::optional<fs::path>& CompilersBuilt() {
    static test::TempDir bin;
    static const std::optional<fs::path> dir = []() -> std::optional<fs::path> {
        const fs::path script = fs::path(MORLO32_SHARED_DIR) / "compilers" / "build.sh";
        if (!fs::exists(script) || !RunIn(bin.Path(), "sh '" + script.string() + "' '" + bin.Path().string() + "'"))
            return std::nullopt;
        return bin.Path();
    }();
    return dir;
}

std::optional<fs::path> Qcc() {
    if (!CompilersBuilt()) return std::nullopt;
    return *CompilersBuilt() / "qcc";
}

std::optional<fs::path> Hcc() {
    if (!CompilersBuilt()) return std::nullopt;
    return *CompilersBuilt() / "hcc";
}

bool HasFteqcc() { return std::system("command -v fteqcc > /dev/null 2>&1") == 0; }

void WriteSources(const fs::path& dir, const SourceSet& set) {
    for (const auto& file : set.files) {
        const fs::path path = dir / file.path;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << file.text;
    }
}

program::Program Load(const fs::path& image) { return program::LoadProgram(program::FileSource(image.string())); }

std::string Text(const program::Program& p, std::int64_t offset) { return std::string(p.String(offset)); }

void ExpectSameCode(const program::Program& rebuilt, const program::Program& original) {
    ASSERT_EQ(rebuilt.statements.size(), original.statements.size());
    for (std::size_t i = 0; i < original.statements.size(); ++i) {
        const auto& x = rebuilt.statements[i];
        const auto& y = original.statements[i];
        ASSERT_TRUE(x.op == y.op && x.a == y.a && x.b == y.b && x.c == y.c) << "statement " << i;
    }
}

// Equal as programs: every record and word the same, strings compared by their text (a
// rebuild may lay out the string table differently).
void ExpectSameProgram(const program::Program& rebuilt, const program::Program& original) {
    EXPECT_EQ(rebuilt.crc, original.crc);
    EXPECT_EQ(rebuilt.entityFields, original.entityFields);
    ExpectSameCode(rebuilt, original);
    auto sameDefs = [&](const auto& xs, const auto& ys, const char* what) {
        ASSERT_EQ(xs.size(), ys.size()) << what;
        for (std::size_t i = 0; i < ys.size(); ++i)
            ASSERT_TRUE(xs[i].type == ys[i].type && xs[i].offset == ys[i].offset &&
                        Text(rebuilt, xs[i].nameOffset) == Text(original, ys[i].nameOffset))
                << what << " " << i << " " << Text(original, ys[i].nameOffset);
    };
    sameDefs(rebuilt.globalDefs, original.globalDefs, "global definition");
    sameDefs(rebuilt.fieldDefs, original.fieldDefs, "field definition");
    ASSERT_EQ(rebuilt.functions.size(), original.functions.size());
    for (std::size_t i = 0; i < original.functions.size(); ++i) {
        const auto& x = rebuilt.functions[i];
        const auto& y = original.functions[i];
        EXPECT_TRUE(x.firstStatement == y.firstStatement && x.parmStart == y.parmStart && x.locals == y.locals &&
                    x.paramCount == y.paramCount && x.paramSizes == y.paramSizes &&
                    Text(rebuilt, x.nameOffset) == Text(original, y.nameOffset) &&
                    Text(rebuilt, x.fileOffset) == Text(original, y.fileOffset))
            << "function " << Text(original, y.nameOffset);
    }
    ASSERT_EQ(rebuilt.globals.size(), original.globals.size());
    std::vector<bool> isString(original.globals.size(), false);
    for (const auto& d : original.globalDefs)
        if (program::TypeOf(d) == 1 && d.offset < isString.size()) isString[d.offset] = true;
    for (std::size_t g = 0; g < original.globals.size(); ++g) {
        if (isString[g])
            EXPECT_EQ(Text(rebuilt, rebuilt.globals[g]), Text(original, original.globals[g])) << "global " << g;
        else
            EXPECT_EQ(rebuilt.globals[g], original.globals[g]) << "global " << g;
    }
}

void ExpectSameFiles(const SourceSet& again, const SourceSet& first) {
    ASSERT_EQ(again.files.size(), first.files.size());
    for (std::size_t f = 0; f < first.files.size(); ++f) {
        EXPECT_EQ(again.files[f].path, first.files[f].path);
        EXPECT_EQ(again.files[f].text, first.files[f].text) << first.files[f].path;
    }
}

// Decompiles `image`, rebuilds it with `rebuild` and checks program and fixpoint; fteqcc must
// build Quake source as well.
void ExpectRoundTrip(const fs::path& image, const std::string& rebuild, bool quake = true) {
    const program::Program original = Load(image);
    const SourceSet first = DecompileProgram(original);
    ASSERT_FALSE(first.files.empty());
    EXPECT_EQ(first.files.front().path, "progs.src");
    test::TempDir dir;
    WriteSources(dir.Path(), first);
    ASSERT_TRUE(RunIn(dir.Path(), rebuild)) << test::ReadFile(dir.Path() / "build.log");
    const program::Program rebuilt = Load(dir.Path() / "progs.dat");
    ExpectSameProgram(rebuilt, original);
    ExpectSameFiles(DecompileProgram(rebuilt), first);
    if (quake && HasFteqcc()) {
        test::TempDir fte;
        WriteSources(fte.Path(), first);
        EXPECT_TRUE(RunIn(fte.Path(), "fteqcc")) << test::ReadFile(fte.Path() / "build.log");
    }
}

TEST(RoundTrip, TheSampleRebuildsByFteqccIntoTheSameProgram) {
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    ExpectRoundTrip(fs::path(MORLO32_SOURCE_DIR) / "examples/sample/progs.dat", "fteqcc -O0 -Tstandard");
}

TEST(RoundTrip, Quake106RebuildsByQccIntoTheSameProgram) {
    const fs::path source = fs::path(MORLO32_SHARED_DIR) / "qc/quake106";
    if (!Qcc() || !fs::exists(source)) GTEST_SKIP() << "no qcc or no Quake 1.06 source";
    test::TempDir build;
    fs::copy(source, build.Path(), fs::copy_options::recursive);
    const fs::path list = build.Path() / "progs.src";
    std::string text = test::ReadFile(list);
    text.replace(0, text.find('\n'), "progs.dat");
    std::ofstream(list, std::ios::binary) << text;
    ASSERT_TRUE(RunIn(build.Path(), Qcc()->string()));
    ExpectRoundTrip(build.Path() / "progs.dat", Qcc()->string());
}

// System definitions every small program starts with.
constexpr const char* kSystem = R"(entity self;
entity world;
float time;
void end_sys_globals;
.float health;
.vector origin;
.string netname;
.entity owner;
.void() think;
.float frame;
.float nextthink;
void end_sys_fields;
)";

struct SmallProgram {
    const char* name;
    const char* source;
};

// Between them every instruction qcc emits, every declaration form and kind of literal.
const SmallProgram kSmallPrograms[] = {
    {"arithmetic, comparisons, logic and parentheses", R"(
float a;
float b;
vector v;
vector w;
float() ops =
{
	local float r;
	local vector t;
	r = a * b;
	r = v * w;
	t = a * v;
	t = v * a;
	r = a / b;
	r = a + b;
	t = v + w;
	r = a - b;
	t = v - w;
	r = a == b;
	r = v == w;
	r = a != b;
	r = v != w;
	r = a <= b;
	r = a >= b;
	r = a < b;
	r = a > b;
	r = a && b;
	r = a || b;
	r = a & b;
	r = a | b;
	r = (a + b) * (a - b);
	r = a - (b - 1);
	r = a * b + a * b;
	r = (a | b) & 4;
	r = (a < b) == (b < a);
	r = a && b || a && b;
	r = !a;
	r = !v;
	r = !(a + b);
	r = (!a) + b;
	v_x = v_y * v_z;
	return r;
};
)"},
    {"strings, entities, functions, fields and pointers", R"(
.float() rate;
.vector(entity e, float f) aim;
string s;
vector v;
string t;
entity e;
void() nothing = { };
float(float x) twice = { return x * 2; };
void() twice2 = { };
void() refs =
{
	local float r;
	r = s == t;
	r = s != t;
	r = e == world;
	r = e != world;
	r = self.think == nothing;
	r = self.think != twice2;
	r = !s;
	r = !e;
	r = !self.think;
	r = self.health;
	v = self.origin;
	s = self.netname;
	e = self.owner;
	self.think = self.think;
	self.health = 1;
	self.origin = '1 2 3';
	self.netname = s;
	self.owner = e;
	self.think = nothing;
	self.rate = twice;
	self.origin_y = self.origin_x;
	t = s;
	e = self;
	r = self.rate();
	self.owner.owner.health = self.owner.health + 1;
	v = self.aim(self, 3);
	self.owner = self.owner.owner = e;
	self.health = self.frame = self.nextthink + 1;
};
)"},
    {"if, else, while, do-while, returns and calls", R"(
float n;
void(float x) use = #1;
float(float a, float b, float c, float d, float e, float f, float g, float h) eight = #2;
float() random = #3;
float() flow =
{
	local float i;
	if (n)
		use(1);
	if (n > 1)
		use(2);
	else
		use(3);
	if (n == 1)
		use(4);
	else if (n == 2)
		use(5);
	else
	{
		use(6);
		use(7);
	}
	while (i < 10)
	{
		i = i + 1;
		if (i == 5)
			return i;
	}
	do
	{
		i = i - 1;
		do
			i = i - 0.5;
		while (i > 3);
	} while (i > 0);
	while (n)
		while (i)
			i = 0;
	if (n)
	{
		while (i) i = 0;
	}
	local float late;
	late = eight(1, 2, 3, 4, 5, 6, 7, eight(8, 7, 6, 5, 4, 3, 2, 1));
	use(late + eight(1, 1, 1, 1, 1, 1, 1, 1) * 2);
	late = random() + random();
	random();
	if (n)
		return;
	return 0;
};
)"},
    {"frame functions", R"(
void() walk2;
void() walk1 = [0, walk2] { self.health = self.health - 1; };
void() walk2 = [1, walk1] { };
void() run1 = [2, run2] { };
void() run2 = [3, run1] { };
void() stand = [10.5, stand] { };
)"},
    {"constants and literals", R"(
float f1 = 0;
float f2 = 0.1;
float f3 = -3.75;
float f4 = 123456789;
float f5 = 0.000001;
float f6 = 16777217;
vector v1 = '0 0 0';
vector v2 = '-1 0.5 100';
float unset;
vector vunset;
string sunset;
void(string s) print = #1;
void() lit =
{
	print("plain");
	print("line\n");
	print("quote \" inside");
	print("");
	unset = 0.3 + -0.7 + 1048576.125;
	vunset = '1 -2 3.25' + '0.001 0.002 0.003';
	print("plain");
};
)"},
    {"locals between statements and parameters redeclared", R"(
void(vector org, vector dir) launch =
{
	local vector dir;
	dir = org + dir;
};
float(float x) later =
{
	x = x * 2;
	local float y;
	y = x + 1;
	local vector z;
	z = '1 1 1' * y;
	return z_x;
};
)"},
    {"initialized locals, a literal that is a local, any arguments", R"(
void(...) show = #3;
string(float f) ftos = #2;
float(float x) f =
{
	local float y = 5;
	local vector z = '1 2 3';
	y = y + x + 5;
	show(ftos(y), 2, z);
	show();
	return y;
};
)"},
    {"calls of every arity, fields and functions as values", R"(
..float which;
void(float a, float b, float c) c3 = #1;
void(float a, float b, float c, float d) c4 = #2;
void(float a, float b, float c, float d, float e) c5 = #3;
void(float a, float b, float c, float d, float e, float f) c6 = #4;
void(float a, float b, float c, float d, float e, float f, float g) c7 = #5;
void() first = { };
void() second = { };
void() calls =
{
	c3(1, 2, 3);
	c4(1, 2, 3, 4);
	c5(1, 2, 3, 4, 5);
	c6(1, 2, 3, 4, 5, 6);
	c7(1, 2, 3, 4, 5, 6, 7);
	health = frame;
	first = second;
	self.which = health;
	frame = self.which;
};
)"},
};

// Each program, after `system`, in one file `name`, built by `compiler` and round-tripped.
template <std::size_t N>
void ExpectSmallProgramsRoundTrip(const SmallProgram (&programs)[N], const char* system, const std::string& name,
                                  const fs::path& compiler, bool quake) {
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        test::TempDir build;
        std::ofstream(build.Path() / "progs.src") << "progs.dat\n" << name << "\n";
        std::ofstream(build.Path() / name) << system << program.source;
        ASSERT_TRUE(RunIn(build.Path(), compiler.string())) << test::ReadFile(build.Path() / "build.log");
        ExpectRoundTrip(build.Path() / "progs.dat", compiler.string(), quake);
    }
}

TEST(RoundTrip, SmallProgramsRebuildByQccIntoTheSameProgram) {
    if (!Qcc()) GTEST_SKIP() << "no qcc";
    ExpectSmallProgramsRoundTrip(kSmallPrograms, kSystem, "prog.qc", *Qcc(), true);
}

constexpr const char* kHexenSystem = R"(entity self;
float time;
void end_sys_globals;
.float health;
.float flags;
.vector origin;
.void() think;
.float nextthink;
void end_sys_fields;
void print(string s) : 1;
float counter;
vector offset = '1 2 3';
)";

// Hexen II's own instructions, and its first two arguments passed in the call.
const SmallProgram kHexenPrograms[] = {
    {"in-place operators, random and thinktime", R"(
void() grow = {
	counter += 2;
	counter -= 1;
	counter *= 3;
	counter /= 4;
	self.health += 5;
	self.health *= 2;
	offset *= 2;
	offset += '1 1 1';
	offset -= '1 1 1';
	counter (+) 8;
	counter (-) 1;
	self.flags (+) 4;
	self.flags (-) 4;
};
void() roll = {
	local float r;
	local vector v;
	r = random();
	r = random(10);
	r = random(5, 10);
	v = randomv();
	v = randomv('1 1 1');
	v = randomv('0 0 0', '1 1 1');
	r = random(2) + random();
	thinktime self : r;
};
)"},
    {"frame functions and frame cycles", R"(
void() run = [++ 1..8] { };
void() back = [-- 8..2] { };
void() shoot = [++(w) 0..5] { };
void() stand = [3, stand] { };
void() walk = [4 walk] { };
)"},
    {"arrays, read and left alone, global and local", R"(
float table[4] = {1, 2, 3, 4};
vector dirs[2] = {'1 0 0', '0 1 0'};
string names[3];
float after;
float(float i) pick = {
	local float sum[2];
	local vector v;
	v = dirs[i];
	after = table[i] + table[i + 1] + sum[0];
	return table[3];
};
)"},
    {"calls with arguments in the call and in parameters", R"(
void four(float a, float b, float c, vector d) : 2;
float(float x, float y) add = { return x + y; };
void() main = {
	local float q;
	four(1, 2, 3, '1 2 3');
	q = add(counter, add(2, 3));
	four(add(1, 2), q + 1, 3, self.origin);
	print("done");
};
)"},
};

TEST(RoundTrip, SmallHexen2ProgramsRebuildByHccIntoTheSameProgram) {
    if (!Hcc()) GTEST_SKIP() << "no hcc";
    ExpectSmallProgramsRoundTrip(kHexenPrograms, kHexenSystem, "prog.hc", *Hcc(), false);
}

TEST(RoundTrip, NamesFteqccReadsAsSyntaxAreRenamedAndBuild) {
    if (!Qcc() || !HasFteqcc()) GTEST_SKIP() << "no qcc or fteqcc";
    test::TempDir build;
    std::ofstream(build.Path() / "progs.src") << "progs.dat\nprog.qc\n";
    std::ofstream(build.Path() / "prog.qc") << kSystem
                                           << "float for;\nfloat for_;\nvoid() break = #6;\n"
                                              "void(float int) main = { for = int + for_; };\n";
    ASSERT_TRUE(RunIn(build.Path(), Qcc()->string()));
    const SourceSet set = DecompileProgram(Load(build.Path() / "progs.dat"));
    ASSERT_EQ(set.files.size(), 2u);
    const std::string& text = set.files[1].text;
    EXPECT_NE(text.find("float for__;\nfloat for_;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("void() break = #6;"), std::string::npos) << "a declaration alone keeps its name";
    EXPECT_NE(text.find("void(float int_) main"), std::string::npos) << text;
    EXPECT_EQ(set.warnings.size(), 2u);
    test::TempDir fte;
    WriteSources(fte.Path(), set);
    EXPECT_TRUE(RunIn(fte.Path(), "fteqcc")) << test::ReadFile(fte.Path() / "build.log");
}

// `program` after the system definitions, built in a scratch directory by `compiler`.
program::Program Built(const std::string& program, const std::string& compiler) {
    test::TempDir build;
    std::ofstream(build.Path() / "progs.src") << "progs.dat\nprog.qc\n";
    std::ofstream(build.Path() / "prog.qc") << kSystem << program;
    EXPECT_TRUE(RunIn(build.Path(), compiler)) << test::ReadFile(build.Path() / "build.log");
    return Load(build.Path() / "progs.dat");
}

// Decompiled source built by `compiler`.
program::Program Rebuilt(const SourceSet& set, const std::string& compiler) {
    test::TempDir dir;
    WriteSources(dir.Path(), set);
    EXPECT_TRUE(RunIn(dir.Path(), compiler)) << test::ReadFile(dir.Path() / "build.log");
    return Load(dir.Path() / "progs.dat");
}

void SetName(program::Program& p, std::string_view from, std::string_view to) {
    std::int64_t offset = -1;
    for (const auto& d : p.globalDefs)
        if (p.String(d.nameOffset) == to) offset = d.nameOffset;
    ASSERT_GE(offset, 0) << to;
    for (auto& d : p.globalDefs)
        if (p.String(d.nameOffset) == from) d.nameOffset = offset;
}

TEST(RoundTrip, GlobalsSharingANameAreRenamedApartAndAVectorsComponentsFollowIt) {
    if (!Qcc()) GTEST_SKIP() << "no qcc";
    program::Program original = Built("float aa;\nfloat ab;\nfloat ac;\nfloat ad;\nvector va;\nvector vb;\n"
                                      "void() main = { aa = ab; ac = ad; va_x = vb_y; vb = va; };\n",
                                      Qcc()->string());
    // An image whose other floats and second vector, with its components, repeat the first's names.
    for (const std::string suffix : {"", "_x", "_y", "_z"}) SetName(original, "vb" + suffix, "va" + suffix);
    for (const char* other : {"ab", "ac", "ad"}) SetName(original, other, "aa");
    const SourceSet set = DecompileProgram(original);
    ASSERT_EQ(set.files.size(), 2u);
    const std::string& text = set.files[1].text;
    // Past two underscores a number: however many share a name, each new one is found at once.
    EXPECT_NE(text.find("float aa;\nfloat aa_;\nfloat aa__;\nfloat aa__3;\nvector va;\nvector va_;\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\taa = aa_;\n\taa__ = aa__3;\n\tva_x = va__y;\n\tva_ = va;\n"), std::string::npos) << text;
    ExpectSameCode(Rebuilt(set, Qcc()->string()), original);
}

TEST(RoundTrip, ALocalNamedAsAnEarlierGlobalIsRenamedForQcc) {
    if (!Qcc() || !HasFteqcc()) GTEST_SKIP() << "no qcc or fteqcc";
    // fteqcc lets a local hide a global; qcc would take the global itself.
    const program::Program original = Built("float counter;\nvector dir;\nvector drift;\n"
                                            "void() main = { local float counter; local vector dir;\n"
                                            "counter = 1; dir_x = counter; drift = dir; };\n",
                                            "fteqcc -O0 -Tstandard");
    const SourceSet set = DecompileProgram(original);
    ASSERT_EQ(set.files.size(), 2u);
    const std::string& text = set.files[1].text;
    EXPECT_NE(text.find("\tlocal float counter_;\n\tlocal vector dir_;\n\tcounter_ = 1;\n\tdir__x = counter_;\n"),
              std::string::npos)
        << text;
    const program::Program rebuilt = Rebuilt(set, "fteqcc -O0 -Tstandard");
    ExpectSameCode(rebuilt, original);
    ExpectSameFiles(DecompileProgram(rebuilt), set);
    Rebuilt(set, Qcc()->string());
}

// An older fteqcc named a constant in the slot of a literal that one function met first: the
// name nothing reads in the source, and fteqcc would leave it out of the rebuild, so the source
// leaves it out already. With -O0 fteqcc keeps such names, and so does the source.
TEST(RoundTrip, AConstantNamedInALiteralsSlotIsLeftOutWhereFteqccLeavesItOut) {
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    const struct {
        const char* options;
        bool kept;
    } cases[] = {{"fteqcc", false}, {"fteqcc -O0 -Tstandard", true}};
    for (const auto& c : cases) {
        // fteqcc keeps the `_x`, `_y` and `_z` of a vector nothing reads, named.
        program::Program original = Built("float x;\nfloat unread = 7;\nvector spare = '1 2 3';\n"
                                          "void() f = { local float y; y = time; x = 3 * y; };\n"
                                          "void() main = { f(); x = 3; };\n",
                                          c.options);
        auto& defs = original.globalDefs;
        const auto literal = std::find_if(defs.begin(), defs.end(), [&](const program::Definition& d) {
            return original.String(d.nameOffset) == "IMMEDIATE" && original.Global(d.offset) == 0x40400000;  // 3.0
        });
        ASSERT_NE(literal, defs.end());
        defs.insert(literal + 1, {2, literal->offset, static_cast<std::int32_t>(original.strings.size())});
        original.strings += std::string("THREE") + '\0';
        const SourceSet set = DecompileProgram(original);
        ASSERT_EQ(set.files.size(), 2u);
        const std::string& text = set.files[1].text;
        EXPECT_EQ(text.find("THREE") != std::string::npos, c.kept) << c.options << "\n" << text;
        // What tells the two apart: -O0 keeps the name of a global nothing reads.
        EXPECT_EQ(text.find("float unread = 7;") != std::string::npos, c.kept) << text;
        if (!c.kept) ExpectSameFiles(DecompileProgram(Rebuilt(set, c.options)), set);
    }
}

// From its default level on fteqcc gives equal float constants and the literals of their value
// one slot, where an older fteqcc (as -Ono-dupconstdefs) kept them apart: the source names each
// constant at the first read of its value after its declaration and writes every other read as
// the literal, which both images give alike and fteqcc rebuilds alike. A constant declared
// between a function and one that allocates nothing stays before the second. -O0, rebuilt at
// -O0, keeps every name where the source read it.
TEST(RoundTrip, EqualFloatConstantsAreReadSoThatFteqccsSharedSlotGivesTheSameSourceAgain) {
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    const std::string program =
        "float g;\nvoid(float v) use = { g = v; };\nvoid() nothing;\nvoid() early = { use(2); use(0); use(1); };\n"
        "float TWO = 2;\nfloat DEUX = 2;\nfloat NONE = 0;\nfloat ONE = 1;\nvoid() nothing = { };\n"
        "vector SIZE = '4 5 6';\n"
        "void() later = {\n\tuse(DEUX); use(2); use(TWO); use(ONE); use(NONE); use(SIZE_x);\n"
        "\tswitch (g) { case NONE: use(3); break; case TWO: use(4); break; }\n\tuse(0);\n};\n";
    const std::string shared = "float ONE = 1;\n\nvoid() nothing =";
    const std::string byValue = "\tuse(TWO);\n\tuse(DEUX);\n\tuse(2);\n\tuse(ONE);\n\tuse(NONE);\n\tuse(SIZE_x);\n\tswitch (g)\n\t{\n"
                                "\t\tcase 0:\n\t\tuse(3);\n\t\tbreak;\n\t\tcase 2:\n";
    const std::string asRead = "\tuse(DEUX);\n\tuse(2);\n\tuse(TWO);\n\tuse(ONE);\n\tuse(NONE);\n\tuse(SIZE_x);\n\tswitch (g)\n\t{\n"
                               "\t\tcase 0:\n\t\tuse(3);\n\t\tbreak;\n\t\tcase TWO:\n";
    const struct {
        const char* build;
        const char* rebuild;
        const std::string& reads;
    } cases[] = {{"fteqcc -Ono-dupconstdefs", "fteqcc", byValue}, {"fteqcc", "fteqcc", byValue}, {"fteqcc -O0", "fteqcc -O0", asRead}};
    std::vector<std::string> texts;
    for (const auto& c : cases) {
        const SourceSet set = DecompileProgram(Built(program, c.build));
        ASSERT_EQ(set.files.size(), 2u);
        const std::string& text = set.files[1].text;
        EXPECT_NE(text.find(c.reads), std::string::npos) << c.build << "\n" << text;
        EXPECT_NE(text.find(shared), std::string::npos) << c.build << "\n" << text;
        ExpectSameFiles(DecompileProgram(Rebuilt(set, c.rebuild)), set);
        texts.push_back(text);
    }
    EXPECT_EQ(texts[0], texts[1]);
}

// fteqcc reads a vector literal from the first constant of its value, a literal's or a name's.
// An older fteqcc gave a literal a slot of its own past a constant of its value: the source
// names the constant there, which the rebuild reads again. A literal met first keeps its own.
TEST(RoundTrip, AVectorLiteralIsReadAsTheFirstConstantOfItsValue) {
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    program::Program original = Built("vector g;\nvoid(vector v, float f) use = { g = v * f; };\n"
                                      "void() early = { use('7 8 9', time); };\nvector SEVENS = '7 8 9';\nvector ONES = '1 2 3';\n"
                                      "vector SPARE = '5 5 5';\n"
                                      "void() later = { use(ONES, 1); use('1 2 3', 1); use('7 8 9', 1); use(SEVENS, 1); };\n",
                                      "fteqcc");
    auto& defs = original.globalDefs;
    const auto named = [&](std::string_view name) {
        return std::find_if(defs.begin(), defs.end(), [&](const program::Definition& d) { return original.String(d.nameOffset) == name; });
    };
    ASSERT_NE(named("ONES"), defs.end());
    ASSERT_NE(named("IMMEDIATE"), defs.end());
    ASSERT_NE(named("SPARE_x"), defs.end());
    // The slot fteqcc keeps for SPARE, which nothing reads, made the literal's.
    const std::uint32_t ones = named("ONES")->offset;
    const std::uint32_t literal = named("SPARE_x")->offset;
    for (std::uint32_t k = 0; k < 3; ++k) original.globals[literal + k] = original.globals[ones + k];
    const std::int32_t immediate = named("IMMEDIATE")->nameOffset;
    for (program::Definition& d : defs)
        if (original.String(d.nameOffset).starts_with("SPARE")) d = {3, literal, immediate};
    constexpr std::uint32_t kStoreVector = 32, kFirstParameter = 4;
    int reads = 0;
    for (auto& s : original.statements)
        if (s.op == kStoreVector && s.a == ones && s.b == kFirstParameter && ++reads == 2) s.a = literal;
    ASSERT_EQ(reads, 2);
    const SourceSet set = DecompileProgram(original);
    ASSERT_EQ(set.files.size(), 2u);
    const std::string& text = set.files[1].text;
    EXPECT_NE(text.find("\tuse(ONES, 1);\n\tuse(ONES, 1);\n\tuse('7 8 9', 1);\n\tuse(SEVENS, 1);\n"), std::string::npos)
        << text;
}

// fteqcc drops the name of a variable nothing reads but keeps its slot and the value it starts
// with, which the engine may read: the value stays.
TEST(RoundTrip, AVariableWhoseNameFteqccDroppedKeepsItsValue) {
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    const SourceSet set = DecompileProgram(Built("var float engine_mode = 2;\nfloat g;\nvoid() main = { g = 1; };\n", "fteqcc"));
    ASSERT_EQ(set.files.size(), 2u);
    const std::string& text = set.files[1].text;
    EXPECT_NE(text.find(" = 2;\nfloat g;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("var float unnamed_"), std::string::npos) << text;
    ExpectSameFiles(DecompileProgram(Rebuilt(set, "fteqcc")), set);
}

// Where an FTE image names globals that nothing reads (an older fteqcc kept them), Debian's
// fteqcc keeps the names only of `noref` ones; and it marks a variable that starts with a value
// saved, as the image does, only where the value is in braces.
TEST(RoundTrip, GlobalsNothingReadsKeepTheirNamesAndVariablesStaySaved) {
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    const program::Program original = Built("#pragma target fte\nnoref var float engine_mode = {2};\nnoref entity spare;\n"
                                            "noref string label = \"x\";\nnoref void() hook;\n"
                                            "var float start = {3};\nfloat g;\nvoid() main = { g = start; };\n",
                                            "fteqcc");
    const SourceSet set = DecompileProgram(original);
    ASSERT_EQ(set.files.size(), 2u);
    const std::string& text = set.files[1].text;
    for (const char* line : {"\nnoref var float engine_mode = {2};\n", "\nnoref entity spare;\n",
                             "\nnoref string label = \"x\";\n", "\nnoref void() hook;", "\nvar float start = {3};\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    const program::Program rebuilt = Rebuilt(set, "fteqcc");
    ExpectSameProgram(rebuilt, original);
    ExpectSameFiles(DecompileProgram(rebuilt), set);
}

// An image by an older fteqcc (or one told to keep more) holds what Debian's fteqcc drops: the
// source says what survives, so the rebuild decompiles into the same files.
TEST(RoundTrip, WhatFteqccDropsFromAnImageIsWrittenAsWhatSurvives) {
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    constexpr const char* kProgram = "float TRUE = 1;\nfloat UNUSED = 5;\nfloat level;\nvector spare;\n"
                                     "void(string s) dprint = #25;\n"
                                     "void(float f) counter = { level = f; };\n"
                                     "void() announce = { dprint(\"announced\\n\"); };\n"
                                     "void() grow = { level = level * TRUE; counter(level / TRUE + 0); };\n"
                                     "void() main = { local float n; n = time; announce(); grow(); counter(n + 1); };\n";
    const struct {
        const char* options;
        std::vector<const char*> written;
        std::vector<const char*> absent;
    } cases[] = {
        // A vector nothing names whole keeps only its components; a function's own literals
        // between its global and its body make no prototype.
        {"fteqcc", {"\nvector spare;\n", "\nvoid() announce =\n"}, {"spare_x", "void() announce;"}},
        {"fteqcc -Ono-constantarithmatic", {"\tlevel = level;\n\tcounter(level);\n"}, {"* TRUE", "/ TRUE"}},
        // Kept though nothing names it, the vector stays whole by `noref`.
        {"fteqcc -Ono-unreferenced", {"\nnoref vector spare;\n"}, {"UNUSED"}},
    };
    for (const auto& c : cases) {
        const SourceSet set = DecompileProgram(Built(kProgram, c.options));
        ASSERT_EQ(set.files.size(), 2u);
        const std::string& text = set.files[1].text;
        for (const char* line : c.written) EXPECT_NE(text.find(line), std::string::npos) << c.options << "\n" << text;
        for (const char* word : c.absent) EXPECT_EQ(text.find(word), std::string::npos) << c.options << "\n" << text;
        ExpectSameFiles(DecompileProgram(Rebuilt(set, "fteqcc")), set);
    }
}

// A compiler that keeps its constants in a pool apart from the code names none of them: each
// is declared by its value, the vectors and strings read by that name, the floats as their
// literals; a vector or string nothing reads is left out. fteqcc rebuilds the source into the
// same files; at -O0, which shares no slot among equal floats, as at its defaults, which keep the
// 2 the literal reads.
TEST(RoundTrip, ConstantsOfAPoolApartFromTheCodeAreDeclaredByTheirValues) {
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    const struct {
        const char* options;
        const char* rebuild;
    } cases[] = {{"fteqcc -Ono-unreferenced", "fteqcc"}, {"fteqcc -O0", "fteqcc -O0"}};
    for (const auto& c : cases) {
        program::Program pooled = Built("float POOLED = 113;\nfloat SHARED = 2;\nvector AIM = '60 60 8';\n"
                                        "string NOTE = \"note\\n\";\nvector SPARE = '5 6 7';\nstring UNSAID = \"unsaid\";\n"
                                        "float level;\nvector spot;\n"
                                        "void(string s) dprint = #25;\nvoid() first = { level = time; };\n"
                                        "void() main = { level = POOLED; level = level + 2; spot = AIM; dprint(NOTE); };\n",
                                        c.options);
        std::erase_if(pooled.globalDefs, [&](const program::Definition& d) {
            return pooled.String(d.nameOffset).starts_with("AIM_") || pooled.String(d.nameOffset).starts_with("SPARE_");
        });
        for (const char* name : {"POOLED", "SHARED", "AIM", "NOTE", "SPARE", "UNSAID"}) SetName(pooled, name, "IMMEDIATE");
        const SourceSet set = DecompileProgram(pooled);
        ASSERT_EQ(set.files.size(), 2u);
        const std::string& text = set.files[1].text;
        for (const char* line : {"\nfloat f113 = 113;\nfloat f2 = 2;\nvector v60_60_8 = '60 60 8';\nstring s_note_ = \"note\\n\";\n",
                                 "\tlevel = 113;\n\tlevel = level + 2;\n\tspot = v60_60_8;\n\tdprint(s_note_);\n"})
            EXPECT_NE(text.find(line), std::string::npos) << c.options << "\n" << text;
        for (const char* value : {"'5 6 7'", "unsaid"}) EXPECT_EQ(text.find(value), std::string::npos) << c.options << "\n" << text;
        ExpectSameFiles(DecompileProgram(Rebuilt(set, c.rebuild)), set);
    }
}

// Debian's fteqcc drops the name of a global nothing names, unless it is declared noref; an
// fteqcc -O0 image's source is for qcc too, which has no noref, and -O0 keeps the names.
TEST(RoundTrip, AGlobalNothingNamesIsNorefWhereTheRebuildWouldDropItsName) {
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    constexpr const char* kProgram = "entity watcher;\nvoid() later;\nfloat level;\n"
                                     "void(float f) use = { level = f; };\nvoid() main = { use(time); };\n";
    const struct {
        const char* options;
        bool noref;
        const char* rebuild;
    } cases[] = {{"fteqcc -Ono-unreferenced", true, "fteqcc"}, {"fteqcc -O0", false, "fteqcc -O0"}};
    for (const auto& c : cases) {
        const SourceSet set = DecompileProgram(Built(kProgram, c.options));
        ASSERT_EQ(set.files.size(), 2u);
        const std::string& text = set.files[1].text;
        const std::string noref = c.noref ? "noref " : "";
        EXPECT_NE(text.find("\n" + noref + "entity watcher;\n" + noref + "void() later;"), std::string::npos)
            << c.options << "\n" << text;
        ExpectSameFiles(DecompileProgram(Rebuilt(set, c.rebuild)), set);
    }
}

// fteqcc gives a function's global its slot where source first names it: what came between it
// and the body says whether a prototype did, and a constant sharing a literal's slot keeps its
// place among them.
TEST(RoundTrip, PrototypesAndConstantsInALiteralsSlotReadBackWhereFteqccPlacedThem) {
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    const SourceSet set = DecompileProgram(Built("float level;\nvoid() early = { level = 1; };\n"
                                                 "void() crush;\nfloat LOW = 1;\n"
                                                 "void() touch = { local float n; n = time; level = n; };\n"
                                                 "void() crush = { level = LOW; };\n"
                                                 "void() later;\nfloat HIGH = 1;\nvoid() skill = { level = time; };\n"
                                                 "void() later = { level = HIGH; };\n",
                                                 "fteqcc"));
    ASSERT_EQ(set.files.size(), 2u);
    const std::string& text = set.files[1].text;
    EXPECT_EQ(text.find("void() early;"), std::string::npos) << text;
    EXPECT_NE(text.find("\nvoid() crush;\nfloat LOW = 1;\n\nvoid() touch =\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nvoid() later;\nfloat HIGH = 1;\n\nvoid() skill =\n"), std::string::npos) << text;
    ExpectSameFiles(DecompileProgram(Rebuilt(set, "fteqcc")), set);
}

}  // namespace
}  // namespace morlo::recovery
