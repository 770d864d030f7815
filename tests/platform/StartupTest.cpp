/*
 * Checks three platform start-up pieces against the real system. Number formatting and parsing
 * must stay in the C locale even under a decimal-comma locale. The code-page conversion must carry
 * every non-zero byte to a QString and back unchanged. The folder helpers must honour environment
 * overrides, create their folders and test writability without leaving files behind. The locale
 * test runs a separate probe program in a child process under a locale built on the fly, and skips
 * when the machine cannot build one.
 */
#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// Builds a German locale into a private folder (no root needed) and returns
// the folder, or "" when this machine cannot build locales.
std::string BuildCommaLocale(const std::string& dir)
{
    QProcess p;
    p.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                           QStringLiteral("UTF-8"),
                                           QString::fromStdString(dir + "de_DE.UTF-8")});
    // A timeout or crash counts as no locale; an error exit is not caught here, so the stat below
    // decides by whether the compiled locale exists.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    struct stat st {};
    return stat((dir + "de_DE.UTF-8").c_str(), &st) == 0 ? dir : std::string();
}

// Starts the probe with LOCPATH, LC_ALL and LANG all set to the private comma locale and returns
// its trimmed output, which is empty if the probe writes nothing within 30 seconds.
std::string RunProbe(const std::string& locpath, bool raw)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCPATH"), QString::fromStdString(locpath));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    p.setProcessEnvironment(env);
    QStringList args;
    if (raw)
        args << QStringLiteral("--raw");
    p.start(QStringLiteral(LOCALE_PROBE_PATH), args);
    p.waitForFinished(30000);
    return p.readAllStandardOutput().trimmed().toStdString();
}

} // namespace

TEST(Startup, NumbersStayInTheCLocaleUnderADecimalCommaLocale)
{
    testsupport::TempDir dir;
    std::string locpath = BuildCommaLocale(dir.Path());
    if (locpath.empty())
        GTEST_SKIP() << "localedef could not build de_DE.UTF-8 here (package 'locales' missing)";
    // Without the start-up rule the locale really does take over: this is what
    // the rule protects against.
    EXPECT_EQ(RunProbe(locpath, true), "1,5|20");
    // With it, "%g" writes a point and strtod reads one.
    EXPECT_EQ(RunProbe(locpath, false), "1.5|25");
}

TEST(CodePage, EveryByteRoundTripsThroughQString)
{
    // Starting at 1 leaves the zero byte out, so each of the other 255 bytes is covered once.
    std::string all;
    for (int i = 1; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    QString text = platform::FromCodePage(all);
    EXPECT_EQ(platform::ToCodePage(text), all);
    // 0xB0 keeps its code point but 0x80 becomes U+20AC, so a plain Latin-1 mapping, which would
    // give U+0080, fails here.
    EXPECT_EQ(platform::FromCodePage("\xB0"), QString(QChar(0x00B0)));
    EXPECT_EQ(platform::FromCodePage("\x80"), QString(QChar(0x20AC)));
    EXPECT_EQ(platform::ToCodePage(QString(QChar(0x4E2D))), "?");
}

TEST(Paths, HomeOverrideAndWritableProbe)
{
    testsupport::TempDir dir;
    std::string old = std::getenv("PIVLAR_HOME") ? std::getenv("PIVLAR_HOME") : "";
    setenv("PIVLAR_HOME", (dir.Path() + "home").c_str(), 1);
    // Both folders resolve to the override with a trailing slash added. EXPECT is used, not
    // ASSERT, so the restore below always runs.
    EXPECT_EQ(platform::ResourceFolder(), dir.Path() + "home/");
    EXPECT_EQ(platform::DataFolder(), dir.Path() + "home/");
    EXPECT_TRUE(QDir(QString::fromStdString(dir.Path() + "home")).exists());
    if (old.empty())
        unsetenv("PIVLAR_HOME");
    else
        setenv("PIVLAR_HOME", old.c_str(), 1);

    std::string program = platform::ProgramFolder();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), '/');

    // The probe leaves the folder as it was.
    EXPECT_TRUE(platform::FolderIsWritable(dir.Path()));
    EXPECT_EQ(QDir(QString::fromStdString(dir.Path())).entryList(QDir::Files | QDir::Hidden).size(), 0);
    EXPECT_FALSE(platform::FolderIsWritable(dir.Path() + "missing/"));
    EXPECT_FALSE(platform::FolderIsWritable(""));
}

TEST(Paths, RuntimeFolderIsPrivate)
{
    testsupport::TempDir dir;
    std::string old = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    std::string rt = platform::RuntimeFolder();
    EXPECT_EQ(rt, dir.Path() + "pivlar/");
    struct stat st {};
    ASSERT_EQ(stat(rt.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits, leaving permissions that must be owner-only
    // read, write and search.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    if (old.empty())
        unsetenv("XDG_RUNTIME_DIR");
    else
        setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
}
