// Every control-flow construct, nested in each other; the expressions stay plain so that each
// compiler's code for them is its control flow alone.

void() endless = {
    while (1) {
        if (flag)
            break;
        tell(1);
    }
    tell(2);
};

void() skipping = {
    while (counter) {
        if (flag)
            continue;
        tell(1);
        if (limit)
            break;
    }
};

void() repeating = {
    do {
        if (flag)
            break;
        tell(1);
    } while (counter);
};

float() chain = {
    if (flag)
        return 1;
    else if (counter)
        return 2;
    else if (limit)
        tell(3);
    else
        return 4;
    tell(5);
    return 0;
};

float() early = {
    if (flag)
        return 1;
    tell(1);
    if (counter) {
        tell(2);
        return 2;
    }
    return 3;
};

void() nested = {
    while (counter) {
        while (limit) {
            if (flag)
                break;
            if (counter)
                continue;
            do {
                tell(3);
                if (flag)
                    return;
            } while (limit);
        }
        if (flag) {
            tell(4);
            break;
        } else {
            tell(5);
        }
    }
    while (1) {
        tell(6);
        if (flag)
            return;
    }
};

void() stepping = {
    local float i;
    for (i = 0; i < limit; i = following(i)) {
        if (flag) {
            if (counter)
                continue;
            tell(1);
        }
        tell(2);
    }
};

void() negated = {
    if (!flag)
        tell(1);
    while (!counter) {
        tell(2);
        if (flag)
            break;
    }
    do {
        tell(3);
    } while (!limit);
};

void() mixed = {
    local float i;
    i = 0;
    while (i < limit) {
        while (1) {
            if (flag)
                break;
            else if (counter) {
                tell(1);
                continue;
            } else
                tell(2);
            if (limit)
                return;
        }
        if (counter)
            continue;
        do {
            if (counter)
                continue;
            tell(3);
        } while (flag);
        i = following(i);
    }
};

float() choosing = {
    counter = flag ? limit : 3;
    tell(flag ? counter : (limit ? 2 : 4));
    limit = (counter < flag) ? counter : flag;
    limit = limit * (self.health ? self.health : 1);
    return counter ? flag : limit;
};

void() switching = {
    while (counter) {
        switch (flag) {
            case 1:
                tell(1);
                break;
            case 2:
            case 3:
                if (limit)
                    continue;
                tell(3);
            default:
                tell(4);
        }
        switch (limit) {
            case 5:
                return;
        }
    }
};

void() zero_case = {
    while (counter) {
        switch (flag) {
            case 0:
                tell(0);
                break;
            case 2:
                if (limit)
                    continue;
                tell(2);
        }
        counter = following(counter);
    }
};

// -O3 threads the jumps of the ifs that end these loops' bodies and else chains to where those
// go on, and puts a copy of the return in place of a jump to it.
void() searching = {
    local float found, seen;
    if (flag)
        tell(0);
    else if (limit) {
        found = counter;
        while (1) {
            found = following(found);
            if (found != limit) {
                if (found == flag)
                    return;
                seen = 0;
                while (seen < found) {
                    if (seen == 2)
                        tell(seen);
                    seen = seen + 1;
                }
                if (seen == 0) {
                    counter = found;
                    return;
                }
            }
        }
    }
    tell(1);
};

void() linking = {
    do {
        counter = following(counter);
        if (!counter) {
            tell(1);
            if (flag)
                return;
            tell(2);
            return;
        }
        if (limit) {
            if (flag)
                tell(3);
            if (counter < limit)
                limit = counter;
        }
    } while (1);
};

float() sounding = {
    if (flag == 1)
        tell(1);
    else if (flag == 2) {
        counter = following(flag);
        if (counter == 1)
            tell(2);
        else if (counter == 2)
            tell(3);
        else
            tell(4);
    } else if (flag == 3)
        tell(5);
    if (limit) {
        if (counter)
            tell(6);
    } else {
        if (flag)
            tell(7);
    }
    return 0;
};

// -O3 threads the jump back of a loop whose body begins with a switch to the switch's tests,
// and the jumps over the ifs that end its cases and over a loop that ends a then on.
void() dispatching = {
    do {
        switch (flag) {
            case 1:
                if (limit)
                    tell(1);
                break;
            case 2:
                tell(2);
                return;
            default:
                if (counter)
                    tell(3);
        }
    } while (counter);
    if (flag) {
        while (limit) {
            if (counter)
                tell(4);
        }
    } else
        tell(5);
};

// A continue from a switch that opens a loop's body, which -O3 threads to the switch's tests.
void() resuming = {
    while (1) {
        switch (flag) {
            case 1:
                if (limit)
                    continue;
                tell(1);
                break;
            case 2:
                return;
        }
        counter = following(counter);
    }
};
