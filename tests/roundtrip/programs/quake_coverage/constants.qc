// The program's own globals and constants.
float counter;
vector drift;
string label;
entity target;
float first, second = 2, third;

float negative = -7;
float negative_zero = -0;
float fraction = 0.125;
float one_third = 0.333333343;
float largest = 340282346638528859811704183484516925440;
float smallest_normal = 0.0000000000000000000000000000000000000117549435;
float smallest = 0.000000000000000000000000000000000000000000001;
float power = 16777216;
float many_digits = 3.14159274;

vector up = '0 0 1';
vector mixed = '-1.5 0.25 1000000';
vector fractions = '.5 -.75 0';

// No string constants: qcc stores a named string's initial value from the wrong member of its
// immediate, so strings appear only as literals.

// Fields of every type, a function field with parameters and a field of fields.
.float armor;
.vector velocity;
.string netname;
.entity enemy;
.void() th_stand;
.float(float amount) th_pain;
..float chosen;
