#pragma once
// The list of open spectra; slot 0 is the live spectrum.
// Placeholder so that the data hub can hold its member; the class is filled
// in by its own subsystem.

class CSpectraList {
public:
    CSpectraList() = default;
};
