#pragma once
// The USB link.
// Placeholder so that the data hub can hold its member; the class is filled
// in by its own subsystem.

class CDppUsb {
public:
    CDppUsb() = default;
};
