/*
 * Turns counts and times into rates and a dead-time percentage. The output rate reuses the
 * input-rate computation, and the dead time compares the two.
 */
#include "device/CountRate.h"

double CCountRate::GetInputRate(double counts, double seconds) const
{
    if (!(seconds > 0))
        return 0.0;
    const double q = counts / seconds;
    return q > 0 ? q : 0.0;
}

double CCountRate::GetOutputRate(double counts, double seconds) const
{
    return GetInputRate(counts, seconds);
}

double CCountRate::GetDeadTimePercent(double fastCounts, double seconds, double slowCounts) const
{
    const double in = GetInputRate(fastCounts, seconds);
    if (!(in > 0))
        return -1.0;
    const double out = seconds > 0 ? slowCounts / seconds : slowCounts;
    const double d = (1 - out / in) * 100;
    // With 1000 fast and 800 slow counts over 1 s the result is 20; more slow than fast counts
    // give -1.
    return d >= 0 ? d : -1.0;
}
