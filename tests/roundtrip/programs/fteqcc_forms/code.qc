// Forms of fteqcc's own: the code it emits for them at each optimisation level.

// A vector field's _x shares the vector's slot; only the value moved says which was named. From
// its defaults on, fteqcc computes an argument straight into its parameter slot.
void() scatter = {
    local entity e;
    e = spawn();
    e.velocity = '0 0 10';
    e.velocity_x = random() * 10;
    tell(e.velocity_x + e.velocity_y);
};

// A frame function named by the header before any declaration of it.
void() walk1 = [1, walk2] { tell(1); };
void() walk2 = [2, walk1] { tell(2); };

// Constants of one value share a slot from fteqcc's defaults on, and it keeps only the names
// that something reads; `!flag` is a jump when flag differs from the zero they share.
void() constants = {
    tell(ONE);
    tell(FIRST);
    if (counter == OFF)
        tell(3);
    if (!flag)
        tell(4);
};

// Locals nothing reads: from its defaults on, fteqcc keeps their slots, and a vector's
// components, but not their names.
void() idle = {
    local float nothing;
    local vector nowhere;
    tell(2);
};

// From -O1 on, fteqcc names no local and no immediate.
void() unnamed = {
    local float a, b, c;
    a = counter;
    b = 0.5;
    c = a;
    tell(c);
    tell(b);
};
