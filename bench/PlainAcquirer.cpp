// The acquisition benchmark's peer: the least a Qt program does to show a
// device's spectrum as it grows. It starts the device's MCA, asks for the
// spectrum with its status at the period given, reads the reply's
// datagrams when its socket notifier fires, converts the counts to
// doubles, takes the largest count of each pixel column, and repaints a
// filled curve scaled to the largest count, a column of the reply's
// figures beside it and a status line under it - in a window of the size
// the benchmark gives the program. Plain code throughout: the benchmark
// sets the program's update against this one's, both running at once.
//
// usage: plain_acquirer PORT PERIOD_MS WIDTH HEIGHT
// It prints "ready" once the device has answered, then runs until killed.
#include <QApplication>
#include <QPainter>
#include <QPolygon>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kStatusBytes = 64;

std::array<std::uint8_t, 8> Request(std::uint8_t pid1, std::uint8_t pid2)
{
    std::array<std::uint8_t, 8> p = {0xF5, 0xFA, pid1, pid2, 0, 0, 0, 0};
    unsigned sum = 0;
    for (int i = 0; i < 6; ++i)
        sum += p[static_cast<std::size_t>(i)];
    const auto chk = static_cast<std::uint16_t>((sum ^ 0xFFFFu) + 1u);
    p[6] = static_cast<std::uint8_t>(chk >> 8);
    p[7] = static_cast<std::uint8_t>(chk & 0xFF);
    return p;
}

class Window : public QWidget {
public:
    Window(int fd, const sockaddr_in& device) : m_fd(fd), m_device(device)
    {
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { Read(); });
    }

    void Send(std::uint8_t pid1, std::uint8_t pid2)
    {
        const auto p = Request(pid1, pid2);
        ::sendto(m_fd, p.data(), p.size(), 0, reinterpret_cast<const sockaddr*>(&m_device), sizeof m_device);
    }

    bool answered = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter dc(this);
        const int infoWidth = 200;
        const int statusHeight = 22;
        const QRect plot(0, 0, width() - infoWidth, height() - statusHeight);
        dc.fillRect(plot, Qt::white);
        if (!m_counts.empty() && plot.width() > 0) {
            QPolygon curve;
            curve.reserve(plot.width() + 2);
            curve << QPoint(plot.left(), plot.bottom());
            const double top = std::max(m_largest, 1.0);
            const std::size_t n = m_counts.size();
            for (int x = 0; x < plot.width(); ++x) {
                const std::size_t a = n * static_cast<std::size_t>(x) / static_cast<std::size_t>(plot.width());
                const std::size_t b =
                    std::max(a + 1, n * static_cast<std::size_t>(x + 1) / static_cast<std::size_t>(plot.width()));
                const double most = *std::max_element(m_counts.begin() + static_cast<std::ptrdiff_t>(a),
                                                       m_counts.begin() + static_cast<std::ptrdiff_t>(b));
                curve << QPoint(x, plot.bottom() - static_cast<int>(most / top * plot.height()));
            }
            curve << QPoint(plot.right(), plot.bottom());
            dc.setPen(Qt::black);
            dc.setBrush(QColor(128, 128, 255));
            dc.drawPolygon(curve);
        }
        const QRect info(plot.right() + 1, 0, infoWidth, plot.height());
        dc.fillRect(info, palette().window());
        dc.setPen(Qt::black);
        const QString rows[] = {
            QStringLiteral("Channels: %1").arg(m_counts.size()),
            QStringLiteral("Total counts: %1").arg(m_total, 0, 'f', 0),
            QStringLiteral("Largest: %1").arg(m_largest, 0, 'f', 0),
            QStringLiteral("Status bytes 0-3: %1").arg(m_status[0] | m_status[1] << 8 | m_status[2] << 16),
            QStringLiteral("Status bytes 4-7: %1").arg(m_status[4] | m_status[5] << 8 | m_status[6] << 16),
            QStringLiteral("Status bytes 8-11: %1").arg(m_status[8] | m_status[9] << 8 | m_status[10] << 16),
            QStringLiteral("Status bytes 12-15: %1").arg(m_status[12] | m_status[13] << 8),
            QStringLiteral("Status bytes 16-19: %1").arg(m_status[16] | m_status[17] << 8),
            QStringLiteral("Updates: %1").arg(m_updates),
        };
        int y = 20;
        for (const QString& row : rows) {
            dc.drawText(info.left() + 6, y, row);
            y += 18;
        }
        dc.fillRect(QRect(0, plot.bottom() + 1, width(), statusHeight), palette().window());
        dc.drawText(6, height() - 6, m_acquiring ? QStringLiteral("Acquisition started...") : QStringLiteral("Ready"));
    }

private:
    void Read()
    {
        std::uint8_t datagram[2048];
        for (;;) {
            const ssize_t got = ::recv(m_fd, datagram, sizeof datagram, MSG_DONTWAIT);
            if (got <= 0)
                break;
            m_reply.insert(m_reply.end(), datagram, datagram + got);
        }
        while (m_reply.size() >= 8) {
            const std::size_t len = static_cast<std::size_t>(m_reply[4]) << 8 | m_reply[5];
            if (m_reply.size() < len + 8)
                return;
            Take(m_reply.data(), len);
            m_reply.erase(m_reply.begin(), m_reply.begin() + static_cast<std::ptrdiff_t>(len + 8));
        }
    }

    void Take(const std::uint8_t* packet, std::size_t len)
    {
        answered = true;
        if (packet[2] != 0x81 || len <= kStatusBytes)
            return;
        m_acquiring = true;
        const std::size_t channels = (len - kStatusBytes) / 3;
        m_counts.resize(channels);
        const std::uint8_t* b = packet + 6;
        double total = 0.0, largest = 0.0;
        for (std::size_t i = 0; i < channels; ++i, b += 3) {
            const double c = static_cast<double>(b[0] | b[1] << 8 | b[2] << 16);
            m_counts[i] = c;
            total += c;
            largest = std::max(largest, c);
        }
        std::copy(b, b + kStatusBytes, m_status.begin());
        m_total = total;
        m_largest = largest;
        ++m_updates;
        update();
    }

    int m_fd;
    sockaddr_in m_device;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<std::uint8_t> m_reply;
    std::vector<double> m_counts;
    std::array<std::uint8_t, kStatusBytes> m_status{};
    double m_total = 0.0;
    double m_largest = 0.0;
    int m_updates = 0;
    bool m_acquiring = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: plain_acquirer PORT PERIOD_MS WIDTH HEIGHT\n");
        return 2;
    }
    QApplication app(argc, argv);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in device{};
    device.sin_family = AF_INET;
    device.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
    device.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Window window(fd, device);
    window.resize(std::atoi(argv[3]), std::atoi(argv[4]));
    window.show();

    // Asks for the status until the device answers, then starts its MCA and
    // polls its spectrum.
    QTimer hello;
    QObject::connect(&hello, &QTimer::timeout, [&] {
        if (!window.answered) {
            window.Send(0x01, 0x01);
            return;
        }
        hello.stop();
        window.Send(0xF0, 0x02);
        std::printf("ready\n");
        std::fflush(stdout);
    });
    hello.start(200);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window.answered && !hello.isActive())
            window.Send(0x02, 0x03);
    });
    poll.start(std::atoi(argv[2]));
    return QApplication::exec();
}
