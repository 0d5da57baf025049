// System globals: the part of the program state the engine reads and writes.
entity self;
entity other;
entity world;
float time;
float frametime;
string mapname;
vector v_forward, v_up, v_right;
float trace_fraction;
vector trace_endpos;

// Entry points the engine calls.
void() main;
void() StartFrame;

void end_sys_globals;

// System fields: the entity layout the engine knows about.
.float modelindex;
.vector origin;
.vector velocity;
.vector angles;
.float frame;
.float nextthink;
.void() think;
.string classname;
.float health;
.entity enemy;

void end_sys_fields;

// Builtins.
float(vector v) vlen = #12;
entity() spawn = #14;
void(entity e) remove = #15;
void(string s) dprint = #25;
string(float f) ftos = #26;
string(vector v) vtos = #27;

// Program fields and globals.
.float armor;
.string netname;
.float counter;
.vector home;

float skill;
float monster_count;
string greeting = "Hello from the sample\n";
vector gravity_dir = '0 0 -1';
float TAU = 6.283185;
