// Small numeric helpers.

float(float a, float b) max =
{
	if (a > b)
		return a;
	return b;
};

float(float x, float lo, float hi) clamp =
{
	local float r;

	if (x < lo)
		r = lo;
	else if (x > hi)
		r = hi;
	else
		r = x;
	return r;
};

float(float n) factorial =
{
	local float result;

	result = 1;
	while (n > 1)
	{
		result = result * n;
		n = n - 1;
	}
	return result;
};

float(float n) digits =
{
	local float count;

	count = 0;
	do
	{
		count = count + 1;
		n = n / 10;
	} while (n >= 1);
	return count;
};

vector(vector v, float s) scale =
{
	return v * s;
};

float(vector a, vector b) distance =
{
	return vlen(a - b);
};
