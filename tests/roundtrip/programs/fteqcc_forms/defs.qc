entity self;
float time;
void end_sys_globals;
.float nextthink;
.float frame;
.void() think;
.vector velocity;
void end_sys_fields;

float counter;
float() random = #1;
entity() spawn = #2;
