// Help, Keyboard Map: the program's keyboard shortcuts in a window of their
// own, run modally and without a parent.
#include "app/frame/MainFrame.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "ui/dialogs/KeyboardMapDlg.h"
#include "ui/lists/ListCtrlEx.h"

namespace {

// The map as this window's keys are. No command deletes the counts without
// resetting the time (MCA/Delete Data stays greyed; A deletes the counts
// and resets the time), so no key does either: a row offering one would
// name a key that does nothing.
class CMainKeyboardMapDlg : public CKeyboardMapDlg {
public:
    using CKeyboardMapDlg::CKeyboardMapDlg;

    BOOL OnInitDialog() override
    {
        const BOOL result = CKeyboardMapDlg::OnInitDialog();
        const std::string unserved = res::LoadString(IDS_KEY_D);
        CListCtrlEx& list = List();
        for (int row = list.GetItemCount() - 1; row >= 0; --row)
            if (list.GetItemText(row, 0) == unserved)
                list.DeleteItem(row);
        return result;
    }
};

} // namespace

void CMainFrame::OnKeyboardMap()
{
    CMainKeyboardMapDlg dlg(nullptr);
    dlg.DoModal();
}
