#pragma once
// Printing in tests: the print dialog answered with a PDF file, what the
// file holds, and the application's printer put back afterwards (it is one
// for the whole process).
#include "tests/support/RunProgram.h"
#include "ui/print/PrinterSettings.h"

#include <QPrinter>

#include <cstdlib>
#include <functional>
#include <string>

class AppPrinterGuard {
public:
    AppPrinterGuard() : m_saved(AppPrinter()) {}
    ~AppPrinterGuard() { AppPrinter() = m_saved; }
    AppPrinterGuard(const AppPrinterGuard&) = delete;
    AppPrinterGuard& operator=(const AppPrinterGuard&) = delete;

private:
    CAppPrinter m_saved;
};

// A print dialog answer that prints to pdf; counts the dialogs shown.
inline std::function<bool(QPrinter&, bool)> AnswerWithPdf(const std::string& pdf, int* dialogs = nullptr)
{
    return [pdf, dialogs](QPrinter& printer, bool) {
        if (dialogs)
            ++*dialogs;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
}

// The page count pdfinfo reads, or -1.
inline int PdfPageCount(const std::string& pdf)
{
    const auto info = testsupport::RunProgram(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf)});
    const auto at = info.out.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.out.c_str() + at + 6);
}

inline std::string PdfText(const std::string& pdf)
{
    return testsupport::RunProgram(QStringLiteral("pdftotext"), {QString::fromStdString(pdf), QStringLiteral("-")}).out;
}
