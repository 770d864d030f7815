#include "ui/dialogs/QtPrompter.h"

#include "platform/CodePage.h"
#include "ui/dialogs/FolderBrowser.h"
#include "ui/layout/WindowFit.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using platform::FromCodePage;
using platform::ToCodePage;

namespace ui {

QString ToQtFilter(const std::string& filter)
{
    // Pairs of description|pattern; the pattern list uses ';' between
    // patterns, Qt wants blanks.
    QStringList parts = FromCodePage(filter).split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString desc = parts[i];
        if (!desc.contains(QLatin1Char('(')))
            desc += QStringLiteral(" (") + patterns + QLatin1Char(')');
        out << desc;
    }
    return out.join(QStringLiteral(";;"));
}

namespace {

// The bits of a style that choose its default button.
constexpr UINT kDefaultButtonMask = 0x0F00;

// The buttons of a message box style, in the order the style names them.
QList<QMessageBox::StandardButton> ButtonOrder(UINT style)
{
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {QMessageBox::Ok, QMessageBox::Cancel};
    case MB_ABORTRETRYIGNORE:
        return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
    case MB_YESNOCANCEL:
        return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case MB_YESNO:
        return {QMessageBox::Yes, QMessageBox::No};
    case MB_RETRYCANCEL:
        return {QMessageBox::Retry, QMessageBox::Cancel};
    default:
        return {QMessageBox::Ok};
    }
}

// The program's window the operator works in: the modal dialog that runs,
// else the active window, else the main window. A window shown without
// taking the keys (the busy indicator) is not one to work in.
QWidget* WindowUp()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow(); active && !active->testAttribute(Qt::WA_ShowWithoutActivating))
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible())
            return w;
    return nullptr;
}

// A dialog of the prompter opens above every window of the program that is
// up: above the window the operator works in (it belongs to that window),
// and above a window that stays on top of the others, such as the busy
// indicator, where one is up (it stays on top as well, or it would open
// behind it). Called before the dialog's own window is made.
bool StaysOnTop(const QWidget& w)
{
    const Qt::WindowType type = w.windowType();
    return w.isWindow() && w.isVisible() && (w.windowFlags() & Qt::WindowStaysOnTopHint) &&
           (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool);
}

void OpenAboveWindowsUp(QWidget& dialog)
{
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w != &dialog && StaysOnTop(*w)) {
            dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            break;
        }
    }
    QWidget* up = WindowUp();
    if (!up || up == &dialog || dialog.parentWidget())
        return;
    // Owned by that window without being its child: the window may go
    // while the dialog is up.
    dialog.winId();
    if (QWindow* handle = dialog.windowHandle(); handle && up->windowHandle())
        handle->setTransientParent(up->windowHandle());
}

// While a message is up, a window that comes up above the program's
// windows (the busy indicator of a procedure that goes on meanwhile) does
// not cover it: the message stays on top as well, in front of it.
class AboveWindowsThatCome : public QObject {
public:
    explicit AboveWindowsThatCome(QWidget& message) : m_message(message)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~AboveWindowsThatCome() override { QCoreApplication::instance()->removeEventFilter(this); }
    AboveWindowsThatCome(const AboveWindowsThatCome&) = delete;
    AboveWindowsThatCome& operator=(const AboveWindowsThatCome&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched != &m_message && watched->isWidgetType() &&
            StaysOnTop(*static_cast<QWidget*>(watched)))
            // Once that window is on the screen. (Its flags changed on the
            // message's own window: the message's widget would hide to take
            // them, and a modal message that hides is answered.)
            QTimer::singleShot(0, this, [this] {
                if (QWindow* handle = m_message.windowHandle(); handle && m_message.isVisible()) {
                    handle->setFlag(Qt::WindowStaysOnTopHint, true);
                    m_message.raise();
                }
            });
        return false;
    }

private:
    QWidget& m_message;
};

// The message boxes up now, the earliest first.
std::vector<QPointer<QMessageBox>>& BoxesUp()
{
    static std::vector<QPointer<QMessageBox>> boxes;
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                               [](const QPointer<QMessageBox>& b) { return !b || !b->isVisible(); }),
                boxes.end());
    return boxes;
}

// One message at a time: a box asked for while another is up (by what runs
// inside that box's loop: a device's news, a procedure's end) opens once
// the operator has answered it, so the box on top is always the one that
// takes the keys and clicks, and none opens behind another.
void WaitForBoxesUp()
{
    if (BoxesUp().empty())
        return;
    QEventLoop wait;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &wait, [&wait] {
        if (BoxesUp().empty())
            wait.quit();
    });
    poll.start();
    wait.exec();
}

// Runs a dialog made on the heap for the window the operator works in. That
// window may go while the dialog is up (the program closes it) and takes
// the dialog with it: that counts as cancelled. The dialog when it was
// accepted, else none.
template <typename Dialog>
std::unique_ptr<Dialog> RunForWindowUp(Dialog* dialog)
{
    const QPointer<Dialog> alive(dialog);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!alive)
        return nullptr;
    std::unique_ptr<Dialog> owned(dialog);
    return accepted ? std::move(owned) : nullptr;
}

} // namespace

int QtPrompter::MessageBox(const std::string& text, const std::string& caption, UINT style)
{
    WaitForBoxesUp();
    QMessageBox box;
    box.setWindowTitle(FromCodePage(caption));
    box.setText(FromCodePage(text));
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONASTERISK:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    const QList<QMessageBox::StandardButton> order = ButtonOrder(style);
    QMessageBox::StandardButtons buttons;
    for (QMessageBox::StandardButton b : order)
        buttons |= b;
    box.setStandardButtons(buttons);
    // The default button is counted in the order the style names the
    // buttons; a number beyond them leaves the first.
    const qsizetype defaultIndex = (style & kDefaultButtonMask) >> 8;
    box.setDefaultButton(order.value(defaultIndex < order.size() ? defaultIndex : 0));
    if (style & (MB_TOPMOST | MB_SYSTEMMODAL))
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    OpenAboveWindowsUp(box);
    const AboveWindowsThatCome above(box);
    BoxesUp().push_back(&box);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Abort:
        return IDABORT;
    case QMessageBox::Retry:
        return IDRETRY;
    case QMessageBox::Ignore:
        return IDIGNORE;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return (style & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }
}

bool QtPrompter::FileDialog(const platform::FileDialogRequest& request, std::vector<std::string>& paths)
{
    auto* dlg = new QFileDialog(WindowUp(), FromCodePage(request.title), FromCodePage(request.initialFolder),
                                ToQtFilter(request.filter));
    dlg->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (request.save)
        dlg->setFileMode(QFileDialog::AnyFile);
    else
        dlg->setFileMode(request.allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.defaultExtension.empty())
        dlg->setDefaultSuffix(FromCodePage(request.defaultExtension));
    if (!request.overwritePrompt)
        dlg->setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.initialName.empty())
        dlg->selectFile(FromCodePage(request.initialName));
    if (request.executablesOnly) {
        // The executable bit is a property of the file, not of its name:
        // the first filter shows what may be run, the others everything
        // their patterns match.
        dlg->setOption(QFileDialog::DontUseNativeDialog, true);
        const QString programs = dlg->nameFilters().value(0);
        const auto show = [dlg](bool executables) {
            QDir::Filters f = QDir::AllDirs | QDir::Files | QDir::NoDot;
            if (executables)
                f |= QDir::Executable;
            dlg->setFilter(f);
        };
        show(true);
        QObject::connect(dlg, &QFileDialog::filterSelected, dlg,
                         [show, programs](const QString& filter) { show(filter == programs); });
    }
    // At its own size it shows a list of files with their columns and the
    // folder's path whole; squeezed beside a large window's buttons it
    // shows a few rows, scrolled sideways.
    ui::SetLeastUsableSize(dlg, dlg->sizeHint());
    const std::unique_ptr<QFileDialog> done = RunForWindowUp(dlg);
    if (!done)
        return false;
    paths.clear();
    for (const QString& f : done->selectedFiles())
        paths.push_back(ToCodePage(f));
    return !paths.empty();
}

bool QtPrompter::FolderDialog(const std::string& title, std::string& folder)
{
    const std::unique_ptr<CFolderBrowser> done =
        RunForWindowUp(new CFolderBrowser(FromCodePage(title), FromCodePage(folder), WindowUp()));
    if (!done)
        return false;
    folder = ToCodePage(done->Folder());
    return true;
}

bool QtPrompter::ColorDialog(COLORREF& color)
{
    QColor initial(GetRValue(color), GetGValue(color), GetBValue(color));
    QColor c = QColorDialog::getColor(initial, WindowUp());
    if (!c.isValid())
        return false;
    color = RGB(c.red(), c.green(), c.blue());
    return true;
}

bool QtPrompter::FontDialog(LOGFONT& font)
{
    QFont initial(QString::fromLatin1(font.lfFaceName));
    if (font.lfHeight != 0)
        initial.setPixelSize(font.lfHeight < 0 ? -font.lfHeight : font.lfHeight);
    if (font.lfWeight > 0)
        initial.setWeight(QFont::Weight(qBound(1, font.lfWeight / 1, 1000)));
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, initial, WindowUp(), QString(),
                                        QFontDialog::DontUseNativeDialog);
    if (!ok)
        return false;
    std::string face = ToCodePage(chosen.family());
    std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
    std::strncpy(font.lfFaceName, face.c_str(), sizeof font.lfFaceName - 1);
    font.lfHeight = chosen.pixelSize() > 0 ? chosen.pixelSize() : static_cast<LONG>(chosen.pointSizeF() * 96 / 72 + 0.5);
    font.lfWeight = static_cast<LONG>(chosen.weight());
    font.lfItalic = chosen.italic() ? 1 : 0;
    return true;
}

bool QtPrompter::PrintDialog(QPrinter& printer, bool setupOnly)
{
    if (setupOnly)
        return RunForWindowUp(new QPageSetupDialog(&printer, WindowUp())) != nullptr;
    auto* dlg = new QPrintDialog(&printer, WindowUp());
    // "Options >>" makes it taller while it is shown.
    ui::KeepOnScreenAsItGrows(dlg);
    // A printout that knows its pages sets them as the printer's range
    // beforehand, and the operator may pick some of them; other printouts
    // are printed whole.
    const bool pages = printer.fromPage() > 0 && printer.toPage() >= printer.fromPage();
    dlg->setOption(QAbstractPrintDialog::PrintPageRange, pages);
    if (pages)
        dlg->setMinMax(printer.fromPage(), printer.toPage());
    return RunForWindowUp(dlg) != nullptr;
}

void InstallQtPrompter()
{
    static QtPrompter prompter;
    platform::SetPrompter(&prompter);
}

} // namespace ui
