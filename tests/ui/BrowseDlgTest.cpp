// Choosing a folder and locating a program: through the prompter, and the
// windows the prompter shows.
#include "tests/support/DialogAnswerer.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "ui/dialogs/FileBrowseDlg.h"
#include "ui/dialogs/FolderBrowser.h"
#include "ui/dialogs/FolderDlg.h"
#include "ui/dialogs/QtPrompter.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

// With no prompt set, the request's title is "Browse For Folder", which differs in case from
// m_strTitle, so the title shown does not come from m_strTitle; the second run shows that a set
// prompt takes its place.
TEST(FolderDlg, PromptPreselectionAndResult)
{
    // The dialog's request goes to this prompter, which answers from folderAnswers in order and
    // records each request in folderRequests as a pair of title text and preselected path.
    testsupport::ScriptedPrompter prompter;
    CFolderDlg dlg;
    dlg.m_strTitle = "Browse for Folder";
    // The blanks around the path are trimmed both in the preselection handed to the prompter and
    // in m_strPath after a cancel.
    dlg.m_strPath = "  /data/spectra ";
    prompter.folderAnswers.push_back("/data/chosen");
    // A non-empty answer makes DoModal return 1 and replaces m_strPath.
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(dlg.m_strPath, "/data/chosen");
    ASSERT_EQ(prompter.folderRequests.size(), 1u);
    EXPECT_EQ(prompter.folderRequests[0].first, "Browse For Folder");
    EXPECT_EQ(prompter.folderRequests[0].second, "/data/spectra");

    dlg.m_strPrompt = "Select folder to save spectra files to";
    dlg.m_strPath = " /data/other  ";
    // An empty answer stands for a cancel: DoModal returns 0 and m_strPath keeps the trimmed
    // preselection, " /data/other  " becoming "/data/other".
    prompter.folderAnswers.push_back(""); // cancelled
    EXPECT_EQ(dlg.DoModal(), 0);
    EXPECT_EQ(dlg.m_strPath, "/data/other");
    EXPECT_EQ(prompter.folderRequests[1].first, "Select folder to save spectra files to");
}

TEST(FolderBrowser, ShowsThePromptAndTakesOnlyFoldersThatExist)
{
    testsupport::TempDir dir;
    // mkpath makes both levels, so a folder "inner" exists inside "sub" for the accepted case
    // below.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.File("sub/inner"))));
    const QString sub = QString::fromStdString(dir.File("sub"));
    CFolderBrowser browser(QStringLiteral("Select folder to save spectra into"), sub);
    EXPECT_EQ(browser.windowTitle(), QStringLiteral("Browse For Folder"));
    EXPECT_EQ(browser.Prompt()->text(), QStringLiteral("Select folder to save spectra into"));
    // Before anything is typed, the status label shows the preselected folder.
    EXPECT_EQ(browser.Status()->text(), sub);

    browser.Edit()->setText(QStringLiteral("missing"));
    // The typed name does not exist inside the selected folder, so accept leaves the result
    // unaccepted and the status label reports it.
    browser.accept();
    EXPECT_NE(browser.result(), QDialog::Accepted);
    EXPECT_TRUE(browser.Status()->text().contains(QStringLiteral("does not exist")));

    // A name is taken inside the selected folder.
    browser.Edit()->setText(QStringLiteral("inner"));
    // A relative name is resolved against the selected folder: "inner" in sub gives sub/inner,
    // which exists, so the dialog is accepted.
    browser.accept();
    EXPECT_EQ(browser.result(), QDialog::Accepted);
    EXPECT_EQ(browser.Folder(), QString::fromStdString(dir.File("sub/inner")));
}

TEST(FileBrowseDlg, LocatingAProgramSetsThePathAndTheMessage)
{
    testsupport::TempDir dir;
    const std::string program = dir.File("tubectl");
    // A real file is written so that OnBrowse finds the answered path existing.
    ASSERT_TRUE(testsupport::WriteFile(program, "#!/bin/sh\n"));
    testsupport::ScriptedPrompter prompter;
    CFileBrowseDlg dlg;
    dlg.m_strMessage = "Can not find the tube controller.\r\nPlease locate it.";
    dlg.m_strTitle = "Location for Tube Control";
    // OnInitDialog copies the title and message to the window; the message's "\r\n" reaches the
    // read-only edit as "\n".
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Location for Tube Control"));
    EXPECT_EQ(dlg.MessageEdit()->toPlainText(), QStringLiteral("Can not find the tube controller.\nPlease locate it."));
    EXPECT_TRUE(dlg.MessageEdit()->isReadOnly());

    // A file that is not there changes nothing.
    prompter.fileAnswers.push_back({dir.File("gone")});
    // The answered file does not exist, so neither the path nor the message changes.
    dlg.OnBrowse();
    EXPECT_TRUE(dlg.m_strPath.empty());
    EXPECT_EQ(dlg.m_strMessage, "Can not find the tube controller.\r\nPlease locate it.");

    prompter.fileAnswers.push_back({program});
    dlg.OnBrowse();
    EXPECT_EQ(dlg.m_strPath, program);
    // Once located, the message becomes "File located - " followed by the dialog title, both in
    // m_strMessage and in the edit.
    EXPECT_EQ(dlg.m_strMessage, "File located - Location for Tube Control");
    EXPECT_EQ(dlg.MessageEdit()->toPlainText(), QStringLiteral("File located - Location for Tube Control"));
    ASSERT_EQ(prompter.fileRequests.size(), 2u);
    // Index 1 is the request for the existing program; index 0 was the one answered with "gone".
    const auto& request = prompter.fileRequests[1];
    EXPECT_FALSE(request.save);
    EXPECT_TRUE(request.executablesOnly);
    EXPECT_EQ(request.title, "Location for Tube Control");
    EXPECT_TRUE(request.defaultExtension.empty());

    // Cancelled: no path, so OK hands back nothing.
    dlg.OnBrowse();
    // No answer is queued now, so the prompter answers as cancelled and the earlier path is
    // cleared.
    EXPECT_TRUE(dlg.m_strPath.empty());

    CFileBrowseDlg untitled;
    untitled.OnBrowse();
    // Without a title the request is titled "Browse".
    EXPECT_EQ(prompter.fileRequests.back().title, "Browse");
}

TEST(FileBrowseDlg, TheProgramsFilterListsWhatMayBeRun)
{
    // The real prompter is used here, so an actual QFileDialog is built from the request.
    ui::QtPrompter prompter;
    platform::FileDialogRequest request;
    request.title = "Location for Tube Control";
    // The filter is a '|'-separated list of label and pattern pairs ending in "||"; the first pair
    // becomes the name filter "Programs (*)", label followed by the pattern in brackets.
    request.filter = "Programs|*|All Files (*)|*||";
    request.executablesOnly = true;
    bool checked = false;
    // The answerer runs the callback on the file dialog while it is open; rejecting it makes
    // FileDialog return false, and checked proves the callback ran.
    testsupport::DialogAnswerer<QFileDialog> answer([&](QFileDialog& dialog) {
        checked = true;
        // executablesOnly reaches the dialog as the QDir::Executable bit of its filter.
        EXPECT_TRUE(dialog.filter() & QDir::Executable);
        EXPECT_EQ(dialog.nameFilters().value(0), QStringLiteral("Programs (*)"));
        dialog.reject();
    });
    std::vector<std::string> paths;
    EXPECT_FALSE(prompter.FileDialog(request, paths));
    EXPECT_TRUE(checked);
}
