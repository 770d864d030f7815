/*
 * Tests CStrPath's path helpers against the real file system: folder validation that falls back to
 * the program folder, path forms (trailing '/', canonical form, root stripping, full paths), path
 * predicates and the line-by-line Describe report. Tests that resolve relative paths make a
 * temporary folder the working directory through InFolder, which puts the previous directory back
 * when it goes out of scope.
 */
#include "core/StrPath.h"
#include "platform/Paths.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

// Runs in folder and goes back afterwards.
class InFolder {
public:
    // The current directory is captured before the switch; capturing it afterwards would restore
    // the temporary folder instead.
    explicit InFolder(const std::string& folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    // Restoring in the destructor also runs when an ASSERT leaves the test early, so later tests
    // keep the original working directory.
    ~InFolder() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
};

} // namespace

TEST(StrPath, ValidateFolderGivesAFolderThatExists)
{
    CStrPath sp;
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.File("sub"));
    testsupport::WriteFile(dir.File("file.txt"), "x");
    const std::string program = sp.GetProgramFolder();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program, platform::ProgramFolder());
    // The trailing '/' is left off on purpose, to show that ValidateFolder returns an absolute
    // folder as given.
    const std::string absolute = dir.File("sub"); // no trailing '/'

    // Relative rows such as "sub" resolve against the temporary folder from here on.
    InFolder here(dir.Path());
    // Only existing folders come back; files, missing paths and the empty string all give the
    // program folder, and relative folders come back as full paths ending in '/', e.g.
    // "./sub/../sub" gives dir/sub/.
    const struct {
        std::string folder;
        std::string result;
    } rows[] = {
        {"", program},
        {absolute, absolute},                   // unchanged, no '/' added
        {absolute + "/", absolute + "/"},
        {"  " + absolute + "\t", absolute},     // trimmed
        {"sub", dir.File("sub/")},              // relative: its full path with '/'
        {"./sub/../sub", dir.File("sub/")},
        {dir.File("file.txt"), program},        // a file
        {"file.txt", program},
        {dir.File("missing"), program},
        {"missing", program},
    };
    // The input is quoted in the failure message so that empty and whitespace-padded rows can be
    // told apart.
    for (const auto& r : rows)
        EXPECT_EQ(sp.ValidateFolder(r.folder), r.result) << "'" << r.folder << "'";
}

TEST(StrPath, FormsAndTests)
{
    CStrPath sp;
    EXPECT_EQ(sp.AddBackslash("/data/"), "/data/");
    // AddBackslash trims surrounding blanks before adding the '/', and calling it twice adds only
    // one.
    EXPECT_EQ(sp.AddBackslash(" /data "), "/data/");
    EXPECT_EQ(sp.AddBackslash(sp.AddBackslash("/data")), "/data/");
    EXPECT_EQ(sp.Canonicalize("/a/./b/../c"), "/a/c/");
    // A '..' above the root of an absolute path is dropped, but in a relative path surplus '..'
    // are kept: "a/b/../../../c" gives "../c/".
    EXPECT_EQ(sp.Canonicalize("/../x"), "/x/");
    EXPECT_EQ(sp.Canonicalize("a/b/../../../c"), "../c/");
    EXPECT_EQ(sp.StripToRoot("/a/b"), "/");
    // Only absolute paths are cut to "/"; a relative path comes back unchanged.
    EXPECT_EQ(sp.StripToRoot("a/b"), "a/b");
    EXPECT_EQ(sp.GetProgramRoot(), "/");
    {
        testsupport::TempDir dir;
        // Scoped so the working directory is restored before the checks below; GetFullPath and
        // Qualify both resolve against it and end in '/'.
        InFolder here(dir.Path());
        EXPECT_EQ(sp.GetFullPath("x/y"), dir.File("x/y/"));
        EXPECT_EQ(sp.Qualify("x/../z"), dir.File("z/"));
    }
    EXPECT_TRUE(sp.IsRelative("a/b"));
    // The leading blank is trimmed before the test, so " /a" counts as absolute.
    EXPECT_FALSE(sp.IsRelative(" /a"));
    EXPECT_TRUE(sp.IsRoot("/"));
    EXPECT_FALSE(sp.IsRoot("/a"));
    EXPECT_FALSE(sp.IsUNC("//server/share"));
    EXPECT_TRUE(sp.IsSameRoot("/a", "/b/c"));
    EXPECT_FALSE(sp.IsSameRoot("/a", "b"));
    EXPECT_TRUE(sp.IsPrefix("/data", "/data/x"));
    EXPECT_TRUE(sp.IsPrefix("/data/", "/data/x"));
    EXPECT_TRUE(sp.IsPrefix("/", "/data"));
    // Prefixes match whole path components, so "/dat" is not a prefix of "/data".
    EXPECT_FALSE(sp.IsPrefix("/dat", "/data"));
    EXPECT_TRUE(sp.IsDirectory("/"));
    EXPECT_TRUE(sp.FileExists(" / "));
    // FileExists trims its input but AttributesExist does not, so " / " exists for one and not the
    // other.
    EXPECT_FALSE(sp.AttributesExist(" / ")) << "not trimmed";
}

TEST(StrPath, DescribeReportsEachTestOnItsOwnLine)
{
    CStrPath sp;
    EXPECT_EQ(sp.Describe("/", "/"),
              "/\n"
              "Path is NOT Relative\n"
              "Path is Directory\n"
              "Path is ROOT\n"
              "Path is NOT UNC\n"
              "Path is same root as (/)\n"
              "Path is prefix (/)\n"
              "Path Exists (Shell API)\n"
              "Path Exists (Get ATTRIB)\n");
    // The same-root line shows the root of the second argument ("/x" gives "(/)"), while the
    // prefix line shows the argument itself.
    EXPECT_EQ(sp.Describe("no/such", "/x"),
              "no/such\n"
              "Path is Relative\n"
              "Path is NOT Directory\n"
              "Path is NOT ROOT\n"
              "Path is NOT UNC\n"
              "Path is NOT same root as (/)\n"
              "Path is NOT prefix (/x)\n"
              "Path DOES NOT Exist (Shell API)\n"
              "Path DOES NOT Exist (Get ATTRIB)\n");
}
