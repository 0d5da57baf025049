entity self;
float time;
void end_sys_globals;
.float nextthink;
.float frame;
.void() think;
.vector velocity;
void end_sys_fields;

float counter;
float spare;  // nothing names it: fteqcc keeps only its slot
float flag;
float OFF = 0;
float ONE = 1;
float NEVER = 9;  // nothing names it: fteqcc keeps only its value
float FIRST = 1;
float() random = #1;
entity() spawn = #2;
void(float f) tell = #3;
