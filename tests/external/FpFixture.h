#pragma once
// The analysis-program interface on a data hub with a default profile: a
// host that records what the interface asks of the main window (and opens
// the files it is told to open as the main window does), and helpers that
// fill the spectra list with the live spectrum and the groups.
#include "external/FPCmdInterface.h"
#include "spectrum/SpectrumOpen.h"
#include "tests/hub/HubSpectrumFixture.h"

#include <string>
#include <utility>
#include <vector>

// The interface's model over the hub's spectra, library and profile (the
// profile must exist).
inline CFpModel HubFpModel()
{
    return CFpModel{g_Data.spectraList, g_Data.lib, *g_Data.pProfile};
}

struct RecordingFpHost : IFpHost {
    using Reply = std::pair<DWORD, std::string>;
    std::vector<Reply> replies;
    std::vector<std::string> status;
    std::vector<std::string> opened;
    int disconnectedShown = 0;
    int raised = 0;
    int refreshPosted = 0;
    bool connected = false;
    std::string dllVersion;
    int capabilityWord = -1;
    std::string capabilityText;
    int option = -1;

    void SendFpReply(DWORD code, const std::string& text) override { replies.emplace_back(code, text); }
    void SetStatusText(const std::string& text) override { status.push_back(text); }
    void ShowDisconnected() override { ++disconnectedShown; }
    bool IsConnected() const override { return connected; }
    void BringMainWindowToTop() override { ++raised; }
    void OpenSpectrumFile(const std::string& path) override
    {
        opened.push_back(path);
        LoadSpectrumFile(path);
    }
    void PostRefreshSpectraList() override { ++refreshPosted; }
    void SetFpDllVersion(const std::string& version) override { dllVersion = version; }
    void SetFpCapabilities(int word, const std::string& text) override
    {
        capabilityWord = word;
        capabilityText = text;
    }
    void SetFpOption(WORD value) override { option = value; }
};

class FpTestBase : public HubSpectrumTestBase {
protected:
    void SetUp() override
    {
        HubSpectrumTestBase::SetUp();
        m_fp = std::make_unique<CFPCmdInterface>(HubFpModel(), m_host);
    }
    void TearDown() override
    {
        m_fp.reset();
        HubSpectrumTestBase::TearDown();
    }

    // The live spectrum and n groups after it (group g's channel i holds
    // 10 * g + i).
    void MakeGroups(int n, int gain = 2)
    {
        AddLive();
        for (int g = 1; g <= n; ++g)
            AddFilled(gain, [g](int i) { return 10.0 * g + i; }, "Group" + std::to_string(g));
    }

    LRESULT Query(long long query, LPARAM option = 0)
    {
        return m_fp->OnFpQuery(static_cast<WPARAM>(query), option);
    }
    // A command with text and its zero byte.
    LRESULT Command(ULONG_PTR number, const std::string& text)
    {
        const std::string block = text + '\0';
        COPYDATASTRUCT cds;
        cds.dwData = number;
        cds.cbData = static_cast<DWORD>(block.size());
        cds.lpData = block.data();
        return m_fp->OnCopyData(&cds);
    }
    // The replies since the last call.
    std::vector<RecordingFpHost::Reply> TakeReplies() { return std::exchange(m_host.replies, {}); }

    RecordingFpHost m_host;
    std::unique_ptr<CFPCmdInterface> m_fp;
};
