// pivlar-msg: sends window messages to a named window of the local message
// endpoint, or serves a name and prints what arrives. For tests and for
// people scripting the program.
#include "platform/LocalEndpoint.h"
#include "platform/MsgTarget.h"
#include "platform/Startup.h"

#include <QCoreApplication>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Usage() prints this text to stderr. Its exit codes match the ones main and Serve return.
const char* const kUsage =
    "usage:\n"
    "  pivlar-msg find NAME                       exit 0 when a window of that name is served\n"
    "  pivlar-msg send NAME MSG [WPARAM [LPARAM]] send a message and print its result\n"
    "  pivlar-msg post NAME MSG [WPARAM [LPARAM]] post a message\n"
    "  pivlar-msg copydata NAME DWDATA [TEXT [WPARAM]]\n"
    "                                             send WM_COPYDATA with TEXT and its zero byte\n"
    "                                             (no TEXT: an empty block)\n"
    "  --replies (with send or copydata)          also take the replies the handler sends back\n"
    "                                             and print each before the result\n"
    "  pivlar-msg serve NAME [--result N] [--count N] [--reply NAME]\n"
    "                                             serve NAME and print each message that arrives;\n"
    "                                             --reply sends WM_COPYDATA \"reply\" to NAME before\n"
    "                                             answering a sent message\n"
    "MSG is a number (decimal or 0x...) or WM_COMMAND, WM_COPYDATA, WM_USER+N, WM_APP+N.\n"
    "Exit status: 0 done, 1 no such window or refused, 2 usage, 3 name already served.\n";

// Why name cannot be reached, when the reason is on this side.
std::string Unreachable(const std::string& name)
{
    // A reason is added only when EndpointPath gives no path and fills in problem. Otherwise the
    // caller's message ends at the window name.
    std::string problem;
    if (platform::EndpointPath(name, &problem).empty() && !problem.empty())
        return ": " + problem;
    return {};
}

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// Base 0 accepts decimal, 0x hex and a leading-0 octal number. A leading '-' is refused because
// strtoull would otherwise wrap "-1" to the largest value. Trailing text such as "12abc" and
// out-of-range values (errno set) also fail, and out is left unchanged.
bool ParseUnsigned(const std::string& s, std::uint64_t& out)
{
    if (s.empty() || s[0] == '-')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s.c_str(), &end, 0);
    if (errno != 0 || !end || *end != '\0')
        return false;
    out = v;
    return true;
}

// Same rules as ParseUnsigned, but a minus sign is allowed. Overflow past the long long range sets
// errno and fails.
bool ParseSigned(const std::string& s, std::int64_t& out)
{
    if (s.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (errno != 0 || !end || *end != '\0')
        return false;
    out = v;
    return true;
}

// The exact names are tried first, then NAME+N, then a plain number. For example, "WM_USER+5"
// gives 0x0400 + 5 = 0x0405. The check v <= 0xFFFFFFFF - base keeps the sum inside 32 bits.
bool ParseMessage(const std::string& s, UINT& msg)
{
    struct Base {
        const char* name;
        UINT value;
    };
    static const Base bases[] = {{"WM_USER", WM_USER}, {"WM_APP", WM_APP}, {"WM_COMMAND", WM_COMMAND},
                                 {"WM_COPYDATA", WM_COPYDATA}};
    std::uint64_t v = 0;
    for (const auto& b : bases) {
        std::string name = b.name;
        if (s == name) {
            msg = b.value;
            return true;
        }
        if (s.rfind(name + "+", 0) == 0 && ParseUnsigned(s.substr(name.size() + 1), v) && v <= 0xFFFFFFFFu - b.value) {
            msg = b.value + static_cast<UINT>(v);
            return true;
        }
    }
    if (!ParseUnsigned(s, v) || v > 0xFFFFFFFFu)
        return false;
    msg = static_cast<UINT>(v);
    return true;
}

// Bytes as a C-like quoted text, so that zero bytes and binary data show.
std::string Quote(const std::string& bytes)
{
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out + "\"";
}

// Serves as the endpoint's message target. result is what a sent message gets back, remaining
// counts down to exit, and replyTo names the window that gets a WM_COPYDATA before each sent
// message is answered.
class Printer : public platform::MsgTarget {
public:
    LRESULT result = 0;
    long remaining = -1; // messages until exit; -1 = forever
    std::string replyTo;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        const bool sent = platform::InEndpointSend();
        if (msg == WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            // The string is built with the explicit cbData length, so embedded and trailing zero
            // bytes are kept and show up in Quote.
            std::string data(static_cast<const char*>(cds->lpData ? cds->lpData : ""), cds->cbData);
            std::printf("%s msg=0x%04x wParam=%llu dwData=%llu data=%s\n", sent ? "sent" : "posted", msg,
                        static_cast<unsigned long long>(wParam), static_cast<unsigned long long>(cds->dwData),
                        Quote(data).c_str());
        } else {
            std::printf("%s msg=0x%04x wParam=%llu lParam=%lld\n", sent ? "sent" : "posted", msg,
                        static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
        }
        std::fflush(stdout);
        if (sent && !replyTo.empty()) {
            LRESULT r = 0;
            // The length 6 includes the terminating zero byte, matching how copydata sends TEXT.
            std::string reply("reply", 6);
            // The reply is sent while this sent message is still being handled, so its sender can
            // receive the reply before the result (the --replies mode).
            bool ok = platform::SendRemoteCopyData(replyTo, 0, msg, reply, r);
            std::printf("replied to %s: %s\n", replyTo.c_str(), ok ? "delivered" : "failed");
            std::fflush(stdout);
        }
        // A remaining of -1 never counts down. At zero, quit is queued with a zero-delay timer, so
        // this handler still returns its result before the event loop stops.
        if (remaining > 0 && --remaining == 0)
            QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        return sent ? result : 0;
    }
};

// args[0] is the name to serve and the rest are options, each taking the next argument. --count
// must be positive, and any unknown or incomplete option gives exit 2.
int Serve(const std::vector<std::string>& args)
{
    if (args.empty())
        return Usage();
    Printer printer;
    std::string name = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::int64_t v = 0;
        if (args[i] == "--result" && i + 1 < args.size() && ParseSigned(args[i + 1], v)) {
            printer.result = v;
            ++i;
        } else if (args[i] == "--count" && i + 1 < args.size() && ParseSigned(args[i + 1], v) && v > 0) {
            printer.remaining = static_cast<long>(v);
            ++i;
        } else if (args[i] == "--reply" && i + 1 < args.size()) {
            printer.replyTo = args[++i];
        } else {
            return Usage();
        }
    }
    // The filter accepts every message and wParam, so everything that arrives reaches the Printer.
    platform::LocalEndpoint endpoint(name, &printer, [](UINT, WPARAM) { return true; });
    switch (endpoint.Listen()) {
    case platform::LocalEndpoint::ListenResult::Listening:
        break;
    case platform::LocalEndpoint::ListenResult::NameTaken:
        std::fprintf(stderr, "pivlar-msg: %s is already served by another program\n", name.c_str());
        return 3;
    case platform::LocalEndpoint::ListenResult::Failed:
        std::fprintf(stderr, "pivlar-msg: cannot serve %s: %s\n", name.c_str(), endpoint.FailureReason().c_str());
        return 1;
    }
    // "listening" is printed and flushed only after Listen succeeds, so a script reading stdout
    // can wait for this line before sending.
    std::printf("listening %s\n", name.c_str());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

// Sends m and prints the replies and the result; the exit status.
int SendForReplies(const std::string& name, const platform::EndpointMessage& m)
{
    LRESULT result = 0;
    std::vector<platform::EndpointMessage> replies;
    if (!platform::SendRemoteForReplies(name, m, result, replies)) {
        std::fprintf(stderr, "pivlar-msg: no answer from %s%s\n", name.c_str(), Unreachable(name).c_str());
        return 1;
    }
    // Replies are printed in the order received, all before the result line.
    for (const auto& r : replies)
        std::printf("reply msg=0x%04x wParam=%llu dwData=%llu data=%s\n", r.msg,
                    static_cast<unsigned long long>(r.wParam), static_cast<unsigned long long>(r.dwData),
                    Quote(r.data).c_str());
    std::printf("result %lld\n", static_cast<long long>(result));
    return 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    platform::InitProcessLocale();
    std::vector<std::string> args(argv + 1, argv + argc);
    bool wantReplies = false;
    // --replies is recognised only as the word straight after send or copydata. Removing it keeps
    // NAME at args[1] for the checks below.
    if (args.size() > 1 && args[1] == "--replies" && (args[0] == "send" || args[0] == "copydata")) {
        wantReplies = true;
        args.erase(args.begin() + 1);
    }
    if (args.size() < 2)
        return Usage();
    const std::string verb = args[0];
    const std::string name = args[1];
    std::vector<std::string> rest(args.begin() + 2, args.end());

    if (verb == "serve") {
        // Serve gets the arguments from NAME on, so its options follow the name.
        std::vector<std::string> serveArgs(args.begin() + 1, args.end());
        return Serve(serveArgs);
    }
    if (verb == "find") {
        if (!rest.empty())
            return Usage();
        bool found = platform::FindWindow(name);
        std::printf("%s\n", found ? "found" : "not found");
        return found ? 0 : 1;
    }
    if (verb == "send" || verb == "post") {
        UINT msg = 0;
        std::uint64_t w = 0;
        std::int64_t l = 0;
        // Send and post take MSG [WPARAM [LPARAM]]. WPARAM must be unsigned and LPARAM may be
        // negative, and any parse failure gives usage and exit 2.
        if (rest.empty() || rest.size() > 3 || !ParseMessage(rest[0], msg) ||
            (rest.size() > 1 && !ParseUnsigned(rest[1], w)) || (rest.size() > 2 && !ParseSigned(rest[2], l)))
            return Usage();
        // A bare number cannot carry the data block, so WM_COPYDATA is sent only through the
        // copydata verb, which builds that block.
        if (msg == WM_COPYDATA) {
            std::fprintf(stderr, "pivlar-msg: use copydata for WM_COPYDATA\n");
            return 2;
        }
        if (verb == "post") {
            if (!platform::PostRemoteMessage(name, msg, w, l)) {
                std::fprintf(stderr, "pivlar-msg: no window %s%s\n", name.c_str(), Unreachable(name).c_str());
                return 1;
            }
            std::printf("posted\n");
            return 0;
        }
        if (wantReplies) {
            platform::EndpointMessage m;
            m.msg = msg;
            m.wParam = w;
            m.lParam = l;
            return SendForReplies(name, m);
        }
        LRESULT result = 0;
        if (!platform::SendRemoteMessage(name, msg, w, l, result)) {
            std::fprintf(stderr, "pivlar-msg: no answer from %s%s\n", name.c_str(), Unreachable(name).c_str());
            return 1;
        }
        std::printf("result %lld\n", static_cast<long long>(result));
        return 0;
    }
    if (verb == "copydata") {
        std::uint64_t dw = 0, w = 0;
        // The arguments are DWDATA, then an optional TEXT, then an optional WPARAM; WPARAM can
        // only be given after TEXT.
        if (rest.empty() || rest.size() > 3 || !ParseUnsigned(rest[0], dw) ||
            (rest.size() > 2 && !ParseUnsigned(rest[2], w)))
            return Usage();
        std::string bytes;
        if (rest.size() > 1) {
            bytes = rest[1];
            // The zero byte is appended only when TEXT is given. "hi" therefore sends 3 bytes,
            // while no TEXT sends an empty block.
            bytes.push_back('\0');
        }
        if (wantReplies) {
            platform::EndpointMessage m;
            m.msg = WM_COPYDATA;
            m.wParam = w;
            m.dwData = dw;
            m.data = bytes;
            return SendForReplies(name, m);
        }
        LRESULT result = 0;
        if (!platform::SendRemoteCopyData(name, w, dw, bytes, result)) {
            std::fprintf(stderr, "pivlar-msg: no answer from %s%s\n", name.c_str(), Unreachable(name).c_str());
            return 1;
        }
        std::printf("result %lld\n", static_cast<long long>(result));
        return 0;
    }
    return Usage();
}
