#pragma once
// What a configuration read-back reply is for.
#include <cstdint>

enum class ReadbackPurpose : std::uint8_t {
    // Not a read-back.
    None,
    // The device record's values only.
    Values,
    // The "DPP Configuration" box.
    Display,
    // The configuration-and-status block of a spectrum file.
    File,
    // The configuration text of a printout.
    Print,
    // The read-back text a window takes (TakeReadback).
    Text,
    // The SCA settings (TakeReadback says that they came).
    Sca,
    // The asker's own answer, with the raw text.
    Requester,
};
