void() reset = {
    counter = 0;
};

float(float a, float b) larger = {
    if (a > b)
        return a;
    return b;
};

void() tick = {
    local float step;
    step = 5;
    counter = counter + step;
    self.health = larger(counter, limit);
};

void() report = {
    print("five");
    counter = counter * 5;
};

// stand2 is first named in stand1's frame header, so qcc puts its global among stand1's locals.
void() stand1 = [1, stand2] {
    local float wait;
    wait = 0.1;
    self.health = wait;
};

void() stand2 = [2, stand1] {
};
