// Which statuses were sent after a start or clear: each status answers the
// oldest request still owed one; a request unanswered for too long is lost.
#include "device/StatusOrder.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kLost = 5'000'000;

TEST(StatusOrder, AStatusAskedBeforeTheMarkIsNotAfterItHoweverLateItComes)
{
    CStatusOrder order;
    order.Asked(0);
    order.Asked(100);
    order.Mark();
    order.Asked(200);
    EXPECT_FALSE(order.Answered(1'000, kLost)) << "the first request's";
    EXPECT_FALSE(order.Answered(2'000'000, kLost)) << "the second's, late";
    EXPECT_TRUE(order.Answered(2'100'000, kLost)) << "the one asked after the mark";
    EXPECT_EQ(order.Owed(), 0u);
}

TEST(StatusOrder, ALostReplyDelaysTheJudgementOnlyUntilItsRequestIsTakenAsLost)
{
    // The reply to the request before the mark is lost; the one after it
    // is answered.
    const auto answerAt = [](std::int64_t at) {
        CStatusOrder order;
        order.Asked(0);
        order.Mark();
        order.Asked(1'000'000);
        return order.Answered(at, kLost);
    };
    EXPECT_FALSE(answerAt(1'100'000)) << "taken for the lost request's answer while that may still come";
    EXPECT_TRUE(answerAt(kLost + 500'000)) << "the lost request dropped";
}

TEST(StatusOrder, AStatusThatAnswersNoOwedRequestCountsAfterTheMarkOnlyWhenOneWasAskedSince)
{
    CStatusOrder none;
    none.Mark();
    EXPECT_FALSE(none.Answered(0, kLost)) << "nothing asked since the mark";

    CStatusOrder expired;
    expired.Mark();
    expired.Asked(0);
    EXPECT_TRUE(expired.Answered(kLost + 1, kLost)) << "the late answer of a request after the mark";

    CStatusOrder forgotten;
    forgotten.Asked(0);
    forgotten.Forget();
    forgotten.Mark();
    EXPECT_FALSE(forgotten.Answered(1, kLost));
}

TEST(StatusOrder, KeepsABoundedNumberOfOwedRequests)
{
    CStatusOrder order;
    for (std::size_t i = 0; i < CStatusOrder::kMaxOwed + 10; ++i)
        order.Asked(0);
    EXPECT_EQ(order.Owed(), CStatusOrder::kMaxOwed);
}

} // namespace
