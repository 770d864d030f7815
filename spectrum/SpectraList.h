#pragma once
// The open spectra: at most 20 in display order, slot 0 always the live
// acquisition spectrum "live_data", and the active one (the one the plot
// cursor, the info pane, the dialogs and the File commands work on). Gives
// every new spectrum a unique tag and its channel and display-point blocks,
// keeps the links between expression spectra and their operands, and closes
// spectra together with the expression spectra that depend on them.
//
// The UI thread changes the list; the display update thread reads it under
// the list lock. Lock order: the list lock first, then a spectrum's lock.
// A spectrum is deleted only with both held, so the update thread never
// works on a spectrum that is going away; an expression spectrum's lock is
// taken before its operands' (its evaluation reads them), and deleting an
// operand first removes it from its dependants' expressions under their
// locks, so no evaluation reads a spectrum that was closed.
#include "platform/Sync.h"
#include "platform/WinTypes.h"
#include "spectrum/SpectraArray.h"

#include <mutex>
#include <string>

class CSpectraList : public CSpectraArray {
public:
    CSpectraList() = default;
    // Deletes nothing: the main window deletes the spectra (DeleteAll).
    virtual ~CSpectraList();
    CSpectraList(const CSpectraList&) = delete;
    CSpectraList& operator=(const CSpectraList&) = delete;

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }

    // Adds s with a unique tag, its 16,384-channel block (zeroed, data not
    // valid, when it has none) and its display points; evaluates or totals
    // it; makes it active and shows it whole when asked. The list takes s.
    // A full list (20 spectra) or a failed allocation refuses the spectrum
    // with a message and returns FALSE; s then stays the caller's.
    BOOL AddSpectrum(CSpectrum* s, BOOL makeActive);
    // Closes s and the expression spectra that depend on it, asking whether
    // to save them; TRUE when s was closed.
    BOOL CloseSpectrum(CSpectrum* s);
    // Removes and deletes s without questions (not the active spectrum).
    void DeleteSpectrum(CSpectrum* s);
    // Deletes every listed spectrum and empties the list (the main window's
    // end).
    void DeleteAll();
    void DetachOperands(CSpectrum* e);
    void AttachOperands(CSpectrum* e);
    // RefreshViews on every spectrum, under the list lock.
    void RefreshAll();
    // Wakes the display thread for a spectrum marked for it, or once a
    // batch ends. The signal hook is called under SignalLock(), which is
    // what its replacement takes; the list lock is not taken for the call.
    void SignalUpdate();
    static std::mutex& SignalLock();

    // Holds the list lock; the spectra marked meanwhile wake the display
    // thread once, as the batch ends (after the lock is let go). Woken at
    // the first mark, the thread would only wait for the lock while the
    // rest of the batch is done.
    class CRefreshBatch {
    public:
        explicit CRefreshBatch(CSpectraList& list);
        ~CRefreshBatch();
        CRefreshBatch(const CRefreshBatch&) = delete;
        CRefreshBatch& operator=(const CRefreshBatch&) = delete;

    private:
        CSpectraList& m_list;
    };
    void SetActive(int index);

    // The unique form of tag among the listed spectra (compared without
    // case): a clashing tag ending in 1..8 steps its last digit, any other
    // gets "_1"; an empty tag becomes "Default".
    std::string UniqueTag(std::string tag) const;
    // The slot of the first listed spectrum, other than except, whose tag is
    // tag compared without regard to case; -1 when none.
    int FindTag(const std::string& tag, const CSpectrum* except = nullptr) const;
    // Two tags are the same tag when they differ only in the case of ASCII
    // letters.
    static bool SameTag(const std::string& a, const std::string& b);

    int m_nActive = -1;
    CSpectrum* m_pActive = nullptr;
    CCriticalLock m_lock;

private:
    int m_nBatches = 0;
    bool m_bSignalHeld = false;
    // Removes every link to s (held by the list lock): its dependants and
    // operands forget it, and a dependant's expression stops reading it.
    void Unlink(CSpectrum* s);
};
