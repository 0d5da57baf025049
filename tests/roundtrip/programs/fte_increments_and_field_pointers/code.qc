// The only source found that makes Debian's fteqcc write STORE_I (113): `i++` keeps the old
// value with it. And LOADP_FLD (158): reading through a pointer to a field (or to a function).
// The steps' 1 is a constant of the function's own without a definition; the literal 3 gives
// the image the definitions of an ordinary one.

float level;
float* kept;

void(int i, float f) increments =
{
	local int j;
	i++;
	i--;
	f++;
	++i;
	--f;
	j = i++;
	usei(j);
	usei(i--);
	usef(f++);
	usei(i);
	usef(f * 3);
};

void() fieldpointers =
{
	local .float *pp;
	local .float g;
	pp = &g;
	g = *pp;
	usef(self.g);
	kept = &level;
	usef(*kept);
};
