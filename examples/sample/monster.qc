// A monster with a two-frame idle loop.

void() monster_stand1;
void() monster_stand2;

void() monster_look =
{
	local float d;

	if (self.enemy != world)
	{
		d = distance(self.origin, self.enemy.origin);
		if (d < 256 && self.health > 0)
			dprint("monster sees its enemy\n");
		else
			self.enemy = world;
	}
};

void() monster_stand1 = [0, monster_stand2]
{
	monster_look();
};

void() monster_stand2 = [1, monster_stand1]
{
	self.counter = self.counter + 1;
	monster_look();
};

entity(vector pos, float hp) spawn_monster =
{
	local entity m;

	m = spawn();
	m.classname = "monster";
	m.netname = "grunt";
	m.origin = pos;
	m.home = pos;
	m.health = clamp(hp, 1, 100 * (skill + 1));
	m.armor = max(hp / 4, 10);
	m.think = monster_stand1;
	m.nextthink = time + 0.1;
	monster_count = monster_count + 1;
	return m;
};
