// What -O2 leaves without definitions, each typed by a different use.
void(entity who, float amount) hurt = {
    who.nextthink = time + amount;
};

// An entity parameter and a string local only passed on.
void(entity who, float amount) pass = {
    local string s;
    s = text(amount);
    show(s);
    hurt(who, amount);
};

// A vector local, a local written once and read once, and a vector sharing a float's slot.
vector() aim = {
    local vector delta;
    local float length;
    delta = self.enemy.origin - self.origin;
    length = delta_x * 4;
    if (length > 4)
        return '4 5 0';
    self.origin = delta;
    self.enemy.nextthink = time + random() * 4;
    return delta;
};

void() main = {
    pass(self, 2);
    show(self.netname);
    aim();
};
