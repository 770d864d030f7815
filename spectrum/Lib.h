#pragma once
// The line library.
// Placeholder so that the data hub can hold its member; the class is filled
// in by its own subsystem.

class CLib {
public:
    CLib() = default;
};
