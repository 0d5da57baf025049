// The only source found that makes Debian's fteqcc write STORE_I (113): `i++` keeps the old
// value with it. And LOADP_FLD (158): reading through a pointer to a field (or to a function).

void(int i) increments =
{
	i++;
	usei(i);
};

void() fieldpointers =
{
	local .float *pp;
	local .float g;
	pp = &g;
	g = *pp;
	usef(self.g);
};
