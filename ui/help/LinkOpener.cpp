#include "ui/help/LinkOpener.h"

#include "platform/CodePage.h"

#include <QDesktopServices>
#include <QRegularExpression>

namespace ui {

namespace {

LinkOpener& InstalledOpener()
{
    static LinkOpener opener;
    return opener;
}

bool HasNoSpaceOrControl(const QString& text)
{
    for (QChar c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

bool LinkUrlFromText(const std::string& text, QUrl& url)
{
    const QString trimmed = platform::FromCodePage(text).trimmed();
    if (trimmed.isEmpty() || !HasNoSpaceOrControl(trimmed))
        return false;
    QString candidate = trimmed;
    const QString lower = trimmed.toLower();
    static const QRegularExpression mailAddress(QStringLiteral("^[^@/:]+@[^@/:]+\\.[^@/:]+$"));
    if (lower.startsWith(QLatin1String("www.")))
        candidate = QStringLiteral("http://") + trimmed;
    else if (mailAddress.match(trimmed).hasMatch())
        candidate = QStringLiteral("mailto:") + trimmed;

    const QUrl parsed(candidate, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (parsed.host().isEmpty())
            return false;
    } else if (scheme == QLatin1String("mailto")) {
        if (!parsed.path().contains(QLatin1Char('@')))
            return false;
    } else {
        return false;
    }
    url = parsed;
    return true;
}

bool OpenLink(const std::string& text)
{
    QUrl url;
    if (!LinkUrlFromText(text, url))
        return false;
    if (InstalledOpener())
        return InstalledOpener()(url);
    return QDesktopServices::openUrl(url);
}

void SetLinkOpener(LinkOpener opener)
{
    InstalledOpener() = std::move(opener);
}

} // namespace ui
