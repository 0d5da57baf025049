// A `while (1)` that only a return leaves, its test last: -O3 threads the test's jump past
// the jump back to the loop's head and leaves that jump back where nothing reaches it.
void() cycle = {
    local float tries;
    tries = 0;
    while (1) {
        tries = tries + 1;
        if (counter == 1)
            counter = 2;
        else if (counter == 2)
            counter = 3;
        else
            counter = 1;
        if (following(counter) && tries > limit) {
            tell(tries);
            return;
        }
    }
};

void() main = {
    cycle();
};
