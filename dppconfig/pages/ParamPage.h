#pragma once
// What the five parameter pages (MCA, Shaping, Gain/PZ, Power, Misc) share:
// each shows the parameter-table entries of its page, a row per entry (a
// caption box with a combo box, an edit box or both, the edit's "units" and
// "Option Limits" texts), and every operator change goes at once into the
// entry. Loading (UpdateControls) is the page model's: it decides from the
// table and the device what each row shows and stores back what the page
// shows; the page mirrors that into its controls.
//
// A combo of a combo-plus-edit row holds one placeholder item (its text has
// a '#'): while it is chosen the edit holds the value and stands beside the
// narrowed combo, else the edit is hidden. Enter in a parameter edit or
// combo moves the focus on instead of closing the window.
#include "dppconfig/PageModel.h"
#include "dppconfig/pages/CfgPropPage.h"
#include "platform/WinTypes.h"

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class CLabel;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// A row of a page: the entry's key, its caption box and the ids of its
// "Option Limits" and "units" texts (0: the page has none).
struct ParamRow {
    const char* key;
    int boxId;
    const char* caption;
    int limitsId;
    int unitsId;
};

class CParamPage : public CCfgPropPage {
    Q_OBJECT
public:
    // Label colours of the family (COLORREF).
    static constexpr COLORREF kTitleText = 0xFF0000;
    static constexpr COLORREF kTitleBack = 0xEEF3F4;
    static constexpr COLORREF kHeadingText = 0xD54600;
    static constexpr COLORREF kStandardBack = 0xFDFCFC;
    static constexpr COLORREF kWarningText = 0x0000FF;
    static constexpr COLORREF kWarningBack = 0xF3F6F7;

    struct Headings {
        int titleId;
        const char* title;
        int advancedId;
        COLORREF advancedBack;
        int standardId;
        const char* standard; // "Standard", or the Misc page's "Quickset"
    };

    CParamPage(int page, const Headings& headings, UINT helpContext, QWidget* parent = nullptr);
    ~CParamPage() override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    // Finishes a number still being typed before the page's values are
    // used or the page goes.
    BOOL OnKillActive() override;
    UINT HelpContext() const override { return m_nHelpContext; }

    // ---- the family ----
    // The page rebuilt for the device from the table.
    void UpdateControls();
    // The operator chose a combo item of entry index.
    void OnComboChanged(int index);
    // The edit of entry index changed.
    virtual void OnEditChanged(int index);
    // The combo narrowed beside its shown edit, or as wide as both.
    void ResizeComboForEdit(int comboId, int editId, bool showEdit);

    // The page as last loaded.
    const CPageView& View() const { return m_view; }
    CDppParamInfo& Entry(const std::string& key);
    QComboBox* Combo(const std::string& key) const;
    QLineEdit* Edit(const std::string& key) const;
    int Page() const { return m_nPage; }

protected:
    struct RowWidgets {
        int index = -1;
        QGroupBox* box = nullptr;
        QComboBox* combo = nullptr;
        QLineEdit* edit = nullptr;
        QLabel* limits = nullptr;
        QLabel* units = nullptr;
        QHBoxLayout* line = nullptr; // combo, edit and units in a row
    };

    // ---- building (BuildControls of the pages) ----
    // The title above the page's columns (CPageColumns), each a layout its
    // blocks go into from the top down: the first under the "Standard"
    // heading, the one of index advancedColumn under "Advanced"; a column
    // between or after them continues the heading before it.
    std::vector<QVBoxLayout*> BuildFrame(int columns, int advancedColumn);
    // A block across the page, under the columns.
    void AddBelowColumns(QWidget* widget);
    QGroupBox* MakeRow(const ParamRow& row);
    // Rows at the foot of a column.
    void PlaceRows(QVBoxLayout* column, std::initializer_list<ParamRow> rows);
    CLabel* MakeLabel(int id, const char* text, QWidget* parent = nullptr);
    // A red bold label for warnings, hidden until used.
    CLabel* MakeWarningLabel(int id, const char* text);
    // The "High Voltage Warnings" label of the pages that show the polarity
    // warning.
    CLabel* MakeHvWarningLabel();
    const RowWidgets* Row(const std::string& key) const;
    // Adds a page control of its own to the line of an entry's row.
    void AddToRow(const std::string& key, QWidget* widget);

    // ---- hooks ----
    // After loading: the page's own controls.
    virtual void OnPageLoaded() {}
    // Whether activation reloads the page (the table was just filled).
    virtual bool ReloadOnActivate() const;
    // Activation without a reload.
    virtual void OnActivated() {}
    // After a combo choice of the entry was stored.
    virtual void AfterComboChanged(const std::string& key) {}
    // Before the first load.
    virtual void OnInitPage() {}
    virtual void AddToolTips() {}

    // ---- tooltips ----
    void SetTip(std::initializer_list<int> ids, UINT stringId);
    // Every control of an entry's row.
    void SetRowTip(const std::string& key, UINT stringId);

    // The polarity warning for the device as it is now.
    void CheckPolarity();
    // A warning label shows text ("\r" breaks its lines), or hides.
    static void ShowWarning(CLabel* label, bool shown, const std::string& text);

    bool eventFilter(QObject* watched, QEvent* event) override;

    CPageView m_view;
    CLabel* m_lblHvWarning = nullptr;
    // Set while the page puts texts into its controls.
    bool m_bLoading = false;

private:
    void Mirror();
    void ShowEditOfRow(const RowWidgets& row, bool shown);

    int m_nPage;
    Headings m_headings;
    UINT m_nHelpContext;
    std::map<std::string, RowWidgets> m_rows;
    QVBoxLayout* m_below = nullptr;
};
