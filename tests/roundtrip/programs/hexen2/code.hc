// Hexen II's own instructions: in-place arithmetic and bit operations, on globals and on
// fields, random numbers and the think-time statement.
void() grow = {
    counter += 2;
    counter -= 1;
    counter *= 3;
    counter /= 4;
    self.health += 5;
    self.health *= 2;
    offset *= 2;
    counter (+) 8;
    counter (-) 1;
    self.flags (+) 4;
    self.flags (-) 4;
};

void() roll = {
    local float r;
    r = random();
    r = random(10);
    r = random(5, 10);
    thinktime self : r;
};

void() main = {
    grow();
    roll();
    print("done");
};
