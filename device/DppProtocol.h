#pragma once
// The reply parser.
// Placeholder so that the data hub can hold its member; the class is filled
// in by its own subsystem.

class CDppProtocol {
public:
    CDppProtocol() = default;
};
