#pragma once
// The configuration window in a private world: the hub with a settings
// profile, the folder beside the program (PIVLAR_HOME), message boxes and
// file dialogs answered by a scripted prompter, and - for the tests that
// need one - a simulated device on a loopback address of this test process
// reached through CSimCfgLink.
#include "SimCfgLink.h"

#include "dppconfig/pages/CfgHub.h"
#include "hub/GlobalData.h"
#include "hub/HubParts.h"
#include "core/SProfile.h"
#include "device/DppConstants.h"
#include "dppconfig/CommandKeys.h"
#include "dppconfig/pages/TQ4CfgWnd.h"
#include "platform/CodePage.h"
#include "platform/UdpSocket.h"
#include "platform/Wait.h"
#include "res/resource.h"
#include "sim/Simulator.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "ui/bars/DlgToolBar.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace cfgpagestest {

using testsupport::PumpUntil;

inline const std::vector<int>& AllModels()
{
    static const std::vector<int> models = {MODEL_TQ4, MODEL_VN2, MODEL_TQ4G, MODEL_ORVELD, MODEL_WK5, MODEL_TQ4X};
    return models;
}

class CfgWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = qgetenv("PIVLAR_HOME");
        qputenv("PIVLAR_HOME", QByteArray::fromStdString(m_home.Path()));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path()));
        CSProfile::SetRegistryKey(CSProfile::kMakerKey);
        m_hub = std::make_unique<CGlobalData::HubScope>();
        m_profile = std::make_unique<CSProfile>();
        m_profile->LoadDefaults();
        g_Data.pProfile = m_profile.get();
        InitCommandTable(g_Data.commandKeys);
        cfghub::Install(ConfigWindowPartsOf(g_Data));
        m_link = std::make_unique<CSimCfgLink>();
    }

    void TearDown() override
    {
        m_window.reset();
        m_link.reset();
        m_device.reset();
        g_Data.pProfile = nullptr;
        m_profile.reset();
        m_hub.reset();
        qputenv("PIVLAR_HOME", m_saved);
    }

    // ---- the device ----
    sim::Simulator& StartDevice(int model, const std::string& fault = "")
    {
        sim::SimOptions o;
        o.model = model;
        m_address = testsupport::OwnLoopback(23);
        o.udp = {platform::UdpAddressText(m_address) + ":0"};
        o.fault = fault;
        m_device = std::make_unique<sim::Simulator>(o);
        std::string error;
        EXPECT_TRUE(m_device->Start(error)) << error;
        return *m_device;
    }
    // A device of the model, connected as the main window leaves it.
    bool Connect(int model, const std::string& fault = "")
    {
        StartDevice(model, fault);
        return m_link->Connect(m_address, m_device->Udp(0)->Port());
    }
    sim::DeviceModel& Device() { return m_device->Device(0); }
    // The configuration texts the device received, in order ("fault" lines
    // left out).
    std::vector<std::string> ConfigTexts() const
    {
        std::vector<std::string> texts;
        for (const std::string& line : m_device->Log().Lines()) {
            const std::size_t at = line.find("REQ_CONFIG_TEXT \"");
            if (at != std::string::npos && line.find(" fault") == std::string::npos)
                texts.push_back(line.substr(at + 17, line.size() - at - 18));
        }
        return texts;
    }
    int Requests(const std::string& kind) const { return m_device->Log().CountRequests(kind); }

    // ---- the window ----
    // Opened as DPP Setup opens it, shown without a modal loop (the test's
    // own waits dispatch its events).
    CTQ4CfgWnd& Open()
    {
        m_window.reset();
        m_window = std::make_unique<CTQ4CfgWnd>(IDS_DPP_CONFIGURATION, m_windowLink ? *m_windowLink : *m_link, m_cursor);
        m_window->OnInitDialog();
        // The mouse is kept off the window: a toolbar button under it would
        // put its own prompt into the status bar that the tests read.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            QCursor::setPos(screen->geometry().bottomRight());
        m_window->show();
        return *m_window;
    }
    // Opened while connected: waits until the automatic read-back has
    // filled the table.
    bool OpenAndLoad()
    {
        Open();
        return PumpUntil([] { return g_Data.configLoaded != 0; }, 10000);
    }
    CTQ4CfgWnd& Window() { return *m_window; }
    // Waits until what the window handed over has been answered and the
    // standard read-back after it has come.
    bool SettleSends()
    {
        return PumpUntil([&] { return !m_link->SendPending(); }, 5000) && (platform::PumpWait(300), true);
    }

    // ---- controls ----
    static void Choose(QComboBox* combo, const std::string& text)
    {
        ASSERT_NE(combo, nullptr);
        const int index = combo->findText(platform::FromCodePage(text), Qt::MatchExactly);
        ASSERT_GE(index, 0) << text;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    static void Type(QLineEdit* edit, const std::string& text)
    {
        ASSERT_NE(edit, nullptr);
        edit->setText(platform::FromCodePage(text));
    }
    static std::vector<std::string> Items(const QComboBox* combo)
    {
        std::vector<std::string> items;
        for (int i = 0; combo && i < combo->count(); ++i)
            items.push_back(platform::ToCodePage(combo->itemText(i)));
        return items;
    }
    static void Click(ui::CControlMap& controls, int id)
    {
        auto* b = controls.Get<QAbstractButton>(id);
        ASSERT_NE(b, nullptr) << id;
        b->click();
    }
    void ShowPage(int page)
    {
        Window().OnPageCommand(CCfgPropSheet::kPageCommands[static_cast<std::size_t>(page)]);
    }
    bool ButtonEnabled(int page)
    {
        Window().OnIdleUpdate();
        return Window().ToolBar().IsButtonEnabled(CCfgPropSheet::kPageCommands[static_cast<std::size_t>(page)]);
    }
    CDppParamInfo& Entry(const std::string& key) { return g_Data.dppParams[FindDppParamIndex(key)]; }

    testsupport::TempDir m_home;
    testsupport::TempDir m_settings;
    testsupport::ScriptedPrompter m_prompter;
    QByteArray m_saved;
    std::unique_ptr<CGlobalData::HubScope> m_hub;
    std::unique_ptr<CSProfile> m_profile;
    std::unique_ptr<sim::Simulator> m_device;
    std::unique_ptr<CSimCfgLink> m_link;
    std::unique_ptr<CTQ4CfgWnd> m_window;
    // The link the window is opened with, when not the test's own.
    ICfgDeviceLink* m_windowLink = nullptr;
    CfgPlotCursor m_cursor;
    std::uint32_t m_address = 0;
};

} // namespace cfgpagestest
