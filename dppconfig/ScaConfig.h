#pragma once
// The single-channel-analyser settings handler.
// Placeholder so that the data hub can hold its member; the class is filled
// in by its own subsystem.

class CScaConfig {
public:
    CScaConfig() = default;
};
