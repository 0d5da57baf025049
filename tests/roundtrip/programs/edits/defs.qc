// The smallest system definitions qcc takes, then the program's own globals.
entity self;
void end_sys_globals;
.float health;
void end_sys_fields;

void(string s) print = #1;
float counter;
float limit = 10;
