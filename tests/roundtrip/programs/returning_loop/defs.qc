entity self;
void end_sys_globals;
.float health;
void end_sys_fields;

float counter, limit, flag;
void(float f) tell = #1;
float(float f) following = #2;
