#pragma once
// The same checks for whoever serves the analysis program's window
// ("OvikWindow"): peers from fp_peer (FP_PEER_PATH) that are killed half way
// through a frame or before they read their answer, that send garbage, and
// two that ask at once. The window must go on serving, and each of the two
// gets all of its own answers.
#include "tests/support/RunProgram.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace peertest {

inline std::unique_ptr<QProcess> StartPeer(const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    p->start(QStringLiteral(FP_PEER_PATH), args);
    p->waitForStarted(5000);
    return p;
}

// What the peer printed until line came (or 5 s passed).
inline std::string WaitForLine(QProcess& p, const char* line)
{
    std::string out;
    testsupport::PumpUntil(
        [&] {
            out += p.readAllStandardOutput().toStdString();
            return out.find(line) != std::string::npos;
        },
        5000);
    return out;
}

// serving() tells whether a well-behaved peer still gets its answer. The
// two peers ask query 20 (is a group there) 40 times each, for groupOne and
// missingGroup, which exist and do not.
inline void CheckMisbehavingPeers(const std::function<bool()>& serving, int groupOne, int missingGroup)
{
    for (const char* how : {"half", "unread"}) {
        auto peer = StartPeer({how, "OvikWindow"});
        EXPECT_NE(WaitForLine(*peer, how).find(how), std::string::npos) << how;
        testsupport::PumpUntil([] { return false; }, 100);
        peer->kill();
        peer->waitForFinished(2000);
        EXPECT_TRUE(serving()) << how;
    }
    // Bytes that are no frame: that connection is dropped at once.
    auto garbage = StartPeer({"garbage", "OvikWindow"});
    EXPECT_NE(WaitForLine(*garbage, "closed").find("closed"), std::string::npos);
    garbage->waitForFinished(2000);
    EXPECT_TRUE(serving());

    auto one = StartPeer({"ask", "OvikWindow", "0x500", "20", QString::number(groupOne), "40"});
    auto other = StartPeer({"ask", "OvikWindow", "0x500", "20", QString::number(missingGroup), "40"});
    testsupport::PumpUntil(
        [&] { return one->state() == QProcess::NotRunning && other->state() == QProcess::NotRunning; }, 30000);
    std::string expectOne, expectOther;
    for (int i = 0; i < 40; ++i) {
        expectOne += "reply 20 1\nresult 0\n";
        expectOther += "reply 20 0\nresult 0\n";
    }
    EXPECT_EQ(one->exitCode(), 0);
    EXPECT_EQ(other->exitCode(), 0);
    EXPECT_EQ(one->readAllStandardOutput().toStdString(), expectOne);
    EXPECT_EQ(other->readAllStandardOutput().toStdString(), expectOther);
}

} // namespace peertest
