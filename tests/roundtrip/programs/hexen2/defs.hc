// The smallest system definitions hcc takes, then the program's own globals.
entity self;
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
