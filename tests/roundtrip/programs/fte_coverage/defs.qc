#pragma target fte

entity self;
void end_sys_globals;
.float health;
.int count;
void end_sys_fields;

void(string s) tell = #1;
void(float f) usef = #2;
void(int i) usei = #3;
void(vector v) usev = #4;
void(string s) uses = #5;
void(entity e) usee = #6;
void(float a, float b, float c, float d, float e, float f, float g, float h) eight = #7;
void(...) some = #8;

float scores[4];
int counts[5];
string words[2];
vector places[3];
entity owners[2];
.float marks[2];
void() actions[2];

float* fp;
float* fq;
int* ip;
vector* vp;
string* sp;
entity* ep;
__variant* unknown;
