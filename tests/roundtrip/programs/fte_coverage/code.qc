// Every FTE instruction Debian's fteqcc emits for its FTE target, each used where the
// compiler writes it into a temporary, not straight into a named slot.

void() nothing = {};

void(int i, int j) integers =
{
	usei(i + j);
	usei(i - j);
	usei(i * j);
	usei(i / j);
	usei(i & j);
	usei(i | j);
	usei(i ^ j);
	usei(i << j);
	usei(i >> j);
	usei(i < j);
	usei(i <= j);
	usei(i > j);
	usei(i >= j);
	usei(i == j);
	usei(i != j);
	usei(i && j);
	usei(i || j);
};

void(int i, float f) mixed =
{
	usef(i + f);
	usef(f + i);
	usef(i - f);
	usef(f - i);
	usei(i < f);
	usei(i <= f);
	usei(i > f);
	usei(i >= f);
	usei(f < i);
	usei(f <= i);
	usei(f > i);
	usei(f >= i);
	usei(i == f);
	usei(f == i);
	usei(i != f);
	usei(i & f);
	usei(i | f);
	usei(f & i);
	usei(f | i);
	usei(i && f);
	usei(i || f);
	usei(f && i);
	usei(f || i);
};

void(int i, float f, entity e) conversions =
{
	local int k;
	local float g;
	usef((float)i);
	usei((int)f);
	usei(!i);
	k = f;
	g = i;
	usei(k);
	usef(g);
	usei(e.count);
	e.count = i;
	e.count = f;
	e.health = i;
};

void(int i, float f, vector v, string s, entity e) arrays =
{
	usef(scores[i]);
	usef(scores[f]);
	usef(scores[i + 1]);
	usev(places[i]);
	uses(words[i]);
	usee(owners[i]);
	usei(counts[i]);
	usef(e.(marks[i]));
	(actions[i])();
	scores[i] = f;
	places[i] = v;
	words[i] = s;
	owners[i] = e;
	counts[i] = i;
};

void(string s, float f, vector v, int i) others =
{
	uses(s + f);
	usei(s[i]);
	usef(s[f]);
	usef(s[2]);
	s[i] = 65;
	s[f] = f;
	usei(s - s);
	usef(v / f);
	some(1, 2);
	some(1, 2, 3);
	some(1, 2, 3, 4);
	some(1, 2, 3, 4, 5);
	some(1, 2, 3, 4, 5, 6);
	some(1, 2, 3, 4, 5, 6, 7);
	eight(1, 2, 3, 4, 5, 6, 7, 8);
	if (!f)
		tell(s);
	if (f)
		tell(s);
};

void(float f, int i) pointers =
{
	usef(*fp);
	usei(*ip);
	usev(*vp);
	uses(*sp);
	usee(*ep);
	*fp = f;
	*ip = i;
	*fp = i;
	*ip = f;
	fp = fq;
};
