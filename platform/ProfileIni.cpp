/*
 * Turns INI bytes into sections of entries and back, reading and writing names and values in the
 * text forms QSettings uses: percent escapes in names, backslash escapes, quotes and '@' marks in
 * values. Parse builds sections through AddSection and Put, keeping for each entry both the
 * decoded key and value and the raw texts it was read from. Serialize writes only those raw texts,
 * so an entry read and not changed goes back as it was read. Set encodes a new key and value into
 * raw form first. Find hands out only values that decoded as plain text.
 */
#include "platform/ProfileIni.h"

#include "platform/CodePage.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <utility>

namespace platform {

namespace {

bool IniIsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs count as blanks here; CR is stripped by Parse before lines reach this.
std::string IniTrim(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && IniIsBlank(s[b]))
        ++b;
    while (e > b && IniIsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Folds ASCII letters only, and b must be NUL-terminated; the names match only when both end at
// the same index, so "gen" does not equal "general".
bool IniEqualNoCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return i == a.size() && !b[i];
}

int HexValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

// One to four bytes by range, e.g. U+00E9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Fixed width, upper case, leading zeros kept: v = 0x2F with 2 digits gives "2F"; digits above the
// width are dropped.
void AppendHex(std::string& out, std::uint32_t v, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i)
        out.push_back(kDigits[(v >> (4 * i)) & 0xF]);
}

// Lower-case hex without leading zeros, as QSettings writes a character's
// code in a value.
void AppendHexNumber(std::string& out, std::uint32_t v)
{
    // Digits are collected lowest first and pushed in reverse: 0x1F gives "1f", and 0 still gives
    // "0" because the loop runs once.
    static const char kDigits[] = "0123456789abcdef";
    char buf[8];
    int n = 0;
    do {
        buf[n++] = kDigits[v & 0xF];
        v >>= 4;
    } while (v && n < 8);
    while (n > 0)
        out.push_back(buf[--n]);
}

std::u32string CodePoints(const std::string& programText)
{
    const QList<uint> ucs4 = FromCodePage(programText).toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

std::u32string Utf8CodePoints(const std::string& utf8)
{
    const QList<uint> ucs4 = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

std::string ToProgramText(const std::u32string& cps)
{
    return ToCodePage(QString::fromUcs4(cps.data(), static_cast<qsizetype>(cps.size())));
}

// Anything past U+10FFFF or in the surrogate range becomes '?', so every later conversion gets a
// valid code point.
char32_t ClampCodePoint(std::uint32_t v)
{
    return v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF) ? U'?' : static_cast<char32_t>(v);
}

bool PlainNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

// Printable ASCII that a value holds as it is written, quotes aside.
bool PlainValueChar(char c)
{
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

bool AllPlainName(const std::string& s)
{
    for (char c : s) {
        if (!PlainNameChar(c))
            return false;
    }
    return true;
}

// Reverses EncodeName: '\' becomes '/', "%U" with four hex digits becomes that code point, and '%'
// with two hex digits becomes that byte value, e.g. "a%20b" gives "a b" and "%U00E9" gives é.
std::string DecodeName(const std::string& raw)
{
    if (AllPlainName(raw))
        return raw; // nothing to decode: most names
    const std::u32string in = Utf8CodePoints(raw);
    std::u32string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char32_t c = in[i];
        if (c == U'\\') {
            out.push_back(U'/');
        } else if (c == U'%' && i + 5 < in.size() && in[i + 1] == U'U' && HexValue(in[i + 2]) >= 0 &&
                   HexValue(in[i + 3]) >= 0 && HexValue(in[i + 4]) >= 0 && HexValue(in[i + 5]) >= 0) {
            std::uint32_t v = 0;
            for (int k = 2; k <= 5; ++k)
                v = v * 16 + static_cast<std::uint32_t>(HexValue(in[i + static_cast<std::size_t>(k)]));
            out.push_back(ClampCodePoint(v));
            i += 5;
        } else if (c == U'%' && i + 2 < in.size() && HexValue(in[i + 1]) >= 0 && HexValue(in[i + 2]) >= 0) {
            out.push_back(static_cast<char32_t>(HexValue(in[i + 1]) * 16 + HexValue(in[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return ToProgramText(out);
}

// The value text of a line (after '=') as QSettings reads it; false when it
// is not plain text.
bool DecodeValue(const std::string& raw, std::string& value)
{
    // Most values are plain text as they stand: no quotes, escapes,
    // comments, marks or characters beyond ASCII (raw is trimmed).
    if (raw.empty() || raw[0] != '@') {
        // Only values not starting with '@' take this path, because '@' may begin a mark handled
        // below; ';' is excluded because unquoted it starts a comment.
        bool plain = true;
        for (char c : raw) {
            if (!PlainValueChar(c) || c == ';') {
                plain = false;
                break;
            }
        }
        if (plain) {
            value = raw;
            return true;
        }
    }
    const std::u32string in = Utf8CodePoints(raw);
    std::u32string out;
    std::size_t keep = 0; // out up to its last character that is not a trailing blank
    std::size_t i = 0;
    // Leading blanks are skipped before the quote handling starts.
    while (i < in.size() && (in[i] == U' ' || in[i] == U'\t'))
        ++i;
    bool quoted = false;
    while (i < in.size()) {
        const char32_t c = in[i];
        // Quotes toggle and are never copied. After a closing quote, keep is set and the blanks
        // that follow are skipped, so `"  a " ; x` yields "  a " with its inner blanks kept.
        if (c == U'"') {
            quoted = !quoted;
            ++i;
            if (!quoted) {
                keep = out.size();
                while (i < in.size() && (in[i] == U' ' || in[i] == U'\t'))
                    ++i;
            }
            continue;
        }
        // An unquoted ';' ends the value; the rest is a comment.
        if (!quoted && c == U';')
            break;
        if (c != U'\\') {
            out.push_back(c);
            if (quoted || (c != U' ' && c != U'\t'))
                keep = out.size();
            ++i;
            continue;
        }
        // A lone backslash at the very end is dropped.
        if (++i >= in.size())
            break;
        const char32_t e = in[i];
        if (e == U'x') {
            std::uint32_t v = 0;
            ++i;
            while (i < in.size() && HexValue(in[i]) >= 0) {
                // Once v passes U+10FFFF it stops growing, so a long digit run cannot overflow;
                // ClampCodePoint then turns it into '?'. For example, "\x41" gives 'A'.
                v = v > 0x10FFFF ? v : v * 16 + static_cast<std::uint32_t>(HexValue(in[i]));
                ++i;
            }
            out.push_back(ClampCodePoint(v));
        } else if (e >= U'0' && e <= U'7') {
            std::uint32_t v = 0;
            while (i < in.size() && in[i] >= U'0' && in[i] <= U'7') {
                v = v > 0x10FFFF ? v : v * 8 + static_cast<std::uint32_t>(in[i] - U'0');
                ++i;
            }
            out.push_back(ClampCodePoint(v));
        } else {
            switch (e) {
            case U'a': out.push_back(U'\a'); break;
            case U'b': out.push_back(U'\b'); break;
            case U'f': out.push_back(U'\f'); break;
            case U'n': out.push_back(U'\n'); break;
            case U'r': out.push_back(U'\r'); break;
            case U't': out.push_back(U'\t'); break;
            case U'v': out.push_back(U'\v'); break;
            default: out.push_back(e); break; // \" \' \? \\ and any other
            }
            ++i;
        }
        // A character produced by an escape always counts, so an escaped tab at the end survives
        // the trim below.
        keep = out.size();
    }
    out.resize(keep);

    // The marks QSettings puts on values that are not plain text.
    auto wrapped = [&](const std::u32string& prefix) {
        return out.size() > prefix.size() && out.compare(0, prefix.size(), prefix) == 0 && out.back() == U')';
    };
    // "@@x" reads as "@x". "@String(ab)" (size 11, '(' at 7) keeps substr(8, 2) = "ab". The other
    // typed marks make the entry not text, so Find returns null for it.
    if (!out.empty() && out[0] == U'@') {
        if (out.size() > 1 && out[1] == U'@') {
            out.erase(0, 1);
        } else if (wrapped(U"@String(") || wrapped(U"@ByteArray(")) {
            const std::size_t open = out.find(U'(');
            out = out.substr(open + 1, out.size() - open - 2);
        } else {
            for (const char32_t* other : {U"@Variant(", U"@DateTime(", U"@Rect(", U"@Size(", U"@Point("}) {
                if (wrapped(other))
                    return false;
            }
            if (out == U"@Invalid()")
                return false;
        }
    }
    value = ToProgramText(out);
    return true;
}

} // namespace

// Inverse of DecodeName: '/' becomes '\', name characters stay as they are, codes up to 0xFF
// become %XX, and higher ones become %UXXXX. Codes beyond U+FFFF are written as '?'.
std::string ProfileIni::EncodeName(const std::string& name)
{
    if (AllPlainName(name))
        return name;
    std::string out;
    for (const char32_t c : CodePoints(name)) {
        if (c == U'/') {
            out.push_back('\\');
        } else if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_' ||
                   c == U'-' || c == U'.') {
            out.push_back(static_cast<char>(c));
        } else if (c <= 0xFF) {
            out.push_back('%');
            AppendHex(out, c, 2);
        } else {
            out += "%U";
            AppendHex(out, c > 0xFFFF ? U'?' : c, 4);
        }
    }
    return out;
}

std::string ProfileIni::EncodeValue(const std::string& value)
{
    // Plain ASCII is written as it is, wrapped in quotes when it has a leading or trailing space
    // or contains ';', ',' or '=', e.g. "a,b" is written as "\"a,b\"".
    if (value.empty() || value[0] != '@') {
        bool plain = true;
        bool needsQuotes = value.size() > 0 && (value.front() == ' ' || value.back() == ' ');
        for (char c : value) {
            if (!PlainValueChar(c)) {
                plain = false;
                break;
            }
            needsQuotes = needsQuotes || c == ';' || c == ',' || c == '=';
        }
        if (plain)
            return needsQuotes ? "\"" + value + "\"" : value;
    }
    // This path mirrors DecodeValue's marks: a value holding NUL is wrapped in @String(...), and a
    // leading '@' is doubled so it is not read back as a mark.
    std::u32string s = CodePoints(value);
    if (s.find(U'\0') != std::u32string::npos)
        s = U"@String(" + s + U")";
    else if (!s.empty() && s[0] == U'@')
        s.insert(s.begin(), U'@');

    std::string out;
    bool needsQuotes = false;
    bool escapeNextIfHex = false; // a hex or octal escape would take it in
    for (const char32_t c : s) {
        if (c == U';' || c == U',' || c == U'=')
            needsQuotes = true;
        // After \0 or a \x escape, a following hex digit would be read as part of that escape, so
        // it is escaped itself. escapeNextIfHex stays set through a run of them, e.g. code 1 then
        // 'a' gives "\x1\x61".
        if (escapeNextIfHex && HexValue(c) >= 0) {
            out += "\\x";
            AppendHexNumber(out, c);
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case U'\0': out += "\\0"; escapeNextIfHex = true; break;
        case U'\a': out += "\\a"; break;
        case U'\b': out += "\\b"; break;
        case U'\f': out += "\\f"; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        case U'\v': out += "\\v"; break;
        case U'"': out += "\\\""; break;
        case U'\\': out += "\\\\"; break;
        default:
            if (c <= 0x1F) {
                out += "\\x";
                AppendHexNumber(out, c);
                escapeNextIfHex = true;
            } else {
                // Non-ASCII goes out as UTF-8, which DecodeValue reads through Utf8CodePoints.
                AppendUtf8(out, c);
            }
        }
    }
    if (needsQuotes || (!out.empty() && (out.front() == ' ' || out.back() == ' ')))
        out = "\"" + out + "\"";
    return out;
}

// Linear search comparing decoded names exactly; the first section of that name is returned.
ProfileIni::Section* ProfileIni::FindSection(const std::string& name)
{
    for (Section& s : m_sections) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

const ProfileIni::Section* ProfileIni::FindSection(const std::string& name) const
{
    return const_cast<ProfileIni*>(this)->FindSection(name);
}

// An existing section is returned unchanged, and the rawName given here is then ignored.
ProfileIni::Section& ProfileIni::AddSection(const std::string& name, const std::string& rawName)
{
    if (Section* s = FindSection(name))
        return *s;
    Section s;
    s.name = name;
    s.rawName = rawName;
    m_sections.push_back(std::move(s));
    return m_sections.back();
}

void ProfileIni::Put(Section& s, Entry e)
{
    auto it = s.index.find(e.key);
    if (it != s.index.end()) {
        // The later one counts; the key keeps its place.
        s.entries[it->second] = std::move(e);
        return;
    }
    s.index.emplace(e.key, s.entries.size());
    s.entries.push_back(std::move(e));
}

// Comment lines, lines without '=' and entries whose decoded key is empty are skipped and not
// kept, so Serialize does not write them back.
ProfileIni ProfileIni::Parse(const std::string& bytes)
{
    ProfileIni ini;
    Section* current = nullptr;
    std::size_t pos = 0;
    std::string line;
    while (pos < bytes.size()) {
        // One logical line: a backslash at the end joins the next one.
        line.clear();
        for (;;) {
            std::size_t nl = bytes.find('\n', pos);
            std::size_t end = nl == std::string::npos ? bytes.size() : nl;
            std::size_t stop = end;
            if (stop > pos && bytes[stop - 1] == '\r')
                --stop;
            line.append(bytes, pos, stop - pos);
            pos = nl == std::string::npos ? bytes.size() : nl + 1;
            // An odd run of trailing backslashes joins the next physical line without its last
            // backslash: "a=1\" followed by "b" reads as "a=1b". On the last line there is nothing
            // to join, and the loop stops with the backslash still in place.
            std::size_t backslashes = 0;
            while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\')
                ++backslashes;
            if (backslashes % 2 == 0 || pos >= bytes.size())
                break;
            line.pop_back();
        }
        const std::string t = IniTrim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        if (t[0] == '[') {
            std::size_t close = t.find(']', 1);
            std::string raw = t.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            // "[General]" maps to the empty section name and "[%General]" to "General", so a
            // section really named General is told apart from the default one. A header without
            // ']' takes the rest of the line.
            if (IniEqualNoCase(raw, "general"))
                current = &ini.AddSection("", "General");
            else if (IniEqualNoCase(raw, "%general"))
                current = &ini.AddSection(raw.substr(1), raw);
            else
                current = &ini.AddSection(DecodeName(raw), raw);
            continue;
        }
        const std::size_t eq = t.find('=');
        if (eq == std::string::npos)
            continue;
        Entry e;
        e.rawKey = IniTrim(t.substr(0, eq));
        e.key = DecodeName(e.rawKey);
        if (e.key.empty())
            continue;
        e.rawValue = IniTrim(t.substr(eq + 1));
        e.isText = DecodeValue(e.rawValue, e.value);
        // Keys before any header go to the empty-named section, written back under "[General]".
        if (!current)
            current = &ini.AddSection("", "General");
        Put(*current, std::move(e));
    }
    return ini;
}

std::string ProfileIni::Serialize() const
{
    std::string out;
    // Sections without entries are not written, and a blank line separates each written section
    // from the one before it.
    for (const Section& s : m_sections) {
        if (s.entries.empty())
            continue;
        if (!out.empty())
            out += "\n";
        out += "[" + s.rawName + "]\n";
        for (const Entry& e : s.entries) {
            out += e.rawKey;
            out += '=';
            // An odd run of backslashes ends a value only on a file's last
            // line, where it reads as if the last one were not there; written
            // before other lines it would join the next one to this value.
            std::size_t backslashes = 0;
            while (backslashes < e.rawValue.size() && e.rawValue[e.rawValue.size() - 1 - backslashes] == '\\')
                ++backslashes;
            out.append(e.rawValue, 0, e.rawValue.size() - backslashes % 2);
            out += '\n';
        }
    }
    return out;
}

// Null when the section or key is missing, or when the value carried a mark that DecodeValue
// refused.
const std::string* ProfileIni::Find(const std::string& section, const std::string& key) const
{
    const Section* s = FindSection(section);
    if (!s)
        return nullptr;
    auto it = s->index.find(key);
    if (it == s->index.end() || !s->entries[it->second].isText)
        return nullptr;
    return &s->entries[it->second].value;
}

void ProfileIni::Set(const std::string& section, const std::string& key, const std::string& value)
{
    // The raw header follows Parse's mapping: the empty name becomes "General", any case of
    // "general" gets a '%' prefix, and other names are encoded. A section that already exists
    // keeps its raw name.
    std::string rawName;
    if (section.empty())
        rawName = "General";
    else if (IniEqualNoCase(section, "general"))
        rawName = "%" + section;
    else
        rawName = EncodeName(section);
    Section& s = AddSection(section, rawName);
    Entry e;
    e.key = key;
    e.rawKey = EncodeName(key);
    e.value = value;
    e.rawValue = EncodeValue(value);
    Put(s, std::move(e));
}

// The section is erased even when it has no entries; the result is true only when it had some.
bool ProfileIni::RemoveSection(const std::string& section)
{
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        if (it->name == section) {
            const bool hadKeys = !it->entries.empty();
            m_sections.erase(it);
            return hadKeys;
        }
    }
    return false;
}

// An empty section counts as absent, matching Serialize, which does not write it.
bool ProfileIni::HasSection(const std::string& section) const
{
    const Section* s = FindSection(section);
    return s && !s->entries.empty();
}

} // namespace platform
