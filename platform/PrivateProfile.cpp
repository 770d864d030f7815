#include "platform/PrivateProfile.h"

#include "platform/FileReplace.h"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

enum class LineKind { Other, Section, Key, Comment };

struct Line {
    std::string raw; // without the line end
    LineKind kind = LineKind::Other;
    std::string name;  // section or key name, trimmed
    std::string value; // key value, trimmed
};

struct Document {
    std::vector<Line> lines;
    std::string eol = "\r\n";
    bool existed = false;
    bool endsWithEol = true;
};

Line ParseLine(const std::string& raw)
{
    Line line;
    line.raw = raw;
    std::string t = Trim(raw);
    if (t.empty())
        return line;
    if (t[0] == '[') {
        size_t close = t.rfind(']');
        line.kind = LineKind::Section;
        line.name = Trim(close == std::string::npos ? t.substr(1) : t.substr(1, close - 1));
        return line;
    }
    if (t[0] == ';') {
        line.kind = LineKind::Comment;
        return line;
    }
    size_t eq = t.find('=');
    line.kind = LineKind::Key;
    if (eq == std::string::npos) {
        line.name = t;
    } else {
        line.name = Trim(t.substr(0, eq));
        line.value = Trim(t.substr(eq + 1));
    }
    return line;
}

Document Load(const std::string& file)
{
    Document doc;
    QFile f(QString::fromLocal8Bit(file.c_str()));
    if (!f.open(QIODevice::ReadOnly))
        return doc;
    doc.existed = true;
    QByteArray bytes = f.readAll();
    std::string data(bytes.constData(), static_cast<size_t>(bytes.size()));
    size_t firstLf = data.find('\n');
    if (firstLf != std::string::npos && (firstLf == 0 || data[firstLf - 1] != '\r'))
        doc.eol = "\n";
    size_t pos = 0;
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        std::string raw;
        if (nl == std::string::npos) {
            raw = data.substr(pos);
            pos = data.size();
            doc.endsWithEol = false;
        } else {
            raw = data.substr(pos, nl - pos);
            pos = nl + 1;
        }
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        doc.lines.push_back(ParseLine(raw));
    }
    return doc;
}

bool Save(const Document& doc, const std::string& file)
{
    std::string out;
    for (const Line& line : doc.lines) {
        out += line.raw;
        out += doc.eol;
    }
    return ReplaceFileContents(file, out) == 0;
}

// Index of the header line of the first section with this name.
std::optional<size_t> FindSection(const Document& doc, const std::string& section)
{
    std::string name = Trim(section);
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        if (doc.lines[i].kind == LineKind::Section && EqualNoCase(doc.lines[i].name, name))
            return i;
    }
    return std::nullopt;
}

// One past the last line that belongs to the section starting at header.
size_t SectionEnd(const Document& doc, size_t header)
{
    size_t i = header + 1;
    while (i < doc.lines.size() && doc.lines[i].kind != LineKind::Section)
        ++i;
    return i;
}

std::optional<size_t> FindKey(const Document& doc, size_t header, const std::string& key)
{
    std::string name = Trim(key);
    size_t end = SectionEnd(doc, header);
    for (size_t i = header + 1; i < end; ++i) {
        if (doc.lines[i].kind == LineKind::Key && EqualNoCase(doc.lines[i].name, name))
            return i;
    }
    return std::nullopt;
}

std::string StripQuotes(const std::string& v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Lays strings out as in a buffer of NUL-terminated strings ending in an
// extra NUL; what does not fit is cut, the last string partly.
std::vector<std::string> FitList(const std::vector<std::string>& items, size_t size)
{
    std::vector<std::string> out;
    if (size < 2)
        return out;
    size_t room = size - 2; // characters available for text and separators
    size_t used = 0;
    for (const std::string& item : items) {
        if (used + item.size() + 1 <= room + 1) {
            out.push_back(item);
            used += item.size() + 1;
        } else {
            size_t left = room > used ? room - used : 0;
            if (left > 0)
                out.push_back(item.substr(0, left));
            break;
        }
    }
    return out;
}

// Position after the last key or comment line of a section (so that new
// keys go before the blank lines that separate it from the next section).
size_t InsertPoint(const Document& doc, size_t header)
{
    size_t end = SectionEnd(doc, header);
    size_t pos = end;
    while (pos > header + 1 && doc.lines[pos - 1].kind == LineKind::Other)
        --pos;
    return pos;
}

Line MakeKeyLine(const std::string& key, const std::string& value)
{
    return ParseLine(Trim(key) + "=" + value);
}

} // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                    std::size_t size, const std::string& file)
{
    if (size == 0)
        return {};
    std::string result;
    Document doc = Load(file);
    std::optional<size_t> sec = FindSection(doc, section);
    std::optional<size_t> k = sec ? FindKey(doc, *sec, key) : std::nullopt;
    if (k) {
        result = StripQuotes(doc.lines[*k].value);
    } else {
        result = def;
        while (!result.empty() && result.back() == ' ')
            result.pop_back();
    }
    if (result.size() > size - 1)
        result.resize(size - 1);
    return result;
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int def, const std::string& file)
{
    Document doc = Load(file);
    std::optional<size_t> sec = FindSection(doc, section);
    std::optional<size_t> k = sec ? FindKey(doc, *sec, key) : std::nullopt;
    if (!k)
        return def;
    std::string v = StripQuotes(doc.lines[*k].value);
    if (v.empty())
        return def;
    const char* p = v.c_str();
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    unsigned long long acc = 0;
    for (; *p; ++p) {
        int d;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(*p)))
            d = std::tolower(static_cast<unsigned char>(*p)) - 'a' + 10;
        else
            break;
        acc = (acc * static_cast<unsigned>(base) + static_cast<unsigned>(d)) & 0xFFFFFFFFull;
    }
    auto u = static_cast<std::uint32_t>(acc);
    if (negative)
        u = 0u - u;
    return static_cast<int>(u);
}

std::vector<std::string> GetPrivateProfileSection(const std::string& section, std::size_t size,
                                                  const std::string& file)
{
    Document doc = Load(file);
    std::vector<std::string> items;
    if (std::optional<size_t> sec = FindSection(doc, section)) {
        size_t end = SectionEnd(doc, *sec);
        for (size_t i = *sec + 1; i < end; ++i) {
            const Line& line = doc.lines[i];
            if (line.kind != LineKind::Key)
                continue;
            std::string t = Trim(line.raw);
            items.push_back(t.find('=') == std::string::npos ? line.name : line.name + "=" + line.value);
        }
    }
    return FitList(items, size);
}

std::vector<std::string> GetPrivateProfileKeyNames(const std::string& section, std::size_t size,
                                                   const std::string& file)
{
    Document doc = Load(file);
    std::vector<std::string> items;
    if (std::optional<size_t> sec = FindSection(doc, section)) {
        size_t end = SectionEnd(doc, *sec);
        for (size_t i = *sec + 1; i < end; ++i) {
            if (doc.lines[i].kind == LineKind::Key && !doc.lines[i].name.empty())
                items.push_back(doc.lines[i].name);
        }
    }
    return FitList(items, size);
}

std::vector<std::string> GetPrivateProfileSectionNames(std::size_t size, const std::string& file)
{
    Document doc = Load(file);
    std::vector<std::string> items;
    for (const Line& line : doc.lines) {
        if (line.kind == LineKind::Section)
            items.push_back(line.name);
    }
    return FitList(items, size);
}

namespace {

// Sets key in the document; false for an empty section or key name.
bool SetKey(Document& doc, const std::string& section, const std::string& key, const std::string& value)
{
    if (Trim(section).empty() || Trim(key).empty())
        return false;
    std::optional<size_t> sec = FindSection(doc, section);
    if (!sec) {
        doc.lines.push_back(ParseLine("[" + Trim(section) + "]"));
        doc.lines.push_back(MakeKeyLine(key, value));
        return true;
    }
    if (std::optional<size_t> k = FindKey(doc, *sec, key)) {
        // Keep the key's own spelling as it stands in the file.
        doc.lines[*k] = MakeKeyLine(doc.lines[*k].name, value);
    } else {
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(InsertPoint(doc, *sec)),
                         MakeKeyLine(key, value));
    }
    return true;
}

// Removes key from the document; false when there was nothing to remove.
bool EraseKey(Document& doc, const std::string& section, const std::string& key)
{
    std::optional<size_t> sec = FindSection(doc, section);
    if (!sec)
        return false;
    std::optional<size_t> k = FindKey(doc, *sec, key);
    if (!k)
        return false;
    doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*k));
    return true;
}

} // namespace

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& file)
{
    Document doc = Load(file);
    return SetKey(doc, section, key, value) && Save(doc, file);
}

bool DeletePrivateProfileKey(const std::string& section, const std::string& key, const std::string& file)
{
    Document doc = Load(file);
    return !EraseKey(doc, section, key) || Save(doc, file);
}

bool WritePrivateProfileEdits(const std::vector<ProfileEdit>& edits, const std::string& file)
{
    Document doc = Load(file);
    bool changed = false;
    for (const ProfileEdit& e : edits) {
        if (e.erase) {
            changed = EraseKey(doc, e.section, e.key) || changed;
        } else {
            if (!SetKey(doc, e.section, e.key, e.value))
                return false;
            changed = true;
        }
    }
    return !changed || Save(doc, file);
}

bool DeletePrivateProfileSection(const std::string& section, const std::string& file)
{
    Document doc = Load(file);
    std::optional<size_t> sec = FindSection(doc, section);
    if (!sec)
        return true;
    size_t end = SectionEnd(doc, *sec);
    doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*sec),
                    doc.lines.begin() + static_cast<std::ptrdiff_t>(end));
    return Save(doc, file);
}

bool WritePrivateProfileSection(const std::string& section, const std::vector<std::string>& lines,
                                const std::string& file)
{
    if (Trim(section).empty())
        return false;
    Document doc = Load(file);
    std::vector<Line> content;
    for (const std::string& l : lines)
        content.push_back(ParseLine(l));
    std::optional<size_t> sec = FindSection(doc, section);
    if (!sec) {
        doc.lines.push_back(ParseLine("[" + Trim(section) + "]"));
        doc.lines.insert(doc.lines.end(), content.begin(), content.end());
        return Save(doc, file);
    }
    size_t first = *sec + 1;
    size_t last = InsertPoint(doc, *sec);
    doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(first),
                    doc.lines.begin() + static_cast<std::ptrdiff_t>(last));
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(first), content.begin(), content.end());
    return Save(doc, file);
}

} // namespace platform
