/*
 * Drives one read-back of the device's configuration, and of its SCA settings when they are
 * enabled, as a chain of callbacks. Read creates a shared CRead, and each ask hands the host a
 * callback that holds a shared pointer to it, so the object lives until the last answer arrives.
 * Each answer either loads its text into the table, asks again within kAsks or kScaAsks, or ends
 * through Finish, which hides the busy indicator and reports an Ending.
 */
#include "dppconfig/HardwareReadback.h"

#include "core/Format.h"
#include "dppconfig/CommandKeys.h"
#include "dppconfig/DppParamUtil.h"
#include "dppconfig/ScaConfig.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace HardwareReadback {

std::string BusyText(int ask)
{
    static const char kSpinner[] = {'-', '\\', '|', '/'};
    // Keeps the spinner index in 0..3 even for negative asks: ask 5 shows '\\' and ask -1 shows
    // '/'.
    return CStringFormatter::Format("Reading...please wait %d ", ask) + kSpinner[(ask % 4 + 4) % 4];
}

std::string FailureText(const Ending& ending)
{
    std::string what;
    switch (ending.result) {
    case Result::NoReply: what = "The device's configuration was not read back: "; break;
    case Result::NoScaReply: what = "The device's SCA settings were not read back: "; break;
    // Loaded and Closed both give an empty text.
    default: return {};
    }
    // A refusal is reported first; the device word is only a detail of it.
    if (ending.bRefused)
        return what + "the device refused the request (" + ending.deviceWord + ").";
    if (!ending.deviceWord.empty())
        return what + "the device did not answer it, saying the request reached it damaged (" + ending.deviceWord +
               ").";
    return what + "the device did not answer.";
}

void TakeOver(DppParamTable table, const std::string& readbackText, int& config80MHz)
{
    const CDppParamUtil u;
    // Every entry is reset first, so a key missing from the reply keeps whatever InitDppParamTable
    // gave it, not an earlier value.
    InitDppParamTable(table);
    const std::size_t n = std::min<std::size_t>(table.size(), DPP_PARAM_COUNT);
    for (std::size_t i = 0; i < n; ++i) {
        CDppParamInfo& e = table[i];
        const std::string value = GetCommandValue(e.strKey, readbackText);
        if (!value.empty()) {
            e.strValue = value;
            e.strFileComment.clear();
        }
        if (e.strKey == "CLCK")
            config80MHz = value.find("80") != std::string::npos ? 1 : 0;
        // Stripping comes after the value is taken, so the reply's units are cut as well.
        u.StripUnits(e);
    }
}

namespace {

// One read-back under way: kept alive by the answer it waits for.
class CRead : public std::enable_shared_from_this<CRead> {
public:
    CRead(IReadbackHost& host, const ReadbackTargets& targets, Finished finished)
        : m_host(host), m_t(targets), m_finished(std::move(finished))
    {
    }

    void AskConfiguration()
    {
        // m_nAsks counts the asks made; the first shows 0, and OnConfiguration compares the count
        // after this increment.
        m_host.ShowBusy(BusyText(m_nAsks++));
        // The captured shared pointer is what keeps this object alive between asks once Read's own
        // pointer is gone.
        m_host.AskConfiguration(
            [self = shared_from_this()](const CReadbackAnswer& answer) { self->OnConfiguration(answer); });
    }

private:
    void OnConfiguration(const CReadbackAnswer& answer)
    {
        // Checked before the answer itself, so a closing window always ends with Closed.
        if (m_t.window.Closing())
            return End(Result::Closed);
        if (!answer.Answered()) {
            // A refusal comes again however often it is asked.
            if (answer.Refused())
                return End(Result::NoReply, answer);
            Heard(answer);
            // Three asks at most; after the third unanswered one, NoReply carries the last word
            // saved by Heard.
            return m_nAsks < kAsks ? AskConfiguration() : End(Result::NoReply);
        }
        // A successful answer drops any earlier complaint, so a later SCA failure reports only the
        // SCA's own words.
        m_strDeviceWord.clear();
        // A table without a CLCK entry leaves the clock as it was.
        int config80MHz = -1;
        TakeOver(m_t.table, answer.raw, config80MHz);
        if (config80MHz >= 0 && m_t.takeConfig80MHz)
            m_t.takeConfig80MHz(config80MHz != 0);
        if (!m_t.bScaEnabled)
            return End(Result::Loaded);
        // Cleared before asking, so it is 1 only when SCA settings actually arrive.
        m_t.sca.bReadBack = 0;
        AskSca();
    }

    void AskSca()
    {
        ++m_nScaAsks;
        m_host.AskScaSettings(
            [self = shared_from_this()](const CReadbackAnswer& answer) { self->OnSca(answer); });
    }

    void OnSca(const CReadbackAnswer& answer)
    {
        if (m_t.window.Closing())
            return End(Result::Closed);
        if (answer.Answered()) {
            // The SCA settings' own items; the table stays as read.
            CScaConfig().ParseConfigText(m_t.sca, answer.raw);
            m_t.sca.bReadBack = 1;
            return End(Result::Loaded);
        }
        // A refusal is not asked again; it ends immediately with the refusing answer's word.
        if (answer.Refused())
            return End(Result::NoScaReply, answer);
        Heard(answer);
        if (m_nScaAsks < kScaAsks)
            return AskSca();
        End(Result::NoScaReply);
    }

    // What the device said of a request it could not read, kept for the end.
    void Heard(const CReadbackAnswer& answer)
    {
        if (!answer.deviceWord.empty())
            m_strDeviceWord = answer.deviceWord;
    }

    void End(Result result) { Finish(Ending{result, false, m_strDeviceWord}); }
    // A refusal reports that answer's own word; other endings report the last word kept by Heard.
    void End(Result result, const CReadbackAnswer& refusal) { Finish(Ending{result, true, refusal.deviceWord}); }

    void Finish(const Ending& ending)
    {
        m_host.HideBusy();
        if (m_finished)
            m_finished(ending);
    }

    IReadbackHost& m_host;
    ReadbackTargets m_t;
    Finished m_finished;
    int m_nAsks = 0;
    int m_nScaAsks = 0;
    std::string m_strDeviceWord;
};

} // namespace

void Read(IReadbackHost& host, const ReadbackTargets& targets, Finished finished)
{
    // The temporary pointer dies at the end of this statement; from then on, the callback handed
    // to the host keeps the object alive.
    std::make_shared<CRead>(host, targets, std::move(finished))->AskConfiguration();
}

} // namespace HardwareReadback
