#pragma once
// Input and output count rates and the dead time, from the counts and times
// of a device status or of a stored spectrum. Holds no data; callers make a
// local instance for each use.
class CCountRate {
public:
    CCountRate() = default;
    ~CCountRate() = default;

    // counts / seconds; 0 when the time is not above 0 (NaN included) or the
    // rate is not above 0. Used with the fast count and the accumulation
    // time.
    double GetInputRate(double counts, double seconds) const;
    // The same computation, used with the slow count and the live time.
    double GetOutputRate(double counts, double seconds) const;
    // (1 - output rate / input rate) x 100; -1 when there is no input rate
    // or the result would be negative.
    double GetDeadTimePercent(double fastCounts, double seconds, double slowCounts) const;
};
