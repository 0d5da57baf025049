// Engine entry points.

void() report =
{
	local string s;

	s = ftos(monster_count);
	dprint("monsters: ");
	dprint(s);
	dprint("\n");
	dprint(vtos(scale(gravity_dir, 800)));
	dprint("\n");
};

void() main =
{
	local float i;
	local entity m;

	dprint(greeting);
	i = 0;
	while (i < 3)
	{
		m = spawn_monster(i * '64 0 0', 50 + i * 25);
		i = i + 1;
	}
	dprint(ftos(factorial(5)));
	dprint(" ");
	dprint(ftos(digits(12345)));
	dprint("\n");
	report();
};

void() StartFrame =
{
	if (time > 10)
		skill = 1;
};
