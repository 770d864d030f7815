/*
 * Turns the argument list into a SimOptions in a single pass. Each option is checked against the
 * known names, given its value from "--opt=value" or from the next argument, and checked by a
 * helper. Those helpers are the local unsigned parser, ParseDouble, ParseVersion, ModelFromName,
 * FaultPlan::Parse and the DeviceBehaviour parsers. Everything is built in a local copy that
 * reaches the caller only after every argument has passed. That copy also receives the default
 * loopback transports when no transport was asked for. Usage holds the matching help text.
 */
#include "sim/SimOptions.h"

#include "sim/DeviceSpec.h"
#include "sim/FaultPlan.h"
#include "sim/Text.h"

#include <cerrno>
#include <cstdlib>

namespace sim {

namespace {

// Accepts only a plain decimal number with nothing after it, no higher than max. For example "42"
// passes, while "42x", "" and "+42" fail, and "5000000" fails against a max of 4000000. On failure
// out keeps its old value.
bool ParseUnsigned(const std::string& text, unsigned long long max, unsigned long long& out)
{
    // strtoull would accept a leading minus and wrap it into a huge value, so any sign is refused
    // before parsing.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char* end = nullptr;
    // errno must be cleared first, because strtoull only sets it on overflow; a stale value would
    // otherwise reject good input.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    // *end is not 0 when text is left over after the digits, and errno is set when the value
    // exceeded unsigned long long.
    if (*end != 0 || errno != 0 || v > max)
        return false;
    out = v;
    return true;
}

} // namespace

// Static text, so the returned pointer stays valid for the whole program; callers print it for
// --help or after a parse error.
const char* SimOptions::Usage()
{
    return "usage: pivlar-devsim [--model NAME] [--serial N] [--firmware X.YY] [--channels N]\n"
           "                     [--rate CPS] [--seed N] [--time-scale F] [--udp ADDR[:PORT]]...\n"
           "                     [--discovery ADDR[:PORT]] [--pty PATH] [--baud N] [--pocket PATH]\n"
           "                     [--log FILE] [--fault SPEC] [--preset-action keep|clear]\n"
           "                     [--asc-delay S|never] [--tune-delay S|never] [--scope-trace KIND]\n"
           "                     [--spectrum-out PATH]\n"
           "\n"
           "A simulated pulse processor for Pivlar.\n"
           "  --model NAME      TQ4, VN2, TQ4G, OrvelD, WK5 or TQ4-X (default TQ4)\n"
           "  --serial N        serial number (further --udp devices count up from it)\n"
           "  --firmware X.YY   firmware version, for example 6.08\n"
           "  --channels N      MCA channels at power-up: 256, 512, ... 8192 (default 1024)\n"
           "  --rate CPS        input count rate (default 5000)\n"
           "  --seed N          seed of the synthetic spectrum's noise (default 1)\n"
           "  --time-scale F    device time runs F times as fast as real time (default 1)\n"
           "  --udp ADDR[:PORT] serve the device on this UDP address (port 10001 by default);\n"
           "                    repeat for more devices on other addresses\n"
           "  --discovery ADDR[:PORT]  answer identity broadcasts here (port 3040 by default)\n"
           "  --pty PATH        serve the serial link on a pseudo-terminal linked at PATH\n"
           "  --baud N          serial line speed the replies are paced at (default 115200)\n"
           "  --pocket PATH     serve the pocket MCA block protocol on a pseudo-terminal at PATH\n"
           "  --log FILE        append a line per request and injected fault to FILE\n"
           "  --fault SPEC      inject faults, e.g. drop=0.1,delay=300ms,noreply=DIAGNOSTIC_DATA,\n"
           "                    corrupt=3,truncate=0.05,duplicate=1,drop@STATUS=2,disconnect=50,\n"
           "                    refuse@READBACK=2:checksum (answer with an error acknowledge)\n"
           "  --preset-action keep|clear  a reached preset keeps \"MCA enabled\" set (default)\n"
           "                    or clears it\n"
           "  --asc-delay S|never  seconds a VN2's sample changer takes to become ready and\n"
           "                    to bring each next sample (default 0 and 1.5), or never ready\n"
           "  --tune-delay S|never  seconds the fast-threshold tuning takes (default 1.5)\n"
           "  --scope-trace KIND  pulse (default), gauss:MEAN:SIGMA, constant:LEVEL,\n"
           "                    bad (first 16 samples 0) or none (no trace ever)\n"
           "  --spectrum-out PATH  when the simulator stops, each device writes its spectrum\n"
           "                    there, one count per line (the second device to PATH.2, ...)\n"
           "Without a transport option: --udp 127.0.0.1:10001 --discovery 127.0.0.1:3040.\n"
           "Prints \"ready\" once everything listens; stops on SIGINT or SIGTERM.\n";
}

// out is assigned only at the very end, so on any error it keeps what the caller had. --help sets
// help but parsing goes on, so a bad option later in the list still fails.
bool SimOptions::Parse(const std::vector<std::string>& args, SimOptions& out, std::string& error)
{
    // Starts from the struct's defaults; each option overwrites only its own fields.
    SimOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string opt = args[i];
        std::string value;
        bool hasValue = false;
        const auto eq = opt.find('=');
        // Only "--" options are split at '='. "--rate=300" becomes opt "--rate" with value "300",
        // while "-h=1" stays whole and is reported as unknown.
        if (opt.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = opt.substr(eq + 1);
            opt = opt.substr(0, eq);
            hasValue = true;
        }
        // Help takes no value; "--help=x" is split above, and the "x" is ignored.
        if (opt == "--help" || opt == "-h") {
            o.help = true;
            continue;
        }
        // Every option besides help needs a value, so this list is also the set of accepted names.
        static const char* const kValued[] = {"--model", "--serial", "--firmware", "--channels",
                                              "--rate", "--seed", "--time-scale", "--udp",
                                              "--discovery", "--pty", "--baud", "--pocket",
                                              "--log", "--fault", "--preset-action",
                                              "--asc-delay", "--tune-delay", "--scope-trace",
                                              "--spectrum-out"};
        bool known = false;
        for (const char* k : kValued)
            known = known || opt == k;
        if (!known) {
            error = "unknown option: " + args[i];
            return false;
        }
        // Without '=' the next argument is taken as the value whatever it looks like. "--log
        // --udp" logs to a file named "--udp", and a valued option as the last argument is an
        // error.
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                error = opt + " needs a value";
                return false;
            }
            // The index moves past the consumed value, so the loop does not treat it as an option.
            value = args[++i];
        }
        unsigned long long u = 0;
        double d = 0;
        if (opt == "--model") {
            if (!ModelFromName(value, o.model)) {
                error = "unknown model: " + value + " (TQ4, VN2, TQ4G, OrvelD, WK5, TQ4-X)";
                return false;
            }
        } else if (opt == "--serial") {
            // The serial is limited to 0x7FFFFFFF, so it fits the uint32_t field and leaves
            // headroom for the per-device increments Simulator adds.
            if (!ParseUnsigned(value, 0x7FFFFFFFull, u)) {
                error = "bad serial number: " + value;
                return false;
            }
            o.serial = static_cast<std::uint32_t>(u);
            o.serialGiven = true;
        } else if (opt == "--firmware") {
            if (!ParseVersion(value, o.firmware)) {
                error = "bad firmware version: " + value + " (major.minor, each 0..15)";
                return false;
            }
            o.firmwareGiven = true;
        } else if (opt == "--channels") {
            // A max of 8192 bounds the parse first. The list then keeps only the six powers of
            // two, so "1000" and "16384" are both rejected.
            bool ok = ParseUnsigned(value, 8192, u);
            ok = ok && (u == 256 || u == 512 || u == 1024 || u == 2048 || u == 4096 || u == 8192);
            if (!ok) {
                error = "bad channel count: " + value + " (256, 512, 1024, 2048, 4096 or 8192)";
                return false;
            }
            o.channels = static_cast<int>(u);
        } else if (opt == "--rate") {
            // Zero is allowed (no input counts); negatives, non-finite text and rates above 1e8
            // are rejected.
            if (!ParseDouble(value, d) || d < 0 || d > 1e8) {
                error = "bad count rate: " + value;
                return false;
            }
            o.rate = d;
        } else if (opt == "--seed") {
            // ~0ull lets the seed take any 64-bit unsigned value.
            if (!ParseUnsigned(value, ~0ull, u)) {
                error = "bad seed: " + value;
                return false;
            }
            o.seed = u;
        } else if (opt == "--time-scale") {
            // Zero is excluded, unlike rate, and anything above 1e6 is rejected.
            if (!ParseDouble(value, d) || d <= 0 || d > 1e6) {
                error = "bad time scale: " + value;
                return false;
            }
            o.timeScale = d;
        } else if (opt == "--udp") {
            o.udp.push_back(value);
        } else if (opt == "--discovery") {
            o.discovery = value;
        } else if (opt == "--pty") {
            o.pty = value;
        } else if (opt == "--baud") {
            // The baud rate must lie between 1 and 4000000 inclusive.
            if (!ParseUnsigned(value, 4000000, u) || u == 0) {
                error = "bad baud rate: " + value;
                return false;
            }
            o.baud = static_cast<int>(u);
        } else if (opt == "--pocket") {
            o.pocket = value;
        } else if (opt == "--log") {
            o.log = value;
        } else if (opt == "--spectrum-out") {
            o.spectrumOut = value;
        } else if (opt == "--fault") {
            // The spec is parsed into a throwaway plan only to report errors now, with
            // FaultPlan::Parse's own message. The text itself is kept for Simulator::Start to
            // parse again.
            FaultPlan check;
            if (!FaultPlan::Parse(value, check, error))
                return false;
            // Repeated --fault options are joined with commas into a single spec. For example
            // "drop=0.1" then "delay=300ms" gives "drop=0.1,delay=300ms".
            o.fault = o.fault.empty() ? value : o.fault + "," + value;
        } else if (opt == "--asc-delay") {
            if (!o.behaviour.ParseAscDelay(value, error))
                return false;
        } else if (opt == "--tune-delay") {
            if (!o.behaviour.ParseTuneDelay(value, error))
                return false;
        } else if (opt == "--scope-trace") {
            if (!o.behaviour.ParseTrace(value, error))
                return false;
        } else if (opt == "--preset-action") {
            // Only the exact lowercase words are accepted.
            if (value == "keep")
                o.presetClearsEnable = false;
            else if (value == "clear")
                o.presetClearsEnable = true;
            else {
                error = "bad preset action: " + value + " (keep or clear)";
                return false;
            }
        }
    }
    // Defaults apply only when no transport at all was given. "--pty PATH" alone therefore serves
    // no UDP and no discovery.
    if (o.udp.empty() && o.discovery.empty() && o.pty.empty() && o.pocket.empty()) {
        o.udp.push_back("127.0.0.1:10001");
        o.discovery = "127.0.0.1:3040";
    }
    // The only place out is written, reached only after every argument parsed.
    out = o;
    return true;
}

} // namespace sim
