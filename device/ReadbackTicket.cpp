#include "device/ReadbackTicket.h"

#include <utility>

void CReadbackWaiter::Answered(const std::string& text)
{
    if (state != State::Waiting)
        return;
    state = State::Answered;
    raw = text;
    if (auto call = std::exchange(settled, {}))
        call();
}

void CReadbackWaiter::Lost()
{
    if (state != State::Waiting)
        return;
    state = State::Lost;
    if (auto call = std::exchange(settled, {}))
        call();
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
