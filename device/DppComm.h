#pragma once
// The RS-232 link.
// Placeholder so that the data hub can hold its member; the class is filled
// in by its own subsystem.

class CDppComm {
public:
    CDppComm() = default;
};
