// The engine's part: its globals up to end_sys_globals, its fields up to end_sys_fields.
entity self;
entity other;
entity world;
float time;
float frametime;
vector v_forward;
string mapname;
void() main;
void end_sys_globals;

.float modelindex;
.vector origin;
.string classname;
.entity owner;
.float frame;
.void() think;
.float nextthink;
.float health;
void end_sys_fields;

// Builtins, with parameters and results of every type.
void(string s) dprint = #1;
float(float f) rint = #2;
vector(vector v) normalize = #3;
entity(entity start, .string fld, string match) find = #4;
void(entity e, vector o) setorigin = #5;
string(float f) ftos = #6;
void(...) bprint = #7;
entity() spawn = #8;
