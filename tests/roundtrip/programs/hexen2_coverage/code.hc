// Hexen II's own instructions: in-place arithmetic and bit operations on globals, locals and
// fields, global arrays of every type, random numbers, think times and frame cycles.
float counter;
float mask = 0x1F;
float quarter = .25;
float negative = -3;
vector offset = '1 2 3';
float steps[4] = { 1, 2, 0.5, -4 };
vector corners[2] = { '0 0 0', '-1 .5 16' };
string names[3] = { "one", "two", "" };
entity marks[2];
void() actions[2];

// Fields that share offsets: each struct of a union starts where the union does.
.union
{
    struct
    {
        float charge;
        vector aim;
    };
    float spin;
    struct
    {
        entity mark;
        void() react;
    };
};

void() idle = {
    self.charge = self.spin + 1;
    self.aim = self.origin;
    self.mark = world;
    self.react = idle;
};

void compound(void)
{
    float f;
    vector v;
    f = 10;
    v = offset;
    f *= 2;
    f /= 4;
    f += 3;
    f -= 1;
    v *= 2;
    v += offset;
    v -= '1 1 1';
    counter (+) 8;
    counter (-) 1;
    self.health *= 2;
    self.health /= 2;
    self.health += 5;
    self.health -= 1;
    self.origin += v;
    self.origin -= offset;
    self.flags (+) 4;
    self.flags (-) f;
    counter = self.health += 1;
    // hcc's assignments bind tighter than && and ||: a logic value needs its parentheses.
    f += (counter && f);
    self.health -= (counter || f);
}

float fetch(float i)
{
    vector v;
    string s;
    entity e;
    v = corners[i];
    s = names[i + 1];
    e = marks[0];
    actions[1]();
    if (s == "")
        print(s);
    if (e == world)
        return steps[i] + v_x;
    return steps[3];
}

void roll(void)
{
    float r;
    vector v;
    r = random();
    r = random(10);
    r = random(5, counter);
    v = randomv();
    v = randomv('1 1 1');
    v = randomv('0 0 0', offset);
    thinktime self : r;
    thinktime world : 0.1;
    setorigin(self, v);
    counter = walkmove(r, 2, v, self, "why");
}

$frame walk1 walk2 walk3 walk4

// Frame cycles: up, down and over the weapon frames.
void() walk = [++ $walk1 .. $walk4] {
};

void() swing = [++(w) 0 .. 5] {
    counter += 1;
};

void() unwind = [-- 5 .. 0] {
};

// Frames named by macro and by number, the comma left out as hcc allows.
void() stand1 = [$walk2 stand2] {
};

void() stand2 = [3, stand1] {
};

// hcc's own tests: `if not`, `until`, `do ... until`, `loop` with no test, and an empty body.
float flow(float n)
{
    if not (n)
        return 0;
    until (n < 1)
        n -= 1;
    do
        n += 2;
    until (n > 8);
    loop
    {
        if (n > 20)
            break;
        n += 4;
    }
    // A do ... until that opens a loop's body ends in a jump back to the loop's head when not.
    loop
    {
        do
            n -= 2;
        until (n < 4);
        if (n < 3)
            break;
        n += 5;
    }
    if (n == 3)
        ;
    return n;
}

// hcc's switch on each type it takes: cases, several cases to one place, ranges, default,
// fall-through, break at any depth, and a switch inside a loop inside a switch.
float choose(float n, string s, entity e)
{
    local float total;
    switch (n)
    {
    case 1:
        total = 1;
    case 2, 3:
        total += 2;
        break;
    case -4 .. -2:
        if (total > 1)
            break;
        total -= 1;
    case 10 .. 20:
        return n;
    default:
        total = 7;
    }
    switch (s)
    {
    case "one":
        total += 1;
        break;
    case "two":
    default:
        total += 2;
    }
    switch (e)
    {
    case world:
        total = 0;
        break;
    case self:
        switch (self.origin)
        {
        case '0 0 0':
            while (total < 10)
            {
                total += 1;
                switch (total)
                {
                case 3:
                    continue;
                case 5 .. 6:
                    break;
                }
                if (total == 8)
                    break;
            }
            break;
        case '1 1 1':
        }
    }
    switch (self.think)
    {
    case idle:
        total += 3;
        break;
    case walk:
        loop
        {
            switch (total)
            {
            default:
                total -= 1;
                break;
            case 0:
                return 0;
            }
            if (total < 2)
                break;
        }
    }
    return total;
}

// A type word names a function wherever no statement begins with it; locals declared after
// calls, before code that allocates nothing or computes a random number first.
void() float = {
    makevectors(self.origin);
    local entity e;
    e = spawn();
    e.think = float;
    print("saved");
    local entity saved;
    saved = e;
    makevectors(self.velocity);
    local vector dir;
    dir = v_forward * random(2, 4);
};

// Code after a return holds a loop of its own.
void() unreached = {
    return;
    while (counter)
        counter -= 1;
};

// The address of a vector field takes three slots, as the load it began as: the prototype
// after them is no array.
void(vector v) push = {
    self.velocity = v;
};
void() later;

void() main = {
    flow(counter);
    choose(counter, "one", self);
    unreached();
    push(offset);
    later();
    compound();
    counter = fetch(1);
    roll();
    walk();
    print(ftos(counter));
};

void() later = {
};
