/*
 * Parses a comma-separated fault specification into an ordered list of rules. It then answers the
 * transport's questions about each request: whether it is lost on the way in (LosesRequest),
 * refused with an acknowledge code (RefusesRequest), or which reply faults fire (Decide). Apply
 * then reshapes the reply bytes as the decision says. A rule fires either by a probability drawn
 * from one seeded generator, or for its first `count` matches tracked by the rule's own `used`
 * counter, so the plan changes as requests pass. Request names and PID text go through
 * NormaliseKind before being matched against filters that Parse normalised the same way.
 */
#include "sim/FaultPlan.h"

#include "device/DppConstants.h"
#include "sim/DeviceModel.h"
#include "sim/Text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

// "0.1", "10%" -> probability; "3" -> count. False when neither.
bool ParseAmount(const std::string& text, FaultPlan::Rule& rule)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod skips leading blanks and reads exponents; `end` marks where the number stops, and the
    // text left after it decides the form.
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str())
        return false;
    const std::string rest = end;
    // "10%" gives v 10 and rest "%", so probability 0.1; "150%" fails.
    if (rest == "%") {
        if (v < 0 || v > 100)
            return false;
        rule.probability = v / 100.0;
        return true;
    }
    if (!rest.empty())
        return false;
    // A point or exponent makes a probability, so "1.0" means every time while "1" means a count
    // of one; "0.1" gives probability 0.1.
    if (text.find_first_of(".eE") != std::string::npos) {
        if (v < 0 || v > 1)
            return false;
        rule.probability = v;
        return true;
    }
    // Only whole, non-negative counts: "3" sets count 3 and leaves probability at -1, which makes
    // Fires use the count.
    if (v < 0 || v != std::floor(v))
        return false;
    rule.count = static_cast<long>(v);
    return true;
}

// Reads a non-negative time in ms (the default) or s and stores it as whole milliseconds, at most
// an hour: "2s" gives 2000, "1.5" rounds to 2, "3601s" fails.
bool ParseDuration(const std::string& text, int& ms)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || v < 0)
        return false;
    // The unit must follow the number directly; "2 s" leaves " s" and fails.
    const std::string unit = end;
    double factor = 1;
    if (unit.empty() || unit == "ms") factor = 1;
    else if (unit == "s") factor = 1000;
    else return false;
    const double total = v * factor;
    if (total > 3600e3)
        return false;
    ms = static_cast<int>(std::lround(total));
    return true;
}

// "checksum" or "4" -> the acknowledge code; false when neither.
bool ParseAckCode(const std::string& text, std::uint8_t& code)
{
    static const struct {
        const char* name;
        std::uint8_t code;
    } kNames[] = {{"SYNC", DPP_ACK_SYNC_ERROR},          {"PID", DPP_ACK_PID_ERROR},
                  {"LENGTH", DPP_ACK_LEN_ERROR},         {"CHECKSUM", DPP_ACK_CHECKSUM_ERROR},
                  {"PARAMETER", DPP_ACK_BAD_PARAMETER},  {"UNKNOWN", DPP_ACK_UNRECOGNIZED_COMMAND}};
    // Names are trimmed and upper-cased before the lookup, so " checksum" matches CHECKSUM.
    const std::string name = Upper(Trim(text));
    for (const auto& n : kNames)
        if (name == n.name) {
            code = n.code;
            return true;
        }
    // Any other code from 1 to 255 is accepted by number, including codes not in the table; 0 is
    // rejected, which keeps 0 free as RefusesRequest's "carried out".
    char* end = nullptr;
    const long v = std::strtol(name.c_str(), &end, 10);
    if (name.empty() || *end != 0 || v <= 0 || v > 255)
        return false;
    code = static_cast<std::uint8_t>(v);
    return true;
}

// A normalised PID pair ("01/01").
bool IsFaultPidPair(const std::string& kind)
{
    // Exactly two hex digits, a slash and two hex digits, the form NormaliseKind produces; "1/1"
    // passes only after normalising to "01/01".
    return kind.size() == 5 && kind[2] == '/' && std::isxdigit(static_cast<unsigned char>(kind[0]))
           && std::isxdigit(static_cast<unsigned char>(kind[1])) && std::isxdigit(static_cast<unsigned char>(kind[3]))
           && std::isxdigit(static_cast<unsigned char>(kind[4]));
}

// Whether a normalised kind names requests as the simulator names them when
// it decides their faults: by the device's name for them (the families
// "CONFIG_TEXT" and "READBACK" for their kinds, which share a PID pair), or
// by a transport's own name for what it serves. A name it never gives
// (READBACK_FULL, a misspelling) would select nothing.
bool IsFaultRequestKind(const std::string& kind)
{
    for (const char* transportName : {"NETFINDER_BROADCAST", "POCKET_BLOCK", "BAD_REQUEST", "UNKNOWN"})
        if (kind == transportName)
            return true;
    // For every table row a sample request is built and named by DeviceModel, so a kind is
    // accepted when RequestName gives it for some row. Raw-data rows are skipped; fixed-word rows
    // carry their word high byte first, so a name that depends on the word comes out right.
    for (const auto& row : DPP_REQUEST_TABLE) {
        if (row.data == DPP_DATA_RAW)
            continue;
        Packet request{row.pid.pid1, row.pid.pid2, {}};
        if (row.data == DPP_DATA_FIXED_WORD)
            request.data = {static_cast<std::uint8_t>(row.word >> 8), static_cast<std::uint8_t>(row.word & 0xFF)};
        if (FaultPlan::NormaliseKind(DeviceModel::RequestName(request)) == kind)
            return true;
    }
    // A packet of the auxiliary output's PID pair with another word.
    return FaultPlan::NormaliseKind(DeviceModel::RequestName(Packet{PID_REQ_AUX_OUTPUT.pid1, PID_REQ_AUX_OUTPUT.pid2, {}}))
           == kind;
}

} // namespace

// Only the source is locked; the new plan gets its own fresh mutex. The rules' `used` counters and
// the generator state are copied, so the copy carries on from the same point independently.
FaultPlan::FaultPlan(const FaultPlan& other)
{
    std::lock_guard<std::mutex> lock(other.m_mutex);
    m_rules = other.m_rules;
    m_rng = other.m_rng;
}

FaultPlan& FaultPlan::operator=(const FaultPlan& other)
{
    if (this != &other) {
        // scoped_lock takes both mutexes without deadlock when two threads assign in opposite
        // directions; self-assignment is excluded first because locking one mutex twice would
        // deadlock.
        std::scoped_lock lock(m_mutex, other.m_mutex);
        m_rules = other.m_rules;
        m_rng = other.m_rng;
    }
    return *this;
}

std::string FaultPlan::NormaliseKind(const std::string& name)
{
    // Trims, upper-cases and drops a leading "REQ_", so " req_status" becomes "STATUS".
    std::string n = Upper(Trim(name));
    if (n.compare(0, 4, "REQ_") == 0)
        n.erase(0, 4);
    // A PID pair may be written "0x01/0x01" or "1/1".
    const auto slash = n.find('/');
    if (slash != std::string::npos) {
        char* e1 = nullptr;
        char* e2 = nullptr;
        const std::string a = n.substr(0, slash), b = n.substr(slash + 1);
        // Both halves are read as hex: "0x01/0x1" and "1/1" both become "01/01". Text such as
        // "A/ZZ" fails the end checks and comes back only upper-cased.
        const long p1 = std::strtol(a.c_str(), &e1, 16);
        const long p2 = std::strtol(b.c_str(), &e2, 16);
        if (*e1 == 0 && *e2 == 0 && !a.empty() && !b.empty() && p1 >= 0 && p1 < 256 && p2 >= 0 &&
            p2 < 256) {
            // The longest result, "FF/FF" with its terminator, needs six bytes.
            char buf[8];
            std::snprintf(buf, sizeof buf, "%02lX/%02lX", p1, p2);
            return buf;
        }
    }
    return n;
}

bool FaultPlan::Parse(const std::string& spec, FaultPlan& out, std::string& error)
{
    // Items are built into a local plan and `out` is assigned only after every item has parsed, so
    // a failed parse does not touch `out`.
    FaultPlan plan;
    std::size_t pos = 0;
    // The `<=` lets the loop reach the piece after the last comma; empty pieces, as in
    // "drop=1,,corrupt=2" or a trailing comma, are skipped.
    while (pos <= spec.size()) {
        std::size_t comma = spec.find(',', pos);
        if (comma == std::string::npos)
            comma = spec.size();
        const std::string item = Trim(spec.substr(pos, comma - pos));
        pos = comma + 1;
        if (item.empty()) {
            if (comma >= spec.size())
                break;
            continue;
        }
        const auto eq = item.find('=');
        if (eq == std::string::npos) {
            error = "fault item without '=': " + item;
            return false;
        }
        std::string name = Trim(item.substr(0, eq));
        const std::string value = Trim(item.substr(eq + 1));
        Rule rule;
        // "drop@status=0.1" gives filter "STATUS" and name "drop"; a bare "drop@=1" fails on the
        // empty filter.
        const auto at = name.find('@');
        if (at != std::string::npos) {
            rule.filter = NormaliseKind(name.substr(at + 1));
            name = Trim(name.substr(0, at));
            if (rule.filter.empty()) {
                error = "empty request kind in: " + item;
                return false;
            }
        }
        name = Upper(name);
        bool ok = false;
        if (name == "DROP" || name == "CORRUPT" || name == "TRUNCATE" || name == "DUPLICATE" || name == "LOSE") {
            rule.kind = name == "DROP" ? Kind::Drop
                        : name == "CORRUPT" ? Kind::Corrupt
                        : name == "TRUNCATE" ? Kind::Truncate
                        : name == "LOSE" ? Kind::Lose
                                             : Kind::Duplicate;
            ok = ParseAmount(value, rule);
        } else if (name == "DELAY") {
            rule.kind = Kind::Delay;
            // A delay always fires on matching requests; its value is only a duration.
            rule.probability = 1.0;
            ok = ParseDuration(value, rule.delayMs);
        } else if (name == "NOREPLY") {
            rule.kind = Kind::NoReply;
            // With "@kind" the value is an amount; without it the value is the kind and the rule
            // always fires: "noreply=REQ_STATUS" gives filter "STATUS" and probability 1.
            if (!rule.filter.empty()) {
                ok = ParseAmount(value, rule);
            } else {
                rule.filter = NormaliseKind(value);
                rule.probability = 1.0;
                ok = !rule.filter.empty();
            }
        } else if (name == "REFUSE") {
            rule.kind = Kind::Refuse;
            // "2:checksum" gives count 2 before the colon and the code after it; a value without a
            // colon fails.
            const auto colon = value.find(':');
            ok = colon != std::string::npos && ParseAmount(Trim(value.substr(0, colon)), rule)
                 && ParseAckCode(value.substr(colon + 1), rule.ackCode);
        } else if (name == "DISCONNECT") {
            rule.kind = Kind::Disconnect;
            // Only a whole count above zero is accepted: "5" gives count 5, while "0.5" sets a
            // probability and fails, as does "0".
            ok = ParseAmount(value, rule) && rule.probability < 0 && rule.count > 0;
        } else {
            error = "unknown fault '" + name
                    + "' (drop, corrupt, truncate, duplicate, delay, noreply, disconnect, lose, refuse)";
            return false;
        }
        if (!ok) {
            error = "bad value in fault item: " + item;
            return false;
        }
        // A PID pair is accepted by its shape alone; a name must be one the simulator gives.
        if (!rule.filter.empty() && !IsFaultPidPair(rule.filter) && !IsFaultRequestKind(rule.filter)) {
            error = "unknown request kind '" + rule.filter + "' in fault item: " + item
                    + " (a request's name such as STATUS or READBACK, or its PID pair such as 01/01)";
            return false;
        }
        // Rules keep the spec's order, which Decide follows and in which RefusesRequest takes the
        // first refuse that fires.
        plan.m_rules.push_back(rule);
        if (comma >= spec.size())
            break;
    }
    out = plan;
    return true;
}

void FaultPlan::Seed(std::uint64_t seed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reseeding repeats the random choices for the same sequence of requests, but count rules keep
    // their `used` counters.
    m_rng.seed(seed);
}

// The caller holds m_mutex. Each call of a probability rule uses one draw from the shared
// generator whether or not it fires; probability 0 never fires and 1 always does, since the draw
// is below 1. A count rule of 3 fires on its first three matches and never again.
bool FaultPlan::Fires(Rule& rule)
{
    if (rule.probability >= 0) {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        return u(m_rng) < rule.probability;
    }
    if (rule.used < rule.count) {
        ++rule.used;
        return true;
    }
    return false;
}

FaultPlan::Decision FaultPlan::Decide(const std::string& requestName, const std::string& pidText,
                                      long requestsOnLink)
{
    // Every rule is visited and all that fire are merged; delays add up, so rules of 300ms and 2s
    // give 2300 ms.
    std::lock_guard<std::mutex> lock(m_mutex);
    Decision d;
    const std::string name = NormaliseKind(requestName);
    const std::string pid = NormaliseKind(pidText);
    for (Rule& rule : m_rules) {
        // Disconnect ignores the filter and does not use Fires: with "disconnect=5" it fires only
        // on the request whose link count equals 5, which includes the current request.
        if (rule.kind == Kind::Disconnect) {
            if (requestsOnLink == rule.count) {
                d.disconnect = true;
                d.applied.push_back("disconnect after " + std::to_string(rule.count));
            }
            continue;
        }
        // Lose and refuse are left to their own methods, so Decide spends neither their counts nor
        // their draws.
        if (rule.kind == Kind::Lose || rule.kind == Kind::Refuse)
            continue;
        // A filter matches either the normalised request name or the normalised PID text.
        if (!rule.filter.empty() && rule.filter != name && rule.filter != pid)
            continue;
        if (!Fires(rule))
            continue;
        switch (rule.kind) {
        case Kind::Drop: d.drop = true; d.applied.push_back("drop"); break;
        case Kind::Corrupt: d.corrupt = true; d.applied.push_back("corrupt"); break;
        case Kind::Truncate: d.truncate = true; d.applied.push_back("truncate"); break;
        case Kind::Duplicate: d.duplicate = true; d.applied.push_back("duplicate"); break;
        case Kind::NoReply: d.noReply = true; d.applied.push_back("noreply"); break;
        case Kind::Delay:
            d.delayMs += rule.delayMs;
            d.applied.push_back("delay " + std::to_string(rule.delayMs) + "ms");
            break;
        // These kinds were skipped above; the cases keep the switch covering every enumerator.
        case Kind::Disconnect:
        case Kind::Lose:
        case Kind::Refuse: break;
        }
    }
    return d;
}

bool FaultPlan::LosesRequest(const std::string& requestName, const std::string& pidText)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string name = NormaliseKind(requestName);
    const std::string pid = NormaliseKind(pidText);
    bool lost = false;
    // Fires is called before `lost` is tested, so every matching lose rule spends its count or
    // draw even when an earlier rule has already lost the request.
    for (Rule& rule : m_rules)
        if (rule.kind == Kind::Lose && (rule.filter.empty() || rule.filter == name || rule.filter == pid))
            lost = Fires(rule) || lost;
    return lost;
}

std::uint8_t FaultPlan::RefusesRequest(const std::string& requestName, const std::string& pidText)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string name = NormaliseKind(requestName);
    const std::string pid = NormaliseKind(pidText);
    // The first refuse rule in spec order that fires wins; later rules are not evaluated and keep
    // their counts.
    for (Rule& rule : m_rules)
        if (rule.kind == Kind::Refuse && (rule.filter.empty() || rule.filter == name || rule.filter == pid)
            && Fires(rule))
            return rule.ackCode;
    return 0;
}

std::vector<std::vector<std::uint8_t>> FaultPlan::Apply(const Decision& d,
                                                        const std::vector<std::uint8_t>& reply)
{
    std::vector<std::vector<std::uint8_t>> out;
    // Drop and noreply both send nothing.
    if (d.noReply || d.drop)
        return out;
    std::vector<std::uint8_t> bytes = reply;
    if (d.corrupt && bytes.size() > DPP_HEADER_SIZE) {
        // Damage a byte after the header: the frame still reads as a packet of
        // the announced length, and its checksum test fails.
        std::lock_guard<std::mutex> lock(m_mutex);
        std::uniform_int_distribution<std::size_t> at(DPP_HEADER_SIZE, bytes.size() - 1);
        std::uniform_int_distribution<int> mask(1, 255);
        // A mask of 1..255 always changes the chosen byte; the mutex guards only the generator.
        bytes[at(m_rng)] ^= static_cast<std::uint8_t>(mask(m_rng));
    }
    // Truncation halves the frame after any corruption, so a 10-byte reply keeps 5 bytes and the
    // damaged byte may be cut off; a 1-byte reply is kept whole.
    if (d.truncate && bytes.size() > 1)
        bytes.resize(bytes.size() / 2);
    out.push_back(bytes);
    // The second copy has the same corruption and truncation as the first.
    if (d.duplicate)
        out.push_back(bytes);
    return out;
}

} // namespace sim
