// The engine's part, then builtins in hcc's own form: a C-style prototype and ": number".
entity self;
entity world;
float time;
float cycle_wrapped;
vector v_forward;
void end_sys_globals;

.float frame;
.float weaponframe;
.float flags;
.vector origin;
.vector velocity;
.float health;
.string netname;
.void() think;
.float nextthink;
void end_sys_fields;

void print(string s) : 1;
string ftos(float f) : 2;
void setorigin(entity e, vector o) : 3;
float walkmove(float yaw, float dist, vector dir, entity e, string why) : 4;
void makevectors(vector v) : 5;
entity spawn(void) : 6;
// hcc reads random() as its own instruction wherever code names it: the builtin keeps its name.
float random(void) : 7;
