/*
 * Shows a spectrum's regions as a small owner-drawn table with a header row, and prints it or
 * copies it as text. Bind points the table at a region set and a spectrum and counts its rows;
 * FillList adds that many rows; DrawListItem and DrawRow paint each one from Rows, which reads the
 * regions again through CRoiTableLogic at every paint. The constructor and destructor register and
 * unregister the table with the data hub. A printed page may be drawn after the window has gone,
 * so Print captures its cells by value and tests a weak pointer first.
 */
#include "spectrum/dialogs/RoiListDisplay.h"

#include "core/SProfile.h"
#include "platform/CodePage.h"
#include "platform/Prompter.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "spectrum/Roi.h"
#include "spectrum/Spectrum.h"
#include "spectrum/dialogs/DialogSupport.h"
#include "spectrum/dialogs/QtTextClipboard.h"
#include "spectrum/dialogs/RoiTableLogic.h"
#include "ui/draw/LogFont.h"
#include "spectrum/PrintHeader.h"
#include "ui/print/PrintPage.h"
#include "ui/lists/SGenList.h"

#include <QListWidget>
#include <QPainter>

namespace {

// The grey fill of the header row, its darker bottom line, and the lighter line under each region
// row.
const QColor kHeaderFill(192, 192, 192);
const QColor kHeaderLine(128, 128, 128);
const QColor kRowLine(193, 193, 193);

// A line two pixels thick along the bottom of rect.
void BottomLine(QPainter& dc, const QRect& rect, const QColor& colour)
{
    dc.fillRect(QRect(rect.left(), rect.top() + rect.height() - 2, rect.width(), 2), colour);
}

} // namespace

CRoiListDisplay::CRoiListDisplay() : CReportCommands(IDR_ROI_LIST_MENU, ID_ROI_PRINT, ID_ROI_COPY)
{
    m_dWidthChars = CRoiTableLogic::kWidthUnits;
    m_dRowFactor = CRoiTableLogic::kRowHeightFactor;
    // The hub is told of each new table, so the main window's ROI Print and Copy reach the newest
    // one.
    if (const auto& told = specdlg::Parts().roiTable)
        told(this, true);
}

CRoiListDisplay::~CRoiListDisplay()
{
    // The main window's commands must not reach a table that has gone.
    if (const auto& told = specdlg::Parts().roiTable)
        told(this, false);
}

void CRoiListDisplay::Bind(const CRoi& roi, const CSpectrum& spectrum)
{
    m_pRoi = &roi;
    m_pSpectrum = &spectrum;
    // The row count is taken once, at binding, and includes the header row.
    rows = static_cast<int>(Rows().size());
    CSGenList& host = Host();
    host.m_strCaption = kCaption;
    host.m_pList = this;
    // The host window does not delete this object when it is destroyed.
    host.m_bDeleteOnDestroy = 0;
}

void CRoiListDisplay::ShowFor(const CRoi& roi, const CSpectrum& spectrum)
{
    Bind(roi, spectrum);
    Host().DoModal();
    // The regions may go once the table is closed.
    m_pRoi = nullptr;
    m_pSpectrum = nullptr;
}

std::vector<std::vector<std::string>> CRoiListDisplay::Rows() const
{
    if (!m_pSpectrum)
        return {};
    return CRoiTableLogic::Rows(*m_pSpectrum, m_pRoi);
}

void CRoiListDisplay::FillList()
{
    for (int r = 0; r < rows; ++r)
        AddRow();
    // List row 0 is the header, so region i is row i + 1; for example, selected region 0
    // highlights row 1, and only when that row exists.
    if (m_pRoi && m_pRoi->m_nSelected >= 0 && m_pRoi->m_nSelected + 1 < rows)
        SetCurSel(m_pRoi->m_nSelected + 1);
}

void CRoiListDisplay::LoadPosition()
{
    if (const CSProfile* p = specdlg::Profile()) {
        x = p->roi_list_hpos;
        y = p->roi_list_vpos;
    }
}

void CRoiListDisplay::SavePosition()
{
    if (CSProfile* p = specdlg::Profile()) {
        p->roi_list_hpos = x;
        p->roi_list_vpos = y;
    }
}

int CRoiListDisplay::RowHeight() const
{
    // The base unit height times the factor, cut to a whole pixel: for example, 16 × 1.3 = 20.8
    // gives 20.
    return static_cast<int>(BaseUnits().height() * m_dRowFactor);
}

void CRoiListDisplay::DrawListItem(int id, QPainter& dc, const QRect& rect, UINT)
{
    // The cells are read again at each paint, so the table shows the regions' current statistics.
    DrawRow(id, Rows(), dc, rect);
}

void CRoiListDisplay::DrawRow(int id, const std::vector<std::vector<std::string>>& cells, QPainter& dc,
                              const QRect& rect) const
{
    if (id < 0 || id >= static_cast<int>(cells.size()))
        return;
    if (id == 0) {
        dc.fillRect(rect, kHeaderFill);
        BottomLine(dc, rect, kHeaderLine);
    } else {
        BottomLine(dc, rect, kRowLine);
    }
    const QSize units = BaseUnits();
    // The text sits near the row's bottom: for example, a row at top 0 that is 20 tall, with
    // 16-pixel units, gives top 6, and the baseline is that plus the font's ascent.
    const int top = rect.top() + rect.height() - units.height() + 2;
    const QFontMetrics metrics(dc.font(), dc.device());
    dc.setPen(Qt::black);
    const std::vector<std::string>& row = cells[static_cast<std::size_t>(id)];
    // Cells past kColumns are not drawn; a column's x is its kColumnX entry times the base unit
    // width, for example 32 × 8 = 256 pixels.
    for (std::size_t c = 0; c < row.size() && c < static_cast<std::size_t>(CRoiTableLogic::kColumns); ++c)
        dc.drawText(rect.left() + CRoiTableLogic::kColumnX[c] * units.width(), top + metrics.ascent(),
                    platform::FromCodePage(row[c]));
}

BOOL CRoiListDisplay::Print()
{
    if (!m_pSpectrum)
        return FALSE;
    QRect size;
    // The page uses the window's own size, with rows as tall as on the screen.
    GetWindowSize(size);
    const int rowHeight = RowHeight();
    const CPrintArea area{0, 0, size.width(), size.height()};
    // The rows as they are now; the page is drawn once the header's
    // configuration block has been read. Room above the table for the
    // page's two header lines.
    const std::vector<std::vector<std::string>> cells = Rows();
    const CSProfile* p = specdlg::Profile();
    // Without a profile the font comes from a zeroed LOGFONT.
    const QFont font = p ? ui::PaneFont(p->infoFont) : ui::FontFromLogFont(LOGFONT{});
    return PrintPage(area, 3 * rowHeight, PrintHeaderFor(m_pSpectrum),
                     [this, life = std::weak_ptr<int>(m_life), cells, font, rowHeight,
                      width = size.width()](QPainter& painter) {
                         // The weak pointer has expired once the window's m_life is gone; the page
                         // is then left without a table and this is not touched.
                         if (life.expired())
                             return;
                         painter.setFont(font);
                         for (int r = 0; r < static_cast<int>(cells.size()); ++r)
                             DrawRow(r, cells, painter, QRect(0, r * rowHeight, width, rowHeight));
                     });
}

BOOL CRoiListDisplay::CopyToClipboard()
{
    if (!m_pSpectrum)
        return FALSE;
    if (!QtTextClipboard().SetText(CRoiTableLogic::ClipboardText(*m_pSpectrum, m_pRoi))) {
        // A failed clipboard write is reported, and the result is FALSE.
        AfxMessageBox(res::LoadString(IDS_CLIPBOARD_OPEN_FAILED), MB_OK | MB_TOPMOST);
        return FALSE;
    }
    return TRUE;
}

void CRoiListDisplay::OnListContextMenu(const QPoint& screen)
{
    // A right click in the list gets the window's Print and Copy menu.
    OnContextMenu(screen);
}
