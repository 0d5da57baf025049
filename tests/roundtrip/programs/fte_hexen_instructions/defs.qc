#pragma target fte

entity self;
void end_sys_globals;
.float health;
void end_sys_fields;

void(float f) usef = #2;
void(vector v) usev = #4;
void(string s) tells = #5;
