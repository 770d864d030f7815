/*
 * Moves printer settings between CDevMode/CDevNames records and QPrinter. It keeps the
 * application's selection in a function-local CAppPrinter. CPrinterSettings holds a selection of
 * its own. It can edit that selection in the print dialog, copy it into the print system's
 * per-user options, and save or load it in its folder. SelectAsApplicationPrinter lends the
 * selection to the application and remembers the previous one the first time it runs.
 * RestoreApplicationPrinter, also called by the destructor, puts the previous one back. CopyFrom
 * and CopyDefaultPrinter make deep copies of the records, while selecting shares them.
 */
#include "ui/print/PrinterSettings.h"

#include "platform/FileReplace.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

// ---------------------------------------------------------------------------
// Blocks and printers

void ApplyDevMode(const CDevMode& mode, QPrinter& printer)
{
    // For PDF output the file name is used and the device name is ignored.
    if (mode.outputPdf) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(mode.outputFile));
    } else {
        printer.setOutputFormat(QPrinter::NativeFormat);
        // An empty device name leaves the printer's current destination in place.
        if (!mode.deviceName.empty())
            printer.setPrinterName(QString::fromStdString(mode.deviceName));
    }
    if (mode.pageSize > 0 && mode.pageSize <= QPageSize::LastPageSize)
        printer.setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(mode.pageSize)));
    printer.setPageOrientation(mode.orientation ? QPageLayout::Landscape : QPageLayout::Portrait);
    // A copy count below 1 prints one copy.
    printer.setCopyCount(mode.copies < 1 ? 1 : mode.copies);
    printer.setColorMode(mode.colorMode ? QPrinter::Color : QPrinter::GrayScale);
    // Values 0 to 3 cover DuplexNone, DuplexAuto, DuplexLongSide and DuplexShortSide; any other
    // value keeps the printer's own setting.
    if (mode.duplex >= QPrinter::DuplexNone && mode.duplex <= QPrinter::DuplexShortSide)
        printer.setDuplex(static_cast<QPrinter::DuplexMode>(mode.duplex));
    // A resolution of 0 or less keeps the printer's own resolution.
    if (mode.resolution > 0)
        printer.setResolution(mode.resolution);
}

CDevMode DevModeFromPrinter(const QPrinter& printer)
{
    CDevMode m;
    m.outputPdf = printer.outputFormat() == QPrinter::PdfFormat ? 1 : 0;
    m.outputFile = printer.outputFileName().toStdString();
    // For PDF output the device name is left empty; GetPrinterName then shows the output file
    // instead.
    m.deviceName = m.outputPdf ? std::string() : printer.printerName().toStdString();
    m.pageSize = static_cast<int>(printer.pageLayout().pageSize().id());
    m.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    m.copies = printer.copyCount();
    m.colorMode = printer.colorMode() == QPrinter::Color ? 1 : 0;
    m.duplex = static_cast<int>(printer.duplex());
    m.resolution = printer.resolution();
    return m;
}

// ---------------------------------------------------------------------------
// The application's printer

CAppPrinter& AppPrinter()
{
    static CAppPrinter printer;
    return printer;
}

bool GetPrinterDeviceDefaults()
{
    CAppPrinter& app = AppPrinter();
    // A selection already held is kept, so the dialog's last choice outlives later calls instead
    // of being reset to the system default.
    if (app.devMode)
        return true;
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // Without a system default printer the application's selection stays empty and false is
    // returned.
    if (info.isNull())
        return false;
    QPrinter printer(info);
    auto mode = std::make_shared<CDevMode>(DevModeFromPrinter(printer));
    auto names = std::make_shared<CDevNames>();
    names->driver = "CUPS";
    names->device = info.printerName().toStdString();
    names->output = info.location().toStdString();
    app.devMode = std::move(mode);
    app.devNames = std::move(names);
    return true;
}

void ApplyAppPrinter(QPrinter& printer)
{
    if (const HDEVMODE& mode = AppPrinter().devMode)
        ApplyDevMode(*mode, printer);
}

CAppPrinter SelectionFromPrinter(const QPrinter& printer, const HDEVNAMES& names)
{
    CAppPrinter selection;
    selection.devMode = std::make_shared<CDevMode>(DevModeFromPrinter(printer));
    // The given names are copied, or an empty record is used, so the caller's record is unchanged;
    // only the device is replaced with the chosen printer's name.
    auto newNames = std::make_shared<CDevNames>(names ? *names : CDevNames());
    newNames->device = selection.devMode->deviceName;
    selection.devNames = std::move(newNames);
    return selection;
}

bool PrinterUsable(const QPrinter& printer)
{
    if (!printer.isValid())
        return false;
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return !printer.outputFileName().isEmpty();
    // A native printer counts only if its name is among the printers available right now.
    return QPrinterInfo::availablePrinterNames().contains(printer.printerName());
}

bool PageChosen(const QPrinter& printer, int page)
{
    // Any print range other than a page range, or a first page of 0 or less, selects every page. A
    // range of 3 to 0 selects only page 3, because max(3, 0) is 3.
    if (printer.printRange() != QPrinter::PageRange || printer.fromPage() <= 0)
        return true;
    return page >= printer.fromPage() && page <= std::max(printer.fromPage(), printer.toPage());
}

// ---------------------------------------------------------------------------
// CPrinterSettings

CPrinterSettings::CPrinterSettings() = default;

CPrinterSettings::CPrinterSettings(const std::string& folder) : m_strFolder(folder)
{
}

CPrinterSettings::~CPrinterSettings()
{
    // The object's own records are released first; the restore uses only the saved ones.
    m_hDevMode.reset();
    m_hDevNames.reset();
    RestoreApplicationPrinter();
}

void CPrinterSettings::CopyFrom(const CPrinterSettings& other)
{
    // Deep copies, so editing one object's records never changes the other's.
    m_hDevMode = other.m_hDevMode ? std::make_shared<CDevMode>(*other.m_hDevMode) : nullptr;
    m_hDevNames = other.m_hDevNames ? std::make_shared<CDevNames>(*other.m_hDevNames) : nullptr;
    m_strPrinterName = other.m_strPrinterName;
    m_strFolder = other.m_strFolder;
    m_strFileName = other.m_strFileName;
}

void CPrinterSettings::CopyDefaultPrinter()
{
    if (!GetPrinterDeviceDefaults())
        return;
    const CAppPrinter& app = AppPrinter();
    m_hDevNames = app.devNames ? std::make_shared<CDevNames>(*app.devNames) : nullptr;
    m_hDevMode = app.devMode ? std::make_shared<CDevMode>(*app.devMode) : nullptr;
    // Refreshes m_strPrinterName from the copied record.
    GetPrinterName();
}

std::string CPrinterSettings::GetPrinterName()
{
    // No record, or a native record with no device name, gives kNoPrinter; PDF output gives its
    // file name.
    if (!m_hDevMode)
        m_strPrinterName = kNoPrinter;
    else if (m_hDevMode->outputPdf)
        m_strPrinterName = m_hDevMode->outputFile;
    else
        m_strPrinterName = m_hDevMode->deviceName.empty() ? kNoPrinter : m_hDevMode->deviceName;
    return m_strPrinterName;
}

int CPrinterSettings::PrinterExists(const std::string& name)
{
    // An empty name returns 0 without asking the print system.
    return name.empty() || QPrinterInfo::printerInfo(QString::fromStdString(name)).isNull() ? 0 : 1;
}

std::string CPrinterSettings::PrinterSetup(QWidget*)
{
    QPrinter printer;
    // The dialog opens on this object's settings; a cancel leaves them untouched.
    if (m_hDevMode)
        ApplyDevMode(*m_hDevMode, printer);
    if (platform::GetPrompter().PrintDialog(printer, false)) {
        // The names start from this object's record, with the device set to the printer just
        // chosen.
        const CAppPrinter chosen = SelectionFromPrinter(printer, m_hDevNames);
        m_hDevMode = chosen.devMode;
        m_hDevNames = chosen.devNames;
    }
    return GetPrinterName();
}

void CPrinterSettings::SelectAsApplicationPrinter()
{
    CAppPrinter& app = AppPrinter();
    // A second call must not take this selection for the application's own.
    if (!m_bSelected) {
        // The application's previous selection is saved only on the first call, so a repeated call
        // still restores the true original.
        m_hSavedDevMode = app.devMode;
        m_hSavedDevNames = app.devNames;
        m_bSelected = true;
    }
    // The application now shares this object's records rather than copies of them.
    app.devMode = m_hDevMode;
    app.devNames = m_hDevNames;
}

void CPrinterSettings::RestoreApplicationPrinter()
{
    // Does nothing unless SelectAsApplicationPrinter has run since the last restore.
    if (!m_bSelected)
        return;
    CAppPrinter& app = AppPrinter();
    app.devMode = m_hSavedDevMode;
    app.devNames = m_hSavedDevNames;
    m_hSavedDevMode.reset();
    m_hSavedDevNames.reset();
    m_bSelected = false;
}

int CPrinterSettings::ApplyToPrinter(const std::string& name)
{
    // Without a record, or if the print system does not know the printer, 0 is returned and the
    // file is not touched.
    if (!m_hDevMode || !PrinterExists(name))
        return 0;
    // The user's own defaults of the printer (the print system's per-user
    // options file): one line per printer.
    const QString folder = QDir::homePath() + QStringLiteral("/.cups");
    if (!QDir().mkpath(folder))
        return 0;
    const QString path = folder + QStringLiteral("/lpoptions");
    QStringList lines;
    QFile in(path);
    bool isDefault = false;
    if (in.open(QIODevice::ReadOnly)) {
        for (const QString& line : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Any existing line for this printer is dropped, and the new line keeps its Default
            // marker. "Default lp1 media=A4", for lp1, sets isDefault and is replaced. Lines for
            // other printers are kept in order.
            if (words.size() >= 2 && words[1] == QString::fromStdString(name)) {
                isDefault = words[0] == QLatin1String("Default");
                continue;
            }
            lines << line;
        }
    }
    QPrinter printer;
    ApplyDevMode(*m_hDevMode, printer);
    const QString media = printer.pageLayout().pageSize().key();
    // The orientation uses the standard print attribute values, 4 for landscape and 3 for
    // portrait. Copies below 1 are written as 1.
    QString entry = QStringLiteral("%1 %2 media=%3 orientation-requested=%4 copies=%5 sides=%6")
                        .arg(isDefault ? QStringLiteral("Default") : QStringLiteral("Dest"), QString::fromStdString(name),
                             media, QString::number(m_hDevMode->orientation ? 4 : 3),
                             QString::number(m_hDevMode->copies < 1 ? 1 : m_hDevMode->copies),
                             m_hDevMode->duplex == QPrinter::DuplexLongSide    ? QStringLiteral("two-sided-long-edge")
                             : m_hDevMode->duplex == QPrinter::DuplexShortSide ? QStringLiteral("two-sided-short-edge")
                                                                               : QStringLiteral("one-sided"));
    lines << entry;
    const QByteArray text = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    // The whole file is rewritten; 1 when ReplaceFileContents reports 0, otherwise 0.
    return platform::ReplaceFileContents(QFile::encodeName(path).toStdString(), text.toStdString()) == 0 ? 1 : 0;
}

std::string CPrinterSettings::SetFileName(const std::string& name)
{
    // The old name is returned so a caller can put it back.
    std::string previous = m_strFileName;
    m_strFileName = name;
    return previous;
}

std::string CPrinterSettings::FilePath() const
{
    // Without a folder, the file name is used as given.
    return m_strFolder.empty() ? m_strFileName : m_strFolder + "/" + m_strFileName;
}

int CPrinterSettings::Save(const std::string& fileName)
{
    SetFileName(fileName);
    // errno is cleared so that a failed mkpath reports its own errno, or EACCES when none was set.
    errno = 0;
    if (!m_strFolder.empty() && !QDir().mkpath(QString::fromStdString(m_strFolder)))
        return errno ? errno : EACCES;
    return platform::ReplaceFileContents(FilePath(),
                                         CPrinterSettingsFile::Encode(m_hDevMode.get(), m_hDevNames.get()));
}

int CPrinterSettings::Load(const std::string& fileName)
{
    SetFileName(fileName);
    // The records are cleared first, so only what the file yields, or the default printer,
    // remains.
    m_hDevMode.reset();
    m_hDevNames.reset();
    // A folder that cannot be made is not reported here; the read that follows fails and returns
    // its error.
    if (!m_strFolder.empty())
        QDir().mkpath(QString::fromStdString(m_strFolder));
    std::string bytes;
    // On a read error, copies of the default printer's records are taken, yet the read error is
    // still returned.
    if (const int error = platform::ReadFileContents(FilePath(), bytes, CPrinterSettingsFile::kMaxFileSize)) {
        CopyDefaultPrinter();
        GetPrinterName();
        return error;
    }
    std::shared_ptr<CDevMode> mode;
    std::shared_ptr<CDevNames> names;
    const int error = CPrinterSettingsFile::Decode(bytes, mode, names);
    m_hDevMode = std::move(mode);
    m_hDevNames = std::move(names);
    // The displayed name is refreshed even when Decode reports an error.
    GetPrinterName();
    return error;
}
