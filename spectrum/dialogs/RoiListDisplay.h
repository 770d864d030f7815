#pragma once
// The floating ROI table ("ROI Details"): a spectrum's regions with their
// statistics, one owner-drawn row each under a grey header row, in a small
// window of its own sized in dialog base units (80 characters wide, rows
// 1.3 character heights tall). Its context menu prints the table on a page
// of its own or copies it as text. The newest one registers itself in the
// data hub, where the main window's ROI Print and Copy commands find it.
#include "ui/lists/ReportListCommands.h"
#include "ui/lists/SList.h"

#include <string>
#include <memory>
#include <vector>

class CRoi;
class CSpectrum;

class CRoiListDisplay : public CSList, public CReportCommands {
public:
    static constexpr const char* kCaption = "ROI Details";

    CRoiListDisplay();
    ~CRoiListDisplay() override;

    // Shows roi (regions of spectrum) modally until the window is closed.
    void ShowFor(const CRoi& roi, const CSpectrum& spectrum);
    // Binds the table to roi and spectrum and sets the window up for them
    // (rows, caption) without showing it; ShowFor starts with this.
    void Bind(const CRoi& roi, const CSpectrum& spectrum);
    bool IsBound() const { return m_pSpectrum != nullptr; }

    // The cells: the header and one row per region, as they are now.
    std::vector<std::vector<std::string>> Rows() const;

    // Act only while the table shows regions: the table on a printed page
    // (after the print dialog, once the page's header has what it needs),
    // or its text on the clipboard. TRUE when done (a page under way).
    BOOL Print();
    BOOL CopyToClipboard();

    void FillList() override;
    void LoadPosition() override;
    void DrawListItem(int id, QPainter& dc, const QRect& rect, UINT state) override;
    void OnSelChange() override {}
    void SavePosition() override;
    void OnListContextMenu(const QPoint& screen) override;

protected:
    // The context menu's Print and Copy, while regions are shown.
    int PrintCommand() override { return Print(); }
    int CopyCommand() override { return CopyToClipboard(); }
    bool CommandsEnabled() const override { return IsBound(); }

private:
    // Draws row id of the given cells in rect with the font in dc.
    void DrawRow(int id, const std::vector<std::vector<std::string>>& rows, QPainter& dc, const QRect& rect) const;
    int RowHeight() const;

    const CSpectrum* m_pSpectrum = nullptr;
    const CRoi* m_pRoi = nullptr;
    // A page drawn after this window has gone draws no table.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};
