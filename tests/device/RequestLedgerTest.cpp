// Which request a reply answers, told from what the replies themselves
// carry and when they come: by kind, by the keys a read-back carries, by
// the time replies take, with the network's copies and replies nobody asked
// for left aside, and with what each request knew when it went (the last
// start or clear, the clears sent before it).
#include "device/DppConstants.h"
#include "device/RequestLedger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Ledger = CRequestLedger;
using Outcome = CRequestLedger::Outcome;

constexpr std::int64_t kMs = 1000;
constexpr std::int64_t kLost = 5000 * kMs;

// A reply's bytes: what tells one reply from another's copy.
struct Bytes {
    std::vector<BYTE> data;
    explicit Bytes(std::initializer_list<BYTE> b) : data(b) {}
};

Ledger::Match Reply(Ledger& ledger, std::int64_t at, unsigned kind, const Bytes& bytes, BYTE ack = 0)
{
    return ledger.Answer({kind, ack, bytes.data.data(), bytes.data.size(), nullptr}, at, kLost);
}

Ledger::Match Readback(Ledger& ledger, std::int64_t at, const std::string& text)
{
    const auto* bytes = reinterpret_cast<const BYTE*>(text.data());
    return ledger.Answer({RPL_CONFIG_READBACK, 0, bytes, text.size(), &text}, at, kLost);
}

} // namespace

TEST(RequestLedger, AReplyGoesToTheRequestOfItsKindAndNothingElse)
{
    Ledger ledger;
    const auto status = ledger.Sent(REQ_STATUS, 0);
    const auto spectrum = ledger.Sent(REQ_SPECTRUM_STATUS, 1 * kMs);
    const auto enable = ledger.Sent(REQ_ENABLE_MCA, 2 * kMs);

    const auto s = Reply(ledger, 5 * kMs, RPL_SPECTRUM, Bytes{1});
    ASSERT_EQ(s.outcome, Outcome::Answered);
    EXPECT_EQ(s.request.ticket, spectrum);
    const auto a = Reply(ledger, 6 * kMs, RPL_ACK, Bytes{2});
    ASSERT_EQ(a.outcome, Outcome::Answered);
    EXPECT_EQ(a.request.ticket, enable);
    EXPECT_TRUE(ledger.IsOpen(status));
    EXPECT_TRUE(ledger.WasAnswered(spectrum));

    // Nothing asked for a diagnostics reply.
    EXPECT_EQ(Reply(ledger, 7 * kMs, RPL_DIAGNOSTIC_DATA, Bytes{3}).outcome, Outcome::Unasked);
    // A refusal may answer any request: the device refused it.
    const auto refused = Reply(ledger, 8 * kMs, RPL_ACK, Bytes{4}, DPP_ACK_BAD_PARAMETER);
    ASSERT_EQ(refused.outcome, Outcome::Answered);
    EXPECT_EQ(refused.request.ticket, status);
    EXPECT_EQ(ledger.OpenCount(), 0u);
}

TEST(RequestLedger, TheNetworksCopyOfAReplyAnswersNothingSentBeforeTheReplyCame)
{
    Ledger ledger;
    const auto first = ledger.Sent(REQ_SPECTRUM_STATUS, 0);
    // 600 ms on the way, polled every 500 ms: the next request has gone
    // when the reply and its copy come.
    const auto second = ledger.Sent(REQ_SPECTRUM_STATUS, 500 * kMs);
    const Bytes reply{1, 2, 3};
    EXPECT_EQ(Reply(ledger, 600 * kMs, RPL_SPECTRUM, reply).request.ticket, first);
    EXPECT_EQ(Reply(ledger, 601 * kMs, RPL_SPECTRUM, reply).outcome, Outcome::Copy);
    EXPECT_TRUE(ledger.IsOpen(second)) << "its own reply is still to come";
    const auto later = Reply(ledger, 1100 * kMs, RPL_SPECTRUM, Bytes{1, 2, 4});
    EXPECT_EQ(later.request.ticket, second);
    EXPECT_EQ(Reply(ledger, 1101 * kMs, RPL_SPECTRUM, Bytes{1, 2, 4}).outcome, Outcome::Copy);

    // The same bytes asked for anew once the first came are an answer: a
    // device at rest says the same thing twice.
    const auto third = ledger.Sent(REQ_SPECTRUM_STATUS, 1150 * kMs);
    EXPECT_EQ(Reply(ledger, 1160 * kMs, RPL_SPECTRUM, Bytes{1, 2, 4}).request.ticket, third);
}

TEST(RequestLedger, ARequestWhoseAnswerMayHaveBeenACopyWaitsNoLongerThanRepliesTake)
{
    // A device at rest answers two requests asked at once with the same
    // bytes: the second answer is taken for a copy. The next request's
    // answer, which comes as fast as replies do, is its own.
    Ledger ledger;
    ledger.Sent(REQ_SPECTRUM_STATUS, 0);
    const auto twin = ledger.Sent(REQ_SPECTRUM_STATUS, 0);
    Reply(ledger, 3 * kMs, RPL_SPECTRUM, Bytes{7});
    EXPECT_EQ(Reply(ledger, 3 * kMs, RPL_SPECTRUM, Bytes{7}).outcome, Outcome::Copy);
    const auto next = ledger.Sent(REQ_SPECTRUM_STATUS, 50 * kMs);
    EXPECT_EQ(Reply(ledger, 53 * kMs, RPL_SPECTRUM, Bytes{8}).request.ticket, next);
    EXPECT_TRUE(ledger.WasAnswered(twin)) << "the copy was its answer";

    // Replies 600 ms on the way, each sent twice: the request asked before
    // a copy came gets its own answer when it comes, not the next one's.
    Ledger slow;
    slow.Sent(REQ_SPECTRUM_STATUS, 0);
    const auto second = slow.Sent(REQ_SPECTRUM_STATUS, 500 * kMs);
    Reply(slow, 600 * kMs, RPL_SPECTRUM, Bytes{1});
    EXPECT_EQ(Reply(slow, 600 * kMs, RPL_SPECTRUM, Bytes{1}).outcome, Outcome::Copy);
    const auto third = slow.Sent(REQ_SPECTRUM_STATUS, 1000 * kMs);
    EXPECT_EQ(Reply(slow, 1100 * kMs, RPL_SPECTRUM, Bytes{2}).request.ticket, second);
    EXPECT_EQ(Reply(slow, 1100 * kMs, RPL_SPECTRUM, Bytes{2}).outcome, Outcome::Copy);
    EXPECT_EQ(Reply(slow, 1600 * kMs, RPL_SPECTRUM, Bytes{3}).request.ticket, third);

    // One reply of a busy moment took 1.5 s; replies take 3 ms as a rule.
    // The request whose answer was a copy long ago is not the one a fresh
    // reply answers.
    Ledger busy;
    for (int i = 0; i < 4; ++i) {
        busy.Sent(REQ_STATUS, i * 100 * kMs);
        Reply(busy, (i * 100 + 3) * kMs, RPL_STATUS, Bytes{static_cast<std::uint8_t>(i)});
    }
    busy.Sent(REQ_STATUS, 1000 * kMs);
    Reply(busy, 2500 * kMs, RPL_STATUS, Bytes{9});
    busy.Sent(REQ_SPECTRUM_STATUS, 3000 * kMs);
    const auto shadowed = busy.Sent(REQ_SPECTRUM_STATUS, 3000 * kMs);
    Reply(busy, 3003 * kMs, RPL_SPECTRUM, Bytes{5});
    EXPECT_EQ(Reply(busy, 3003 * kMs, RPL_SPECTRUM, Bytes{5}).outcome, Outcome::Copy);
    const auto fresh = busy.Sent(REQ_SPECTRUM_STATUS, 5500 * kMs);
    EXPECT_EQ(Reply(busy, 5503 * kMs, RPL_SPECTRUM, Bytes{6}).request.ticket, fresh);
    EXPECT_TRUE(busy.WasAnswered(shadowed)) << "the copy was its answer";
}

TEST(RequestLedger, AReplyIsTakenForTheOldestOpenRequestAndALostOneExpires)
{
    // Late replies keep their order when the way is long: 1.5 s, polled
    // every second.
    Ledger slow;
    const auto a = slow.Sent(REQ_SPECTRUM_STATUS, 0);
    const auto b = slow.Sent(REQ_SPECTRUM_STATUS, 1000 * kMs);
    EXPECT_EQ(Reply(slow, 1500 * kMs, RPL_SPECTRUM, Bytes{1}).request.ticket, a);
    const auto c = slow.Sent(REQ_SPECTRUM_STATUS, 2000 * kMs);
    EXPECT_EQ(Reply(slow, 2500 * kMs, RPL_SPECTRUM, Bytes{2}).request.ticket, b);
    EXPECT_EQ(Reply(slow, 3500 * kMs, RPL_SPECTRUM, Bytes{3}).request.ticket, c);

    // After a lost reply the next one is taken for the lost one's request:
    // for an earlier request than its own, never a later one.
    Ledger ledger;
    const auto lost = ledger.Sent(REQ_SPECTRUM_STATUS, 0);
    const auto next = ledger.Sent(REQ_SPECTRUM_STATUS, 500 * kMs);
    EXPECT_EQ(Reply(ledger, 502 * kMs, RPL_SPECTRUM, Bytes{2}).request.ticket, lost);
    EXPECT_TRUE(ledger.IsOpen(next));
    // Unanswered for longer than a reply may take: lost.
    ledger.Expire(500 * kMs + kLost + 1, kLost);
    EXPECT_FALSE(ledger.IsOpen(next));
    EXPECT_FALSE(ledger.WasAnswered(next));
    EXPECT_TRUE(ledger.WasAnswered(lost));
}

TEST(RequestLedger, AReadBackGoesToTheQueryThatAskedForItsKeys)
{
    Ledger ledger;
    const auto full = ledger.Sent(REQ_READBACK_FULL, 0, ReadbackPurpose::File, "RESC=?;CLCK=?;MCAC=?;PRET=?;");
    const auto sca = ledger.Sent(REQ_READBACK_SCA, 1 * kMs, ReadbackPurpose::Sca, "SCAI=1;SCAL=?;SCAH=?;");
    // The SCA's reply comes first (the full one was lost on the way).
    const auto s = Readback(ledger, 5 * kMs, "SCAI=1;SCAL=10;SCAH=20;");
    ASSERT_EQ(s.outcome, Outcome::Answered);
    EXPECT_EQ(s.request.ticket, sca);
    EXPECT_EQ(s.request.purpose, ReadbackPurpose::Sca);
    // Keys the device does not know are left out of its answer.
    const auto f = Readback(ledger, 6 * kMs, "CLCK=80;PRET=OFF;");
    EXPECT_EQ(f.request.ticket, full);
    EXPECT_EQ(f.request.purpose, ReadbackPurpose::File);
    // Keys nobody asked for, or asked in another order, answer nothing.
    ledger.Sent(REQ_READBACK_PENDING, 7 * kMs, ReadbackPurpose::Text, "MCAC=?;PRET=?;");
    EXPECT_EQ(Readback(ledger, 8 * kMs, "PRET=1;MCAC=1024;").outcome, Outcome::Unasked);
    EXPECT_EQ(Readback(ledger, 9 * kMs, "TPEA=1.0;").outcome, Outcome::Unasked);
    EXPECT_EQ(Readback(ledger, 10 * kMs, "MCAC=1024;PRET=1;").outcome, Outcome::Answered);
}

TEST(RequestLedger, EachReplyKnowsTheMarkAndTheEpochItsRequestWentIn)
{
    Ledger ledger;
    const auto before = ledger.Sent(REQ_SPECTRUM_STATUS, 0);
    const auto clear = ledger.Sent(REQ_SPECTRUM_STATUS_CLEAR, 1 * kMs);
    ledger.Mark();
    const auto after = ledger.Sent(REQ_SPECTRUM_STATUS, 2 * kMs);
    ledger.Sent(REQ_CONFIG_TEXT, 3 * kMs);
    const auto configured = ledger.Sent(REQ_STATUS, 4 * kMs);
    ledger.Sent(REQ_DISABLE_MCA, 5 * kMs);
    const auto stopped = ledger.Sent(REQ_STATUS, 6 * kMs);

    const auto a = Reply(ledger, 10 * kMs, RPL_SPECTRUM, Bytes{1});
    EXPECT_EQ(a.request.ticket, before);
    EXPECT_FALSE(a.request.afterMark);
    const auto b = Reply(ledger, 11 * kMs, RPL_SPECTRUM, Bytes{2});
    EXPECT_EQ(b.request.ticket, clear);
    EXPECT_FALSE(b.request.afterMark) << "it shows the spectrum before the clear";
    EXPECT_EQ(b.request.epoch, a.request.epoch) << "the clear's reply is of the epoch before it";
    const auto c = Reply(ledger, 12 * kMs, RPL_SPECTRUM, Bytes{3});
    EXPECT_EQ(c.request.ticket, after);
    EXPECT_TRUE(c.request.afterMark);
    EXPECT_EQ(c.request.epoch, a.request.epoch + 1);
    const auto d = Reply(ledger, 13 * kMs, RPL_STATUS, Bytes{4});
    EXPECT_EQ(d.request.ticket, configured);
    EXPECT_EQ(d.request.epoch, c.request.epoch + 1) << "a configuration may clear";
    EXPECT_TRUE(d.request.afterMark);
    const auto e = Reply(ledger, 14 * kMs, RPL_STATUS, Bytes{5});
    EXPECT_EQ(e.request.ticket, stopped);
    EXPECT_EQ(e.request.epoch, d.request.epoch) << "a stop does not";
    EXPECT_EQ(ledger.LongestTrip(), 10 * kMs) << "as matched, the first reply's";

    // A mark set while a request waits puts that request before it.
    const auto waiting = ledger.Sent(REQ_STATUS, 20 * kMs);
    ledger.Sent(REQ_ENABLE_MCA, 20 * kMs);
    ledger.Mark();
    const auto w = Reply(ledger, 21 * kMs, RPL_STATUS, Bytes{6});
    EXPECT_EQ(w.request.ticket, waiting);
    EXPECT_FALSE(w.request.afterMark);
}

TEST(RequestLedger, AStatusOwedFromBeforeAClearHoldsTheNextUntilItCameOrIsOverdue)
{
    Ledger ledger;
    ledger.Sent(REQ_SPECTRUM_STATUS, 0);
    EXPECT_FALSE(ledger.StatusOwedFromEarlierEpoch(1 * kMs)) << "nothing cleared since it went";
    ledger.Sent(REQ_SPECTRUM_STATUS_CLEAR, 10 * kMs);
    EXPECT_TRUE(ledger.StatusOwedFromEarlierEpoch(11 * kMs)) << "the poll before the clear, and the clear's own";
    // Replies that carry no status hold nothing back.
    ledger.Sent(REQ_READBACK_STANDARD, 11 * kMs, ReadbackPurpose::Values, "MCAC=?;");
    EXPECT_EQ(Reply(ledger, 60 * kMs, RPL_SPECTRUM, Bytes{1}).request.epoch, 0u);
    EXPECT_TRUE(ledger.StatusOwedFromEarlierEpoch(60 * kMs));
    EXPECT_EQ(Reply(ledger, 70 * kMs, RPL_SPECTRUM, Bytes{2}).request.epoch, 0u);
    EXPECT_FALSE(ledger.StatusOwedFromEarlierEpoch(70 * kMs)) << "both came";

    // Replies take 60 ms at the most: a clear whose reply has not come in
    // twice that, and a margin, is overdue (its reply most likely lost), and
    // holds nothing back any more.
    ASSERT_EQ(ledger.LongestTrip(), 60 * kMs);
    ledger.Sent(REQ_SPECTRUM_STATUS_CLEAR, 1000 * kMs);
    EXPECT_TRUE(ledger.StatusOwedFromEarlierEpoch(1000 * kMs + ledger.ReplyWindowMicros()));
    EXPECT_FALSE(ledger.StatusOwedFromEarlierEpoch(1000 * kMs + ledger.ReplyWindowMicros() + 1));
}

TEST(RequestLedger, ACopyOfAReplyFromBeforeAClearAnswersNothingAfterIt)
{
    // The clear's reply comes, and its copy right behind it; a poll asked in
    // between (the clear's reply let it go) is not answered by the copy,
    // whose counts are the deleted ones.
    Ledger ledger;
    ledger.Sent(REQ_SPECTRUM_STATUS_CLEAR, 0);
    const Bytes deleted{9, 9, 9};
    EXPECT_EQ(Reply(ledger, 600 * kMs, RPL_SPECTRUM, deleted).outcome, Outcome::Answered);
    const auto poll = ledger.Sent(REQ_SPECTRUM_STATUS, 601 * kMs);
    EXPECT_EQ(Reply(ledger, 602 * kMs, RPL_SPECTRUM, deleted).outcome, Outcome::Copy);
    EXPECT_TRUE(ledger.IsOpen(poll));
    const auto own = Reply(ledger, 1200 * kMs, RPL_SPECTRUM, Bytes{1});
    EXPECT_EQ(own.request.ticket, poll);
    EXPECT_EQ(own.request.epoch, 1u);
}

TEST(RequestLedger, IdenticalRepliesFartherApartThanTheCopyWindowEachAnswerTheirOwnRequest)
{
    // A device at rest answers two polls asked at once with the same bytes;
    // the second answer comes 150 ms after the first. A copy comes at once:
    // this is an answer.
    const std::int64_t apart = Ledger::kCopyWindowMicros + 50 * kMs;
    Ledger ledger;
    const auto first = ledger.Sent(REQ_STATUS, 0);
    const auto second = ledger.Sent(REQ_STATUS, 1 * kMs);
    const Bytes same{4, 2};
    EXPECT_EQ(Reply(ledger, 5 * kMs, RPL_STATUS, same).request.ticket, first);
    const auto later = Reply(ledger, 5 * kMs + apart, RPL_STATUS, same);
    ASSERT_EQ(later.outcome, Outcome::Answered);
    EXPECT_EQ(later.request.ticket, second);
    // Within the window the same bytes are the network's copy.
    Ledger near;
    near.Sent(REQ_STATUS, 0);
    const auto twin = near.Sent(REQ_STATUS, 1 * kMs);
    Reply(near, 5 * kMs, RPL_STATUS, same);
    EXPECT_EQ(Reply(near, 5 * kMs + Ledger::kCopyWindowMicros - kMs, RPL_STATUS, same).outcome, Outcome::Copy);
    EXPECT_TRUE(near.IsOpen(twin));
}

TEST(RequestLedger, AWaiterLearnsWhetherItsRequestWasAnsweredOrLost)
{
    // Taken for an earlier request's, whose own was lost: the waiter's reply
    // came all the same.
    Ledger ledger;
    const auto lost = ledger.Sent(REQ_MISC_DATA, 0);
    const auto awaited = ledger.Sent(REQ_MISC_DATA, 100 * kMs);
    const auto m = Reply(ledger, 150 * kMs, RPL_MISC_DATA, Bytes{1});
    EXPECT_EQ(m.request.ticket, lost);
    EXPECT_TRUE(ledger.Answers(m.request, awaited));
    EXPECT_FALSE(ledger.IsOpen(awaited));
    EXPECT_TRUE(ledger.Came(awaited));
    // A reply that came before the awaited request went answers only its own.
    Ledger inOrder;
    const auto own = inOrder.Sent(REQ_STATUS, 0);
    const auto own2 = Reply(inOrder, 3 * kMs, RPL_STATUS, Bytes{1});
    const auto next = inOrder.Sent(REQ_STATUS, 10 * kMs);
    EXPECT_EQ(own2.request.ticket, own);
    EXPECT_FALSE(inOrder.Answers(own2.request, next));
    EXPECT_TRUE(inOrder.IsOpen(next));

    // A read-back's waiter hears that its request is lost, when it expires
    // and when the link goes.
    Ledger waits;
    auto expiring = std::make_shared<CReadbackWaiter>();
    waits.Sent(REQ_READBACK_PENDING, 0, ReadbackPurpose::Requester, "TPEA=?;", expiring);
    auto going = std::make_shared<CReadbackWaiter>();
    waits.Sent(REQ_READBACK_PENDING, 2 * kLost, ReadbackPurpose::Requester, "TPEA=?;", going);
    waits.Expire(kLost + 1, kLost);
    EXPECT_EQ(expiring->state, CReadbackWaiter::State::Lost);
    EXPECT_EQ(going->state, CReadbackWaiter::State::Waiting);
    waits.Forget();
    EXPECT_EQ(going->state, CReadbackWaiter::State::Lost);
}

TEST(RequestLedger, AnAbandonedRequestTakesItsReplyAndTheLinkGoingLosesEveryOne)
{
    Ledger ledger;
    const auto givenUp = ledger.Sent(REQ_READBACK_FULL, 0, ReadbackPurpose::File, "MCAC=?;");
    const auto next = ledger.Sent(REQ_READBACK_FULL, 500 * kMs, ReadbackPurpose::Print, "MCAC=?;");
    ledger.Abandon(givenUp);
    const auto late = Readback(ledger, 600 * kMs, "MCAC=1024;");
    EXPECT_EQ(late.request.ticket, givenUp);
    EXPECT_EQ(late.outcome, Outcome::Abandoned) << "its reply is left aside, not taken by the next asker";
    // A status is still the device's word.
    const auto status = ledger.Sent(REQ_STATUS, 610 * kMs);
    ledger.Abandon(status);
    EXPECT_EQ(Reply(ledger, 620 * kMs, RPL_STATUS, Bytes{7}).outcome, Outcome::Answered);
    // An asker that dropped its ticket gave its request up.
    auto waiter = std::make_shared<CReadbackWaiter>();
    {
        CReadbackTicket dropped(waiter);
        ledger.Sent(REQ_READBACK_PENDING, 630 * kMs, ReadbackPurpose::Requester, "TPEA=?;", waiter);
    }
    EXPECT_EQ(Readback(ledger, 640 * kMs, "TPEA=1.0;").outcome, Outcome::Abandoned);
    EXPECT_TRUE(ledger.IsOpen(next));
    ledger.Forget();
    EXPECT_FALSE(ledger.IsOpen(next));
    EXPECT_EQ(Readback(ledger, 700 * kMs, "MCAC=1024;").outcome, Outcome::Unasked);
}
