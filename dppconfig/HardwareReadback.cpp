#include "dppconfig/HardwareReadback.h"

#include "core/Format.h"
#include "dppconfig/CommandKeys.h"
#include "dppconfig/DppParamUtil.h"

#include <algorithm>

namespace HardwareReadback {

std::string BusyText(int pass)
{
    static const char kSpinner[] = {'-', '\\', '|', '/'};
    return CStringFormatter::Format("Reading...please wait %d ", pass) + kSpinner[(pass % 4 + 4) % 4];
}

void TakeOver(DppParamTable table, const std::string& readbackText, int& config80MHz)
{
    const CDppParamUtil u;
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
        u.StripUnits(e);
    }
}

namespace {

// How long each wait lasts: as long as the link's replies take.
int PassMs(IReadbackHost& host)
{
    return std::max(kWaitMs, host.ReplyWindowMs());
}

// One SCA read-back: asked, waited for; true when the reply came.
bool AskSca(IReadbackHost& host)
{
    host.ClearReadback();
    host.RequestScaReadback();
    host.Wait(PassMs(host));
    std::string text;
    return host.TakeReadback(text);
}

} // namespace

Result Read(IReadbackHost& host, ReadbackTargets& t)
{
    const int passMs = PassMs(host);
    host.ClearReadback();
    host.RequestReadback();
    host.Wait(passMs);
    std::string reply;
    for (int pass = 0; pass < kPasses; ++pass) {
        const std::string busy = BusyText(pass);
        if (t.window.Closing())
            return Result::Closed;
        host.ShowBusy(busy);
        host.Wait(passMs);
        host.HideBusy();
        if (t.window.Closing())
            return Result::Closed;
        if (host.TakeReadback(reply))
            break;
        if ((pass + 1) % 3 == 0) {
            host.RequestReadback();
            host.Wait(passMs);
        }
        if (t.window.Closing())
            return Result::Closed;
    }
    if (!host.TakeReadback(reply))
        return Result::NoReply;

    // A table without a CLCK entry leaves the clock as it was.
    int config80MHz = -1;
    TakeOver(t.table, reply, config80MHz);
    if (config80MHz >= 0 && t.takeConfig80MHz)
        t.takeConfig80MHz(config80MHz != 0);

    if (t.bScaEnabled) {
        t.sca.bReadBack = 0;
        if (AskSca(host) || AskSca(host))
            t.sca.bReadBack = 1;
        if (!t.sca.bReadBack)
            return Result::NoScaReply;
    }
    return Result::Loaded;
}

} // namespace HardwareReadback
