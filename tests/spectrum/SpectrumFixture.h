#pragma once
// A data hub with a default settings profile, a scripted prompter and a
// record of the window hooks, for the spectrum model's tests. Everything the
// test leaves in the spectra list is deleted at the end.
#include "core/GlobalData.h"
#include "core/SProfile.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

class SpectrumTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settingsDir.Path()));
        CGlobalData::Create();
        m_profile = new CSProfile();
        m_profile->LoadDefaults();
        g_Data.pProfile = m_profile;
        SpectrumHooks() = CSpectrumHooks{};
    }

    void TearDown() override
    {
        SpectrumHooks() = CSpectrumHooks{};
        g_Data.spectraList.DeleteAll();
        g_Data.pProfile = nullptr;
        delete m_profile;
        CGlobalData::Destroy();
    }

    CSProfile& Profile() { return *m_profile; }
    CSpectraList& List() { return g_Data.spectraList; }

    // A new spectrum of 256 << gain channels added to the list (not made
    // active), with the values of fill(channel).
    template <typename Fill>
    CSpectrum* AddFilled(int gain, Fill fill, const std::string& tag = std::string())
    {
        auto* s = new CSpectrum();
        s->m_header.m_nGain = gain;
        if (!tag.empty())
            s->m_header.m_strTag = tag;
        EXPECT_TRUE(List().AddSpectrum(s, FALSE));
        for (int i = 0; i < s->m_nChannels; ++i)
            s->m_pData[i] = fill(i);
        s->m_bDataValid = 1;
        return s;
    }
    CSpectrum* AddPlain(int gain = 2, const std::string& tag = std::string())
    {
        return AddFilled(gain, [](int) { return 0.0; }, tag);
    }
    // The live spectrum in slot 0, made active, as the main window makes it.
    CSpectrum* AddLive()
    {
        auto* s = new CSpectrum();
        s->m_header.m_nGain = 6;
        EXPECT_TRUE(List().AddSpectrum(s, FALSE));
        List().SetActive(0);
        return s;
    }

    testsupport::TempDir m_settingsDir;
    testsupport::ScriptedPrompter m_prompter;
    CSProfile* m_profile = nullptr;
};
