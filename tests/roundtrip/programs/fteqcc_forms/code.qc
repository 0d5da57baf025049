// Forms of fteqcc's own: the code it emits for them at each optimisation level.

// A vector field's _x shares the vector's slot; only the value moved says which was named.
void() scatter = {
    local entity e;
    e = spawn();
    e.velocity = '0 0 10';
    e.velocity_x = random() * 10;
    counter = e.velocity_x + e.velocity_y;
};

// A frame function named by the header before any declaration of it.
void() walk1 = [1, walk2] { counter = counter + 1; };
void() walk2 = [2, walk1] { counter = counter - 1; };

// From its defaults on, fteqcc writes `delta`'s value straight into it: that allocates no slot
// before the temporary of the field's sum.
void(vector to) glide = {
    local vector delta;
    if (to == self.velocity) {
        self.nextthink = time + 0.1;
        return;
    }
    delta = to - self.velocity;
    self.velocity = delta;
};
