// Printer selections: blocks, the settings file, and the application's
// printer while a selection stands in for it.
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "ui/print/PrinterSettings.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <gtest/gtest.h>

#include <cerrno>

// The test is skipped when a default printer exists; without one, no mode block is made, the name
// falls back to its placeholder, and an unknown printer name gives 0.
TEST(PrinterSettings, WithoutAPrinterTheSelectionStaysEmpty)
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a printer";
    CPrinterSettings s;
    s.CopyDefaultPrinter();
    EXPECT_FALSE(s.m_hDevMode);
    EXPECT_EQ(s.GetPrinterName(), "printer not set...");
    EXPECT_EQ(CPrinterSettings::PrinterExists("no such printer"), 0);
    EXPECT_EQ(s.ApplyToPrinter("no such printer"), 0);
}

// A selection written with Save and read back with Load gives byte-identical mode and names
// blocks; when the output goes to a PDF file, that file's path is the printer name.
TEST(PrinterSettings, SaveAndLoadGiveTheSameBlocks)
{
    testsupport::TempDir dir;
    CPrinterSettings a(dir.Path() + "printer settings");
    CDevMode mode;
    mode.outputPdf = 1;
    mode.outputFile = "/tmp/x.pdf";
    mode.copies = 3;
    mode.orientation = 1;
    a.m_hDevMode = std::make_shared<CDevMode>(mode);
    a.m_hDevNames = std::make_shared<CDevNames>(CDevNames{"CUPS", "pdf", "file"});
    ASSERT_EQ(a.Save("p.bin"), 0);

    CPrinterSettings b(dir.Path() + "printer settings");
    ASSERT_EQ(b.Load("p.bin"), 0);
    ASSERT_TRUE(b.m_hDevMode);
    EXPECT_EQ(b.m_hDevMode->Serialize(), a.m_hDevMode->Serialize());
    EXPECT_EQ(b.m_hDevNames->Serialize(), a.m_hDevNames->Serialize());
    EXPECT_EQ(b.GetPrinterName(), "/tmp/x.pdf");

    // A missing file: the default printer (none here) and the error.
    CPrinterSettings c(dir.Path() + "printer settings");
    // Load reports failures as errno values.
    EXPECT_EQ(c.Load("missing.bin"), ENOENT);

    // A block size beyond the file is refused.
    ASSERT_TRUE(testsupport::WriteFile(dir.Path() + "printer settings/bad.bin", std::string("\xff\xff\xff\x7f" "abc", 7)));
    // A failed Load leaves no mode block behind.
    EXPECT_EQ(c.Load("bad.bin"), EINVAL);
    EXPECT_FALSE(c.m_hDevMode);

    // Only the first kMaxFileSize bytes are read: a names block that ends
    // beyond them is refused like one beyond the file's end.
    const std::string names = CDevNames{"CUPS", "pdf", "file"}.Serialize() +
                              std::string(CPrinterSettingsFile::kMaxFileSize, '\n');
    // The file is built from a mode block, then the names block's size in 4 bytes with the low
    // byte first, then a names block padded past kMaxFileSize.
    std::string longer = CPrinterSettingsFile::Encode(&mode, nullptr);
    for (int i = 0; i < 4; ++i)
        longer.push_back(static_cast<char>((names.size() >> (8 * i)) & 0xFF));
    longer += names;
    ASSERT_TRUE(testsupport::WriteFile(dir.Path() + "printer settings/long.bin", longer));
    EXPECT_EQ(c.Load("long.bin"), EINVAL);
    EXPECT_FALSE(c.m_hDevMode);
    std::shared_ptr<CDevMode> whole;
    std::shared_ptr<CDevNames> wholeNames;
    // Decode accepts the whole byte string, so the EINVAL above comes from the read limit and not
    // from the content.
    ASSERT_EQ(CPrinterSettingsFile::Decode(longer, whole, wholeNames), 0); // the bytes themselves are sound
}

TEST(PrinterSettings, SelectingAsTheApplicationsPrinterIsUndoneOnRestoreAndDestruction)
{
    CAppPrinter& app = AppPrinter();
    // The application printer is one for the whole process, so it is saved here and put back at
    // the end.
    const CAppPrinter saved = app;
    app.devMode = std::make_shared<CDevMode>();
    const HDEVMODE own = app.devMode;
    {
        CPrinterSettings s;
        s.m_hDevMode = std::make_shared<CDevMode>();
        s.SelectAsApplicationPrinter();
        // Selecting a second time does not replace what was saved, so a restore still brings back
        // the application's own printer.
        s.SelectAsApplicationPrinter(); // twice: still the application's own comes back
        EXPECT_EQ(app.devMode, s.m_hDevMode);
        s.RestoreApplicationPrinter();
        EXPECT_EQ(app.devMode, own);
        // This selection is still in force when s is destroyed at the closing brace, and the
        // destructor undoes it.
        s.SelectAsApplicationPrinter();
    }
    EXPECT_EQ(app.devMode, own);
    app = saved;
}

TEST(PrinterSettings, SetupTakesTheDialogsChoice)
{
    testsupport::ScriptedPrompter prompter;
    // The scripted dialog picks a PDF file and 2 copies; PrinterSetup returns the chosen printer's
    // name, which here is that file.
    prompter.onPrintDialog = [](QPrinter& p, bool) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QStringLiteral("/tmp/chosen.pdf"));
        p.setCopyCount(2);
        return true;
    };
    CPrinterSettings s;
    EXPECT_EQ(s.PrinterSetup(nullptr), "/tmp/chosen.pdf");
    ASSERT_TRUE(s.m_hDevMode);
    EXPECT_EQ(s.m_hDevMode->copies, 2);
    QPrinter again;
    // Applying the stored mode to a fresh QPrinter gives back the dialog's output file.
    ApplyDevMode(*s.m_hDevMode, again);
    EXPECT_EQ(again.outputFileName(), QStringLiteral("/tmp/chosen.pdf"));
}
