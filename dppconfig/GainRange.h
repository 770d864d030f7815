#pragma once
// The gain types of the processors: the coarse-gain steps each offers, the
// total-gain range and its text, and the conversions between a total gain
// and a coarse step with a fine gain. The Gain/PZ page and the main window's
// gain stepping share them.
//
// Gain types: 0 TQ4, 1 VN2, 2 TQ4G, 3 OrvelD (two input ranges), 4 WK5,
// 5 TQ4-X, 6 TQ4 with the extended gain board, 7 TQ4-X with its option.
// Any other type has no steps, an empty range text and the range 0.75..150.
#include <string>
#include <vector>

class CGainRange {
public:
    static constexpr int kTypeCount = 8;

    CGainRange() = default;

    // The page's record of its current gain type.
    int m_nGainType = 0;

    // The gain type of a model (the profile's device_type): device_type - 5,
    // 6 for a TQ4 with the extended gain board, 7 for a TQ4-X with its
    // option. Models below 5 give a type outside 0..7.
    static int GainTypeFor(int deviceType, bool extendedGainOption, bool tq4xOption);

    static int GetCoarseGainCount(int type);
    // The steps of the type; null for a type without steps.
    static const double* GetCoarseGainTable(int type);
    static std::string GetGainRangeText(int type);
    static double GetMinGain(int type);
    static double GetMaxGain(int type);

    // The text's leading number (0 when none) lies within the range.
    static bool IsGainInRange(const std::string& text, int type);
    // Within the range "%.1f" of the number; below "%.2f" of the minimum;
    // above "%.1f" of the maximum.
    static std::string ClampGainText(const std::string& text, int type);
    static double ClampGain(double gain, int type);

    // The coarse steps as the coarse value list shows them: "%.3f" each, or
    // "1V" and "10V" for the OrvelD input ranges.
    static std::vector<std::string> CoarseGainItems(int type);
    // The step numbers "1".."n" of the coarse gain index list.
    static std::vector<std::string> GainIndexItems(int type);

    // The step whose gain is nearest to total (clamped into the range first),
    // searching upwards from the first step and stopping at the first step
    // the next one does not beat; -1 for a type without steps.
    static int NearestStep(double total, int type);

    // What the device's amplifier can make of a total: the step (an index)
    // and the fine gain within fineMinimum..fineMaximum whose product lies
    // nearest to it, of equally near ones the one with the fine gain nearest
    // to 1. nStep is -1 for a type without steps.
    struct Product {
        int nStep = -1;
        double dFine = 1.0;
        double dTotal = 0;
        // The product is the total (to the thousandth the device shows).
        bool bMade = false;
    };
    static Product NearestProduct(double total, int type, double fineMinimum, double fineMaximum);
};
