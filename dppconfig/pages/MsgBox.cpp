/*
 * Shows a configuration text in a modal dialog: two plain, selectable text columns in a scroll
 * area, three copy buttons and OK. The texts sit in the inherited CConfigBoxTexts fields and must
 * be filled before DoModal. DoModal calls OnInitDialog, which sets the title, splits the text over
 * the two fields and shows each copy button whose text is not empty; it then sizes the dialog to
 * the text. Each field keeps its text as bytes with CR LF line ends but shows it with LF only. The
 * copy handlers put the stored texts on the clipboard after converting them from the code page.
 */
#include "dppconfig/pages/MsgBox.h"

#include "dppconfig/DppMenu.h"
#include "platform/CodePage.h"
#include "platform/Messages.h"
#include "res/resource.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A key replaced by its description takes the line feed before it along,
// leaving a bare CR: every line ends in CR LF again, as in the other copies.
std::string CrLfLines(const std::string& text)
{
    std::string lines;
    // Allows roughly one added LF for every sixteen bytes.
    lines.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        lines += text[i];
        // A CR not followed by LF gets one added. For example, "a\rb" becomes "a\r\nb", "a\r\nb"
        // stays as it is, and a CR at the very end also gains an LF.
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            lines += '\n';
    }
    return lines;
}

} // namespace

CMsgBox::CMsgBox(QWidget* parent) : QDialog(parent)
{
    auto* top = new QVBoxLayout(this);

    // A long configuration is taller than the screen: the fields scroll.
    auto* area = m_area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto* fields = new QWidget(area);
    auto* columns = new QHBoxLayout(fields);
    m_first = new QLabel(fields);
    m_second = new QLabel(fields);
    // Both fields get stretch factor 1 and so share the width equally. Plain text format stops
    // markup-like configuration text from being read as rich text.
    for (QLabel* field : {m_first, m_second}) {
        field->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        field->setTextInteractionFlags(Qt::TextSelectableByMouse);
        field->setTextFormat(Qt::PlainText);
        columns->addWidget(field, 1);
    }
    area->setWidget(fields);
    top->addWidget(area, 1);
    m_controls.Add(IDC_MSGBOX_FIRST_TEXT, m_first);
    m_controls.Add(IDC_MSGBOX_SECOND_TEXT, m_second);

    auto* buttons = new QHBoxLayout;
    const struct {
        int id;
        const char* text;
        void (CMsgBox::*handler)();
    } kCopyButtons[] = {
        {IDC_COPY_CONFIG_FILE, "Copy Configuration as FILE", &CMsgBox::OnCopyFile},
        {IDC_COPY_CONFIG_COMMANDS, "Copy Configuration as COMMANDS", &CMsgBox::OnCopyCommands},
        {IDC_COPY_CONFIG_DESCRIPTION, "Copy Configuration Description", &CMsgBox::OnCopyDescription},
    };
    for (const auto& b : kCopyButtons) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), this);
        button->setAutoDefault(false);
        // Hidden until SetSplitText shows the buttons whose texts are not empty.
        button->hide();
        m_controls.Add(b.id, button);
        buttons->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, handler = b.handler] { (this->*handler)(); });
    }
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    m_controls.Add(IDOK, ok);
    buttons->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    top->addLayout(buttons);
}

CMsgBox::~CMsgBox() = default;

int CMsgBox::DoModal()
{
    OnInitDialog();
    FitToText();
    exec();
    // Returns IDOK whatever exec returns, including when the dialog is closed with Escape.
    return IDOK;
}

BOOL CMsgBox::OnInitDialog()
{
    setWindowTitle(platform::FromCodePage(m_strTitle));
    SetSplitText(m_strText, m_strSeparator, m_bSplitAtSeparator);
    return TRUE;
}

void CMsgBox::FitToText()
{
    // Width is the larger of the dialog's own hint and the text width plus a scroll bar and both
    // side margins. Height swaps the scroll area's hint for the full text height. The size is then
    // capped at 90% of the available screen and never falls below the minimum hint. For example, a
    // 2000-pixel-tall text on a 1080-pixel screen ends up 972 pixels tall and scrolls.
    const QSize text = m_area->widget()->sizeHint();
    QSize size = sizeHint();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    size.setWidth(std::max(size.width(), text.width() + scrollBar + 2 * layout()->contentsMargins().left()));
    size.setHeight(size.height() - m_area->sizeHint().height() + text.height());
    if (const QScreen* s = screen())
        size = size.boundedTo(s->availableGeometry().size() * 9 / 10);
    resize(size.expandedTo(minimumSizeHint()));
}

void CMsgBox::SetField(QLabel* field, std::string& kept, const std::string& text)
{
    // The kept copy holds the bytes as given, while the label gets the CR LF-normalised, converted
    // text with LF line ends.
    kept = text;
    QString shown = platform::FromCodePage(CrLfLines(text));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    field->setText(shown);
}

void CMsgBox::SetSplitText(const std::string& text, const std::string& separator, BYTE splitAtSeparator)
{
    // An empty text returns early, leaving the fields and the copy buttons' visibility unchanged.
    if (text.empty())
        return;
    const DppMenu::SplitText split = DppMenu::SplitBoxText(text, separator, splitAtSeparator != 0);
    if (split.bSetFirst)
        SetField(m_first, m_strFirst, split.strFirst);
    if (split.bSetSecond)
        SetField(m_second, m_strSecond, split.strSecond);
    m_controls.Show(IDC_COPY_CONFIG_FILE, !m_strFileText.empty());
    m_controls.Show(IDC_COPY_CONFIG_COMMANDS, !m_strCommandsText.empty());
    m_controls.Show(IDC_COPY_CONFIG_DESCRIPTION, !m_strDescriptionText.empty());
}

void CMsgBox::CopyToClipboard(const std::string& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(platform::FromCodePage(text));
}

void CMsgBox::OnCopyFile()
{
    // The file text goes through DppMenu::FileClipboardText before it is copied.
    CopyToClipboard(DppMenu::FileClipboardText(m_strFileText));
}

void CMsgBox::OnCopyCommands()
{
    if (!m_strCommandsText.empty())
        CopyToClipboard(m_strCommandsText);
}

void CMsgBox::OnCopyDescription()
{
    // The description is copied with every line ending in CR LF.
    if (!m_strDescriptionText.empty())
        CopyToClipboard(CrLfLines(m_strDescriptionText));
}
