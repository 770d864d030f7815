#pragma once
// The acquisition buffer and the acquisition state.
// Placeholder so that the data hub can hold its member; the class is filled
// in by its own subsystem.

class CAcq {
public:
    CAcq() = default;
};
