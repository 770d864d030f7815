#pragma once
// The eight single-channel analysers.
// Placeholder so that the data hub can hold its member; the class is filled
// in by its own subsystem.

class CScaSettings {
public:
    CScaSettings() = default;
};
