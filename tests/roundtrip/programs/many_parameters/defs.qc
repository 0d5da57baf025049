entity self;
void end_sys_globals;
.float health;
void end_sys_fields;

float counter;
void(string s) tell = #1;
float(float f) following = #2;
