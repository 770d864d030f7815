#pragma once
// The receive and transmit buffers and the per-link senders.
// Placeholder so that the data hub can hold its member; the class is filled
// in by its own subsystem.

class CDppPacketIo {
public:
    CDppPacketIo() = default;
};
