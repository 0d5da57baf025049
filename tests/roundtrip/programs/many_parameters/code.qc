// fteqcc passes parameters past the eighth in globals of its own, which the function copies in
// before its first statement.
void(string a, string b, string c, string d, string e, string f, string g, string h, vector ninth, string tenth) report = {
    tell(a);
    tell(tenth);
    counter = ninth_x;
};

float(float a, float b, float c, float d, float e, float f, float g, float h, float ninth) sum = {
    return a + b + c + d + e + f + g + h + ninth;
};

void() main = {
    report("a", "b", "c", "d", "e", "f", "g", "h", '1 2 3', "tenth");
    counter = sum(1, 2, 3, 4, 5, 6, 7, 8, following(counter) + 9);
};
