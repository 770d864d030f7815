#pragma once
// A private world for one start of the application: the folder beside the
// program (PIVLAR_HOME), the settings store, the endpoint's runtime folder
// and the message log all live in temporary folders; message boxes are
// answered by a scripted prompter.
#include "app/frame/MainFrame.h"
#include "app/start/OvikApp.h"
#include "core/SProfile.h"
#include "hub/GlobalData.h"
#include "platform/ProfileStore.h"
#include "platform/Wait.h"
#include "spectrum/Spectrum.h"
#include "tests/support/ListedSpectrum.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace apptest {

using testsupport::PumpUntil;

// Whether a menu shows the item greyed.
inline bool Grayed(HMENU menu, UINT id)
{
    return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

// A spectrum file of 1024 channels (channel i holds i % 17) written by the
// program itself; edit may add a calibration or regions first.
inline void WriteSpectrumFile(const std::string& path, const std::string& tag = "S1",
                              const std::function<void(CSpectrum&)>& edit = {})
{
    CSpectrum s;
    s.m_header.m_nGain = 2;
    s.m_header.m_strTag = tag;
    s.m_header.m_strDescription = "fixture";
    ASSERT_TRUE(g_Data.spectraList.AddSpectrum(&s, FALSE));
    testsupport::ListedSpectrum listed(g_Data.spectraList, s);
    {
        CSingleLock<CCriticalLock> lock(s.m_lock);
        s.m_nChannels = 1024;
        for (int i = 0; i < 1024; ++i)
            s.m_pData[i] = i % 17;
    }
    if (edit)
        edit(s);
    const bool saved = s.SaveToFile(path);
    listed.Unlist();
    ASSERT_TRUE(saved);
}

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home.emplace();
        m_config.emplace();
        m_runtime.emplace();
        m_log.emplace();
        m_saved = {qgetenv("PIVLAR_HOME"), qgetenv("XDG_RUNTIME_DIR"), qgetenv("PIVLAR_MESSAGE_LOG")};
        qputenv("PIVLAR_HOME", QByteArray::fromStdString(m_home->Path()));
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(m_runtime->Path()));
        chmod(m_runtime->Path().c_str(), 0700);
        qputenv("PIVLAR_MESSAGE_LOG", QByteArray::fromStdString(LogPath()));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_config->Path()));
        CSProfile::SetRegistryKey(CSProfile::kMakerKey);
        // Nothing may try to connect unless a test asks for it.
        SetStored("start_dlg_show", 0);
        m_hub = std::make_unique<CGlobalData::HubScope>();
    }

    void TearDown() override
    {
        if (m_app)
            m_app->ExitInstance();
        m_app.reset();
        m_hub.reset();
        CSProfile::SetRegistryKey(CSProfile::kMakerKey);
        qputenv("PIVLAR_HOME", m_saved[0]);
        qputenv("XDG_RUNTIME_DIR", m_saved[1]);
        qputenv("PIVLAR_MESSAGE_LOG", m_saved[2]);
    }

    std::string LogPath() const { return m_log->File("messages.log"); }

    // A value of the "Standard" profile under a registry key, as a previous
    // run would have stored it.
    static void SetStored(const std::string& name, int value, const std::string& key = "Velmor")
    {
        platform::ProfileStore store(key, "Pivlar");
        store.WriteInt("Standard", name, value);
        store.Sync();
    }
    static int GetStored(const std::string& name, int def, const std::string& key = "Velmor")
    {
        return platform::ProfileStore(key, "Pivlar").GetInt("Standard", name, def);
    }

    // A file beside the program.
    void PutProgramFile(const std::string& name, const std::string& text = "")
    {
        ASSERT_TRUE(testsupport::WriteFile(m_home->File(name), text));
    }
    std::string HomeFile(const std::string& name) const { return m_home->File(name); }

    // Starts the application with the command line; its window is shown.
    bool Start(std::vector<std::string> args = {"pivlar"})
    {
        m_app = std::make_unique<COvikApp>();
        return m_app->InitInstance(args) != FALSE;
    }
    CMainFrame& Frame() { return *m_app->GetMainWnd(); }
    // The device session the main window forwards to.
    static CAcqSession& Session() { return g_Data.acqSession; }
    COvikApp& App() { return *m_app; }

    // Until the display update thread has caught up with every change:
    // every spectrum refreshed and its display points made.
    static void WaitForDisplay()
    {
        g_Data.spectraList.RefreshAll();
        ASSERT_TRUE(PumpUntil(
            [] {
                for (int i = 0; i < g_Data.spectraList.m_nCount; ++i) {
                    CSpectrum* s = g_Data.spectraList.m_apSpectra[i];
                    CSingleLock<CCriticalLock> lock(s->m_lock);
                    if (s->m_bDirty || !s->m_bPointsValid)
                        return false;
                }
                return true;
            },
            5000));
    }

    // The handlers the switchboard ran, one per line.
    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::istringstream in(testsupport::ReadFile(LogPath()));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool Logged(const std::string& line) const
    {
        for (const std::string& l : Log())
            if (l == line)
                return true;
        return false;
    }
    int CountLogged(const std::string& line) const
    {
        int n = 0;
        for (const std::string& l : Log())
            n += l == line;
        return n;
    }

    testsupport::ScriptedPrompter m_prompter;
    // Fresh folders for every start, also within one test.
    std::optional<testsupport::TempDir> m_home;
    std::optional<testsupport::TempDir> m_config;
    std::optional<testsupport::TempDir> m_runtime;
    std::optional<testsupport::TempDir> m_log;
    std::vector<QByteArray> m_saved;
    std::unique_ptr<CGlobalData::HubScope> m_hub;
    std::unique_ptr<COvikApp> m_app;
};

} // namespace apptest
