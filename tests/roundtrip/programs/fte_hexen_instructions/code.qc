// Hexen II's instructions that Debian's fteqcc writes for its FTE target: compound stores into
// locals and fields, random() and the switch with cases and case ranges.

void(float f, vector v, entity e) compounds =
{
	f *= 2;
	f /= 3;
	f += e.health;
	f -= 1;
	v *= f;
	v += v;
	v -= v;
	f |= 4;
	f &~= 2;
	e.health *= 2;
	e.health /= f;
	e.health += 1;
	e.health -= f;
	e.health |= 4;
	e.health &~= 2;
	usef(f);
	usev(v);
};

void(float f) randoms =
{
	usef(random());
	usef(random(5));
	usef(random(2, f));
};

void(float f, string s) switches =
{
	switch (f)
	{
	case 1:
		usef(f);
		break;
	case 2 .. 4:
		usef(2);
		break;
	default:
		usef(3);
	}
	switch (s)
	{
	case "a":
		tells(s);
		break;
	default:
		tells("b");
	}
};
