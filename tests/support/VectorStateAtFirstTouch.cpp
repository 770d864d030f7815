/*
 * Guards the watched pages of a private anonymous mapping so that the first touch raises SIGSEGV,
 * and the handler records the AVX upper-half state saved in the signal frame. Arm installs the
 * handler, publishes the range in file-level globals and only then removes all access. The handler
 * restores access and returns, so the touch runs again and the work goes on. Seen and the
 * destructor disarm and put back the previous handler; the globals allow one armed watch per
 * process.
 */
#include "tests/support/VectorStateAtFirstTouch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The armed watch, for the fault handler.
std::byte* g_begin = nullptr;
std::byte* g_end = nullptr;
// -1 until the handler records a state; volatile sig_atomic_t because a signal handler writes it.
volatile std::sig_atomic_t g_seen = -1;
struct sigaction g_previous;

std::size_t PageSize()
{
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::size_t WholePages(std::size_t bytes)
{
    const std::size_t page = PageSize();
    // Rounds up to whole pages: with 4096-byte pages, 100 bytes become 4096 and 0 stays 0.
    return (bytes + page - 1) / page * page;
}

// The AVX state's bit of the XSAVE header the kernel writes into the signal
// frame after the legacy area, when the frame has one (the software bytes
// at 464 of the legacy area then start with FP_XSTATE_MAGIC1).
int SavedUpperState(const void* context)
{
#if defined(__x86_64__)
    const auto* uc = static_cast<const ucontext_t*>(context);
    const auto* area = reinterpret_cast<const unsigned char*>(uc->uc_mcontext.fpregs);
    if (!area)
        return -1;
    std::uint32_t magic = 0;
    std::memcpy(&magic, area + 464, sizeof magic);
    if (magic != 0x46505853u)
        return -1;
    std::uint64_t xstateBv = 0;
    std::memcpy(&xstateBv, area + 512, sizeof xstateBv);
    // Shifting by 2 takes the header's AVX bit; frames failing the magic check already returned
    // -1.
    return static_cast<int>(xstateBv >> 2 & 1u);
#else
    (void)context;
    return -1;
#endif
}

void OnFault(int, siginfo_t* info, void* context)
{
    auto* address = static_cast<std::byte*>(info->si_addr);
    if (g_begin && address >= g_begin && address < g_end) {
        // Records the state, then reopens the whole watch so the returning instruction runs again
        // without faulting.
        g_seen = SavedUpperState(context);
        ::mprotect(g_begin, static_cast<std::size_t>(g_end - g_begin), PROT_READ | PROT_WRITE);
        return;
    }
    // Not ours: the handler before takes the fault when it comes again.
    ::sigaction(SIGSEGV, &g_previous, nullptr);
}

} // namespace

VectorStateAtFirstTouch::VectorStateAtFirstTouch(std::size_t bytes, std::size_t lead)
    : m_leadRoom(WholePages(lead)), m_watchedSize(WholePages(bytes))
{
    m_mapSize = m_leadRoom + m_watchedSize;
    void* map = ::mmap(nullptr, m_mapSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        ADD_FAILURE() << "no memory to watch";
        m_mapSize = 0;
        return;
    }
    m_map = static_cast<std::byte*>(map);
    // mmap returns page-aligned memory and the lead room is whole pages, so the watch starts on a
    // page boundary.
    m_watched = m_map + m_leadRoom;
}

VectorStateAtFirstTouch::~VectorStateAtFirstTouch()
{
    Disarm();
    if (m_map)
        ::munmap(m_map, m_mapSize);
}

void VectorStateAtFirstTouch::Arm()
{
    // A set g_begin means some watch is armed already; a second would overwrite the handler's
    // range.
    if (!m_map || g_begin) {
        ADD_FAILURE() << "the watch cannot be armed";
        return;
    }
    struct sigaction action = {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGSEGV, &action, &g_previous) != 0) {
        ADD_FAILURE() << "no fault handler";
        return;
    }
    g_seen = -1;
    g_begin = static_cast<std::byte*>(m_watched);
    g_end = g_begin + m_watchedSize;
    if (::mprotect(m_watched, m_watchedSize, PROT_NONE) != 0) {
        ADD_FAILURE() << "the watched pages cannot be guarded";
        Disarm();
    }
}

int VectorStateAtFirstTouch::Seen()
{
    Disarm();
    return g_seen;
}

void VectorStateAtFirstTouch::Disarm()
{
    // Only the armed watch undoes the guard and handler, so disarming twice or disarming an
    // unarmed object does nothing.
    if (g_begin != m_watched)
        return;
    ::mprotect(m_watched, m_watchedSize, PROT_READ | PROT_WRITE);
    ::sigaction(SIGSEGV, &g_previous, nullptr);
    g_begin = g_end = nullptr;
}

} // namespace testsupport
