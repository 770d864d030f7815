/*
 * Keeps printer choices as two text blocks, CDevMode for output and page options and CDevNames for
 * the driver, device and output. Both are written as key=value lines and mapped to and from
 * QPrinter. One process-wide application printer holds shared pointers to the current blocks.
 * CPrinterSettings owns its own copies of the blocks and can make them the application printer; it
 * restores the saved ones when told to or when destroyed. Save and Load store the blocks in a file
 * as length-prefixed records, and a missing file falls back to the system default printer.
 */
#include "ui/PrinterSettings.h"

#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

std::string Line(const char* key, const std::string& value)
{
    return std::string(key) + "=" + value + "\n";
}

// key=value lines; a value runs to the end of its line.
std::vector<std::pair<std::string, std::string>> Lines(const std::string& bytes)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        // Only the first '=' splits the line, so a value may contain '='. Lines without '=' are
        // skipped. When a key repeats, the parsers assign in order and the last one wins.
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            out.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return out;
}

// Only a whole base-10 number within ±1,000,000 is taken. Anything else, such as "3x" or an empty
// text, leaves value at what it was.
void ReadInt(const std::string& text, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() && *end == '\0' && v >= -1000000 && v <= 1000000)
        value = static_cast<int>(v);
}

// Little-endian: 300 is written as 2C 01 00 00.
void PutU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Fails without moving pos when fewer than 4 bytes remain.
bool GetU32(const QByteArray& in, qsizetype& pos, std::uint32_t& v)
{
    if (pos + 4 > in.size())
        return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
    pos += 4;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Blocks

std::string CDevMode::Serialize() const
{
    std::string out;
    out += Line("device", deviceName);
    out += Line("pagesize", std::to_string(pageSize));
    out += Line("orientation", std::to_string(orientation));
    out += Line("copies", std::to_string(copies));
    out += Line("color", std::to_string(colorMode));
    out += Line("duplex", std::to_string(duplex));
    out += Line("resolution", std::to_string(resolution));
    out += Line("pdf", std::to_string(outputPdf));
    out += Line("file", outputFile);
    return out;
}

// Unknown keys are ignored, and absent or unreadable ones keep the values a default-constructed
// CDevMode has.
CDevMode CDevMode::Parse(const std::string& bytes)
{
    CDevMode m;
    for (const auto& [key, value] : Lines(bytes)) {
        if (key == "device")
            m.deviceName = value;
        else if (key == "pagesize")
            ReadInt(value, m.pageSize);
        else if (key == "orientation")
            ReadInt(value, m.orientation);
        else if (key == "copies")
            ReadInt(value, m.copies);
        else if (key == "color")
            ReadInt(value, m.colorMode);
        else if (key == "duplex")
            ReadInt(value, m.duplex);
        else if (key == "resolution")
            ReadInt(value, m.resolution);
        else if (key == "pdf")
            ReadInt(value, m.outputPdf);
        else if (key == "file")
            m.outputFile = value;
    }
    return m;
}

// The page size is applied only when its id is above zero and no higher than LastPageSize. Copies
// below 1 become 1, the duplex is applied only within DuplexNone..DuplexShortSide, and the
// resolution only when positive.
void CDevMode::ApplyTo(QPrinter& printer) const
{
    if (outputPdf) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(outputFile));
    } else {
        printer.setOutputFormat(QPrinter::NativeFormat);
        if (!deviceName.empty())
            printer.setPrinterName(QString::fromStdString(deviceName));
    }
    if (pageSize > 0 && pageSize <= QPageSize::LastPageSize)
        printer.setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(pageSize)));
    printer.setPageOrientation(orientation ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setCopyCount(copies < 1 ? 1 : copies);
    printer.setColorMode(colorMode ? QPrinter::Color : QPrinter::GrayScale);
    if (duplex >= QPrinter::DuplexNone && duplex <= QPrinter::DuplexShortSide)
        printer.setDuplex(static_cast<QPrinter::DuplexMode>(duplex));
    if (resolution > 0)
        printer.setResolution(resolution);
}

CDevMode CDevMode::FromPrinter(const QPrinter& printer)
{
    CDevMode m;
    m.outputPdf = printer.outputFormat() == QPrinter::PdfFormat ? 1 : 0;
    m.outputFile = printer.outputFileName().toStdString();
    // For PDF output the device name stays empty, so GetPrinterName shows the output file instead.
    m.deviceName = m.outputPdf ? std::string() : printer.printerName().toStdString();
    m.pageSize = static_cast<int>(printer.pageLayout().pageSize().id());
    m.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    m.copies = printer.copyCount();
    m.colorMode = printer.colorMode() == QPrinter::Color ? 1 : 0;
    m.duplex = static_cast<int>(printer.duplex());
    m.resolution = printer.resolution();
    return m;
}

std::string CDevNames::Serialize() const
{
    return Line("driver", driver) + Line("device", device) + Line("output", output);
}

CDevNames CDevNames::Parse(const std::string& bytes)
{
    CDevNames n;
    for (const auto& [key, value] : Lines(bytes)) {
        if (key == "driver")
            n.driver = value;
        else if (key == "device")
            n.device = value;
        else if (key == "output")
            n.output = value;
    }
    return n;
}

// ---------------------------------------------------------------------------
// The application's printer

CAppPrinter& AppPrinter()
{
    // A function-local static, created on first use and shared by every caller in the process.
    static CAppPrinter printer;
    return printer;
}

// Returns at once when an application printer is already set. Otherwise it reads the system
// default. With no default it returns false and leaves the application printer empty.
bool GetPrinterDeviceDefaults()
{
    CAppPrinter& app = AppPrinter();
    if (app.devMode)
        return true;
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return false;
    QPrinter printer(info);
    auto mode = std::make_shared<CDevMode>(CDevMode::FromPrinter(printer));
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
        mode->ApplyTo(printer);
}

// The driver and output are kept from names (or left empty when names is null). The device is
// always replaced by the new mode's device name, which is empty for PDF output.
CAppPrinter SelectionFromPrinter(const QPrinter& printer, const HDEVNAMES& names)
{
    CAppPrinter selection;
    selection.devMode = std::make_shared<CDevMode>(CDevMode::FromPrinter(printer));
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
    return QPrinterInfo::availablePrinterNames().contains(printer.printerName());
}

// Every page counts when the range is not a page range or it starts at 0 or below. A "to" below
// "from" is treated as "from" alone: from 2 to 3 picks pages 2 and 3, from 4 to 1 only page 4.
bool PageChosen(const QPrinter& printer, int page)
{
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
    m_hDevMode.reset();
    m_hDevNames.reset();
    // If this object's blocks are still the application printer, the application's own blocks come
    // back here.
    RestoreApplicationPrinter();
}

// The blocks are copied into new objects, so later edits here never reach other. Selection state
// is not copied.
void CPrinterSettings::CopyFrom(const CPrinterSettings& other)
{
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
    // Deep copies as well, so changing these settings does not change the application printer
    // until SelectAsApplicationPrinter.
    m_hDevNames = app.devNames ? std::make_shared<CDevNames>(*app.devNames) : nullptr;
    m_hDevMode = app.devMode ? std::make_shared<CDevMode>(*app.devMode) : nullptr;
    GetPrinterName();
}

std::string CPrinterSettings::GetPrinterName()
{
    // The result is also cached in m_strPrinterName. It is kNoPrinter when there is no mode or no
    // device name, and the output file path for PDF output.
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
    return name.empty() || QPrinterInfo::printerInfo(QString::fromStdString(name)).isNull() ? 0 : 1;
}

std::string CPrinterSettings::PrinterSetup(QWidget*)
{
    QPrinter printer;
    if (m_hDevMode)
        m_hDevMode->ApplyTo(printer);
    // Starts the dialog from the current settings. On cancel nothing changes, and the name is
    // returned either way.
    if (platform::GetPrompter().PrintDialog(printer, false)) {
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
        m_hSavedDevMode = app.devMode;
        m_hSavedDevNames = app.devNames;
        m_bSelected = true;
    }
    // The pointers are shared, not copied, so the application printer sees later changes made
    // through this object's blocks.
    app.devMode = m_hDevMode;
    app.devNames = m_hDevNames;
}

void CPrinterSettings::RestoreApplicationPrinter()
{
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
    // Returns 1 only when the options file was rewritten. It returns 0 with no mode, for an
    // unknown printer, or when the folder or file cannot be written.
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
            // Any earlier line for this printer is dropped, remembering whether it was the Default
            // line so that status carries over to the new line.
            if (words.size() >= 2 && words[1] == QString::fromStdString(name)) {
                isDefault = words[0] == QLatin1String("Default");
                continue;
            }
            lines << line;
        }
    }
    QPrinter printer;
    m_hDevMode->ApplyTo(printer);
    const QString media = printer.pageLayout().pageSize().key();
    // Orientation uses the IPP values 3 (portrait) and 4 (landscape). A result looks like "Dest P1
    // media=A4 orientation-requested=3 copies=1 sides=one-sided".
    QString entry = QStringLiteral("%1 %2 media=%3 orientation-requested=%4 copies=%5 sides=%6")
                        .arg(isDefault ? QStringLiteral("Default") : QStringLiteral("Dest"), QString::fromStdString(name),
                             media, QString::number(m_hDevMode->orientation ? 4 : 3),
                             QString::number(m_hDevMode->copies < 1 ? 1 : m_hDevMode->copies),
                             m_hDevMode->duplex == QPrinter::DuplexLongSide    ? QStringLiteral("two-sided-long-edge")
                             : m_hDevMode->duplex == QPrinter::DuplexShortSide ? QStringLiteral("two-sided-short-edge")
                                                                               : QStringLiteral("one-sided"));
    lines << entry;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return 0;
    out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return out.commit() ? 1 : 0;
}

std::string CPrinterSettings::SetFileName(const std::string& name)
{
    std::string previous = m_strFileName;
    m_strFileName = name;
    return previous;
}

std::string CPrinterSettings::FilePath() const
{
    return m_strFolder.empty() ? m_strFileName : m_strFolder + "/" + m_strFileName;
}

// The file is a 4-byte little-endian length and the mode text, which has length 0 when there is no
// mode. A second length-and-text record for the names follows only when names exist. Errors come
// back as errno codes, and success is 0.
int CPrinterSettings::Save(const std::string& fileName)
{
    SetFileName(fileName);
    // Uses errno when mkpath set it, otherwise EACCES.
    if (!m_strFolder.empty() && !QDir().mkpath(QString::fromStdString(m_strFolder)))
        return errno ? errno : EACCES;
    std::string bytes;
    const std::string mode = m_hDevMode ? m_hDevMode->Serialize() : std::string();
    const std::string names = m_hDevNames ? m_hDevNames->Serialize() : std::string();
    PutU32(bytes, static_cast<std::uint32_t>(mode.size()));
    bytes += mode;
    if (m_hDevNames) {
        PutU32(bytes, static_cast<std::uint32_t>(names.size()));
        bytes += names;
    }
    QSaveFile file(QString::fromStdString(FilePath()));
    if (!file.open(QIODevice::WriteOnly))
        return EACCES;
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit())
        return EIO;
    return 0;
}

int CPrinterSettings::Load(const std::string& fileName)
{
    SetFileName(fileName);
    // Both blocks are cleared first, so any failure below leaves them empty. The exception is a
    // missing file, which loads the default printer.
    m_hDevMode.reset();
    m_hDevNames.reset();
    if (!m_strFolder.empty())
        QDir().mkpath(QString::fromStdString(m_strFolder));
    QFile file(QString::fromStdString(FilePath()));
    if (!file.open(QIODevice::ReadOnly)) {
        CopyDefaultPrinter();
        GetPrinterName();
        return ENOENT;
    }
    // Blocks larger than the file are refused rather than allocated.
    const QByteArray data = file.read(1 << 20);
    qsizetype pos = 0;
    std::uint32_t size = 0;
    if (!GetU32(data, pos, size) || size > static_cast<std::uint64_t>(data.size() - pos)) {
        GetPrinterName();
        return EINVAL;
    }
    m_hDevMode = std::make_shared<CDevMode>(CDevMode::Parse(std::string(data.constData() + pos, size)));
    pos += size;
    // The names record is optional: fewer than 4 bytes left means no names, and the load still
    // returns 0.
    if (GetU32(data, pos, size)) {
        if (size > static_cast<std::uint64_t>(data.size() - pos)) {
            GetPrinterName();
            return EINVAL;
        }
        m_hDevNames = std::make_shared<CDevNames>(CDevNames::Parse(std::string(data.constData() + pos, size)));
    }
    GetPrinterName();
    return 0;
}
