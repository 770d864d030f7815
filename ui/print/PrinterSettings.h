#pragma once
// Printer selections. A selection is two blocks, as the system's printing
// describes a printer: the device mode (which printer, paper, orientation,
// copies, colour, duplex, resolution, or a PDF file as the output) and the
// device names (driver, device and output port). The application has one
// current selection, which every printout starts from and which the print
// dialog's choice replaces; CPrinterSettings keeps a private copy of a
// selection, can make it the application's for a while, shows the print
// dialog on it, and stores it in a small file.
//
// UI thread only.
#include "core/PrinterSettingsFile.h"
#include "platform/WinTypes.h"

#include <memory>
#include <string>

class QPrinter;
class QWidget;

// A printer set up as the device-mode block says, and the block of a
// printer as it stands.
void ApplyDevMode(const CDevMode& mode, QPrinter& printer);
CDevMode DevModeFromPrinter(const QPrinter& printer);

using HDEVMODE = std::shared_ptr<const CDevMode>;
using HDEVNAMES = std::shared_ptr<const CDevNames>;

// The application's current printer: null blocks until one is known.
struct CAppPrinter {
    HDEVMODE devMode;
    HDEVNAMES devNames;
};
CAppPrinter& AppPrinter();
// Fills the application's blocks from the system's default printer when it
// has none; false when there is no printer at all.
bool GetPrinterDeviceDefaults();
// A printer set up from the application's blocks (the system default
// printer when there are none).
void ApplyAppPrinter(QPrinter& printer);
// The blocks of a printer as the print dialog left it; the device names
// name its printer and keep the rest of names.
CAppPrinter SelectionFromPrinter(const QPrinter& printer, const HDEVNAMES& names);
// Whether a printout can be started on the printer: a known printer, or a
// PDF file named.
bool PrinterUsable(const QPrinter& printer);
// Whether page (1-based) is among the pages the operator chose in the
// print dialog (all of them unless a range was chosen).
bool PageChosen(const QPrinter& printer, int page);

class CPrinterSettings {
public:
    static constexpr const char* kNoPrinter = "printer not set...";
    static constexpr const char* kDefaultFolder = "printer settings";

    CPrinterSettings();
    explicit CPrinterSettings(const std::string& folder);
    virtual ~CPrinterSettings();
    CPrinterSettings(const CPrinterSettings&) = delete;
    CPrinterSettings& operator=(const CPrinterSettings&) = delete;

    void CopyFrom(const CPrinterSettings& other);
    // A copy of the application's default printer; nothing without one.
    void CopyDefaultPrinter();
    std::string GetPrinterName();
    static int PrinterExists(const std::string& name);
    // The print dialog on a copy of this selection; OK takes the dialog's.
    std::string PrinterSetup(QWidget* parent);
    // Makes this selection the application's printer until Restore (or
    // this object's end) gives the application its own back.
    void SelectAsApplicationPrinter();
    void RestoreApplicationPrinter();
    // Stores this device mode as the named printer's defaults for this
    // user; 0 when the printer cannot be found or the defaults not stored.
    int ApplyToPrinter(const std::string& name);
    std::string SetFileName(const std::string& name);
    // The settings file in the settings folder: 0, or the system's error
    // number (a missing file on Load: 2, after taking the default printer).
    int Save(const std::string& fileName);
    int Load(const std::string& fileName);

    HDEVMODE m_hDevMode;
    HDEVNAMES m_hDevNames;
    HDEVMODE m_hSavedDevMode;
    HDEVNAMES m_hSavedDevNames;
    std::string m_strPrinterName = kNoPrinter;
    std::string m_strFileName;
    std::string m_strFolder = kDefaultFolder;

private:
    bool m_bSelected = false;
    std::string FilePath() const;
};
