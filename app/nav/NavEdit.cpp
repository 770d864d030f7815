#include "app/nav/NavEdit.h"

#include "app/nav/NavWin.h"
#include "ui/draw/KeptPanelStyle.h"

#include <QKeyEvent>

CNavEdit::CNavEdit(CNavWin* pane, int controlId) : QLineEdit(pane), m_pane(pane), m_nId(controlId)
{
    setObjectName(QStringLiteral("edit%1").arg(controlId));
    setFrame(true);
    // The vertical range follows the growing spectrum: the edits are
    // repainted at every acquisition update.
    setStyle(ui::CKeptPanelStyle::Instance());
}

void CNavEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_pane->ApplyTypedRange(m_nId);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
