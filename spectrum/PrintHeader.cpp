#include "spectrum/PrintHeader.h"

#include "platform/FileReplace.h"
#include "spectrum/PrintConfigText.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumOpen.h"

#include <cstring>
#include <optional>

namespace {

// Whether the live spectrum's file holds the counts printed: the file it
// last wrote, unchanged since, of the same acquisition, with no counts
// come since. The live spectrum keeps its name through a clear or a new
// acquisition, and counts on after a save.
bool LiveFileHoldsCounts(const CSpectrum& s)
{
    std::optional<CSpectrum::CWrittenFile> written;
    unsigned acquisition = 0;
    {
        CSingleLock<CCriticalLock> lock(s.m_lock);
        written = s.m_written;
        acquisition = s.m_nAcquisition;
    }
    platform::FileStamp there;
    return written && written->acquisition == acquisition && platform::StampOfFile(s.SavePath(), there) &&
           written->stamp == there && !HoldsUnsavedCounts(s);
}

} // namespace

std::string PrintedFileName(const CSpectrum& s)
{
    if (s.IsLive() && !LiveFileHoldsCounts(s))
        return kUnsavedFileName;
    CSingleLock<CCriticalLock> lock(s.m_lock);
    return s.m_header.m_strPath;
}

std::function<CPrintHeader()> PrintHeaderFor(const CSpectrum* s)
{
    if (!s)
        return {};
    return [s] {
        CPrintHeader h;
        h.path = PrintedFileName(*s);
        CSingleLock<CCriticalLock> lock(s->m_lock);
        h.printNotes = s->m_header.m_bPrintNotes != 0;
        h.notes[0] = s->m_header.m_strGenNotes;
        h.notes[1] = s->m_header.m_strSysNotes;
        h.notes[2] = s->m_header.m_strNotes;
        h.tag = s->m_header.m_strTag;
        h.description = s->m_header.m_strDescription;
        h.startTime = std::string(s->m_szStartTime, strnlen(s->m_szStartTime, sizeof s->m_szStartTime));
        h.configText = [](std::function<void(const std::string&)> take) { GetPrintConfigText(std::move(take)); };
        return h;
    };
}
