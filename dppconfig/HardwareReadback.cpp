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
    return CStringFormatter::Format("Reading...please wait %d ", ask) + kSpinner[(ask % 4 + 4) % 4];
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

// One read-back under way: kept alive by the answer it waits for.
class CRead : public std::enable_shared_from_this<CRead> {
public:
    CRead(IReadbackHost& host, const ReadbackTargets& targets, Finished finished)
        : m_host(host), m_t(targets), m_finished(std::move(finished))
    {
    }

    void AskConfiguration()
    {
        m_host.ShowBusy(BusyText(m_nAsks++));
        m_host.AskConfiguration(
            [self = shared_from_this()](const CReadbackAnswer& answer) {
                self->OnConfiguration(answer.Answered(), answer.raw);
            });
    }

private:
    void OnConfiguration(bool answered, const std::string& raw)
    {
        if (m_t.window.Closing())
            return End(Result::Closed);
        if (!answered)
            return m_nAsks < kAsks ? AskConfiguration() : End(Result::NoReply);
        // A table without a CLCK entry leaves the clock as it was.
        int config80MHz = -1;
        TakeOver(m_t.table, raw, config80MHz);
        if (config80MHz >= 0 && m_t.takeConfig80MHz)
            m_t.takeConfig80MHz(config80MHz != 0);
        if (!m_t.bScaEnabled)
            return End(Result::Loaded);
        m_t.sca.bReadBack = 0;
        AskSca();
    }

    void AskSca()
    {
        ++m_nScaAsks;
        m_host.AskScaSettings(
            [self = shared_from_this()](const CReadbackAnswer& answer) { self->OnSca(answer.Answered(), answer.raw); });
    }

    void OnSca(bool answered, const std::string& raw)
    {
        if (m_t.window.Closing())
            return End(Result::Closed);
        if (answered) {
            // The SCA settings' own items; the table stays as read.
            CScaConfig().ParseConfigText(m_t.sca, raw);
            m_t.sca.bReadBack = 1;
            return End(Result::Loaded);
        }
        if (m_nScaAsks < kScaAsks)
            return AskSca();
        End(Result::NoScaReply);
    }

    void End(Result result)
    {
        m_host.HideBusy();
        if (m_finished)
            m_finished(result);
    }

    IReadbackHost& m_host;
    ReadbackTargets m_t;
    Finished m_finished;
    int m_nAsks = 0;
    int m_nScaAsks = 0;
};

} // namespace

void Read(IReadbackHost& host, const ReadbackTargets& targets, Finished finished)
{
    std::make_shared<CRead>(host, targets, std::move(finished))->AskConfiguration();
}

} // namespace HardwareReadback
