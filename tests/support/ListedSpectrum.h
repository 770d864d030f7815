#pragma once
// A spectrum of the test's own (on its stack) in the program's spectra list
// for a while. It leaves the list as the program's own spectra do: under the
// list's lock, and only once the display update thread, which may be working
// on it, has let go of it. Before that the thread could lock a spectrum that
// is already gone.
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"

namespace testsupport {

class ListedSpectrum {
public:
    ListedSpectrum(CSpectraList& list, CSpectrum& s) : m_list(list), m_s(s) {}
    ~ListedSpectrum() { Unlist(); }
    ListedSpectrum(const ListedSpectrum&) = delete;
    ListedSpectrum& operator=(const ListedSpectrum&) = delete;

    void Unlist()
    {
        CSpectrum* next = nullptr;
        {
            CSingleLock<CCriticalLock> lock(m_list.m_lock);
            const int index = m_list.Remove(&m_s);
            if (index < 0)
                return;
            if (m_list.m_pActive == &m_s) {
                m_list.m_nActive = m_list.m_nCount - 1;
                next = m_list.m_nActive >= 0 ? m_list.m_apSpectra[m_list.m_nActive] : nullptr;
                m_list.m_pActive = next;
            } else if (index < m_list.m_nActive) {
                --m_list.m_nActive;
            }
        }
        CSingleLock<CCriticalLock> wait(m_s.m_lock);
    }

private:
    CSpectraList& m_list;
    CSpectrum& m_s;
};

} // namespace testsupport
