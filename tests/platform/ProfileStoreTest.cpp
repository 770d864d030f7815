/*
 * Tests for ProfileStore, a sectioned key/value settings store whose file QSettings' IniFormat
 * also reads and writes. The fixture points QSettings' user-scope INI folder at a fresh temporary
 * directory, so a store made from an organisation and an application name resolves to a file under
 * it, such as Velmor/Pivlar.ini. The tests cover several things: values written and read back,
 * section names that are refused, and files written by either side being read by the other. They
 * also cover how the file is replaced, with modes kept and write-protected files refused, plus
 * stores sharing one file, read batches, and a FIFO or a symlink standing in the file's place.
 */
#include "platform/ProfileStore.h"
#include "platform/CodePage.h"
#include "platform/FileReplace.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using platform::ProfileStore;

namespace {
// Each test writes under a private configuration folder.
class ProfileStoreTest : public ::testing::Test {
protected:
    // Test mode keeps QStandardPaths away from the user's real folders, and setPath sends
    // IniFormat user-scope files into m_dir, so every store path in a test lands in that test's
    // own folder.
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_dir.Path()));
    }
    // Built with each fixture instance, so each TEST_F gets a separate folder; SetUp runs after it
    // exists.
    testsupport::TempDir m_dir;
};
} // namespace

TEST_F(ProfileStoreTest, EveryValueKindRoundTrips)
{
    {
        // The first store lives in an inner scope, so the second store below starts from what was
        // synced to the file rather than from memory.
        ProfileStore store("Velmor", "Pivlar");
        EXPECT_TRUE(store.WriteInt("Standard", "update_interval", 1000));
        EXPECT_TRUE(store.WriteInt("Standard", "placement_left", -8));
        // The largest int, to show the written form comes back without overflow.
        EXPECT_TRUE(store.WriteInt("Standard", "big", 2147483647));
        EXPECT_TRUE(store.WriteString("Standard", "spectra_directory", "/data/spectra/"));
        // A byte above 0x7F is code-page text; it must return byte for byte.
        EXPECT_TRUE(store.WriteString("Standard", "units", std::string("\xB0" "C")));
        // An empty value is stored, not dropped: reading it later yields "" and not the default
        // "x".
        EXPECT_TRUE(store.WriteString("Standard", "empty", ""));
        // Text that looks like a number stays text and reads back unchanged.
        EXPECT_TRUE(store.WriteString("Standard", "double", "0.25"));
        EXPECT_TRUE(store.WriteString("Config", "Profile", "Lab 2"));
        EXPECT_TRUE(store.Sync());
    }
    // A new store on the same organisation and application reads the synced file.
    ProfileStore store("Velmor", "Pivlar");
    EXPECT_EQ(store.GetInt("Standard", "update_interval", 0), 1000);
    EXPECT_EQ(store.GetInt("Standard", "placement_left", 0), -8);
    EXPECT_EQ(store.GetInt("Standard", "big", 0), 2147483647);
    EXPECT_EQ(store.GetString("Standard", "spectra_directory", ""), "/data/spectra/");
    EXPECT_EQ(store.GetString("Standard", "units", ""), std::string("\xB0" "C"));
    EXPECT_EQ(store.GetString("Standard", "empty", "x"), "");
    EXPECT_EQ(store.GetString("Standard", "double", ""), "0.25");
    EXPECT_EQ(store.GetString("Config", "Profile", ""), "Lab 2");
    // An absent key yields the caller's default for both kinds of read.
    EXPECT_EQ(store.GetInt("Standard", "missing", 77), 77);
    EXPECT_EQ(store.GetString("Standard", "missing", "dflt"), "dflt");
    // A key that exists but holds non-numeric text reads 0, not the default 5.
    EXPECT_EQ(store.GetInt("Standard", "spectra_directory", 5), 0) << "a text that is not a number reads 0";
    EXPECT_EQ(store.GetInt("Other", "update_interval", 3), 3) << "sections are separate";
}

TEST_F(ProfileStoreTest, DeletingASectionRefusesNamesThatReachFurther)
{
    ProfileStore store("Velmor", "Pivlar");
    store.WriteInt("Keep", "a", 1);
    store.WriteInt("Gone", "a", 1);
    // An empty section name is refused, and so is any name with a slash or a backslash. Each of
    // these could reach a key inside a section or outside it.
    EXPECT_FALSE(store.DeleteSection(""));
    EXPECT_FALSE(store.DeleteSection("Keep/a"));
    EXPECT_FALSE(store.DeleteSection("..\\Keep"));
    // The same rule holds for writes: a section containing '/' is refused and nothing is written.
    EXPECT_FALSE(store.WriteInt("a/b", "k", 1));
    // The refused deletes touched nothing: Keep and its value survive while Gone really goes.
    EXPECT_TRUE(store.HasSection("Keep"));
    EXPECT_TRUE(store.DeleteSection("Gone"));
    EXPECT_FALSE(store.HasSection("Gone"));
    EXPECT_EQ(store.GetInt("Keep", "a", 0), 1);
}

TEST_F(ProfileStoreTest, OrganisationsAreSeparateStores)
{
    ProfileStore a("Velmor", "Pivlar");
    // A different organisation name gives a different file, so the two stores never see each
    // other's values.
    ProfileStore b("Velmor_12", "Pivlar");
    a.WriteInt("S", "k", 1);
    b.WriteInt("S", "k", 2);
    a.Sync();
    b.Sync();
    // Checked through the file paths and then through fresh stores reading each file.
    EXPECT_NE(a.FilePath(), b.FilePath());
    EXPECT_EQ(ProfileStore("Velmor", "Pivlar").GetInt("S", "k", 0), 1);
    EXPECT_EQ(ProfileStore("Velmor_12", "Pivlar").GetInt("S", "k", 0), 2);
}

namespace {

// One entry of the table below; value is a std::string so it can carry an embedded NUL.
struct Value {
    const char* section;
    const char* key;
    std::string value;
};

// Values whose written form needs care: quotes, escapes, marks.
const std::vector<Value>& TrickyValues()
{
    // Built once and shared by the test below; its entries cover text that an INI line would
    // misread unless quoted or escaped, such as separators, leading blanks, '@', '#', control
    // bytes, a NUL and high bytes. Key and section names with blanks or '%' are included, as is a
    // section named General, which QSettings otherwise uses for keys with no group.
    static const std::vector<Value> values = {
        {"Standard", "plain", "abc"},
        {"Standard", "semicolon", "a;b"},
        {"Standard", "comma", "a, b"},
        {"Standard", "equals", "x=y"},
        {"Standard", "blanks", "  both ends  "},
        {"Standard", "at", "@start"},
        {"Standard", "variant_like", "@Variant(x)"},
        {"Standard", "quotes", "say \"hi\""},
        {"Standard", "backslashes", "C:\\data\\"},
        {"Standard", "controls", "tab\there\r\nnext\x01" "1 \x1f" "f"},
        {"Standard", "nul", std::string("a\0" "1", 3)},
        {"Standard", "degree", "\xB0" "C \x80"},
        {"Standard", "hash", "#not a comment"},
        {"Standard", "empty", ""},
        {"Standard", "percent%41", "p"},
        {"Lab 2", "key with blank", "v"},
        {"General", "k", "a section named General"},
        {"Config", "Profile", "Lab 2"},
    };
    return values;
}

// QSettings addresses a key in a group as "section/key"; both parts go through FromCodePage so
// they match the QString names Qt uses.
QString QtKey(const Value& v)
{
    return platform::FromCodePage(v.section) + "/" + platform::FromCodePage(v.key);
}

} // namespace

// The file stays the one QSettings reads and writes: each reads what the
// other wrote, value for value.
TEST_F(ProfileStoreTest, WhatEitherWritesTheOtherReads)
{
    {
        // First direction: the store writes and syncs, then QSettings opens the same path and must
        // find each value, converted from code page to Unicode.
        ProfileStore store("Velmor", "Pivlar");
        for (const Value& v : TrickyValues())
            ASSERT_TRUE(store.WriteString(v.section, v.key, v.value));
        ASSERT_TRUE(store.Sync());
        QSettings qt(QString::fromStdString(store.FilePath()), QSettings::IniFormat);
        for (const Value& v : TrickyValues())
            EXPECT_EQ(qt.value(QtKey(v)).toString(), platform::FromCodePage(v.value)) << v.key;
    }
    // Second direction: the file is removed so that only what QSettings writes is there; the
    // temporary store serves only to give the path.
    const std::string path = ProfileStore("Velmor", "Pivlar").FilePath();
    ASSERT_EQ(std::remove(path.c_str()), 0);
    {
        // The scope ends before the store reads, and destroying QSettings writes its changes to
        // the file.
        QSettings qt(QString::fromStdString(path), QSettings::IniFormat);
        for (const Value& v : TrickyValues())
            qt.setValue(QtKey(v), platform::FromCodePage(v.value));
    }
    ProfileStore store("Velmor", "Pivlar");
    // Each value must come back as the exact original bytes.
    for (const Value& v : TrickyValues())
        EXPECT_EQ(store.GetString(v.section, v.key, "<missing>"), v.value) << v.key;
}

// Files written by hand or by older versions read as QSettings reads them.
TEST_F(ProfileStoreTest, HandWrittenFilesReadAsQSettingsReadsThem)
{
    // A mix of comment lines, a key before any section, a trailing comment, a quoted part with a
    // tail, a line continuation, escapes, surrounding blanks, a key given twice, a line without
    // '=', and percent-encoded section and key names. Section Standard also appears twice.
    const std::string text = "; a comment\n"
                             "# another\n"
                             "outside=1\n"
                             "[Standard]\n"
                             "a = x ; a comment after the value\n"
                             "b=\"q;x\" tail\n"
                             "c=line\\\n"
                             "continued\n"
                             "d=@@at\n"
                             "e=\\x41\\x4142\\101\n"
                             "f=   blanks around   \n"
                             "g=first\n"
                             "g=second\n"
                             "h=@String(a\\0\\x31)\n"
                             "i=\"\"\n"
                             "no equals sign\n"
                             "[%General]\n"
                             "j=general\n"
                             "[Lab%202]\n"
                             "k%20x=spaced\n"
                             "[Standard]\n"
                             "z=merged\n";
    // Expected values are not spelled out: each comes from QSettings reading the same file, so the
    // store must agree with it key for key; "missing" checks that both sides see no such key.
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"Standard", "a"}, {"Standard", "b"}, {"Standard", "c"}, {"Standard", "d"}, {"Standard", "e"},
        {"Standard", "f"}, {"Standard", "g"}, {"Standard", "h"}, {"Standard", "i"}, {"Standard", "z"},
        {"General", "j"},  {"Lab 2", "k x"},  {"Standard", "missing"},
    };
    ProfileStore store("Velmor", "Pivlar");
    // The store has not written yet, so its folder is made before the hand-written file is put
    // there.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(store.FilePath())).path()));
    ASSERT_TRUE(testsupport::WriteFile(store.FilePath(), text));
    QSettings qt(QString::fromStdString(store.FilePath()), QSettings::IniFormat);
    for (const auto& [section, key] : keys) {
        const QVariant v = qt.value(QString::fromStdString(section + "/" + key));
        // An invalid QVariant means QSettings has no such key; otherwise ToCodePage turns Qt's
        // text back into the store's byte form.
        const std::string expected = v.isValid() ? platform::ToCodePage(v.toString()) : "<missing>";
        EXPECT_EQ(store.GetString(section, key, "<missing>"), expected) << section << "/" << key;
    }
    // Of the two lines for g, the later one's value wins.
    EXPECT_EQ(store.GetString("Standard", "g", ""), "second");

    // A value QSettings holds as something else than text reads as missing
    // and stays in the file as it was when another value is written.
    ASSERT_TRUE(testsupport::WriteFile(store.FilePath(), "[Standard]\nv=@Variant(\\0\\0\\0\\x7f)\n"));
    // A new store, so the rewritten file is read fresh.
    ProfileStore other("Velmor", "Pivlar");
    // A value QSettings stores as a non-text variant reads as the default.
    EXPECT_EQ(other.GetString("Standard", "v", "def"), "def");
    ASSERT_TRUE(other.WriteInt("Standard", "n", 1));
    ASSERT_TRUE(other.Sync());
    // The file is compared as exact text: the unread value stays verbatim and the new key is
    // appended at the end of its section.
    EXPECT_EQ(testsupport::ReadFile(other.FilePath()), "[Standard]\nv=@Variant(\\0\\0\\0\\x7f)\nn=1\n");
}

// A backslash ends the last line of a file only where nothing follows to
// join: a value that ends so and comes to stand before other lines (a later
// line of its key keeps the place of the first) must not take the next line
// into itself when the file is written again.
TEST_F(ProfileStoreTest, AValueEndingTheFileWithABackslashDoesNotSwallowTheNextLineWhenWritten)
{
    ProfileStore store("Velmor", "Pivlar");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(store.FilePath())).path()));
    // Key a appears twice and the second time ends the file with a backslash and no newline.
    // Rewriting keeps a in its first place, before b. If written as "a=line\" followed by "b=2",
    // the continuation would join b into a.
    ASSERT_TRUE(testsupport::WriteFile(store.FilePath(), "[Standard]\na=first\nb=2\na=line\\"));
    // At the end of the file the backslash joins nothing, so a reads "line" and the later line
    // wins.
    EXPECT_EQ(store.GetString("Standard", "a", ""), "line");
    // Writing c makes the sync rewrite the whole file.
    ASSERT_TRUE(store.WriteInt("Standard", "c", 3));
    ASSERT_TRUE(store.Sync());

    // A fresh store and QSettings must both read a, b and c as written.
    ProfileStore again("Velmor", "Pivlar");
    QSettings qt(QString::fromStdString(store.FilePath()), QSettings::IniFormat);
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{{"a", "line"}, {"b", "2"}, {"c", "3"}}) {
        EXPECT_EQ(again.GetString("Standard", key, "<missing>"), value) << key;
        EXPECT_EQ(qt.value(QString::fromStdString("Standard/" + key)).toString().toStdString(), value) << key;
    }
}

// The settings file is replaced as every other file is: a write-protected
// one is refused (root included) and left as it was, and modes are kept.
TEST_F(ProfileStoreTest, AWriteProtectedFileIsRefusedAndModesKept)
{
    // error is the LastError the case expects, 0 when the sync should succeed; change false writes
    // the value the file already holds.
    const struct Case {
        const char* name;
        mode_t mode;
        bool change; // a value differs from the file's
        int error;
    } cases[] = {
        {"private", 0600, true, 0},
        {"readable to all", 0644, true, 0},
        {"write-protected", 0444, true, EACCES},
        {"owner read only", 0400, true, EACCES},
        {"write-protected, nothing to write", 0444, false, 0},
    };
    // Each case starts from a freshly written file and removes it at the end, so cases don't
    // affect each other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        {
            ProfileStore store("Velmor", "Pivlar");
            path = store.FilePath();
            store.WriteInt("Standard", "update_interval", 1000);
            ASSERT_TRUE(store.Sync());
        }
        const std::string before = testsupport::ReadFile(path);
        // The mode is set after the store has written the file, so only the second store meets it.
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        {
            ProfileStore store("Velmor", "Pivlar");
            store.WriteInt("Standard", "update_interval", c.change ? 500 : 1000);
            // With nothing to change, a 0444 file still syncs successfully: the test expects no
            // attempt to replace it.
            EXPECT_EQ(store.Sync(), c.error == 0);
            EXPECT_EQ(store.LastError(), c.error);
            if (c.error) {
                // A refused sync keeps the unsaved value in memory.
                EXPECT_EQ(store.GetInt("Standard", "update_interval", 0), 500) << "the change is kept in the store";
            }
        }
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // The mode survives in every case, including when the file was replaced successfully.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        // The content is unchanged exactly when the write was refused or there was nothing to
        // change.
        EXPECT_EQ(testsupport::ReadFile(path) == before, c.error != 0 || !c.change);
        // QDir::Hidden is included so that a leftover temporary file with a dot name would still
        // be listed.
        const QStringList files = QFileInfo(QString::fromStdString(path)).dir().entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(files, QStringList{"Pivlar.ini"}) << "no temporary file left";
        // Write permission is restored so the remove succeeds and the next case writes afresh.
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        ASSERT_EQ(std::remove(path.c_str()), 0);
    }
}

// Two stores of one file in turn (the profile and the recent-file list):
// each one's save keeps the other's values.
TEST_F(ProfileStoreTest, StoresOfOneFileKeepEachOthersValues)
{
    ProfileStore profile("Velmor", "Pivlar");
    profile.WriteInt("Standard", "update_interval", 700);
    ASSERT_TRUE(profile.Sync());
    // This value stays only in profile's memory while the other store writes the file.
    profile.WriteInt("Standard", "threshold", 12); // not synced yet

    {
        ProfileStore recent("Velmor", "Pivlar");
        recent.WriteString("Recent File List", "File1", "/data/a.mca");
        // Deleting a section that was never there does not stop the sync from succeeding.
        recent.DeleteSection("Old");
        ASSERT_TRUE(recent.Sync());
    }
    // profile reads the file again on its own, without a sync, and sees recent's value.
    EXPECT_EQ(profile.GetString("Recent File List", "File1", ""), "/data/a.mca") << "seen without a sync";
    // An unsynced change of its own wins over what the file now holds.
    EXPECT_EQ(profile.GetInt("Standard", "threshold", 0), 12) << "own changes stay over the file";
    // This sync must merge: the file ends with recent's value and both of profile's.
    ASSERT_TRUE(profile.Sync());

    ProfileStore reader("Velmor", "Pivlar");
    EXPECT_EQ(reader.GetString("Recent File List", "File1", ""), "/data/a.mca");
    EXPECT_EQ(reader.GetInt("Standard", "update_interval", 0), 700);
    EXPECT_EQ(reader.GetInt("Standard", "threshold", 0), 12);
}

// A batch of reads checks the file once: what another store writes during
// it is seen after it, while the store's own writes are seen at once.
TEST_F(ProfileStoreTest, ABatchOfReadsSeesOneStateOfTheFile)
{
    ProfileStore reader("Velmor", "Pivlar");
    ProfileStore writer("Velmor", "Pivlar");
    writer.WriteInt("Standard", "threshold", 5);
    ASSERT_TRUE(writer.Sync());
    {
        // ReadBatch is scoped: from its first read until it is destroyed, reader checks the file
        // only once.
        const ProfileStore::ReadBatch batch(reader);
        EXPECT_EQ(reader.GetInt("Standard", "threshold", 0), 5);
        writer.WriteInt("Standard", "threshold", 9);
        ASSERT_TRUE(writer.Sync());
        // writer's newer value is synced, yet reader still sees the state from the batch's first
        // read.
        EXPECT_EQ(reader.GetInt("Standard", "threshold", 0), 5) << "one state of the file for the batch";
        reader.WriteString("Standard", "name", "own");
        // Writes of the reader itself are visible inside the batch.
        EXPECT_EQ(reader.GetString("Standard", "name", ""), "own");
        {
            const ProfileStore::ReadBatch inner(reader);
            EXPECT_EQ(reader.GetInt("Standard", "threshold", 0), 5) << "an inner batch checks nothing again";
        }
        EXPECT_EQ(reader.GetInt("Standard", "threshold", 0), 5);
    }
    // After the batch ends, the next read checks the file again and picks up 9.
    EXPECT_EQ(reader.GetInt("Standard", "threshold", 0), 9) << "seen once the batch ends";
    EXPECT_EQ(reader.GetString("Standard", "name", ""), "own");
    {
        const ProfileStore::ReadBatch again(reader);
        writer.WriteInt("Standard", "threshold", 11);
        ASSERT_TRUE(writer.Sync());
        // Here writer's change lands before the batch's first read, which is when that batch
        // checks the file.
        EXPECT_EQ(reader.GetInt("Standard", "threshold", 0), 11) << "a new batch checks the file at its first read";
    }
}

// A settings file that is a FIFO: the store is made, read and synced
// without waiting for a writer; reads give the defaults, a sync is refused
// with its reason, and the FIFO stays.
TEST_F(ProfileStoreTest, AFifoInTheFilesPlaceIsRefusedWithoutWaiting)
{
    // The same path the store derives: organisation folder, then application name with .ini.
    const std::string path = m_dir.File("Velmor/Pivlar.ini");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_dir.File("Velmor"))));
    // Opening a FIFO for reading blocks until a writer opens it, so a store that opened it
    // normally would hang here.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Carries the value read (the default if nothing was read) and LastError after the sync back
    // to the test thread.
    std::promise<std::pair<int, int>> result;
    std::future<std::pair<int, int>> done = result.get_future();
    // The store runs on its own thread so that a blocked open cannot hang the test thread.
    std::thread user([&] {
        ProfileStore store("Velmor", "Pivlar");
        const int read = store.GetInt("Standard", "update_interval", 1000);
        store.WriteInt("Standard", "update_interval", 500);
        store.Sync();
        result.set_value({read, store.LastError()});
    });
    // Ten seconds for the store to be made, read, written and synced.
    const bool returned = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // A store that waits is let go: each open of the FIFO's other end ends
    // one wait.
    for (int i = 0; i < 4 && !returned; ++i) {
        // O_NONBLOCK on the write end fails at once when no reader waits, and succeeds and
        // releases a waiting reader otherwise. Up to four tries, 100 ms apart, free a stuck thread
        // so join can return.
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    user.join();
    ASSERT_TRUE(returned) << "the store waited on the FIFO";
    // The read gave the default 1000, and the sync failed with kNotRegularFile.
    EXPECT_EQ(done.get(), std::make_pair(1000, platform::kNotRegularFile));
    struct stat st {};
    // lstat checks the path itself: the FIFO was neither replaced nor removed.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The settings file reached through a link: written to the file the link
// names, with that file's owner, group and mode; the link stays.
TEST_F(ProfileStoreTest, ASettingsFileReachedThroughALinkIsWrittenWhereItPoints)
{
    // The target lives in a second temporary folder, outside the settings folder.
    testsupport::TempDir elsewhere;
    const std::string target = elsewhere.File("pivlar-settings.ini");
    ASSERT_TRUE(testsupport::WriteFile(target, "[Standard]\nupdate_interval=1000\n"));
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // Only root can give the file other owner and group ids. With these ids set, a replacement
    // file made by the store would differ unless ownership is carried over.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(target.c_str(), 12345, 23456), 0);
    }
    struct stat before {};
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_dir.File("Velmor"))));
    const std::string link = m_dir.File("Velmor/Pivlar.ini");
    // The store's path becomes a symlink to the target.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    {
        ProfileStore store("Velmor", "Pivlar");
        EXPECT_EQ(store.GetInt("Standard", "update_interval", 0), 1000);
        store.WriteInt("Standard", "update_interval", 750);
        // On failure, LastError is shown with the assertion.
        ASSERT_TRUE(store.Sync()) << store.LastError();
    }
    struct stat st {};
    // lstat checks that the link is still a link and was not replaced by a regular file.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    // stat follows the link to check that the target kept its owner, group and 0640 mode.
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, before.st_uid);
    EXPECT_EQ(st.st_gid, before.st_gid);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ProfileStore("Velmor", "Pivlar").GetInt("Standard", "update_interval", 0), 750);
    // The new value is in the target's text, so the write went through the link.
    EXPECT_NE(testsupport::ReadFile(target).find("update_interval=750"), std::string::npos);
}
