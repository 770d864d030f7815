#pragma once
// The device's configuration: four-letter keys with text values, as the
// firmware keeps them. Command texts ("KEY=value;...") set values; read-back
// texts ("KEY=?;...") are answered item by item in the order asked, with the
// SCA selection ("SCAI=n;") echoed and applied on the way, and keys this model
// does not know left out. The coarse, fine and total gains are the model's
// amplifier's (GainStages): within its ranges, and set together.
#include "sim/GainStages.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct ConfigTraits {
    int model = 5;          // model code 5..10
    bool kb7 = false;       // the KB7 power-supply board is fitted
    bool tq4BoardB = false; // a TQ4 with extended gain and a board of configuration A or B
    bool extendedGain = false; // the extended gain steps of a TQ4 or a TQ4-X
};

class DeviceConfig {
public:
    static constexpr int kScaCount = 8;

    explicit DeviceConfig(const ConfigTraits& traits);

    // Every setting back to the model's defaults.
    void Reset();

    struct ApplyResult {
        std::uint8_t ack = 0;                 // 0, or the first error's acknowledge code
        std::vector<std::string> changed;     // keys whose value changed, in order
        bool reset = false;                   // a reset command was among the items
        std::vector<std::string> rejected;    // items refused, for the log
    };
    // Applies a command text. Items of unknown keys and bad values are refused
    // (and reported in the acknowledge code); the others take effect.
    ApplyResult Apply(const std::string& text);

    // Answers a read-back text.
    std::string Readback(const std::string& text);

    bool Supports(const std::string& key) const;
    // Current value ("" for a key this model does not know).
    std::string Get(const std::string& key) const;
    // Sets a value directly (device-side changes such as a tuned threshold).
    void SetInternal(const std::string& key, const std::string& value);

    // Numeric view of a value: the leading number, or `offValue` for "OFF"/"".
    double Number(const std::string& key, double offValue = 0.0) const;

    int ScaIndex() const { return m_scaIndex; }

    const ConfigTraits& Traits() const { return m_traits; }

private:
    struct Item {
        std::string key;
        std::string value;
    };
    static std::vector<Item> SplitItems(const std::string& text);
    bool Normalise(const std::string& key, const std::string& value, std::string& out) const;
    std::string ScaValue(const std::string& key) const;
    // A value set, noted in changed (when given) if it differs.
    void Store(const std::string& key, const std::string& value, std::vector<std::string>* changed);
    // Coarse, fine and total gain set together, so that they agree.
    void StoreGain(const GainStages::Setting& s, std::vector<std::string>* changed);
    // GAIA, GAIF or GAIN set to value; false when the model's amplifier
    // cannot take it.
    bool ApplyGain(const std::string& key, const std::string& value, std::vector<std::string>& changed);

    ConfigTraits m_traits;
    GainStages m_gain;
    std::map<std::string, std::string> m_values;
    std::string m_scaWidth;
    int m_scaIndex = 1;
    std::string m_scaLow[kScaCount];
    std::string m_scaHigh[kScaCount];
    std::string m_scaOut[kScaCount];
};

} // namespace sim
