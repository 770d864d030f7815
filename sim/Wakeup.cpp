/*
 * Wraps a non-blocking eventfd: Signal adds one to its counter and so makes the descriptor
 * readable, and Drain resets the counter to zero.
 */
#include "sim/Wakeup.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace sim {

Wakeup::Wakeup() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Wakeup::~Wakeup()
{
    if (m_fd >= 0)
        close(m_fd);
}

void Wakeup::Signal()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_fd, &one, sizeof one);
}

void Wakeup::Drain()
{
    std::uint64_t value = 0;
    // With nothing signalled, this read fails at once instead of blocking.
    [[maybe_unused]] const ssize_t n = read(m_fd, &value, sizeof value);
}

} // namespace sim
