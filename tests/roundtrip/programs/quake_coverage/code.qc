// Every instruction of Quake's set, in the shapes qcc gives them.

float(float a, float b) larger;
vector(vector v, float scale) scaled;

// Eight parameters of mixed types; vectors take three words each.
float(float a, vector b, string c, entity d, float e, vector f, float g, float h) eight = {
    if (c == "" || d == world)
        return a + e;
    return b * f + g * h;
};

float(float a, float b) larger = {
    if (a > b)
        return a;
    else if (a == b)
        return a;
    else
        return b;
};

vector(vector v, float scale) scaled = {
    return v * scale;
};

string(float f) describe = {
    if (f < 0)
        return "negative";
    if (f <= 1)
        return "hello";
    return ftos(f);
};

entity(entity e) master = {
    if (!e.owner)
        return e;
    return e.owner;
};

void() idle = {
};

// A function passed as a value, called through a parameter and assigned to it.
void(void() action, .float fld) perform = {
    if (action != idle)
        action();
    action = idle;
    if (action == idle)
        self.fld = self.fld + 1;
    fld = armor;
    self.fld = 0;
};

float(float amount) pain = {
    self.health = self.health - amount;
    return self.health;
};

void() arithmetic = {
    local float f, g;
    local vector v, w;
    local float fixed = 5;
    f = counter * 2 / 3 + fixed - 1;
    g = (f + 1) * (f - 1);
    v = drift + up - mixed;
    w = 2 * v;
    w = v * 0.5;
    f = v * w;
    v_x = f;
    v_y = w_z + v_x;
    drift_z = v_y;
    g = f & 7 | 8;
    g = f | 1 & 3;
    counter = f > g && f >= 0 || g < 0 && g <= 1;
    // qcc's = binds tighter than && and ||: a stored logic value needs its parentheses.
    g = (f && g);
    self.health = (f || g);
    // qcc's ! takes everything up to && and ||: each one needs its parentheses.
    counter = (!f) + (!v) + (!label) + (!target) + !counter;
    counter = (f == g) + (v == w) + (label == "x") + (target == self) + (first != second);
    counter = (v != w) + (label != "") + (target != other);
};

void() fields = {
    local entity e;
    local string s;
    local vector o;
    local float h;
    e = spawn();
    e.armor = 100;
    e.velocity = '0 0 -10';
    e.origin_z = e.velocity_z;
    e.netname = "guard";
    e.enemy = self;
    e.th_stand = idle;
    e.th_pain = pain;
    e.chosen = health;
    h = e.armor;
    o = e.velocity;
    s = e.netname;
    target = e.enemy;
    e.th_stand();
    h = e.th_pain(h);
    if (e.think == idle)
        e.think = e.th_stand;
    if (!e.th_stand)
        dprint("none\n");
    perform(e.th_stand, e.chosen);
    setorigin(e, o + e.origin);
    e = find(world, classname, "guard");
    label = s;
};

void() calls = {
    local float f;
    local vector v;
    local string s;
    local entity e;
    idle();
    f = rint(1.5);
    v = normalize(v_forward);
    v = scaled(v, 2);
    s = describe(f);
    e = master(self);
    f = larger(f, 3);
    // The value of an assignment from a call is the result still in its slot.
    (f = rint(2.5)) || f;
    // Two calls' results read by one operation: qcc reads RETURN twice, fteqcc keeps the first aside.
    f = rint(f) + rint(2);
    f = larger(rint(f), rint(2));
    f = eight(1, v, s, e, 5, '1 2 3', 7, 8);
    perform(idle, health);
    bprint("a", "b", s);
    bprint(s, s, s, s);
    bprint(s, s, s, s, s);
    bprint(s, s, s, s, s, s);
    bprint(s, s, s, s, s, s, s);
    dprint("say \"hi\"\nbye");
    dprint("tab	and high á byte");
};

void() loops = {
    local float i, j;
    i = 0;
    while (i < 10) {
        j = 0;
        do {
            if (j == 3)
                counter = counter + 1;
            else {
                if (i > j)
                    counter = counter - 1;
            }
            j = j + 1;
        } while (j < i);
        i = i + 1;
    }
    do
        i = i - 1;
    while (i);
    while (!i)
        i = 1;
};

$frame stand1 stand2 stand3

// guard_stand2 is first named in this header, inside guard_stand1's locals.
void() guard_stand1 = [$stand1, guard_stand2] {
    local float wait;
    wait = 0.1;
    self.nextthink = time + wait;
};

void() guard_stand2 = [$stand2, guard_stand3] {
};

void() guard_stand3 = [$stand3, guard_stand1] {
    if (self.health < 0)
        self.think = idle;
};

void() main = {
    arithmetic();
    fields();
    calls();
    loops();
    guard_stand1();
};
