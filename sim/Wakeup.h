#pragma once
// An event file descriptor that wakes a transport's poll loop (to stop it or
// to hand it work from another thread).
namespace sim {

class Wakeup {
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    int Fd() const { return m_fd; }
    void Signal();
    void Drain();

private:
    int m_fd = -1;
};

} // namespace sim
