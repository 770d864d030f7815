#pragma once
// The analog gain of a simulated processor as its firmware keeps it: a coarse
// gain (GAIA, a step number 1..n of the model's amplifier), a fine gain (GAIF)
// and the total gain (GAIN) they make. Setting the total makes the device
// choose the coarse step and the fine gain; setting either part makes the
// total anew. Every value the device takes or reports lies within its
// model's ranges.
#include <string>

namespace sim {

struct GainStages {
    const double* steps = nullptr; // the coarse steps' gains
    int count = 0;
    bool totalAndFine = true;      // false: only a coarse step (the OrvelD's input range)
    double totalMin = 0;
    double totalMax = 0;
    double fineMin = 0;
    double fineMax = 0;

    // The amplifier of a model (MODEL_*), with the extended-gain board of a
    // TQ4 or the extended-gain option of a TQ4-X.
    static GainStages ForModel(int model, bool extendedGain);

    struct Setting {
        int step = 1;       // 1..count
        double fine = 1.0;
        double total = 0;
    };
    // The step and fine gain the device chooses for a total within the
    // range: the step whose fine gain lies nearest to 1 within the fine
    // range. Where no step reaches the total (the ends of some models'
    // ranges), the step and fine gain nearest to it, and the total becomes
    // what they make: the device never holds a total its amplifier does
    // not make.
    Setting ForTotal(double total) const;
    // Step and fine gain as given; false when either lies outside its
    // range. A product outside the total's range is brought to its nearer
    // end by the fine gain.
    bool FromParts(int step, double fine, Setting& out) const;

    // The three values as the device reports them ("4", "1.000", "23.907").
    static std::string StepText(const Setting& s);
    static std::string FineText(const Setting& s);
    static std::string TotalText(const Setting& s);
};

} // namespace sim
