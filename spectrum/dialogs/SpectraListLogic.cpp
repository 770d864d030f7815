/*
 * Turns the spectra list's entries into drawable rows and row positions, and holds the state of
 * the right-click menu. Row reads a spectrum's header and its place in the list. RowAt maps a
 * click to a row. OpenMenu sets the highlight, which Row reports only while the menu is open.
 * Select passes a click on to the list's SetActive.
 */
#include "spectrum/dialogs/SpectraListLogic.h"

#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"

#include <algorithm>

int CSpectraListLogic::Rows() const
{
    return m_list.m_nCount;
}

CSpectraListRow CSpectraListLogic::Row(int row) const
{
    CSpectraListRow r;
    if (row < 0 || row >= m_list.m_nCount || !m_list.m_apSpectra[row])
        return r;
    const CSpectrum& s = *m_list.m_apSpectra[row];
    r.tag = s.m_header.m_strTag;
    // The active marker wins over the hidden one.
    if (row == m_list.m_nActive)
        r.marker = 'A';
    else if (s.m_bHidden)
        r.marker = 'H';
    r.expression = s.m_header.m_bExpression != 0;
    r.color = s.m_header.m_crColor;
    r.width = s.m_header.m_nWidth;
    r.highlighted = m_bMenuOpen && row == m_nHighlight;
    return r;
}

CSpectraListRowLayout CSpectraListLogic::Layout(int ux)
{
    CSpectraListRowLayout l;
    l.markerX = ux / 2;
    l.expressionX = ux / 2 + ux;
    l.lineFrom = 4 * ux;
    l.lineTo = 6 * ux;
    l.tagX = kTagColumn * ux;
    l.textTop = kTextTop;
    return l;
}

int CSpectraListLogic::RowAt(int y, int rowHeight) const
{
    int row = rowHeight > 0 ? y / rowHeight : 0;
    // With no rows, Rows() - 1 is -1 and the max below makes it 0. For example, y 45 with
    // rowHeight 16 gives row 2, capped at the last row.
    row = std::min(row, Rows() - 1);
    return std::max(row, 0);
}

std::string CSpectraListLogic::OpenMenu(int row)
{
    m_nHighlight = row;
    m_bMenuOpen = 1;
    const bool hidden = row >= 0 && row < m_list.m_nCount && m_list.m_apSpectra[row] &&
                        m_list.m_apSpectra[row]->m_bHidden;
    return hidden ? "Show" : "Hide";
}

void CSpectraListLogic::Select(int row)
{
    if (row >= 0 && row < m_list.m_nCount)
        m_list.SetActive(row);
}
