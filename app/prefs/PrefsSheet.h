#pragma once
// The preferences: a modal sheet titled "Review or Modify Preferences" with
// the General, Analysis and Plot pages, a "Defaults" button that resets the
// page in front, checks of the folders and files before OK or Apply, page
// selection with Alt and the page's letter, and a remembered position.
//
// Every setting lives in the settings profile. The pages take their values
// from it and write them back when applied; a few actions (browsing for a
// folder or file, leaving a folder edit with a usable folder, "Pivlar
// Default Colors", a default spectrum style) act on it at once. What the
// program must do afterwards (library, template, ROIs) is for the caller:
// RunPreferences returns the settings before and after.
#include "app/prefs/PrefsLogic.h"
#include "platform/WinTypes.h"

#include <QDialog>

#include <functional>
#include <string>

class CSProfile;
class CSpectrumStyle;
class CPrefsPage;
class CPropGen;
class CPropAnalysis;
class CPlotPanePage;
class QPushButton;
class QTabWidget;

// What the sheet works on.
struct CPrefsContext {
    CSProfile* profile = nullptr;
    // The ten default spectrum styles (kSpectrumStyleSlots records).
    CSpectrumStyle* styles = nullptr;
    // The plot whose tools the plot page renews; may be null.
    IPlotTools* plot = nullptr;
    // Shows a text in the main window's message pane (posted).
    std::function<void(const std::string&)> postStatusText;
    // Repaints the select pane, the info pane and the plot.
    std::function<void()> repaintPanes;
    // The device status's option code (the PA calibration choice).
    int deviceOptionCode = 0;
};

class CProperties : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Review or Modify Preferences";
    static constexpr int kGeneralPage = 0;
    static constexpr int kAnalysisPage = 1;
    static constexpr int kPlotPage = 2;
    static constexpr int kPages = 3;

    CProperties(const std::string& title, const CPrefsContext& context, int firstPage, QWidget* parent = nullptr);
    ~CProperties() override;

    // Runs the sheet modally; IDOK or IDCANCEL.
    int Run();

    void SetDefaultsButtonText(int page);
    // The commands of the sheet's buttons.
    void OnOK();
    void OnApplyNow();
    void OnCancel();
    void ApplyDefaults();
    // Brings a page to the front; false when the page in front refuses to
    // be left (a value it cannot take).
    bool SetActivePage(int index);
    int GetActiveIndex() const;

    // What the pages tell the sheet.
    void OnPageEdited();
    void OnPageModified();

    // Whether OK or Apply wrote the pages' values at least once.
    bool Applied() const { return m_bApplied; }
    bool DefaultsJustApplied() const { return m_bDefaultsApplied != 0; }

    const CPrefsContext& Context() const { return m_context; }
    CSProfile& Profile() const { return *m_context.profile; }
    CPrefsPage& Page(int index) const;
    CPropGen& GeneralPage() const { return *m_general; }
    CPropAnalysis& AnalysisPage() const { return *m_analysis; }
    CPlotPanePage& PlotPage() const { return *m_plot; }
    QPushButton* DefaultsButton() const { return m_defaults; }
    QPushButton* ApplyButton() const { return m_apply; }
    QTabWidget* Tabs() const { return m_tabs; }

    void reject() override;

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnTabChanged(int index);
    void Highlight(int index, bool on);
    // The active page's values taken, the paths checked, every page
    // applied; false when something refused.
    bool Apply();
    bool CheckPaths();

    CPrefsContext m_context;
    CPropGen* m_general = nullptr;
    CPropAnalysis* m_analysis = nullptr;
    CPlotPanePage* m_plot = nullptr;
    QPushButton* m_defaults = nullptr;
    int m_bDefaultsApplied = 0;
    int m_nFirstPage = 0;
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_apply = nullptr;
    int m_nCurrent = -1;
    bool m_bSwitching = false;
    bool m_bApplied = false;
    bool m_bInitialized = false;
};

// The preferences command: the sheet on firstPage, with what changed.
struct CPrefsOutcome {
    int result = 0; // IDOK or IDCANCEL
    bool applied = false;
    CPrefsSnapshot before;
    CPrefsSnapshot after;

    // The work the program has to do now.
    CPrefsFollowUps FollowUps(bool libraryLoaded) const
    {
        return CPrefsFollowUps::Plan(before, after, applied, libraryLoaded);
    }
};

CPrefsOutcome RunPreferences(QWidget* parent, const CPrefsContext& context, int firstPage);
