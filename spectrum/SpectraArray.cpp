/*
 * Keeps an ordered, gap-free array of spectrum pointers: Add appends at m_nCount, Remove shifts
 * later entries down one slot, and Find compares pointers, not contents.
 */
#include "spectrum/SpectraArray.h"

bool CSpectraArray::Add(CSpectrum* s)
{
    if (m_nCount < 0 || m_nCount >= SPECTRA_MAX)
        return false;
    m_apSpectra[m_nCount++] = s;
    return true;
}

int CSpectraArray::Remove(CSpectrum* s)
{
    const int index = Find(s);
    if (index < 0)
        return -1;
    for (int i = index; i + 1 < m_nCount; ++i)
        m_apSpectra[i] = m_apSpectra[i + 1];
    // Clearing the freed slot leaves the slot past the last entry null.
    m_apSpectra[--m_nCount] = nullptr;
    return index;
}

void CSpectraArray::Copy(const CSpectraArray& from)
{
    *this = from;
}

int CSpectraArray::Find(const CSpectrum* s) const
{
    for (int i = 0; i < m_nCount; ++i)
        if (m_apSpectra[i] == s)
            return i;
    return -1;
}
