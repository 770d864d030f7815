/*
 * Moves a read-back request's shared state out of Waiting once. The first of Answered, Lost or
 * Refused wins: it stores its text and runs the settled callback, and any later call does nothing.
 * The ticket only reads that state. A ticket without a waiter counts as lost, and destroying or
 * overwriting a ticket marks a still-waiting request abandoned.
 */
#include "device/ReadbackTicket.h"

#include <utility>

void CReadbackWaiter::Answered(const std::string& text)
{
    if (state != State::Waiting)
        return;
    state = State::Answered;
    raw = text;
    // The callback is moved out before it runs, so it is called at most once and is not kept
    // after.
    if (auto call = std::exchange(settled, {}))
        call();
}

void CReadbackWaiter::Lost(const std::string& word)
{
    if (state != State::Waiting)
        return;
    state = State::Lost;
    deviceWord = word;
    if (auto call = std::exchange(settled, {}))
        call();
}

void CReadbackWaiter::Refused(const std::string& word)
{
    if (state != State::Waiting)
        return;
    state = State::Refused;
    deviceWord = word;
    if (auto call = std::exchange(settled, {}))
        call();
}

CReadbackAnswer CReadbackWaiter::Outcome() const
{
    CReadbackAnswer answer;
    switch (state) {
    case State::Answered: answer.outcome = CReadbackAnswer::Outcome::Answered; break;
    case State::Refused: answer.outcome = CReadbackAnswer::Outcome::Refused; break;
    // Waiting falls here too, so an outcome read before the request settled says that none came.
    default: answer.outcome = CReadbackAnswer::Outcome::Lost; break;
    }
    answer.raw = raw;
    answer.deviceWord = deviceWord;
    return answer;
}

CReadbackTicket::CReadbackTicket(std::shared_ptr<CReadbackWaiter> waiter) : m_waiter(std::move(waiter)) {}

CReadbackTicket::~CReadbackTicket()
{
    Abandon();
}

CReadbackTicket::CReadbackTicket(CReadbackTicket&& other) noexcept : m_waiter(std::move(other.m_waiter)) {}

CReadbackTicket& CReadbackTicket::operator=(CReadbackTicket&& other) noexcept
{
    if (this != &other) {
        // The request this ticket held is given up before the other's is taken over.
        Abandon();
        m_waiter = std::move(other.m_waiter);
    }
    return *this;
}

bool CReadbackTicket::Answered() const
{
    return m_waiter && m_waiter->state == CReadbackWaiter::State::Answered;
}

bool CReadbackTicket::Lost() const
{
    return !m_waiter || m_waiter->state == CReadbackWaiter::State::Lost;
}

bool CReadbackTicket::Refused() const
{
    return m_waiter && m_waiter->state == CReadbackWaiter::State::Refused;
}

const std::string& CReadbackTicket::DeviceWord() const
{
    static const std::string none;
    return m_waiter ? m_waiter->deviceWord : none;
}

const std::string& CReadbackTicket::Answer() const
{
    static const std::string none;
    return Answered() ? m_waiter->raw : none;
}

void CReadbackTicket::Abandon()
{
    if (!m_waiter)
        return;
    if (m_waiter->state == CReadbackWaiter::State::Waiting)
        m_waiter->abandoned = true;
}
