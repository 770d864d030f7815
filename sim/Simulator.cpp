/*
 * Owns the whole running simulator built from one SimOptions. Start creates one DeviceModel per
 * device, each wrapped in a DeviceService that shares the single FaultPlan and RequestLog. It then
 * binds or opens every requested transport and starts them only once all have succeeded.
 * Transports, devices and the pocket model all read the one ScaledClock, which is declared before
 * them and so outlives them. Stop tears the transports down before anything they call into and
 * writes each device's spectrum on the first stop after a successful start.
 */
#include "sim/Simulator.h"

#include "device/DppConstants.h"

#include <cstdio>

namespace sim {

// ScaledClock itself replaces a non-positive scale with 1, although Parse already keeps timeScale
// above 0.
Simulator::Simulator(const SimOptions& options)
    : m_options(options), m_clock(std::make_unique<ScaledClock>(options.timeScale))
{
}

Simulator::~Simulator()
{
    // With m_serving still true this also writes the spectra, so destroying a running simulator is
    // enough to get them.
    Stop();
}

bool Simulator::Start(std::string& error)
{
    // The log opens before anything else, so every later note, including the "listening" lines,
    // reaches the file.
    if (!m_options.log.empty() && !m_log.Open(m_options.log, error))
        return false;
    if (!m_options.fault.empty()) {
        if (!FaultPlan::Parse(m_options.fault, m_faults, error))
            return false;
        // Seeding the fault plan from the same --seed makes random drops and corruptions repeat
        // from run to run.
        m_faults.Seed(m_options.seed);
    }

    // One device per UDP address (at least one device in any case).
    const std::size_t count = std::max<std::size_t>(1, m_options.udp.size());
    std::vector<std::uint32_t> addresses(count, 0x7F000001);
    std::vector<std::uint16_t> ports(count, DPP_UDP_PORT);
    // A bad endpoint fails here, before any device exists, so nothing needs to be undone.
    for (std::size_t i = 0; i < m_options.udp.size(); ++i)
        if (!ParseEndpoint(m_options.udp[i], DPP_UDP_PORT, addresses[i], ports[i], error))
            return false;
    for (std::size_t i = 0; i < count; ++i) {
        DeviceSpec spec = DeviceSpec::ForModel(m_options.model);
        // An explicit serial counts up per device (--serial 100 with three --udp gives 100, 101,
        // 102); otherwise the model's default serial is offset the same way.
        if (m_options.serialGiven)
            spec.serial = m_options.serial + static_cast<std::uint32_t>(i);
        else
            spec.serial += static_cast<std::uint32_t>(i);
        if (m_options.firmwareGiven)
            spec.firmware = m_options.firmware;
        spec.channels = m_options.channels;
        spec.rate = m_options.rate;
        // Each device gets its own seed, so the spectra of several devices do not share the same
        // noise.
        spec.seed = m_options.seed + i;
        spec.presetClearsEnable = m_options.presetClearsEnable;
        spec.ipv4 = addresses[i];
        // Each device keeps a reference to *m_clock; m_clock is declared before m_devices, so it
        // is destroyed after them.
        m_devices.push_back(std::make_unique<DeviceModel>(spec, *m_clock));
        m_devices.back()->SetBehaviour(m_options.behaviour);
        m_services.push_back(std::make_unique<DeviceService>(
            *m_devices.back(), &m_faults, &m_log));
    }

    // Every failure after this point goes through Stop, which closes whatever was already bound.
    // m_serving is still false here, so no spectrum is written on the error path.
    auto fail = [&](const std::string& message) {
        error = message;
        Stop();
        return false;
    };
    // Transports are made only for the addresses actually given, and transport i serves device i.
    for (std::size_t i = 0; i < m_options.udp.size(); ++i) {
        auto t = std::make_unique<UdpTransport>(*m_services[i]);
        std::string e;
        if (!t->Bind(addresses[i], ports[i], false, e))
            return fail(e);
        m_udp.push_back(std::move(t));
    }
    if (!m_options.discovery.empty()) {
        std::uint32_t a = 0;
        std::uint16_t p = 0;
        std::string e;
        if (!ParseEndpoint(m_options.discovery, NETFINDER_UDP_PORT, a, p, e))
            return fail(e);
        std::vector<DiscoveryListener::Member> members;
        // Discovery answers for every device, each under the address it was built with.
        for (std::size_t i = 0; i < m_devices.size(); ++i)
            members.push_back({m_devices[i].get(), addresses[i]});
        m_discovery = std::make_unique<DiscoveryListener>(members, &m_faults, &m_log);
        if (!m_discovery->Bind(a, p, true, e))
            return fail(e);
    }
    if (!m_options.pty.empty()) {
        // The serial link always serves the first device.
        m_pty = std::make_unique<PtyTransport>(*m_services[0], m_options.baud);
        std::string e;
        if (!m_pty->Open(m_options.pty, e))
            return fail(e);
    }
    if (!m_options.pocket.empty()) {
        const DeviceSpec& first = m_devices[0]->Spec();
        // The pocket MCA is a separate model, not one of m_devices; it only borrows the first
        // device's serial and firmware.
        m_pocketMca = std::make_unique<PocketMca>(*m_clock, m_options.seed, m_options.rate,
                                                  first.serial, first.firmware);
        m_pocket = std::make_unique<PocketTransport>(*m_pocketMca, &m_faults,
                                                     &m_log, POCKET_BAUD);
        std::string e;
        if (!m_pocket->Open(m_options.pocket, e))
            return fail(e);
    }

    // Nothing starts serving until every bind and open above has succeeded, so a failed Start
    // never leaves a half-running set.
    for (auto& t : m_udp)
        t->Start();
    if (m_discovery)
        m_discovery->Start();
    if (m_pty)
        m_pty->Start();
    if (m_pocket)
        m_pocket->Start();
    for (const auto& line : Describe())
        m_log.Note("sim", "-", "listening: " + line);
    // Marks that the next Stop should write spectra.
    m_serving = true;
    return true;
}

UsbSimBackend& Simulator::Usb()
{
    // Built on first use and then kept. Devices are plugged in index order, so on a fresh backend
    // they get the paths "1-1", "1-2" and so on.
    if (!m_usb) {
        m_usb = std::make_unique<UsbSimBackend>(&m_faults, &m_log);
        for (auto& service : m_services)
            m_usb->Plug(*service);
    }
    return *m_usb;
}

void Simulator::Stop()
{
    // Transports first: they call into the devices and services.
    m_pocket.reset();
    // Reset order runs from the transports that call into services down to the devices, which stay
    // alive so their spectra can still be read below.
    m_pty.reset();
    m_discovery.reset();
    m_udp.clear();
    // m_serving is cleared below, so the destructor's Stop after an explicit Stop writes nothing a
    // second time.
    if (m_serving && !m_options.spectrumOut.empty()) {
        for (std::size_t i = 0; i < m_devices.size(); ++i) {
            // The first device writes to PATH itself, the second to PATH.2 and the third to
            // PATH.3.
            const std::string path = m_options.spectrumOut + (i == 0 ? std::string() : "." + std::to_string(i + 1));
            WriteSpectrum(*m_devices[i], path);
        }
    }
    m_serving = false;
}

void Simulator::WriteSpectrum(DeviceModel& device, const std::string& path)
{
    // Whole or not at all: a reader never meets half a spectrum.
    const std::string partial = path + ".partial";
    // Counts go to a sibling ".partial" file first and replace the target only through the rename
    // below.
    std::FILE* f = std::fopen(partial.c_str(), "w");
    if (!f) {
        m_log.Note("sim", "-", "cannot write the spectrum to " + partial);
        return;
    }
    for (const std::uint32_t count : device.Spectrum())
        std::fprintf(f, "%u\n", static_cast<unsigned>(count));
    // fclose can report a write error that fprintf did not, so its result decides whether the file
    // is used.
    const bool written = std::fclose(f) == 0;
    // On any failure the partial file is removed and the target is left untouched, whether it held
    // an older spectrum or did not exist.
    if (!written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        m_log.Note("sim", "-", "cannot write the spectrum to " + path);
    }
}

std::vector<std::string> Simulator::Describe() const
{
    std::vector<std::string> lines;
    // Names the device behind transport i by model and serial; it is only called with indices that
    // have a device.
    auto who = [&](std::size_t i) {
        const DeviceSpec& s = m_devices[i]->Spec();
        return std::string(" (") + ModelName(s.model) + " S/N " + std::to_string(s.serial) + ")";
    };
    for (std::size_t i = 0; i < m_udp.size(); ++i)
        lines.push_back("udp " + m_udp[i]->Endpoint() + who(i));
    if (m_discovery)
        lines.push_back("discovery " + m_discovery->Endpoint());
    if (m_pty)
        lines.push_back("pty " + m_pty->LinkPath() + " -> " + m_pty->TerminalPath() + who(0));
    if (m_pocket)
        lines.push_back("pocket " + m_pocket->LinkPath() + " -> " + m_pocket->TerminalPath());
    return lines;
}

} // namespace sim
