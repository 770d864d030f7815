/*
 * Shared fixture for the preferences sheet. SetUp sends QSettings to a temporary folder, builds a
 * profile from its defaults and a private copy of the spectrum styles, and hands both to a
 * CPrefsContext along with a fake plot and callbacks that record status texts and repaints. A test
 * opens a sheet with Open, works its controls with Type, Click and Leave, and then checks the
 * profile, m_plot.calls, m_status, m_repaints and m_prompter. Folder and File make real folders
 * and files under m_files for the sheet's path checks to find.
 */
#pragma once
// A preferences sheet on a settings profile of its own (stored in a
// temporary folder), with a plot that records which tools it was asked to
// make again, the status texts the sheet posted, and scripted dialogs.
#include "app/prefs/PrefsLogic.h"
#include "app/prefs/PrefsPage.h"
#include "app/prefs/PrefsSheet.h"
#include "core/SProfile.h"
#include "platform/CodePage.h"
#include "spectrum/SpectrumStyle.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSettings>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace prefstest {

// Records each call by name, in order, so a test can compare which pens and brushes were made
// again and whether the plot was invalidated.
class FakePlotTools : public IPlotTools {
public:
    void CreateGridPen() override { calls.push_back("grid pen"); }
    void CreateRoiBrush() override { calls.push_back("ROI brush"); }
    void CreateSelectedRoiBrush() override { calls.push_back("selected ROI brush"); }
    void CreateFillBrush() override { calls.push_back("fill brush"); }
    void InvalidatePlot() override { calls.push_back("invalidate"); }
    std::vector<std::string> calls;
};

class PrefsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the profile is built, so the profile's settings are read from and written to
        // INI files under m_config.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_config.Path()));
        CSProfile::SetRegistryKey(CSProfile::kMakerKey);
        m_profile = std::make_unique<CSProfile>();
        m_profile->LoadDefaults();
        // Copies the global style table. Edits made through the sheet change m_styles and leave
        // g_spectrumStyles as it was.
        for (int i = 0; i < kSpectrumStyleSlots; ++i)
            m_styles.push_back(g_spectrumStyles[i]);
        m_context.profile = m_profile.get();
        // The context keeps raw pointers into m_profile and m_styles. The vector must not grow
        // after this, or the pointer would dangle.
        m_context.styles = m_styles.data();
        m_context.plot = &m_plot;
        // Both callbacks capture this and append to the fixture's own records, which tests compare
        // after OK, Cancel or Defaults.
        m_context.postStatusText = [this](const std::string& text) { m_status.push_back(text); };
        m_context.repaintPanes = [this] { ++m_repaints; };
    }

    // A sheet on page first, shown (its pages come alive when shown).
    std::unique_ptr<CProperties> Open(int first = CProperties::kGeneralPage)
    {
        // Built on the shared context, so every change the sheet writes lands in m_profile and
        // m_styles.
        auto sheet = std::make_unique<CProperties>(CProperties::kCaption, m_context, first);
        sheet->show();
        return sheet;
    }

    static void Type(CPrefsPage& page, int id, const std::string& text)
    {
        // The text passes through the code-page conversion. A failed ASSERT here returns from this
        // helper only, and the calling test carries on.
        auto* edit = page.Controls().Get<QLineEdit>(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(platform::FromCodePage(text));
    }
    static void Click(CPrefsPage& page, int id)
    {
        auto* button = page.Controls().Get<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    // The edit loses the focus to another control of the sheet.
    static void Leave(CPrefsPage& page, int id)
    {
        // Sends a FocusOut event straight to the edit instead of moving the focus, so the edit's
        // leave check runs even when the sheet is not the active window.
        QWidget* edit = page.Controls().Get(id);
        ASSERT_NE(edit, nullptr) << id;
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
    }

    std::string Folder(const std::string& name) const
    {
        // The returned path ends in '/', because callers append file names to it directly.
        const std::string path = m_files.Path() + name + "/";
        QDir().mkpath(QString::fromStdString(path));
        return path;
    }
    std::string File(const std::string& folder, const std::string& name) const
    {
        const std::string path = folder + name;
        // Only the file's existence matters to the sheet's checks. The content "x" is arbitrary.
        testsupport::WriteFile(path, "x");
        return path;
    }

    testsupport::TempDir m_config;
    testsupport::TempDir m_files;
    testsupport::ScriptedPrompter m_prompter;
    std::unique_ptr<CSProfile> m_profile;
    std::vector<CSpectrumStyle> m_styles;
    FakePlotTools m_plot;
    std::vector<std::string> m_status;
    // Counts calls of repaintPanes. Default colours expect exactly one.
    int m_repaints = 0;
    CPrefsContext m_context;
};

} // namespace prefstest
