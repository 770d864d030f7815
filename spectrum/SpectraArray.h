#pragma once
// A fixed array of at most 20 spectrum pointers in order. The base of the
// spectra list and the type of each spectrum's links (an expression
// spectrum's operands, a plain spectrum's dependants). Owns nothing.
class CSpectrum;

constexpr int SPECTRA_MAX = 20;

class CSpectraArray {
public:
    CSpectraArray() = default;

    // Stores s after the last entry; false (nothing stored) when the array
    // is full.
    bool Add(CSpectrum* s);
    // Removes the first occurrence of s, moving the rest down; its former
    // index, or -1 when s is not present.
    int Remove(CSpectrum* s);
    void Copy(const CSpectraArray& from);
    // The index of s, -1 when not present.
    int Find(const CSpectrum* s) const;

    CSpectrum* m_apSpectra[SPECTRA_MAX] = {};
    int m_nCount = 0;
};
