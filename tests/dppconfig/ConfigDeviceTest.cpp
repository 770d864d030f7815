// The configuration against the simulated device: every value the pages can
// send is taken by a device of each model, and over UDP on loopback a
// configuration read back, edited and sent through the send queue reaches
// the device in order, split where it must be, and reads back the same.
#include "ConfigFixture.h"

#include "core/Format.h"
#include "device/CommandFilter.h"
#include "tests/support/ConfigSendQueue.h"
#include "device/DppPacketBuilder.h"
#include "dppconfig/CommandKeys.h"
#include "dppconfig/ConfigSend.h"
#include "dppconfig/GainRange.h"
#include "dppconfig/HardwareReadback.h"
#include "dppconfig/PageModel.h"
#include "dppconfig/ScaConfig.h"
#include "platform/UdpSocket.h"
#include "sim/DeviceConfig.h"
#include "sim/DeviceSpec.h"
#include "sim/Simulator.h"
#include "tests/support/NetNamespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace cfgtest;

namespace {

// What a connected device of the simulated unit reports about itself.
CDeviceFacts FactsOf(const sim::DeviceSpec& s)
{
    CDeviceFacts f;
    f.nDeviceType = s.model;
    f.byStatusDeviceType = static_cast<BYTE>(s.DeviceType());
    f.byFirmwareVersion = s.firmware;
    f.byFirmwareBuild = s.build;
    f.byOptionCode = s.option;
    f.byBoardConfig = s.boardConfig;
    f.bKb7Present = s.kb7;
    f.bBlrMode3Option = s.blrMode3;
    f.bExtendedGainOption = s.model == MODEL_TQ4 && s.firmware * 256 + (s.build & 0x0F) > 0x6805 && s.boardConfig != 0xFF;
    f.bTQ4XOption = s.model == MODEL_TQ4X && (s.option & 0x02);
    f.bBoardConfigOption = (s.model == MODEL_TQ4G || s.model == MODEL_WK5) && (s.boardConfig == 1 || s.boardConfig == 2);
    f.bConnected = 1;
    return f;
}

// A value each edit can hold, as the page sends it.
const std::vector<std::pair<const char*, std::vector<const char*>>>& EditValues()
{
    static const std::vector<std::pair<const char*, std::vector<const char*>>> values = {
        {"TPEA", {"0.050uS", "3.2uS", "102.400"}},
        {"RESL", {"1uS", "13107.2", "102.4uS"}},   {"TFLA", {"0.012", "50.400uS"}}, {"PURE", {"0.5uS"}},
        {"SCTC", {"200nS"}},                       {"SOFF", {"-12.5CH", "+0.25"}}, {"INOF", {"-2047mV", "+12"}},
        {"CUSP", {"-99%", "25"}},                  {"PURS", {"100nS"}},           {"THSL", {"0", "24.9%"}},
        {"TLLD", {"100CH"}},                       {"THFA", {"0", "511.93"}},     {"DACO", {"1", "8"}},
        {"DACF", {"-500mV", "50 mV", "499"}},      {"RTDS", {"398%"}},            {"RTDT", {"49.9%"}},
        {"BLRD", {"3"}},                           {"BLRU", {"0"}},               {"AUO1", {"8"}},
        {"PRET", {"1677721.5S"}},                  {"PRER", {"4294967.29"}},      {"PREL", {"100S"}},
        {"PREC", {"4294967295"}},                  {"PRCL", {"0"}},               {"PRCH", {"8191"}},
        {"HVSE", {"-1500V", "1500"}},              {"TECS", {"299K", "0"}},       {"PAPZ", {"34.5uS", "8773"}},
        {"MCSL", {"0"}},                           {"MCSH", {"8191"}},            {"MCST", {"655.35S", "0.01"}},
        {"AUO2", {"1"}},                           {"GPIN", {"8"}},
    };
    return values;
}

} // namespace

TEST(ConfigDevice, EveryValueThePagesCanSendIsTaken)
{
    for (const Model& m : kModels) {
        SCOPED_TRACE(m.name);
        const sim::DeviceSpec spec = sim::DeviceSpec::ForModel(m.code);
        sim::DeviceConfig device(spec.Traits());
        CDeviceFacts facts = FactsOf(spec);
        Table table = FreshTable();
        const bool tq4Board = CCommandFilter::IsTq4BoardVariant(m.code, facts.bExtendedGainOption != 0, spec.boardConfig);
        int tried = 0;
        // A command the model takes (the request builder's filter) must be
        // accepted as it is and as the shortened form of a long text.
        auto expectTaken = [&](const std::string& key, const std::string& value) {
            const std::string item = key + "=" + value + ";";
            if (CCommandFilter::RemoveUnsupportedCommands(item, spec.kb7, m.code, tq4Board).empty())
                return;
            for (const std::string& text : {item, ConfigSend::ShortenConfigText(item)}) {
                const auto r = device.Apply(CStringFormatter::ToUpper(text));
                EXPECT_EQ(r.ack, 0) << text;
                EXPECT_TRUE(r.rejected.empty()) << text;
            }
            ++tried;
        };
        for (bool clock80 : {false, true}) {
            facts.bConfig80MHz = clock80;
            for (int page = PAGE_FILE; page <= PAGE_MISC; ++page) {
                // A page whose button is off for the model edits nothing.
                if (!PageRules::PageButtonEnabled(page, true, m.code))
                    continue;
                const CPageLayout layout = PageRules::Layout(page, facts);
                for (const CPageRow& row : layout.rows) {
                    for (const std::string& item : row.items) {
                        if (item.find('#') == std::string::npos && row.strKey != "RESC")
                            expectTaken(row.strKey, item);
                    }
                }
                for (const std::string& range : layout.inputRanges)
                    expectTaken("GAIA", PageRules::GaiaOfInputRange(range == "10V" ? 1 : 0));
                for (const std::string& gate : layout.secondGate)
                    expectTaken("PURE", gate);
            }
        }
        for (const auto& [key, values] : EditValues()) {
            if (!PageRules::PageButtonEnabled(At(table, key).nPage, true, m.code))
                continue;
            for (const char* v : values)
                expectTaken(key, v);
        }
        expectTaken("HVSE", PageRules::HighVoltageLimits(facts).find("5000V") != std::string::npos ? "-5000" : "-1");
        // The gains at both ends of the model's ranges: the gain stepping's
        // totals, the fine gain as its edit takes it, a total with its unit.
        const int type = CGainRange::GainTypeFor(m.code, facts.bExtendedGainOption != 0, facts.bTQ4XOption != 0);
        for (double g : {CGainRange::GetMinGain(type), CGainRange::GetMaxGain(type)})
            expectTaken("GAIN", CStringFormatter::Format("%.3f", g));
        expectTaken("GAIN", CStringFormatter::Format("%.3fx", CGainRange::GetMinGain(type) + 1));
        double fineMin = 0;
        double fineMax = 0;
        PageRules::FineGainLimits(m.code, fineMin, fineMax);
        for (double g : {fineMin, fineMax})
            expectTaken("GAIF", CStringFormatter::Format("%.3f", g));
        // The reset goes last: it puts every setting back.
        expectTaken("RESC", "OFF");
        expectTaken("RESC", "ON");
        EXPECT_GT(tried, 60);

        // The SCA commands, as a part of a configuration.
        if (m.code != MODEL_ORVELD) {
            CScaSettings sca;
            CScaConfig().SetDefaults(sca, 8192);
            sca.strOutput[1] = "HIGH";
            sca.strOutput[2] = "LOW";
            sca.strPulseWidth = "1000";
            const auto r = device.Apply(CScaConfig().BuildCommands(sca));
            EXPECT_EQ(r.ack, 0);
            EXPECT_EQ(device.Readback("SCAI=3;SCAO=?;SCAW=?;"), "SCAI=3;SCAO=LOW;SCAW=1000;");
        }
    }
}

namespace {

// The program's side of a UDP link to the simulated device, small and
// blocking: requests framed by the request builder, replies reassembled from
// datagrams. It drives the send queue as the main window does.
class UdpDevice : public IConfigPartLink {
public:
    UdpDevice(std::uint32_t address, std::uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        m_to.sin_family = AF_INET;
        m_to.sin_addr.s_addr = address; // already in network order
        m_to.sin_port = htons(port);
    }
    ~UdpDevice() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void Attach(CConfigSendQueue& queue) { m_queue = &queue; }

    bool SendConfigPart(const ConfigPart& part) override
    {
        sentParts.push_back(part);
        return Send(PID_REQ_CONFIG_TEXT, CStringFormatter::ToUpper(part.text));
    }
    void SetAckTimeout(int ms) override { m_timeoutMs = ms; }
    void ConfigPartDone(const ConfigPart&, bool acknowledged) override { answers.push_back(acknowledged); }

    // Receives until the queue has no part in flight, feeding it the
    // acknowledges and the time-outs.
    void RunQueue()
    {
        while (m_queue->Busy()) {
            std::vector<std::uint8_t> packet;
            if (Receive(packet, m_timeoutMs) && packet.size() >= 4 && packet[2] == PID1_RPL_ACK)
                m_queue->OnAcknowledge(packet[3]);
            else if (packet.empty())
                m_queue->OnTimeout();
        }
    }

    // A configuration read-back: the reply's text, "" without one.
    std::string Readback(const std::string& queries)
    {
        if (!Send(PID_REQ_READBACK, queries))
            return {};
        std::vector<std::uint8_t> packet;
        if (!Receive(packet, 2000) || packet.size() < 8 || packet[2] != PID_RPL_CONFIG_READBACK.pid1)
            return {};
        return std::string(packet.begin() + 6, packet.end() - 2);
    }

    std::vector<ConfigPart> sentParts;
    std::vector<bool> answers;

private:
    bool Send(const DppPid& pid, const std::string& text)
    {
        PACKET_OUT out;
        out.PID1 = pid.pid1;
        out.PID2 = pid.pid2;
        out.LEN = static_cast<WORD>(text.size());
        if (!CDppPacketBuilder::CopyCommandText(out.DATA, text, static_cast<int>(text.size())) && !text.empty())
            return false;
        std::vector<std::uint8_t> bytes(text.size() + 8);
        if (!CDppPacketBuilder::BuildPacket(out, bytes.data()))
            return false;
        return ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&m_to), sizeof m_to) ==
               static_cast<ssize_t>(bytes.size());
    }

    // One whole reply packet (datagrams joined), or false after timeoutMs.
    bool Receive(std::vector<std::uint8_t>& packet, int timeoutMs)
    {
        packet.clear();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd p{m_fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
                return false;
            std::uint8_t buf[2048];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                continue;
            packet.insert(packet.end(), buf, buf + n);
            if (packet.size() >= 6 && packet.size() >= static_cast<std::size_t>(packet[4] * 256 + packet[5]) + 8)
                return true;
        }
    }

    int m_fd = -1;
    sockaddr_in m_to{};
    CConfigSendQueue* m_queue = nullptr;
    int m_timeoutMs = 0;
};

class ConfigOverUdp : public ::testing::Test {
protected:
    void Start(int model, const std::string& fault = "")
    {
        sim::SimOptions o;
        o.model = model;
        address = testsupport::OwnLoopback(7);
        o.udp = {platform::UdpAddressText(address) + ":0"};
        o.fault = fault;
        device = std::make_unique<sim::Simulator>(o);
        std::string error;
        ASSERT_TRUE(device->Start(error)) << error;
        link = std::make_unique<UdpDevice>(address, device->Udp(0)->Port());
        queue = std::make_unique<CConfigSendQueue>(*link, 300);
        link->Attach(*queue);
        spec = sim::DeviceSpec::ForModel(model);
        facts = FactsOf(spec);
    }

    // The device's whole configuration read into the table, as the window's
    // read-back does (through the same take-over), and loaded into the pages.
    void ReadIntoTable()
    {
        const bool tq4Board = CCommandFilter::IsTq4BoardVariant(spec.model, facts.bExtendedGainOption != 0, spec.boardConfig);
        const std::string text = link->Readback(CCommandFilter::GetReadbackCommands(spec.model, spec.kb7, tq4Board));
        ASSERT_FALSE(text.empty());
        HardwareReadback::TakeOver(table, text, facts.bConfig80MHz);
        PageModel::LoadAllPages(table, facts);
    }

    SendContext Context() const
    {
        SendContext c;
        c.nModel = spec.model;
        c.bBoard = spec.kb7;
        c.bExtendedGainOption = facts.bExtendedGainOption != 0;
        c.byBoardConfig = spec.boardConfig;
        return c;
    }

    // The texts of the configuration requests the device logged, in order.
    std::vector<std::string> LoggedConfigTexts() const
    {
        std::vector<std::string> texts;
        for (const std::string& line : device->Log().Lines()) {
            const std::size_t at = line.find("REQ_CONFIG_TEXT \"");
            if (at != std::string::npos && line.find(" fault") == std::string::npos)
                texts.push_back(line.substr(at + 17, line.size() - at - 18));
        }
        return texts;
    }

    std::uint32_t address = 0;
    std::unique_ptr<sim::Simulator> device;
    std::unique_ptr<UdpDevice> link;
    std::unique_ptr<CConfigSendQueue> queue;
    sim::DeviceSpec spec;
    CDeviceFacts facts;
    Table table = FreshTable();
};

} // namespace

// Read back, send back unchanged, read back again: the same configuration,
// for every model.
TEST_F(ConfigOverUdp, AConfigurationReadAndSentBackIsUnchanged)
{
    for (const Model& m : kModels) {
        SCOPED_TRACE(m.name);
        Start(m.code);
        ReadIntoTable();
        Table before = table;
        std::vector<std::string> dropped;
        const std::vector<ConfigPart> plan =
            ConfigSend::PlanConfigurationSend(table, CScaSettings(), Context(), dropped);
        ASSERT_FALSE(plan.empty());
        EXPECT_TRUE(dropped.empty());
        EXPECT_TRUE(queue->Enqueue(plan));
        link->RunQueue();
        EXPECT_EQ(queue->Acknowledged(), static_cast<int>(plan.size()));
        EXPECT_EQ(queue->TimedOut(), 0);
        EXPECT_EQ(device->Log().CountRequests("REQ_CONFIG_TEXT"), static_cast<int>(plan.size()));

        table = FreshTable();
        ReadIntoTable();
        for (int i = 0; i < DPP_PARAM_COUNT; ++i)
            EXPECT_EQ(table[static_cast<std::size_t>(i)].strValue, before[static_cast<std::size_t>(i)].strValue)
                << kCommandKeys[static_cast<std::size_t>(i)];
        device.reset();
    }
}

// Edits on the pages reach the device with exactly their commands; a text
// too long for one request goes in parts, first in first out, each after the
// previous one's acknowledge, and the SCA commands come last.
TEST_F(ConfigOverUdp, EditsReachTheDeviceInOrderAndInParts)
{
    Start(MODEL_TQ4);
    ReadIntoTable();
    At(table, "TPEA").strEditText = "6.4";
    PageModel::StoreComboChoice(At(table, "MCAC"), PageRules::TemplateItems("MCAC"), 4);
    // Long comments of the values would not fit one request: long values do.
    At(table, "PRET").strEditText = std::string(200, '1');
    At(table, "PRER").strEditText = std::string(200, '2');
    PageModel::StoreComboChoice(At(table, "PRET"), {"#######.#", "OFF"}, 0);
    PageModel::StoreComboChoice(At(table, "PRER"), {"#######.##", "OFF"}, 0);

    CScaSettings sca;
    CScaConfig().SetDefaults(sca, 8192);
    sca.strOutput[0] = "HIGH";
    SendContext ctx = Context();
    ctx.bScaEnabled = true;
    std::vector<std::string> dropped;
    const std::vector<ConfigPart> plan = ConfigSend::PlanConfigurationSend(table, sca, ctx, dropped);
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_TRUE(plan[0].bFull && plan[1].bFull && !plan[2].bFull);
    EXPECT_TRUE(queue->Enqueue(plan));
    link->RunQueue();

    const std::vector<std::string> logged = LoggedConfigTexts();
    ASSERT_EQ(logged.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(logged[i], CStringFormatter::ToUpper(plan[i].text)) << i;
    EXPECT_LE(logged[0].size(), 512u);
    EXPECT_NE(logged[0].find("TPEA=6.4"), std::string::npos);
    EXPECT_NE(logged[0].find("MCAC=4096;"), std::string::npos);
    EXPECT_EQ(link->answers, (std::vector<bool>{true, true, true}));
    // The device rejected the over-long presets (its own limits) and took the
    // rest of both parts.
    EXPECT_EQ(link->Readback("TPEA=?;MCAC=?;SCAI=1;SCAO=?;"), "TPEA=6.400;MCAC=4096;SCAI=1;SCAO=HIGH;");
}

// A part whose acknowledge never comes is given up after its time-out; the
// next part still goes.
TEST_F(ConfigOverUdp, APartWithoutAnAcknowledgeTimesOutAndTheNextGoes)
{
    Start(MODEL_VN2, "drop@CONFIG_TEXT=1");
    ASSERT_TRUE(queue->Enqueue({{"TPEA=3.2;", true}, {"MCAC=2048;", true}}));
    link->RunQueue();
    EXPECT_EQ(link->answers, (std::vector<bool>{false, true}));
    EXPECT_EQ(LoggedConfigTexts(), (std::vector<std::string>{"TPEA=3.2;", "MCAC=2048;"}));
    EXPECT_EQ(link->Readback("TPEA=?;MCAC=?;"), "TPEA=3.200;MCAC=2048;");
}
