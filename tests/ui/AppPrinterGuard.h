#pragma once
// The application's printer is one for the whole process; a test that
// prints puts back what it found.
#include "ui/PrinterSettings.h"

class AppPrinterGuard {
public:
    AppPrinterGuard() : m_saved(AppPrinter()) {}
    ~AppPrinterGuard() { AppPrinter() = m_saved; }
    AppPrinterGuard(const AppPrinterGuard&) = delete;
    AppPrinterGuard& operator=(const AppPrinterGuard&) = delete;

private:
    CAppPrinter m_saved;
};
