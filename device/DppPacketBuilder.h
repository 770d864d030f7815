#pragma once
// The request builder.
// Placeholder so that the data hub can hold its member; the class is filled
// in by its own subsystem.

class CDppPacketBuilder {
public:
    CDppPacketBuilder() = default;
};
