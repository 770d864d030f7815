// The local message endpoint against a real second process (pivlar-msg).
#include "platform/LocalEndpoint.h"
#include "platform/MsgTarget.h"
#include "platform/Wait.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnixSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using platform::EndpointFrameReader;
using platform::EndpointMessage;
using platform::LocalEndpoint;

namespace {

struct Received {
    UINT msg;
    WPARAM w;
    LPARAM l;
    ULONG_PTR dwData;
    std::string data;
    bool sent;
};

class Recorder : public platform::MsgTarget {
public:
    std::vector<Received> got;
    LRESULT result = 42;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        Received r{msg, w, l, 0, {}, platform::InEndpointSend()};
        if (msg == WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
            r.dwData = cds->dwData;
            r.data.assign(static_cast<const char*>(cds->lpData), cds->cbData);
            r.l = 0;
        }
        got.push_back(r);
        return result;
    }
};

// What the main window accepts from outside: one query message and two
// command ids.
bool OutsideFilter(UINT msg, WPARAM w)
{
    return msg == WM_USER + 256 || msg == WM_COPYDATA || (msg == WM_COMMAND && (w == 33081 || w == 33090));
}

using RunResult = testsupport::ProgramResult;

// Runs pivlar-msg while this thread keeps serving its own windows.
RunResult RunMsg(const QStringList& args)
{
    return testsupport::RunProgram(QStringLiteral(PIVLAR_MSG_PATH), args);
}

// A pivlar-msg serving a name in the background until it has seen count
// messages or the test ends.
class Server {
public:
    Server(const std::string& name, QStringList extra)
    {
        QStringList args{QStringLiteral("serve"), QString::fromStdString(name)};
        args += extra;
        m_proc.start(QStringLiteral(PIVLAR_MSG_PATH), args);
        m_proc.waitForStarted(5000);
        QElapsedTimer t;
        t.start();
        while (m_out.find("listening") == std::string::npos && m_proc.state() != QProcess::NotRunning &&
               t.elapsed() < 5000) {
            m_proc.waitForReadyRead(50);
            m_out += m_proc.readAllStandardOutput().toStdString();
        }
    }
    ~Server()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(2000);
        }
    }
    bool Ready() const { return m_out.find("listening") != std::string::npos; }
    // Output so far, after the process printed a line containing what.
    std::string WaitFor(const std::string& what)
    {
        QElapsedTimer t;
        t.start();
        while (m_out.find(what) == std::string::npos && t.elapsed() < 5000) {
            platform::PumpWait(5);
            m_out += m_proc.readAllStandardOutput().toStdString();
        }
        return m_out;
    }
    int WaitExit()
    {
        QElapsedTimer t;
        t.start();
        while (m_proc.state() != QProcess::NotRunning && t.elapsed() < 5000)
            platform::PumpWait(5);
        m_out += m_proc.readAllStandardOutput().toStdString();
        return m_proc.state() == QProcess::NotRunning ? m_proc.exitCode() : -1;
    }

private:
    QProcess m_proc;
    std::string m_out;
};

class LocalEndpointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(m_dir.Path()));
        chmod(m_dir.Path().c_str(), 0700);
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_savedRuntime); }

    testsupport::TempDir m_dir;
    QByteArray m_savedRuntime;
};

// A socket file that nobody answers, as a crashed program leaves it.
void MakeStaleSocket(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = testsupport::UnixAddress(path);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
}

} // namespace

TEST(EndpointFrames, SplitAnywhereAndRefuseBadFramesForGood)
{
    EndpointMessage a{platform::ENDPOINT_SENT, WM_COPYDATA, 1, -5, 0x1122334455667788ull, std::string("ab\0c", 4)};
    EndpointMessage b{platform::ENDPOINT_POSTED, WM_COMMAND, 33081, 0, 0, {}};
    const std::string bytes = platform::EncodeEndpointFrame(a) + platform::EncodeEndpointFrame(b);
    ASSERT_EQ(bytes.size(), 2 * platform::ENDPOINT_HEADER_SIZE + 4);
    // Little-endian integers at their places in the frame.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x01\0\0\0\x4a\0\0\0", 8));
    EXPECT_EQ(bytes.substr(16, 8), std::string("\xfb\xff\xff\xff\xff\xff\xff\xff", 8));
    EXPECT_EQ(bytes.substr(24, 8), std::string("\x88\x77\x66\x55\x44\x33\x22\x11", 8));
    EXPECT_EQ(bytes.substr(32, 4), std::string("\x04\0\0\0", 4));

    for (std::size_t step : {std::size_t(1), std::size_t(7), bytes.size()}) {
        EndpointFrameReader r;
        std::vector<EndpointMessage> got;
        for (std::size_t pos = 0; pos < bytes.size(); pos += step) {
            r.Feed(bytes.data() + pos, std::min(step, bytes.size() - pos));
            EndpointMessage m;
            while (r.Next(m) == EndpointFrameReader::Status::Frame)
                got.push_back(m);
        }
        ASSERT_EQ(got.size(), 2u) << step;
        EXPECT_EQ(got[0], a);
        EXPECT_EQ(got[1], b);
        EXPECT_FALSE(r.HasPartialFrame());
    }

    EXPECT_EQ(EndpointFrameReader().Buffered(), 0u) << "a reader that was given nothing holds nothing";
    EndpointFrameReader shortOne;
    shortOne.Feed(bytes.data(), 20);
    EndpointMessage m;
    EXPECT_EQ(shortOne.Next(m), EndpointFrameReader::Status::NeedMore);
    EXPECT_TRUE(shortOne.HasPartialFrame());

    EndpointFrameReader badKind; // refused as soon as the kind is there
    badKind.Feed("\x03\0\0\0", 4);
    EXPECT_EQ(badKind.Next(m), EndpointFrameReader::Status::Invalid);
    badKind.Feed(bytes.data(), bytes.size());
    EXPECT_EQ(badKind.Next(m), EndpointFrameReader::Status::Invalid);

    std::string header = platform::EncodeEndpointFrame(b);
    const std::uint32_t limit = platform::ENDPOINT_MAX_FRAME - platform::ENDPOINT_HEADER_SIZE;
    for (std::uint32_t cb : {limit, limit + 1}) {
        std::string h = header;
        for (int i = 0; i < 4; ++i)
            h[32 + i] = static_cast<char>((cb >> (8 * i)) & 0xFF);
        EndpointFrameReader r;
        r.Feed(h.data(), h.size());
        EXPECT_EQ(r.Next(m), cb == limit ? EndpointFrameReader::Status::NeedMore : EndpointFrameReader::Status::Invalid);
    }
}

TEST_F(LocalEndpointTest, AnotherProgramSendsPostsAndCopiesData)
{
    Recorder frame;
    LocalEndpoint ep("OvikWindow", &frame, OutsideFilter);
    ASSERT_EQ(ep.Listen(), LocalEndpoint::ListenResult::Listening);
    struct stat st {};
    ASSERT_EQ(stat(ep.SocketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto r = RunMsg({"find", "OvikWindow"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(RunMsg({"find", "Qalix"}).exitCode, 1);

    r = RunMsg({"send", "OvikWindow", "WM_USER+256", "5", "-2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "result 42\n");
    ASSERT_EQ(frame.got.size(), 1u);
    EXPECT_EQ(frame.got[0].msg, WM_USER + 256);
    EXPECT_EQ(frame.got[0].w, 5u);
    EXPECT_EQ(frame.got[0].l, -2);
    EXPECT_TRUE(frame.got[0].sent);

    r = RunMsg({"post", "OvikWindow", "WM_COMMAND", "33081"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame.got.size() >= 2; }, 5000));
    ASSERT_EQ(frame.got.size(), 2u);
    EXPECT_EQ(frame.got[1].msg, WM_COMMAND);
    EXPECT_EQ(frame.got[1].w, 33081u);
    EXPECT_FALSE(frame.got[1].sent);

    frame.result = 1;
    r = RunMsg({"copydata", "OvikWindow", "7", "Line one"});
    EXPECT_EQ(r.out, "result 1\n") << r.err;
    ASSERT_EQ(frame.got.size(), 3u);
    EXPECT_EQ(frame.got[2].msg, WM_COPYDATA);
    EXPECT_EQ(frame.got[2].dwData, 7u);
    EXPECT_EQ(frame.got[2].data, std::string("Line one\0", 9));
    EXPECT_EQ(ep.RefusedMessages(), 0);
}

// A command posted and a message sent right after it (Delete Data, then a
// save) arrive together: the post is carried out first, as it was made.
TEST_F(LocalEndpointTest, APostAndASendThatArriveTogetherAreCarriedOutInTheirOrder)
{
    Recorder frame;
    LocalEndpoint ep("OvikWindow", &frame, OutsideFilter);
    ASSERT_EQ(ep.Listen(), LocalEndpoint::ListenResult::Listening);
    const int fd = testsupport::ConnectUnix(ep.SocketPath());
    ASSERT_GE(fd, 0);
    EndpointMessage post;
    post.kind = platform::ENDPOINT_POSTED;
    post.msg = WM_COMMAND;
    post.wParam = 33081;
    EndpointMessage send;
    send.kind = platform::ENDPOINT_SENT;
    send.msg = WM_COPYDATA;
    send.dwData = 30;
    send.data = "name";
    const std::string bytes = platform::EncodeEndpointFrame(post) + platform::EncodeEndpointFrame(send);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));

    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame.got.size() >= 2; }, 5000));
    EXPECT_EQ(frame.got[0].msg, WM_COMMAND);
    EXPECT_FALSE(frame.got[0].sent);
    EXPECT_EQ(frame.got[1].msg, WM_COPYDATA);
    EXPECT_TRUE(frame.got[1].sent);
    // Carried out once: its own turn in the queue finds it done.
    platform::PumpPending();
    EXPECT_EQ(frame.got.size(), 2u);
    close(fd);
}

TEST_F(LocalEndpointTest, MessagesOutsideTheFilterAreRefused)
{
    Recorder frame;
    LocalEndpoint ep("OvikWindow", &frame, OutsideFilter);
    ASSERT_EQ(ep.Listen(), LocalEndpoint::ListenResult::Listening);
    // A message that would carry a text pointer inside the program, and a
    // command id that outside programs may not run.
    auto r = RunMsg({"send", "OvikWindow", "WM_USER+301", "0", "140737488355328"});
    EXPECT_EQ(r.out, "result 0\n");
    r = RunMsg({"post", "OvikWindow", "WM_COMMAND", "57665"});
    EXPECT_EQ(r.exitCode, 0);
    platform::PumpWait(20);
    EXPECT_TRUE(frame.got.empty());
    EXPECT_EQ(ep.RefusedMessages(), 2);
    // The window keeps serving after a refusal.
    r = RunMsg({"send", "OvikWindow", "WM_COMMAND", "33090"});
    EXPECT_EQ(r.out, "result 42\n");
    EXPECT_EQ(frame.got.size(), 1u);
}

TEST_F(LocalEndpointTest, APeerOfAnotherUserIsRefused)
{
    Recorder frame;
    LocalEndpoint ep("OvikWindow", &frame, OutsideFilter);
    std::vector<uid_t> asked;
    ep.SetPeerCheck([&](uid_t uid) {
        asked.push_back(uid);
        return uid != getuid(); // as if the peer ran under another account
    });
    ASSERT_EQ(ep.Listen(), LocalEndpoint::ListenResult::Listening);
    auto r = RunMsg({"send", "OvikWindow", "WM_USER+256", "1", "0"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(frame.got.empty());
    EXPECT_EQ(ep.RefusedPeers(), 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], getuid()) << "the check sees the peer's real uid";
}

TEST_F(LocalEndpointTest, AStaleSocketIsReplacedButNeverAPlainFile)
{
    const std::string path = platform::EndpointPath("OvikWindow");
    ASSERT_FALSE(path.empty());
    MakeStaleSocket(path);
    EXPECT_FALSE(platform::FindWindow("OvikWindow"));
    Recorder frame;
    {
        LocalEndpoint ep("OvikWindow", &frame, OutsideFilter);
        ASSERT_EQ(ep.Listen(), LocalEndpoint::ListenResult::Listening);
        EXPECT_TRUE(platform::FindWindow("OvikWindow"));
    }
    EXPECT_FALSE(platform::FindWindow("OvikWindow"));
    struct stat st {};
    EXPECT_NE(lstat(path.c_str(), &st), 0) << "closing removes the socket";

    ASSERT_TRUE(testsupport::WriteFile(path, "mine"));
    LocalEndpoint ep("OvikWindow", &frame, OutsideFilter);
    EXPECT_EQ(ep.Listen(), LocalEndpoint::ListenResult::Failed);
    EXPECT_EQ(testsupport::ReadFile(path), "mine");

    for (const char* bad : {"", ".", "..", "a/b"})
        EXPECT_EQ(platform::EndpointPath(bad), "") << bad;
}

TEST_F(LocalEndpointTest, ASecondInstanceNeverTakesTheName)
{
    Recorder first;
    LocalEndpoint ep("OvikWindow", &first, OutsideFilter);
    ASSERT_EQ(ep.Listen(), LocalEndpoint::ListenResult::Listening);

    Recorder second;
    LocalEndpoint again("OvikWindow", &second, OutsideFilter);
    EXPECT_EQ(again.Listen(), LocalEndpoint::ListenResult::NameTaken);
    auto r = RunMsg({"serve", "OvikWindow"});
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    r = RunMsg({"send", "OvikWindow", "WM_USER+256", "9", "0"});
    EXPECT_EQ(r.out, "result 42\n");
    EXPECT_EQ(first.got.size(), 1u);
    EXPECT_TRUE(second.got.empty());

    // And the other way round: a live program elsewhere keeps its name.
    Server other("Qalix", {});
    ASSERT_TRUE(other.Ready());
    LocalEndpoint mine("Qalix", &second, OutsideFilter);
    EXPECT_EQ(mine.Listen(), LocalEndpoint::ListenResult::NameTaken);
}

TEST_F(LocalEndpointTest, TheResultComesAfterTheHandlersOwnReplies)
{
    // The program answers the analysis program's query with a WM_COPYDATA
    // of its own before returning: the asking side must have received that
    // reply by the time its send returns.
    Recorder asker;
    LocalEndpoint ep("OvikWindow", &asker, OutsideFilter);
    ASSERT_EQ(ep.Listen(), LocalEndpoint::ListenResult::Listening);
    Server qalix("Qalix", {"--result", "9", "--reply", "OvikWindow", "--count", "2"});
    ASSERT_TRUE(qalix.Ready());

    LRESULT result = 0;
    ASSERT_TRUE(platform::SendRemoteMessage("Qalix", WM_USER + 256, 3, 0, result));
    EXPECT_EQ(result, 9);
    ASSERT_EQ(asker.got.size(), 1u) << "the reply arrived while the sender waited";
    EXPECT_EQ(asker.got[0].msg, WM_COPYDATA);
    EXPECT_EQ(asker.got[0].dwData, WM_USER + 256u);
    EXPECT_EQ(asker.got[0].data, std::string("reply\0", 6));

    EXPECT_TRUE(platform::PostRemoteMessage("Qalix", WM_COMMAND, 33081, 0));
    std::string out = qalix.WaitFor("posted msg");
    EXPECT_NE(out.find("sent msg=0x0500 wParam=3 lParam=0"), std::string::npos) << out;
    EXPECT_NE(out.find("posted msg=0x0111 wParam=33081 lParam=0"), std::string::npos) << out;
    EXPECT_EQ(qalix.WaitExit(), 0);
    EXPECT_FALSE(platform::FindWindow("Qalix"));
    LRESULT none = 0;
    EXPECT_FALSE(platform::SendRemoteMessage("Qalix", WM_USER + 256, 3, 0, none));
}

namespace {

// Answers every sent message with two replies back to its sender before its
// result; records whether each reply found a sender that takes it.
class Replier : public Recorder {
public:
    std::vector<bool> delivered;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        Recorder::WindowProc(msg, w, l);
        if (platform::InEndpointSend()) {
            delivered.push_back(platform::ReplyToSender(WM_COPYDATA, 0, 100 + w, "first"));
            delivered.push_back(platform::ReplyToSender(WM_COPYDATA, 0, 200 + w, std::string("second\0", 7)));
        }
        return 5;
    }
};

} // namespace

TEST_F(LocalEndpointTest, RepliesGoBackOnlyToTheSenderThatTakesThemBeforeItsResult)
{
    Replier frame;
    LocalEndpoint ep("OvikWindow", &frame, OutsideFilter);
    ASSERT_EQ(ep.Listen(), LocalEndpoint::ListenResult::Listening);
    auto r = RunMsg({"send", "--replies", "OvikWindow", "WM_USER+256", "3", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "reply msg=0x004a wParam=0 dwData=103 data=\"first\"\n"
                     "reply msg=0x004a wParam=0 dwData=203 data=\"second\\x00\"\n"
                     "result 5\n");
    r = RunMsg({"copydata", "--replies", "OvikWindow", "31", "x.mca"});
    EXPECT_EQ(r.out, "reply msg=0x004a wParam=0 dwData=100 data=\"first\"\n"
                     "reply msg=0x004a wParam=0 dwData=200 data=\"second\\x00\"\n"
                     "result 5\n");
    // A sender that takes no replies gets its result alone.
    r = RunMsg({"send", "OvikWindow", "WM_USER+256", "4", "0"});
    EXPECT_EQ(r.out, "result 5\n");
    EXPECT_EQ(frame.delivered, (std::vector<bool>{true, true, true, true, false, false}));
    // Outside any handler a reply has nowhere to go.
    EXPECT_FALSE(platform::ReplyToSender(WM_COPYDATA, 0, 1, "x"));

    // The same from this process: the replies come back with the result.
    platform::EndpointMessage query;
    query.msg = WM_USER + 256;
    query.wParam = 7;
    LRESULT result = 0;
    std::vector<EndpointMessage> replies;
    Server other("Other", {"--result", "8"});
    ASSERT_TRUE(other.Ready());
    ASSERT_TRUE(platform::SendRemoteForReplies("Other", query, result, replies));
    EXPECT_EQ(result, 8);
    EXPECT_TRUE(replies.empty()) << "a server that sends none";
}

namespace {

// Gives the result of every sent WM_USER+256 with wParam 3 later, when the
// test says: one reply at once, the other when the result is given. Every
// other message is answered at once.
class Deferrer : public Recorder {
public:
    std::vector<platform::DeferredResult> waiting;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        Recorder::WindowProc(msg, w, l);
        if (msg == WM_USER + 256 && w == 3) {
            waiting.push_back(platform::DeferResult());
            platform::ReplyToSender(WM_COPYDATA, 0, 1, "at once");
        }
        return 5;
    }
    void Finish(LRESULT result)
    {
        const platform::DeferredResult deferred = waiting.front();
        waiting.erase(waiting.begin());
        const platform::DeferredResult::Resumed replies(deferred);
        platform::ReplyToSender(WM_COPYDATA, 0, 2, "later");
        deferred.Finish(result);
        deferred.Finish(result + 1); // once only
    }
};

// pivlar-msg run in the background while the test goes on.
class Background {
public:
    explicit Background(const QStringList& args)
    {
        m_proc.start(QStringLiteral(PIVLAR_MSG_PATH), args);
        m_proc.waitForStarted(5000);
    }
    ~Background()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(2000);
        }
    }
    bool Running() const { return m_proc.state() != QProcess::NotRunning; }
    // Its output once it has ended.
    std::string Output()
    {
        testsupport::PumpUntil([this] { return !Running(); }, 15000);
        return m_proc.readAllStandardOutput().toStdString();
    }

private:
    QProcess m_proc;
};

} // namespace

// A handler that gives its result later: the sender waits for it, the
// replies sent meanwhile (and with it) reach it first, and other programs are
// served in the meantime; the sender's own next message waits behind it.
TEST_F(LocalEndpointTest, AResultGivenLaterComesAfterTheRepliesAndHoldsUpNoOtherProgram)
{
    Deferrer frame;
    LocalEndpoint ep("OvikWindow", &frame, OutsideFilter);
    ASSERT_EQ(ep.Listen(), LocalEndpoint::ListenResult::Listening);
    Background waiting({"send", "--replies", "OvikWindow", "WM_USER+256", "3", "0"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame.waiting.size() == 1; }, 15000));

    // Another program is served while the first waits.
    auto r = RunMsg({"send", "OvikWindow", "WM_USER+256", "4", "0"});
    EXPECT_EQ(r.out, "result 5\n") << r.err;
    EXPECT_TRUE(waiting.Running()) << "its result has not been given";

    frame.Finish(7);
    EXPECT_EQ(waiting.Output(), "reply msg=0x004a wParam=0 dwData=1 data=\"at once\"\n"
                                "reply msg=0x004a wParam=0 dwData=2 data=\"later\"\n"
                                "result 7\n");

    // A sender that takes no replies gets the result alone; one whose result
    // is never given gets 0 once the handler lets go of it.
    Background plain({"send", "OvikWindow", "WM_USER+256", "3", "0"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame.waiting.size() == 1; }, 15000));
    frame.Finish(8);
    EXPECT_EQ(plain.Output(), "result 8\n");
    Background dropped({"send", "OvikWindow", "WM_USER+256", "3", "0"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame.waiting.size() == 1; }, 15000));
    frame.waiting.clear();
    EXPECT_EQ(dropped.Output(), "result 0\n");
    // Outside a handler there is no result to give later.
    EXPECT_FALSE(platform::DeferResult());
}

// What one sender sends after a message whose result comes later waits for
// that result: its messages are carried out in the order they came.
TEST_F(LocalEndpointTest, ASendersNextMessageWaitsForTheResultGivenLater)
{
    Deferrer frame;
    LocalEndpoint ep("OvikWindow", &frame, OutsideFilter);
    ASSERT_EQ(ep.Listen(), LocalEndpoint::ListenResult::Listening);
    // One connection: a send whose result comes later, then a post.
    platform::EndpointMessage first;
    first.kind = platform::ENDPOINT_SENT;
    first.msg = WM_USER + 256;
    first.wParam = 3;
    platform::EndpointMessage then;
    then.kind = platform::ENDPOINT_POSTED;
    then.msg = WM_COMMAND;
    then.wParam = 33081;
    const int fd = testsupport::ConnectUnix(ep.SocketPath());
    ASSERT_GE(fd, 0);
    const std::string bytes = platform::EncodeEndpointFrame(first) + platform::EncodeEndpointFrame(then);
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame.waiting.size() == 1; }, 15000));
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.got.size(), 1u) << "the post waits for the result before it";
    frame.Finish(9);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame.got.size() == 2; }, 15000));
    EXPECT_EQ(frame.got[1].msg, static_cast<UINT>(WM_COMMAND));
    char result[8] = {};
    ASSERT_EQ(::recv(fd, result, sizeof result, MSG_WAITALL), 8);
    EXPECT_EQ(result[0], 9);
    ::close(fd);
}

namespace {

// A flooding peer (endpoint_peer flood) in the background.
class Flooder {
public:
    explicit Flooder(const std::string& name)
    {
        m_proc.start(QStringLiteral(ENDPOINT_PEER_PATH), {QStringLiteral("flood"), QString::fromStdString(name)});
        m_proc.waitForStarted(5000);
    }
    ~Flooder()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(2000);
        }
    }
    std::string Output()
    {
        m_out += m_proc.readAllStandardOutput().toStdString();
        return m_out;
    }
    bool Stuck() { return Output().find("stuck") != std::string::npos; }
    bool Ended() { return m_proc.state() == QProcess::NotRunning; }
    int ExitCode() const { return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1; }

private:
    QProcess m_proc;
    std::string m_out;
};

// The longest pause between the ticks of a 20 ms timer.
class TickGaps {
public:
    TickGaps()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start(20);
    }
    qint64 Longest() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Answers one command with a wait of its own that keeps the thread's events
// flowing, and measures how long that wait really took.
class NestedWaiter : public Recorder {
public:
    qint64 nestedMs = -1;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_COMMAND && w == 33090) {
            QElapsedTimer t;
            t.start();
            platform::PumpWait(300);
            nestedMs = t.elapsed();
        }
        return Recorder::WindowProc(msg, w, l);
    }
};

} // namespace

TEST_F(LocalEndpointTest, PeersThatNeverReadHoldUpNeitherTheThreadNorOtherPeers)
{
    NestedWaiter frame;
    LocalEndpoint ep("OvikWindow", &frame, OutsideFilter);
    ep.SetStallTimeout(1500);
    ASSERT_EQ(ep.Listen(), LocalEndpoint::ListenResult::Listening);
    TickGaps ticks;

    std::vector<std::unique_ptr<Flooder>> peers;
    for (int i = 0; i < 10; ++i)
        peers.push_back(std::make_unique<Flooder>("OvikWindow"));
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return std::all_of(peers.begin(), peers.end(), [](auto& p) { return p->Stuck() || p->Ended(); }); },
        20000));

    // While they hang on, a well-behaved program is answered, and its
    // handler's own wait lasts as long as it asked for.
    const auto r = RunMsg({"send", "OvikWindow", "WM_COMMAND", "33090"});
    EXPECT_EQ(r.out, "result 42\n") << r.err;
    EXPECT_GE(frame.nestedMs, 300);
    EXPECT_LT(frame.nestedMs, 1300);

    // The peers are cut off once their results waited the write time-out.
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return std::all_of(peers.begin(), peers.end(), [](auto& p) { return p->Ended(); }); }, 20000));
    for (auto& p : peers) {
        EXPECT_EQ(p->ExitCode(), 0);
        EXPECT_NE(p->Output().find("stuck\nclosed\n"), std::string::npos) << p->Output();
    }
    EXPECT_EQ(ep.StalledPeers(), 10);
    EXPECT_EQ(ep.Connections(), 0);
    // A peer that does not read once held the thread for seconds.
    EXPECT_LT(ticks.Longest(), 1000);
}

TEST_F(LocalEndpointTest, RunningOutOfDescriptorsNeitherSpinsNorStopsService)
{
    // The limit is lowered in a process of its own, which serves the name.
    const auto r = testsupport::RunProgram(QStringLiteral(ENDPOINT_PEER_PATH), {"fdlimit", "OvikWindow"}, 30000);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    double cpu = -1, wall = -1;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "cpu_ms=%lf wall_ms=%lf", &cpu, &wall), 2) << r.out;
    // Accepting in a loop that fails at once takes a whole core.
    EXPECT_LT(cpu, wall * 0.3) << r.out;
    EXPECT_NE(r.out.find("existing=7\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("queued=7\n"), std::string::npos) << r.out;
}

TEST_F(LocalEndpointTest, AnUnsafeRuntimeFolderIsRefusedWithTheReason)
{
    const std::string folder = m_dir.Path() + "pivlar";
    // Anyone but this test's own user (who may be nobody).
    const uid_t other = getuid() == 65534 ? 65533 : 65534;
    const struct Case {
        const char* name;
        std::function<bool()> prepare; // false: cannot be set up here
        std::string runtime;
        std::string reason;
        const char* needs = nullptr; // why prepare may fail here
    } cases[] = {
        {"missing", [] { return true; }, m_dir.Path() + "gone",
         "the folder " + m_dir.Path() + "gone/pivlar cannot be created (No such file or directory)"},
        {"a plain file", [&] { return testsupport::WriteFile(folder, ""); }, m_dir.Path(),
         folder + " is not a folder"},
        {"another user's", [&] { return mkdir(folder.c_str(), 0700) == 0 && chown(folder.c_str(), other, other) == 0; },
         m_dir.Path(), "the folder " + folder + " belongs to another user",
         "only root can hand a folder to another user"},
    };
    std::string notRun;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(folder.c_str());
        rmdir(folder.c_str());
        if (!c.prepare()) {
            ASSERT_TRUE(c.needs && geteuid() != 0) << "could not be set up";
            notRun += std::string(notRun.empty() ? "" : "; ") + "the case of " + c.name + " folder was not run: " +
                      c.needs;
            continue;
        }
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(c.runtime));
        Recorder frame;
        LocalEndpoint ep("OvikWindow", &frame, OutsideFilter);
        EXPECT_EQ(ep.Listen(), LocalEndpoint::ListenResult::Failed);
        EXPECT_EQ(ep.FailureReason(), c.reason);
        const auto r = RunMsg({"serve", "OvikWindow"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "pivlar-msg: cannot serve OvikWindow: " + c.reason + "\n");
    }
    if (!notRun.empty())
        GTEST_SKIP() << notRun;
}

namespace {

// Peers in another process that each hold a frame of the largest size open,
// all but its last byte sent (endpoint_peer hold).
class Holders {
public:
    Holders(const std::string& name, int count)
    {
        m_proc.start(QStringLiteral(ENDPOINT_PEER_PATH),
                     {QStringLiteral("hold"), QString::fromStdString(name), QString::number(count)});
        m_proc.waitForStarted(5000);
    }
    ~Holders()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(2000);
        }
    }
    // How many of them the endpoint has closed so far.
    int Closed()
    {
        m_out += m_proc.readAllStandardOutput().toStdString();
        const std::size_t at = m_out.rfind("closed ");
        return at == std::string::npos ? 0 : std::atoi(m_out.c_str() + at + 7);
    }
    const std::string& Output() const { return m_out; }
    bool Ended() const { return m_proc.state() == QProcess::NotRunning; }
    int ExitCode() const { return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1; }

private:
    QProcess m_proc;
    std::string m_out;
};

} // namespace

TEST_F(LocalEndpointTest, UnfinishedFramesAreBoundedAndTheLargestLegalFrameStillGetsThrough)
{
    Recorder frame;
    LocalEndpoint ep("OvikWindow", &frame, OutsideFilter);
    ep.SetStallTimeout(600000); // the held frames stay until the test shortens it
    ASSERT_EQ(ep.Listen(), LocalEndpoint::ListenResult::Listening);

    constexpr int kPeers = 80;
    constexpr int kFit = static_cast<int>(LocalEndpoint::kMaxBufferedTotal / platform::ENDPOINT_MAX_FRAME);
    Holders peers("OvikWindow", kPeers);
    std::size_t most = 0;
    const auto settled = [&] {
        most = std::max(most, ep.BufferedBytes());
        return peers.Closed() == kPeers - kFit && ep.Connections() == kFit &&
               ep.BufferedBytes() == static_cast<std::size_t>(kFit) * platform::ENDPOINT_MAX_FRAME;
    };
    ASSERT_TRUE(testsupport::PumpUntil(settled, 60000)) << peers.Output() << " open " << ep.Connections();
    EXPECT_EQ(ep.OverLimitPeers(), kPeers - kFit);
    EXPECT_LE(most, LocalEndpoint::kMaxBufferedTotal);

    // A sender of the largest legal frame is served while they hold theirs:
    // the peer that has waited longest gives way.
    frame.result = 9;
    const std::string block(platform::ENDPOINT_MAX_FRAME - platform::ENDPOINT_HEADER_SIZE, 'b');
    LRESULT result = 0;
    ASSERT_TRUE(platform::SendRemoteCopyData("OvikWindow", 1, 77, block, result));
    EXPECT_EQ(result, 9);
    ASSERT_EQ(frame.got.size(), 1u);
    EXPECT_EQ(frame.got[0].dwData, 77u);
    EXPECT_TRUE(frame.got[0].data == block);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return peers.Closed() == kPeers - kFit + 1; }, 20000)) << peers.Output();
    EXPECT_LE(ep.BufferedBytes(), LocalEndpoint::kMaxBufferedTotal);

    // Frames left unfinished are cut off once their first byte is the stall
    // time-out old; the connection this process keeps for its next message is
    // idle, not stalled, and stays.
    ep.SetStallTimeout(200);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return peers.Ended(); }, 30000)) << peers.Output();
    EXPECT_EQ(peers.ExitCode(), 0) << peers.Output();
    EXPECT_EQ(ep.StalledPeers(), kFit - 1);
    EXPECT_EQ(ep.Connections(), 1);
    EXPECT_LE(ep.BufferedBytes(), 64u * 1024);
}

namespace {

// A raw connection to a name, as an outside program opens it.
int ConnectRaw(const std::string& name)
{
    return testsupport::ConnectUnix(platform::EndpointPath(name));
}

// Whether the other side has closed the connection.
bool ClosedByPeer(int fd)
{
    char c;
    return recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

} // namespace

// Connections the endpoint keeps at most: a new peer takes the place of the
// one idle longest, and waits its turn while every connection is in the
// middle of a frame.
TEST_F(LocalEndpointTest, NewPeersTakeTheIdlestConnectionsPlaceAtTheConnectionBound)
{
    Recorder frame;
    LocalEndpoint ep("OvikWindow", &frame, OutsideFilter);
    ep.SetStallTimeout(600000);
    ASSERT_EQ(ep.Listen(), LocalEndpoint::ListenResult::Listening);
    constexpr int kMax = static_cast<int>(LocalEndpoint::kMaxConnections);

    std::vector<int> idle;
    for (int i = 0; i < kMax; ++i) {
        idle.push_back(ConnectRaw("OvikWindow"));
        ASSERT_GE(idle.back(), 0);
        // One at a time, so that the first is the one idle longest.
        ASSERT_TRUE(testsupport::PumpUntil([&] { return ep.Connections() == i + 1; }, 10000));
    }
    EXPECT_EQ(RunMsg({"send", "OvikWindow", "WM_USER+256", "1", "2"}).out, "result 42\n");
    EXPECT_TRUE(testsupport::PumpUntil([&] { return ClosedByPeer(idle[0]); }, 10000));
    for (int i = 1; i < kMax; ++i)
        EXPECT_FALSE(ClosedByPeer(idle[static_cast<std::size_t>(i)])) << i;
    EXPECT_EQ(ep.OverLimitPeers(), 1);
    close(idle[0]);
    idle.erase(idle.begin());

    // Every connection holds part of a frame: the newcomer waits, and none
    // of them is closed for it until its peer lets go.
    EndpointMessage m{platform::ENDPOINT_SENT, WM_COPYDATA, 0, 0, 0, std::string(100, 'x')};
    const std::string part = platform::EncodeEndpointFrame(m).substr(0, platform::ENDPOINT_HEADER_SIZE + 10);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ep.Connections() == kMax - 1; }, 10000));
    idle.push_back(ConnectRaw("OvikWindow"));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ep.Connections() == kMax; }, 10000));
    for (int fd : idle)
        ASSERT_EQ(send(fd, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return ep.BufferedBytes() >= static_cast<std::size_t>(kMax) * (platform::ENDPOINT_HEADER_SIZE + 100); },
        10000));
    QProcess newcomer;
    newcomer.start(QStringLiteral(PIVLAR_MSG_PATH), {"send", "OvikWindow", "WM_USER+256", "3", "4"});
    ASSERT_TRUE(newcomer.waitForStarted(5000));
    // Turned away, it would have ended at once.
    EXPECT_FALSE(testsupport::PumpUntil([&] { return newcomer.state() == QProcess::NotRunning; }, 500))
        << newcomer.readAllStandardError().toStdString();
    EXPECT_EQ(ep.Connections(), kMax);
    for (int fd : idle)
        EXPECT_FALSE(ClosedByPeer(fd));
    EXPECT_EQ(ep.OverLimitPeers(), 1);

    // One of them gives up its frame and its place: the newcomer is served.
    close(idle.back());
    idle.pop_back();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return newcomer.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(newcomer.readAllStandardOutput().toStdString(), "result 42\n")
        << newcomer.readAllStandardError().toStdString();
    EXPECT_EQ(ep.OverLimitPeers(), 1);
    for (int fd : idle) {
        EXPECT_FALSE(ClosedByPeer(fd));
        close(fd);
    }
    ASSERT_EQ(frame.got.size(), 2u);
    EXPECT_EQ(frame.got[0].w, 1u);
    EXPECT_EQ(frame.got[1].w, 3u);
}

namespace {

// Peers that dribble frames into a name from this process, as many programs
// would: on each tick every connection is sent the next few bytes of an
// endless run of frames, never ending a send on a frame's last byte (so
// that no connection is ever seen idle between two frames). A connection
// the endpoint closes is made again at once, as by a program that keeps
// trying.
class Tricklers {
public:
    Tricklers(const std::string& path, int count, int tickMs, std::size_t bytesPerTick)
        : m_addr(testsupport::UnixAddress(path)), m_peers(static_cast<std::size_t>(count)), m_bytes(bytesPerTick)
    {
        // A command the filter refuses, so that finished frames change nothing.
        EndpointMessage m{platform::ENDPOINT_POSTED, WM_COMMAND, 57665, 0, 0, std::string(12, 'p')};
        m_frame = platform::EncodeEndpointFrame(m);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        Tick();
        m_timer.start(tickMs);
    }
    ~Tricklers()
    {
        for (const Peer& p : m_peers)
            if (p.fd >= 0)
                close(p.fd);
    }
    Tricklers(const Tricklers&) = delete;
    Tricklers& operator=(const Tricklers&) = delete;

    // Connections the endpoint has closed so far.
    int Cut() const { return m_cut; }
    // Whether every peer is connected and has sent bytes on its connection.
    bool AllSending() const
    {
        return std::all_of(m_peers.begin(), m_peers.end(), [](const Peer& p) { return p.fd >= 0 && p.sent > 0; });
    }

private:
    struct Peer {
        int fd = -1;
        std::size_t sent = 0;
    };

    void Tick()
    {
        for (Peer& p : m_peers) {
            if (p.fd >= 0 && ClosedByPeer(p.fd)) {
                close(p.fd);
                p.fd = -1;
                ++m_cut;
            }
            if (p.fd < 0 && !Connect(p))
                continue; // the queue is full: next tick
            std::size_t n = m_bytes;
            if ((p.sent + n) % m_frame.size() == 0)
                ++n;
            std::string bytes;
            for (std::size_t i = 0; i < n; ++i)
                bytes += m_frame[(p.sent + i) % m_frame.size()];
            const ssize_t done = send(p.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (done > 0)
                p.sent += static_cast<std::size_t>(done);
        }
    }

    bool Connect(Peer& p)
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&m_addr), sizeof m_addr) != 0) {
            close(fd);
            return false;
        }
        p.fd = fd;
        p.sent = 0;
        return true;
    }

    sockaddr_un m_addr;
    std::vector<Peer> m_peers;
    std::size_t m_bytes;
    std::string m_frame;
    QTimer m_timer;
    int m_cut = 0;
};

} // namespace

// As many peers as the endpoint keeps connections dribble bytes into their
// frames without pause, and reconnect as soon as they are cut: a program
// that sends one message meanwhile gets its answer within about the stall
// time-out, because no peer holds a connection longer than that.
TEST_F(LocalEndpointTest, PeersDribblingFramesLockNoOtherProgramOutForLongerThanTheBound)
{
    constexpr int kBoundMs = 1000;
    constexpr int kPeers = static_cast<int>(LocalEndpoint::kMaxConnections);
    const struct Case {
        const char* name;
        int tickMs;
        std::size_t bytesPerTick;
        bool finishesFrames;
    } cases[] = {
        // A byte now and then, into frames that would take many bounds.
        {"unfinished frames", kBoundMs / 4, 1, false},
        // Each frame done well within the bound, the next begun at once.
        {"frames finished in time, one after another", kBoundMs / 8, 11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder frame;
        LocalEndpoint ep("OvikWindow", &frame, OutsideFilter);
        ep.SetStallTimeout(kBoundMs);
        ASSERT_EQ(ep.Listen(), LocalEndpoint::ListenResult::Listening);
        Tricklers peers(ep.SocketPath(), kPeers, c.tickMs, c.bytesPerTick);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return peers.AllSending() && ep.Connections() == kPeers; }, 10000));
        platform::PumpWait(kBoundMs / 2); // they settle into their pace

        // The bound and the check after it, with room for a second process
        // to start under the sanitizers; turned away, it ends at once.
        const auto r = testsupport::RunProgram(QStringLiteral(PIVLAR_MSG_PATH),
                                               {"send", "OvikWindow", "WM_USER+256", "5", "6"}, 5 * kBoundMs);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "result 42\n") << r.err;
        ASSERT_EQ(frame.got.size(), 1u);
        EXPECT_EQ(frame.got[0].w, 5u);
        // The dribbling peers were cut to make way, and kept coming back.
        EXPECT_TRUE(testsupport::PumpUntil([&] { return peers.Cut() > 0; }, 5 * kBoundMs));
        if (c.finishesFrames) {
            EXPECT_GT(ep.RefusedMessages(), 0) << "their frames were taken";
            EXPECT_GT(ep.OverLimitPeers(), 0);
        } else {
            EXPECT_EQ(ep.RefusedMessages(), 0);
            EXPECT_GT(ep.StalledPeers(), 0);
        }
    }
}
