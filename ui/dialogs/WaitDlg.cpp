/*
 * Builds the busy indicator's window and decides when it may end. The constructor lays out the
 * border, the animation frame, the message label and the Abort button from the dialog-unit
 * template. OnInitDialog places the window, fills in the text, starts the animation and starts a
 * 250 ms tick, which polls the owner's event and accepts once it is set. Every way of ending the
 * window (accept, reject, keys, close) is routed through OnOK or OnCancel, so only an allowed
 * Abort ends it early.
 */
#include "ui/dialogs/WaitDlg.h"

#include "platform/CodePage.h"
#include "platform/Messages.h"
#include "res/resource.h"
#include "ui/layout/ControlMap.h"
#include "ui/layout/DialogUnits.h"
#include "ui/dialogs/WaitDlgThread.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTimerEvent>

namespace {

// The template: 250 x 71 dialog units in an 8-point font.
constexpr int kWidthUnits = 250;
constexpr int kHeightUnits = 71;
// Pixel size of the animation area; LoadFrames also cuts each frame at this size.
constexpr int kFrameWidth = 70;
constexpr int kFrameHeight = 56;

} // namespace

cWaitDlg::cWaitDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Showing without activation leaves keyboard focus in the window the operator works in.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setModal(false);
    const QFont font = ui::DialogTemplateFont();
    setFont(font);
    const QRect size = ui::MapDialogRect(font, QRect(0, 0, kWidthUnits, kHeightUnits));
    // The height keeps room for the frame plus 8-pixel margins above and below: a template that
    // maps to 60 pixels becomes 72.
    const int height = std::max(size.height(), kFrameHeight + 16);
    setFixedSize(size.width(), height);

    // The modal frame around the caption-less box.
    auto* border = new QFrame(this);
    border->setFrameStyle(QFrame::Panel | QFrame::Raised);
    border->setLineWidth(2);
    border->setGeometry(0, 0, width(), height);

    const int margin = 8;
    m_pFrame = new QFrame(this);
    m_pFrame->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_pFrame->setStyleSheet(QStringLiteral("color: grey"));
    // The frame is centred vertically: with a height of 120 its top is at (120 - 56) / 2 = 32.
    m_pFrame->setGeometry(margin, (height - kFrameHeight) / 2, kFrameWidth, kFrameHeight);
    ui::SetDlgCtrlID(m_pFrame, IDC_WAIT_ANIMATION);

    // The text starts right of the frame with a margin on each side: 8 * 2 + 70 = 86 pixels.
    const int textLeft = margin * 2 + kFrameWidth;
    m_pText = new QLabel(platform::FromCodePage(kDefaultText), this);
    m_pText->setWordWrap(true);
    m_pText->setGeometry(textLeft, margin, width() - textLeft - margin, height / 2);
    ui::SetDlgCtrlID(m_pText, IDC_WAIT_TEXT);

    m_pAbort = new QPushButton(QStringLiteral("Abort"), this);
    // The button never becomes the default, so Enter is left to keyPressEvent and its abort check.
    m_pAbort->setAutoDefault(false);
    const QSize button = m_pAbort->sizeHint();
    m_pAbort->setGeometry(width() - margin - button.width(), height - margin - button.height(), button.width(),
                          button.height());
    ui::SetDlgCtrlID(m_pAbort, IDOK);
    connect(m_pAbort, &QPushButton::clicked, this, [this] { OnOK(); });
}

cWaitDlg::~cWaitDlg() = default;

QWidget* cWaitDlg::WaitingWindow()
{
    // The window the operator was working in, else the program's main
    // window.
    const auto waits = [](QWidget* w) {
        // Skips the indicator itself and minimised windows, which have nothing in sight to centre
        // over.
        return w && w->isVisible() && !qobject_cast<cWaitDlg*>(w) && !(w->windowState() & Qt::WindowMinimized);
    };
    if (QWidget* active = QApplication::activeWindow(); waits(active))
        return active;
    // Falls back to the first visible main window in top-level order.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && waits(w))
            return w;
    return nullptr;
}

void cWaitDlg::PlaceOver(const QWidget* window)
{
    // The window's own size at the origin, moved so its centre meets the target's.
    QRect r(QPoint(0, 0), size());
    if (window)
        r.moveCenter(window->frameGeometry().center());
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
}

BOOL cWaitDlg::OnInitDialog()
{
    PlaceOver(WaitingWindow());
    // Empty text keeps the constructor's kDefaultText.
    if (!m_strText.empty())
        m_pText->setText(platform::FromCodePage(m_strText));
    m_pAbort->setVisible(m_bAbort);
    m_anim.Create(m_pFrame->geometry(), this, IDC_WAIT_ANIMATION);
    m_anim.LoadFrames(IDB_WAIT_ANIMATION, kFrameWidth, kFrameHeight, RGB(255, 0, 255));
    m_anim.Start(kAnimationMs);
    m_tick.start(kTickMs, this);
    return TRUE;
}

void cWaitDlg::OnOK()
{
    if (!m_bAbort)
        return;
    // The set event tells the caller of the abort. It is checked first because ExitInstance drops
    // the owner's reference to it.
    if (m_pOwner && m_pOwner->m_event)
        m_pOwner->m_event->Set();
    // Calls the base accept, because this class's accept leads back into OnOK. The finished signal
    // it emits makes the owner exit.
    QDialog::accept();
}

void cWaitDlg::OnCancel() {}

void cWaitDlg::OnTimer(UINT id)
{
    if (id != kTickTimerId)
        return;
    // The tick and the animation stop before the window ends, so no tick runs on an ended window.
    if (m_pOwner && m_pOwner->m_event && m_pOwner->m_event->IsSet()) {
        m_tick.stop();
        m_anim.Stop();
        QDialog::accept();
    }
}

void cWaitDlg::accept()
{
    OnOK();
}

void cWaitDlg::reject()
{
    OnCancel();
}

void cWaitDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnOK();
        event->accept();
        return;
    case Qt::Key_Escape:
        OnCancel();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void cWaitDlg::closeEvent(QCloseEvent* event)
{
    // A close from the window system is ignored, so it cannot end the indicator.
    event->ignore();
}

void cWaitDlg::timerEvent(QTimerEvent* event)
{
    // Timers other than the tick go to the base class.
    if (event->timerId() == m_tick.timerId()) {
        OnTimer(kTickTimerId);
        return;
    }
    QDialog::timerEvent(event);
}
