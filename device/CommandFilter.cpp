/*
 * Strips configuration command text of the keys a device model does not take, and builds the query
 * strings that read settings back. For most models each rule of kModelRules is tested against a
 * Refinement of model and board flags, and the keys it rejects are removed; OrvelD instead loses
 * the fixed kOrvelDRemoved list. Read-back strings append key, assign sign, query sign and end
 * sign for each key, asking conditional keys only when IsSupported accepts them. Removals edit one
 * string in place, so a configuration pays for one copy at most.
 */
#include "device/CommandFilter.h"

#include "device/DppConstants.h"

#include <array>
#include <string_view>

namespace {

// What a rule's condition tests: keepPapz keeps PAPZ for any model, and the PAPZ rule also keeps
// it for tq4Board.
struct Refinement {
    int model;
    bool board;
    bool tq4Board;
    bool keepPapz;
};

bool IsOneOf(int model, int a, int b)
{
    return model == a || model == b;
}

// The keys that depend on the model, in the order they are tested and
// removed, each with the condition under which the model takes it.
struct ModelRule {
    const char* key;
    bool (*supported)(const Refinement& r);
};

// A key not in this table counts as supported by IsSupported. For example TECS is kept for
// MODEL_VN2 and MODEL_TQ4X, and for MODEL_TQ4 only when board is true.
constexpr std::array<ModelRule, 13> kModelRules{{
    {"HVSE", [](const Refinement& r) { return r.model == MODEL_VN2 || r.board; }},
    {"PAPS", [](const Refinement& r) { return !IsOneOf(r.model, MODEL_TQ4G, MODEL_WK5); }},
    {"TECS",
     [](const Refinement& r) {
         return IsOneOf(r.model, MODEL_VN2, MODEL_TQ4X) || (r.model == MODEL_TQ4 && r.board);
     }},
    {"VOLU", [](const Refinement& r) { return r.model == MODEL_VN2; }},
    {"CON1", [](const Refinement& r) { return !IsOneOf(r.model, MODEL_TQ4, MODEL_TQ4X); }},
    {"CON2", [](const Refinement& r) { return !IsOneOf(r.model, MODEL_TQ4, MODEL_TQ4X); }},
    {"INOF", [](const Refinement& r) { return !IsOneOf(r.model, MODEL_TQ4G, MODEL_WK5); }},
    {"BOOT", [](const Refinement& r) { return IsOneOf(r.model, MODEL_TQ4, MODEL_TQ4X); }},
    {"GATE", [](const Refinement& r) { return IsOneOf(r.model, MODEL_TQ4, MODEL_TQ4X); }},
    {"PAPZ", [](const Refinement& r) { return r.keepPapz || r.model == MODEL_VN2 || r.tq4Board; }},
    {"SCTC", [](const Refinement& r) { return IsOneOf(r.model, MODEL_TQ4G, MODEL_WK5); }},
    {"PREL", [](const Refinement& r) { return r.model == MODEL_ORVELD; }},
    {"PURS", [](const Refinement& r) { return IsOneOf(r.model, MODEL_TQ4, MODEL_TQ4X); }},
}};

// The keys OrvelD does not take, in the order they are removed.
constexpr std::array<const char*, 35> kOrvelDRemoved{
    "CLCK", "TPEA", "GAIF", "GAIN", "RESL", "TFLA", "TPFA", "RTDE", "AINP", "INOF", "CUSP", "PURS",
    "THFA", "DACO", "DACF", "RTDS", "RTDT", "BLRM", "BLRD", "BLRU", "PRET", "HVSE", "TECS", "PAPZ",
    "PAPS", "TPMO", "SCAH", "SCAI", "SCAL", "SCAO", "SCAW", "BOOT", "CON1", "CON2", "VOLU",
};

// The full read-back list; keys marked conditional are asked only when the
// model takes them.
struct ReadbackItem {
    const char* key;
    bool conditional;
};

constexpr ReadbackItem kFullReadback[] = {
    {"RESC", false}, {"CLCK", false}, {"TPEA", false}, {"GAIF", false}, {"GAIN", false}, {"RESL", false},
    {"TFLA", false}, {"TPFA", false}, {"PURE", false}, {"SCTC", true},  {"RTDE", false}, {"MCAS", false},
    {"MCAC", false}, {"SOFF", false}, {"AINP", false}, {"INOF", true},  {"GAIA", false}, {"CUSP", false},
    {"PURS", true},  {"PDMD", false}, {"THSL", false}, {"TLLD", false}, {"THFA", false}, {"DACO", false},
    {"DACF", false}, {"RTDS", false}, {"RTDT", false}, {"BLRM", false}, {"BLRD", false}, {"BLRU", false},
    {"GATE", true},  {"AUO1", false}, {"PRET", false}, {"PRER", false}, {"PREC", false}, {"PRCL", false},
    {"PRCH", false}, {"HVSE", true},  {"TECS", true},  {"PAPZ", true},  {"PAPS", true},  {"SCOE", false},
    {"SCOT", false}, {"SCOG", false}, {"MCSL", false}, {"MCSH", false}, {"MCST", false}, {"AUO2", false},
    {"TPMO", false}, {"GPED", false}, {"GPIN", false}, {"GPME", false}, {"GPGA", false}, {"GPMC", false},
    {"MCAE", false}, {"VOLU", true},  {"CON1", true},  {"CON2", true},  {"BOOT", true},
};

// OrvelD's read-back list; PDMD is asked a second time at the end.
constexpr const char* kOrvelDReadback[] = {
    "RESC", "PURE", "MCAS", "MCAC", "SOFF", "GAIA", "PDMD", "THSL", "TLLD", "GATE",
    "AUO1", "PRER", "PREL", "PREC", "PRCL", "PRCH", "SCOE", "SCOT", "SCOG", "MCSL",
    "MCSH", "MCST", "AUO2", "GPED", "GPIN", "GPME", "GPGA", "GPMC", "MCAE", "PDMD",
};

void AppendQuery(std::string& out, std::string_view key)
{
    out.append(key);
    out += DPP_COMMAND_ASSIGN;
    out += DPP_COMMAND_QUERY;
    out += DPP_COMMAND_END;
}

// RemoveCommand on text itself: a configuration loses a dozen keys or more
// on its way to a model, and a copy of the whole text for each would cost
// more than the removals.
void RemoveCommandInPlace(std::string& text, std::string_view key)
{
    // Texts of 6 characters or fewer, and keys not DPP_COMMAND_KEY_SIZE long, are left as they
    // are.
    if (text.size() <= 6 || key.size() != DPP_COMMAND_KEY_SIZE)
        return;
    // The pattern is the key followed by the assign sign, so the match is the key where it is
    // being set.
    std::array<char, DPP_COMMAND_KEY_SIZE + 1> assign{};
    key.copy(assign.data(), key.size());
    assign.back() = DPP_COMMAND_ASSIGN;
    const std::size_t p = text.find(std::string_view(assign.data(), assign.size()));
    if (p == std::string::npos)
        return;
    // Only the first assignment of the key is removed, from its first character through its end
    // sign, so the next command then begins where it began; without an end sign after it nothing
    // is removed.
    const std::size_t e = text.find(DPP_COMMAND_END, p);
    if (e == std::string::npos || e <= p)
        return;
    text.erase(p, e + 1 - p);
}

std::string RemoveByTable(std::string text, const Refinement& r)
{
    // Each rejected key is removed once, in table order; a key absent from the text leaves it
    // unchanged.
    for (const ModelRule& rule : kModelRules)
        if (!rule.supported(r))
            RemoveCommandInPlace(text, rule.key);
    return text;
}

} // namespace

bool CCommandFilter::IsTq4BoardVariant(int model, bool extendedGainTQ4, BYTE boardConfig)
{
    // Only the low four bits of boardConfig are compared, and only for MODEL_TQ4 with
    // extendedGainTQ4 set.
    const int variant = boardConfig & 0x0F;
    return model == MODEL_TQ4 && extendedGainTQ4 && (variant == 0x0A || variant == 0x0B);
}

std::string CCommandFilter::RemoveCommand(const std::string& text, const std::string& key)
{
    // The caller's text stays as it was; the removal works on the copy.
    std::string out = text;
    RemoveCommandInPlace(out, key);
    return out;
}

bool CCommandFilter::IsSupported(const std::string& key, int model, bool board, bool tq4Board, bool keepPapz)
{
    const Refinement r{model, board, tq4Board, keepPapz};
    for (const ModelRule& rule : kModelRules)
        if (key == rule.key)
            return rule.supported(r);
    return true;
}

std::string CCommandFilter::RemoveUnsupportedCommands(const std::string& text, bool board, int model, bool tq4Board)
{
    // OrvelD takes its own list and ignores board and tq4Board.
    if (model == MODEL_ORVELD)
        return RemoveOrvelDCommands(text, model);
    return RemoveByTable(text, Refinement{model, board, tq4Board, false});
}

std::string CCommandFilter::RemoveUnsupportedCommandsKeepPz(const std::string& text, bool board, int model)
{
    // Unlike RemoveUnsupportedCommands, OrvelD is not sent to its own list here; the table runs
    // with tq4Board false and keepPapz true, so PAPZ stays for every model.
    return RemoveByTable(text, Refinement{model, board, false, true});
}

std::string CCommandFilter::RemoveOrvelDCommands(const std::string& text, int model)
{
    // Any other model gets its text back whole.
    if (model != MODEL_ORVELD)
        return text;
    std::string out = text;
    for (const char* key : kOrvelDRemoved)
        RemoveCommandInPlace(out, key);
    return out;
}

std::string CCommandFilter::GetReadbackCommands(int model, bool board, bool tq4Board)
{
    // OrvelD's read-back is its own fixed list, with PDMD asked twice.
    if (model == MODEL_ORVELD)
        return GetOrvelDReadbackCommands(model);
    std::string out;
    // Keys are asked in kFullReadback's order; unconditional ones for every model, conditional
    // ones only where the model rule keeps them.
    for (const ReadbackItem& item : kFullReadback)
        if (!item.conditional || IsSupported(item.key, model, board, tq4Board))
            AppendQuery(out, item.key);
    return out;
}

std::string CCommandFilter::GetOrvelDReadbackCommands(int model)
{
    std::string out;
    // Any other model gets an empty string.
    if (model != MODEL_ORVELD)
        return out;
    for (const char* key : kOrvelDReadback)
        AppendQuery(out, key);
    return out;
}

std::string CCommandFilter::GetShortReadbackCommands(int coarseFine, int model)
{
    std::string out;
    AppendQuery(out, "CLCK");
    AppendQuery(out, "TPEA");
    // A nonzero coarseFine asks GAIF and, at the end, GAIA; zero asks GAIN and no GAIA.
    AppendQuery(out, coarseFine ? "GAIF" : "GAIN");
    for (const char* key : {"RESL", "TFLA", "TPFA", "PURE", "RTDE", "MCAS", "MCAC", "SOFF", "AINP"})
        AppendQuery(out, key);
    // INOF is left out for the same two models whose INOF rule removes it from a configuration.
    if (!IsOneOf(model, MODEL_TQ4G, MODEL_WK5))
        AppendQuery(out, "INOF");
    if (coarseFine)
        AppendQuery(out, "GAIA");
    return out;
}
