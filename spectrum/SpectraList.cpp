/*
 * Manages the open spectra on top of CSpectraArray. AddSpectrum gives a spectrum a unique tag, its
 * channel and point blocks and its first evaluation or total; CloseSpectrum and DeleteSpectrum
 * take spectra out, unlinking them from operands and dependants first. The list lock guards the
 * slots and the active index against the display update thread, and a spectrum is deleted only
 * after its own lock has been taken and released under it. CRefreshBatch and SignalUpdate fold the
 * wake-ups of many marked spectra into one signal at the batch's end.
 */
#include "spectrum/SpectraList.h"

#include "core/Format.h"
#include "platform/Prompter.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "spectrum/Expression.h"
#include "spectrum/ProfileValue.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumContext.h"
#include "spectrum/SpectrumHooks.h"

#include <algorithm>
#include <cstring>
#include <mutex>

bool CSpectraList::SameTag(const std::string& a, const std::string& b)
{
    // Sizes must match first; then only A to Z are lowered (by adding 32), so "ABC" matches "abc",
    // while other bytes must match exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
               return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
           });
}

CSpectraList::~CSpectraList() = default;

std::string CSpectraList::UniqueTag(std::string tag) const
{
    if (tag.empty())
        tag = "Default";
    // Example: "Default" clashes and becomes "Default_1", then "Default_2" and so on; "Default_9"
    // ends in '9', outside 1..8, so it becomes "Default_9_1". Each step gives a new tag, so the
    // loop ends once no listed tag matches.
    while (FindTag(tag) >= 0) {
        char& last = tag.back();
        if (last >= '1' && last <= '8')
            ++last;
        else
            tag += "_1";
    }
    return tag;
}

int CSpectraList::FindTag(const std::string& tag, const CSpectrum* except) const
{
    // Null slots are skipped, and except lets a spectrum be tested against the others only.
    for (int i = 0; i < m_nCount; ++i)
        if (m_apSpectra[i] && m_apSpectra[i] != except && SameTag(m_apSpectra[i]->m_header.m_strTag, tag))
            return i;
    return -1;
}

BOOL CSpectraList::AddSpectrum(CSpectrum* s, BOOL makeActive)
{
    // A null or already listed spectrum is refused without a message.
    if (!s || Find(s) >= 0)
        return FALSE;
    if (m_nCount >= SPECTRA_MAX) {
        AfxMessageBox(res::LoadString(IDS_SPECTRA_LIST_FULL), MB_OK | MB_TOPMOST);
        return FALSE;
    }
    // The tag is settled before s is listed, so FindTag compares it against the other spectra
    // only.
    s->m_header.m_strTag = UniqueTag(s->m_header.m_strTag);

    const int gain = std::clamp(s->m_header.m_nGain, 0, 6);
    s->m_header.m_nGain = gain;
    // The gain index is clamped to 0..6, so channels runs from 256 (gain 0) through 1,024 (gain 2)
    // to 16,384 (gain 6), never more than the block holds.
    const int channels = 256 << gain;
    bool allocatedData = false;
    // A spectrum without channel values gets a fresh block and is marked not valid; one that
    // brings its own block is taken as holding valid data.
    if (!s->m_pData) {
        s->m_pData = CSpectrum::AllocChannels();
        if (!s->m_pData)
            return FALSE;
        allocatedData = true;
        s->m_bDataValid = 0;
    } else {
        s->m_bDataValid = 1;
    }

    {
        CSingleLock<CCriticalLock> lock(m_lock);
        if (!s->m_pPoints) {
            s->m_pPoints = static_cast<POINT*>(ContextAlloc(POINTS_MAX * static_cast<int>(sizeof(POINT)), 0));
            if (!s->m_pPoints) {
                // On failure only the block allocated here is freed; a block the caller brought
                // stays with s, which is not listed.
                if (allocatedData) {
                    ContextFree(s->m_pData);
                    s->m_pData = nullptr;
                }
                return FALSE;
            }
            s->m_nPointCapacity = POINTS_MAX;
        }
        s->m_nChannels = channels;
        Add(s);
        // An expression spectrum is left to the update thread through RequestEvaluation; a plain
        // one with valid data is totalled here, with the context's adding flag raised for the call
        // when the context has one.
        if (s->m_header.m_bExpression) {
            s->RequestEvaluation();
        } else if (s->m_bDataValid) {
            s->RefreshViews();
            std::atomic<BYTE>* adding = SpectrumContext().addingSpectrum;
            if (adding)
                *adding = 1;
            s->ComputeTotalCounts();
            if (adding)
                *adding = 0;
        }
    }

    if (makeActive) {
        // The new spectrum is the last slot.
        SetActive(m_nCount - 1);
        CallHook(SpectrumHooks().showFullRange);
    }
    // Called outside the list lock, after every successful add.
    CallHook(SpectrumHooks().rebuildSpectraList);
    return TRUE;
}

BOOL CSpectraList::CloseSpectrum(CSpectrum* s)
{
    if (!s)
        return FALSE;
    // Neither the active spectrum nor slot 0 can be closed.
    if (s == m_pActive) {
        AfxMessageBox(res::LoadString(IDS_ACTIVE_SPECTRUM_CLOSE), MB_OK | MB_TOPMOST);
        return FALSE;
    }
    if (m_nCount > 0 && m_apSpectra[0] == s) {
        AfxMessageBox(res::LoadString(IDS_LIVE_SPECTRUM_CLOSE), MB_OK | MB_TOPMOST);
        return FALSE;
    }
    // An expression spectrum only leaves its operands; a plain one with dependants asks once
    // whether to save them, and Cancel returns before anything closes.
    if (s->m_header.m_bExpression) {
        DetachOperands(s);
    } else if (s->m_links.m_nCount > 0) {
        const int save = AfxMessageBox(
            CStringFormatter::Format("Expressions that depend on %s will be closed. Do you want to save them?",
                                     s->m_header.m_strTag.c_str()),
            MB_YESNOCANCEL | MB_TOPMOST);
        if (save == IDCANCEL)
            return FALSE;
        // Each dependant closes through CloseSpectrum itself; any Cancel or any dependant that
        // refuses to close returns FALSE with s and the remaining dependants still open.
        while (s->m_links.m_nCount > 0) {
            CSpectrum* d = s->m_links.m_apSpectra[0];
            if (save == IDYES) {
                const int answer = AfxMessageBox(CStringFormatter::Format("Save %s?", d->m_header.m_strTag.c_str()),
                                                 MB_YESNOCANCEL | MB_TOPMOST);
                if (answer == IDCANCEL)
                    return FALSE;
                if (answer == IDYES)
                    d->SaveAs(TRUE);
            }
            if (!CloseSpectrum(d))
                return FALSE;
            // A dependant always leaves its operand's list when it closes;
            // make sure of it so that the loop ends.
            s->m_links.Remove(d);
        }
    }
    // Reached only once no dependant is left.
    DeleteSpectrum(s);
    return TRUE;
}

void CSpectraList::DeleteSpectrum(CSpectrum* s)
{
    if (!s)
        return;
    if (s == m_pActive) {
        // Told before the lock is taken, so that the display is not held up
        // while the message is open.
        AfxMessageBox(res::LoadString(IDS_DELETE_ACTIVE_SPECTRUM), MB_OK | MB_TOPMOST);
        return;
    }
    {
        CSingleLock<CCriticalLock> lock(m_lock);
        // Remove shifts later slots down, so an active index above the removed slot drops by one
        // to keep naming m_pActive: active 3, removing slot 1, gives active 2.
        const int index = Remove(s);
        if (index < 0)
            return;
        if (index < m_nActive)
            --m_nActive;
        Unlink(s);
        // Wait until the update thread has finished with it; it cannot find
        // it again, the list no longer holds it.
        s->Lock();
        s->Unlock();
        delete s;
    }
    // Called after the list lock is released.
    CallHook(SpectrumHooks().rebuildSpectraList);
}

void CSpectraList::DeleteAll()
{
    CSingleLock<CCriticalLock> lock(m_lock);
    // Works from the last slot back, so nothing shifts, and each slot is cleared before its
    // spectrum is deleted.
    while (m_nCount > 0) {
        CSpectrum* s = m_apSpectra[m_nCount - 1];
        m_apSpectra[--m_nCount] = nullptr;
        if (s) {
            Unlink(s);
            s->Lock();
            s->Unlock();
            delete s;
        }
    }
    // No spectrum is active afterwards.
    m_nActive = -1;
    m_pActive = nullptr;
}

void CSpectraList::Unlink(CSpectrum* s)
{
    for (int i = 0; i < s->m_links.m_nCount; ++i) {
        CSpectrum* other = s->m_links.m_apSpectra[i];
        if (!other)
            continue;
        other->m_links.Remove(s);
        // A dependant's expression forgets the operand under the
        // dependant's lock: an evaluation holds that lock while it reads
        // its operands, so it either finishes first or never sees s.
        if (other->m_pExpression) {
            CSingleLock<CCriticalLock> lock(other->m_lock);
            other->m_pExpression->ForgetOperand(s);
        }
    }
    // s's own links are dropped by resetting the count; its callers delete s next.
    s->m_links.m_nCount = 0;
}

void CSpectraList::DetachOperands(CSpectrum* e)
{
    if (!e)
        return;
    // Each operand drops e from its dependants, then e's own operand list is emptied;
    // AttachOperands does the reverse.
    for (int i = 0; i < e->m_links.m_nCount; ++i)
        if (CSpectrum* p = e->m_links.m_apSpectra[i])
            p->m_links.Remove(e);
    e->m_links.m_nCount = 0;
}

void CSpectraList::AttachOperands(CSpectrum* e)
{
    if (!e)
        return;
    // e is added only where it is not yet a dependant, so a repeated call adds no duplicates.
    for (int i = 0; i < e->m_links.m_nCount; ++i)
        if (CSpectrum* p = e->m_links.m_apSpectra[i])
            if (p->m_links.Find(e) < 0)
                p->m_links.Add(e);
}

void CSpectraList::RefreshAll()
{
    // The batch holds the list lock for the whole loop, and the wake-ups each RefreshViews asks
    // for are held until it ends, then sent once.
    CRefreshBatch batch(*this);
    for (int i = 0; i < m_nCount; ++i)
        if (m_apSpectra[i])
            m_apSpectra[i]->RefreshViews();
}

std::mutex& CSpectraList::SignalLock()
{
    // A function-local static, constructed once on first use.
    static std::mutex lock;
    return lock;
}

void CSpectraList::SignalUpdate()
{
    {
        CSingleLock<CCriticalLock> lock(m_lock);
        // Within a batch the signal is only recorded; the batch's end sends it.
        if (m_nBatches > 0) {
            m_bSignalHeld = true;
            return;
        }
    }
    // Not under the list lock when this thread does not hold it otherwise:
    // the woken thread takes that lock first, and would often be scheduled
    // in time only to wait for it and be woken a second time.
    std::lock_guard<std::mutex> hold(SignalLock());
    if (const auto& signal = SpectrumHooks().signalUpdate)
        signal();
}

CSpectraList::CRefreshBatch::CRefreshBatch(CSpectraList& list) : m_list(list)
{
    // The count changes only under the list lock, here and in the destructor.
    m_list.Lock();
    ++m_list.m_nBatches;
}

CSpectraList::CRefreshBatch::~CRefreshBatch()
{
    // Only the end of the outermost batch sends, and only when a signal was held: with two nested
    // batches, the inner end leaves the count at 1 and sends nothing, the outer end sends once.
    const bool signal = --m_list.m_nBatches == 0 && m_list.m_bSignalHeld;
    if (signal)
        m_list.m_bSignalHeld = false;
    m_list.Unlock();
    // A batch begun meanwhile on another thread holds the signal again.
    if (signal)
        m_list.SignalUpdate();
}

void CSpectraList::SetActive(int index)
{
    // Selecting the active index again, or one out of range, does nothing.
    if (index == m_nActive || index < 0 || index >= m_nCount)
        return;
    CSpectrum* active;
    {
        // Pointer and index change together under the lock, so the update thread never sees one
        // without the other.
        CSingleLock<CCriticalLock> lock(m_lock);
        m_pActive = m_apSpectra[index];
        m_nActive = index;
        active = m_pActive;
    }
    const CSpectrumHooks& hooks = SpectrumHooks();
    CallHook(hooks.updateNav);
    // The operator's autoscale follows the spectrum shown, as it follows
    // the live one as it grows.
    if (ProfileValue(&CSProfile::plot_autoscale, 0))
        CallHook(hooks.autoScaleVertical);
    // The newly active spectrum then selects the region at the plot cursor, and the hooks, all
    // called outside the list lock, redraw the plot, info pane and title.
    CPlotView view;
    GetPlotView(view);
    active->SelectRoiAt(view.cursor);
    CallHook(hooks.invalidatePlot);
    CallHook(hooks.refreshInfo);
    active->UpdateMainTitle();
}
