/*
 * Numbers status requests in sending order and pairs each arriving status with the oldest live
 * one, so that a mark divides them.
 */
#include "device/StatusOrder.h"

void CStatusOrder::Asked(std::int64_t nowMicros)
{
    if (m_owed.size() >= kMaxOwed)
        m_owed.pop_front();
    m_owed.push_back({m_nextNumber++, nowMicros});
}

void CStatusOrder::Mark()
{
    m_markNumber = m_nextNumber;
}

bool CStatusOrder::Answered(std::int64_t nowMicros, std::int64_t lostAfterMicros)
{
    while (!m_owed.empty() && nowMicros - m_owed.front().sentMicros > lostAfterMicros)
        m_owed.pop_front();
    if (m_owed.empty())
        return m_nextNumber > m_markNumber;
    const Request answered = m_owed.front();
    m_owed.pop_front();
    // With the mark at 3, a status answering request 2 is before the mark, and one answering
    // request 3 is after it.
    return answered.number >= m_markNumber;
}

void CStatusOrder::Forget()
{
    m_owed.clear();
}
