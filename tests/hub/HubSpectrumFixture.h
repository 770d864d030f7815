#pragma once
// The spectrum model's test helpers with the spectra, the profile and the
// line library in the data hub, for the tests of windows and tools that read
// g_Data.
#include "hub/GlobalData.h"
#include "tests/spectrum/SpectrumFixture.h"

#include <memory>

class HubSpectrumTestBase : public SpectrumTestBase {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settingsDir.Path()));
        CGlobalData::Create();
        m_hubProfile = std::make_unique<CSProfile>();
        m_hubProfile->LoadDefaults();
        g_Data.pProfile = m_hubProfile.get();
        SpectrumHooks() = CSpectrumHooks{};
    }

    void TearDown() override
    {
        SpectrumHooks() = CSpectrumHooks{};
        g_Data.spectraList.DeleteAll();
        g_Data.pProfile = nullptr;
        CGlobalData::Destroy();
        m_hubProfile.reset();
    }

    CSProfile& Profile() override { return *g_Data.pProfile; }
    CSpectraList& List() override { return g_Data.spectraList; }
    CLib& Lib() override { return g_Data.lib; }
    CPrivateHeap& Heap() override { return *g_Data.hHeap; }

    std::unique_ptr<CSProfile> m_hubProfile;
};
