#pragma once
// The decoded device status and diagnostics.
// Placeholder so that the data hub can hold its member; the class is filled
// in by its own subsystem.

class CDppStatus {
public:
    CDppStatus() = default;
};
