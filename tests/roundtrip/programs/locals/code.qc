// The first temporaries fteqcc pools among all functions are allocated while it compiles the
// function that first needs them, among that one's slots; one kept across a call moves to a
// slot of the function's own, and later functions use the pool's.
void() rethink = {
    self.nextthink = time + stof(self.netname);
};

void() rethinkLater = {
    self.health = time * self.health;
    self.nextthink = time + stof(self.netname);
};

// A function kept in a local, tested and called through it.
void(float damage) hurt = {
    local void(entity attacker, float damage) react;
    react = self.th_pain;
    if (react)
        react(other, damage);
};

// Only a vector's first word is tested.
void() moved = {
    local vector step;
    step = self.origin;
    if (step)
        tell(1);
    tell(vlen(self.origin + self.origin));
};

// A local declared after strings the block allocates, below a result kept across calls, which
// fteqcc moves to a slot of the function's own once the function is done.
void() number = {
    users = stof(infokey(world, "users"));
    self.userid = stof(infokey(world, self.netname));
    if (!self.userid) {
        users = users + 1;
        say("counted ");
        local entity e;
        self.userid = users;
        say("numbered ");
    }
    e = first;
    while (e) {
        if (e.userid == self.userid)
            tell(e.userid);
        e = e.chain;
    }
};

// A field kept in a local: fteqcc gives the local a field of its own.
void() pick = {
    local .float which;
    which = health;
    self.which = 1;
};

void() main = {
    rethink();
    rethinkLater();
    hurt(3);
    moved();
    number();
    pick();
};
