#include "platform/PrivateProfile.h"

#include "platform/FileReplace.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace platform {

namespace {

// Blank, tab, CR, LF, VT and FF; a table, since every name and value read
// is trimmed at both ends.
constexpr std::array<bool, 256> kBlank = [] {
    std::array<bool, 256> t{};
    for (const char c : {' ', '\t', '\r', '\n', '\v', '\f'})
        t[static_cast<unsigned char>(c)] = true;
    return t;
}();

bool IsBlank(char c) { return kBlank[static_cast<unsigned char>(c)]; }

std::string_view TrimView(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Every name looked up is hashed and compared through this: a table costs
// one load a character where a range test costs two comparisons.
constexpr std::array<char, 256> kLowerAscii = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<size_t>(c)] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return t;
}();

char LowerAscii(char c)
{
    return kLowerAscii[static_cast<unsigned char>(c)];
}

// Names compare as the system compares them: ASCII letters without case.
// Names are mostly looked up as they are spelt in the file, so equal bytes
// are tried first.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    if (a == b)
        return true;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

enum class LineKind { Other, Section, Key, Comment };

// One line; its name and value are parts of its text, which is a view of
// the text its document keeps (the file as read, or a line made since), so
// that reading a file of many lines costs no allocation a line and lines
// move about as plain values.
struct Line {
    std::string_view raw; // without the line end
    LineKind kind = LineKind::Other;
    std::uint32_t nameAt = 0, nameLength = 0;   // section or key name, trimmed
    std::uint32_t valueAt = 0, valueLength = 0; // key value, trimmed

    std::string_view Name() const { return raw.substr(nameAt, nameLength); }
    std::string_view Value() const { return raw.substr(valueAt, valueLength); }
    void SetName(std::string_view part)
    {
        nameAt = static_cast<std::uint32_t>(part.data() - raw.data());
        nameLength = static_cast<std::uint32_t>(part.size());
    }
    void SetValue(std::string_view part)
    {
        valueAt = static_cast<std::uint32_t>(part.data() - raw.data());
        valueLength = static_cast<std::uint32_t>(part.size());
    }
};

// Names hashed without case.
size_t NoCaseHash(std::string_view s)
{
    size_t h = 14695981039346656037ull;
    for (char c : s)
        h = (h ^ static_cast<unsigned char>(LowerAscii(c))) * 1099511628211ull;
    return h;
}

// The text a document's lines view: the file as it was read and the lines
// made since, in blocks that never move while the document lives.
class TextStore {
public:
    std::string_view Adopt(std::string text)
    {
        m_file = std::move(text);
        return m_file;
    }

    // a + b + c, kept.
    std::string_view Join(std::string_view a, std::string_view b = {}, std::string_view c = {})
    {
        const size_t size = a.size() + b.size() + c.size();
        if (size > m_left) {
            const size_t block = std::max<size_t>(size, kBlockSize);
            m_blocks.push_back(std::make_unique<char[]>(block));
            m_next = m_blocks.back().get();
            m_left = block;
        }
        char* const start = m_next;
        char* p = start;
        for (const std::string_view part : {a, b, c}) {
            if (!part.empty())
                std::memcpy(p, part.data(), part.size());
            p += part.size();
        }
        m_next = p;
        m_left -= size;
        return std::string_view(start, size);
    }

private:
    static constexpr size_t kBlockSize = 4096;
    std::string m_file;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_next = nullptr;
    size_t m_left = 0;
};

struct Document {
    std::vector<Line> lines;
    // Made at the first use: most documents are only read, many not at all.
    std::unique_ptr<TextStore> text;
    std::string eol = "\r\n";
    bool existed = false;
    bool endsWithEol = true;

    // Where each name is, for a document that many reads share (a
    // snapshot's); such a document is never changed. One table of line
    // numbers (open addressing) holds the first header of each section name
    // and, within those sections, the first line of each key name, so that
    // building it costs three allocations whatever the file holds. Without
    // an index, lookups walk the lines.
    struct SectionIndex {
        size_t header = 0;
        size_t end = 0;
        // The last key-names length asked for, and for which size: a
        // reader may ask it before every key it reads.
        size_t lengthSize = 0;
        size_t length = 0;
    };
    struct Index {
        std::vector<std::uint32_t> cells;     // line + 1; 0 is a free cell
        std::vector<std::uint32_t> sectionOf; // per line: its indexed section + 1, or 0
        std::vector<SectionIndex> sections;   // in file order
        // The last section names looked up, as they were spelt, and where
        // each was found: a reader takes a few sections in turn (a value
        // and its edit text, key after key).
        struct AskedSection {
            std::string name;
            std::optional<size_t> header;
        };
        static constexpr size_t kAskedKept = 4;
        std::array<AskedSection, kAskedKept> asked;
        size_t askedCount = 0; // filled from the start, then replaced in turn

        // A section's key names hash apart from every other section's names.
        static size_t Hash(std::string_view name, std::uint32_t section)
        {
            return NoCaseHash(name) ^ (section * 0x9E3779B97F4A7C15ull);
        }

        // The slot of the name (section 0: a section name; else a key name
        // of section - 1): where it is, or the free slot where it goes.
        size_t Slot(const std::vector<Line>& lines, std::string_view name, std::uint32_t section) const
        {
            const size_t mask = cells.size() - 1;
            for (size_t i = Hash(name, section) & mask;; i = (i + 1) & mask) {
                const std::uint32_t v = cells[i];
                if (v == 0)
                    return i;
                const Line& line = lines[v - 1];
                const bool kind = section == 0 ? line.kind == LineKind::Section
                                               : line.kind == LineKind::Key && sectionOf[v - 1] == section;
                if (kind && EqualNoCase(line.Name(), name))
                    return i;
            }
        }

        std::optional<size_t> Find(const std::vector<Line>& lines, std::string_view name, std::uint32_t section) const
        {
            const std::uint32_t v = cells[Slot(lines, name, section)];
            return v == 0 ? std::nullopt : std::optional<size_t>(v - 1);
        }

        // The indexed section whose header is at line header; null for any
        // other line.
        SectionIndex* At(size_t header)
        {
            if (header >= sectionOf.size() || sectionOf[header] == 0)
                return nullptr;
            SectionIndex& s = sections[sectionOf[header] - 1];
            return s.header == header ? &s : nullptr;
        }
    };
    std::unique_ptr<Index> index;

    TextStore& Text()
    {
        if (!text)
            text = std::make_unique<TextStore>();
        return *text;
    }

    void BuildIndex()
    {
        if (lines.size() >= UINT32_MAX)
            return; // walked instead
        size_t names = 0;
        for (const Line& line : lines)
            names += line.kind == LineKind::Section || line.kind == LineKind::Key ? 1 : 0;
        size_t size = 8;
        while (size < 2 * names)
            size *= 2;
        index = std::make_unique<Index>();
        Index& ix = *index;
        ix.cells.assign(size, 0);
        ix.sectionOf.assign(lines.size(), 0);
        std::uint32_t current = 0; // the indexed section the lines are in, + 1
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            if (line.kind == LineKind::Section) {
                if (current)
                    ix.sections[current - 1].end = i;
                current = 0;
                const size_t slot = ix.Slot(lines, line.Name(), 0);
                if (ix.cells[slot] == 0) {
                    ix.cells[slot] = static_cast<std::uint32_t>(i + 1);
                    ix.sections.push_back({i, lines.size()});
                    current = static_cast<std::uint32_t>(ix.sections.size());
                }
            } else if (line.kind == LineKind::Key && current) {
                const size_t slot = ix.Slot(lines, line.Name(), current);
                if (ix.cells[slot] == 0)
                    ix.cells[slot] = static_cast<std::uint32_t>(i + 1);
            }
            if (current)
                ix.sectionOf[i] = current;
        }
    }
};

Line ParseLine(std::string_view raw)
{
    Line line;
    line.raw = raw;
    const std::string_view t = TrimView(line.raw);
    if (t.empty())
        return line;
    if (t[0] == '[') {
        size_t close = t.rfind(']');
        line.kind = LineKind::Section;
        line.SetName(TrimView(close == std::string_view::npos ? t.substr(1) : t.substr(1, close - 1)));
        return line;
    }
    if (t[0] == ';') {
        line.kind = LineKind::Comment;
        return line;
    }
    size_t eq = t.find('=');
    line.kind = LineKind::Key;
    if (eq == std::string_view::npos) {
        line.SetName(t);
    } else {
        line.SetName(TrimView(t.substr(0, eq)));
        line.SetValue(TrimView(t.substr(eq + 1)));
    }
    return line;
}

Document Load(const std::string& file)
{
    Document doc;
    std::string bytes;
    if (ReadFileContents(file, bytes) != 0)
        return doc;
    doc.existed = true;
    const std::string_view data = doc.Text().Adopt(std::move(bytes));
    size_t firstLf = data.find('\n');
    if (firstLf != std::string::npos && (firstLf == 0 || data[firstLf - 1] != '\r'))
        doc.eol = "\n";
    // Lines are counted with memchr: a loop over every byte would cost an
    // instrumented comparison a byte in the fuzzing builds.
    size_t lineCount = 1;
    for (const char *p = data.data(), *end = p + data.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
        ++lineCount;
    doc.lines.reserve(lineCount);
    size_t pos = 0;
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        std::string_view raw;
        if (nl == std::string_view::npos) {
            raw = data.substr(pos);
            pos = data.size();
            doc.endsWithEol = false;
        } else {
            raw = data.substr(pos, nl - pos);
            pos = nl + 1;
        }
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        doc.lines.push_back(ParseLine(raw));
    }
    return doc;
}

} // namespace

struct PrivateProfileSnapshot::State {
    std::string file;
    std::optional<Document> doc; // read at the first read
};

namespace {

thread_local std::vector<PrivateProfileSnapshot::State*> t_snapshots;

PrivateProfileSnapshot::State* SnapshotOf(const std::string& file)
{
    for (auto it = t_snapshots.rbegin(); it != t_snapshots.rend(); ++it) {
        if ((*it)->file == file)
            return *it;
    }
    return nullptr;
}

// The file for reading: the snapshot's reading when there is one, else a
// reading of its own in local.
const Document& Read(const std::string& file, Document& local)
{
    if (PrivateProfileSnapshot::State* s = SnapshotOf(file)) {
        if (!s->doc) {
            s->doc = Load(file);
            s->doc->BuildIndex();
        }
        return *s->doc;
    }
    local = Load(file);
    return local;
}

bool Save(const Document& doc, const std::string& file)
{
    if (PrivateProfileSnapshot::State* s = SnapshotOf(file))
        s->doc.reset(); // read again after the write
    std::string out;
    size_t length = 0;
    for (const Line& line : doc.lines)
        length += line.raw.size() + doc.eol.size();
    out.reserve(length);
    for (const Line& line : doc.lines) {
        out += line.raw;
        out += doc.eol;
    }
    return ReplaceFileContents(file, out) == 0;
}

// Index of the header line of the first section with this name.
std::optional<size_t> FindSection(const Document& doc, const std::string& section)
{
    const std::string_view name = TrimView(section);
    if (doc.index) {
        Document::Index& ix = *doc.index;
        const size_t kept = std::min(ix.askedCount, Document::Index::kAskedKept);
        for (size_t i = 0; i < kept; ++i) {
            if (ix.asked[i].name == name)
                return ix.asked[i].header;
        }
        Document::Index::AskedSection& slot = ix.asked[ix.askedCount++ % Document::Index::kAskedKept];
        slot.header = ix.Find(doc.lines, name, 0);
        slot.name.assign(name);
        return slot.header;
    }
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        if (doc.lines[i].kind == LineKind::Section && EqualNoCase(doc.lines[i].Name(), name))
            return i;
    }
    return std::nullopt;
}

// One past the last line that belongs to the section starting at header.
size_t SectionEnd(const Document& doc, size_t header)
{
    if (doc.index) {
        if (const Document::SectionIndex* indexed = doc.index->At(header))
            return indexed->end;
    }
    size_t i = header + 1;
    while (i < doc.lines.size() && doc.lines[i].kind != LineKind::Section)
        ++i;
    return i;
}

std::optional<size_t> FindKey(const Document& doc, size_t header, const std::string& key)
{
    const std::string_view name = TrimView(key);
    if (doc.index && doc.index->At(header))
        return doc.index->Find(doc.lines, name, doc.index->sectionOf[header]);
    size_t end = SectionEnd(doc, header);
    for (size_t i = header + 1; i < end; ++i) {
        if (doc.lines[i].kind == LineKind::Key && EqualNoCase(doc.lines[i].Name(), name))
            return i;
    }
    return std::nullopt;
}

std::string_view StripQuotes(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

// Lays strings out as in a buffer of NUL-terminated strings ending in an
// extra NUL; what does not fit is cut, the last string partly.
std::vector<std::string> FitList(std::vector<std::string> items, size_t size)
{
    if (size < 2)
        return {};
    size_t room = size - 2; // characters available for text and separators
    size_t used = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (used + items[i].size() + 1 <= room + 1) {
            used += items[i].size() + 1;
            continue;
        }
        size_t left = room > used ? room - used : 0;
        items[i].resize(left);
        items.resize(left > 0 ? i + 1 : i);
        break;
    }
    return items;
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

// The line "key=value", its text kept in text.
Line MakeKeyLine(TextStore& text, std::string_view key, std::string_view value)
{
    return ParseLine(text.Join(TrimView(key), "=", value));
}

// The header line of a new section.
Line MakeSectionLine(TextStore& text, std::string_view section)
{
    return ParseLine(text.Join("[", TrimView(section), "]"));
}

// Whether line is exactly what MakeKeyLine would make of its own name and
// value.
bool IsKeyLine(const Line& line, const std::string& value)
{
    const std::string_view raw = line.raw;
    const std::string_view name = line.Name();
    return line.nameAt == 0 && raw.size() == name.size() + 1 + value.size() && raw[name.size()] == '=' &&
           raw.substr(name.size() + 1) == value;
}

} // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                    std::size_t size, const std::string& file)
{
    if (size == 0)
        return {};
    std::string result;
    Document local;
    const Document& doc = Read(file, local);
    std::optional<size_t> sec = FindSection(doc, section);
    std::optional<size_t> k = sec ? FindKey(doc, *sec, key) : std::nullopt;
    if (k) {
        result = StripQuotes(doc.lines[*k].Value());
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
    Document local;
    const Document& doc = Read(file, local);
    std::optional<size_t> sec = FindSection(doc, section);
    std::optional<size_t> k = sec ? FindKey(doc, *sec, key) : std::nullopt;
    if (!k)
        return def;
    const std::string v(StripQuotes(doc.lines[*k].Value()));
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

void VisitPrivateProfileKeys(const std::string& section, const std::string& file, ProfileKeyVisitor visit,
                             void* context)
{
    Document local;
    const Document& doc = Read(file, local);
    const std::optional<size_t> sec = FindSection(doc, section);
    if (!sec)
        return;
    const size_t end = SectionEnd(doc, *sec);
    for (size_t i = *sec + 1; i < end; ++i) {
        const Line& line = doc.lines[i];
        if (line.kind == LineKind::Key)
            visit(context, line.Name(), StripQuotes(line.Value()));
    }
}

std::vector<std::string> GetPrivateProfileSection(const std::string& section, std::size_t size,
                                                  const std::string& file)
{
    Document local;
    const Document& doc = Read(file, local);
    std::vector<std::string> items;
    if (std::optional<size_t> sec = FindSection(doc, section)) {
        size_t end = SectionEnd(doc, *sec);
        items.reserve(end - *sec - 1);
        for (size_t i = *sec + 1; i < end; ++i) {
            const Line& line = doc.lines[i];
            if (line.kind != LineKind::Key)
                continue;
            if (TrimView(line.raw).find('=') == std::string_view::npos)
                items.emplace_back(line.Name());
            else
                items.push_back(std::string(line.Name()) + "=" + std::string(line.Value()));
        }
    }
    return FitList(std::move(items), size);
}

std::vector<std::string> GetPrivateProfileKeyNames(const std::string& section, std::size_t size,
                                                   const std::string& file)
{
    Document local;
    const Document& doc = Read(file, local);
    std::vector<std::string> items;
    if (std::optional<size_t> sec = FindSection(doc, section)) {
        size_t end = SectionEnd(doc, *sec);
        // Every name listed takes at least two characters of the buffer.
        items.reserve(std::min(end - *sec - 1, size / 2 + 1));
        size_t listed = 0;
        // What goes past the buffer is cut anyway.
        for (size_t i = *sec + 1; i < end && listed < size; ++i) {
            if (doc.lines[i].kind == LineKind::Key && doc.lines[i].nameLength > 0) {
                items.emplace_back(doc.lines[i].Name());
                listed += doc.lines[i].nameLength + 1;
            }
        }
    }
    return FitList(std::move(items), size);
}

bool ProfileNamesEqual(std::string_view a, std::string_view b)
{
    return EqualNoCase(a, b);
}

std::size_t GetPrivateProfileKeyNamesLength(const std::string& section, std::size_t size, const std::string& file)
{
    if (size < 2)
        return 0;
    Document local;
    const Document& doc = Read(file, local);
    const std::optional<size_t> sec = FindSection(doc, section);
    if (!sec)
        return 0;
    // As FitList lays the names out: whole names while they fit, then the
    // part of the next one that does.
    Document::SectionIndex* cached = doc.index ? doc.index->At(*sec) : nullptr;
    if (cached && cached->lengthSize == size)
        return cached->length;
    const size_t room = size - 2;
    const size_t end = SectionEnd(doc, *sec);
    size_t used = 0;
    for (size_t i = *sec + 1; i < end; ++i) {
        const Line& line = doc.lines[i];
        if (line.kind != LineKind::Key || line.nameLength == 0)
            continue;
        if (used + line.nameLength + 1 <= room + 1) {
            used += line.nameLength + 1;
            continue;
        }
        const size_t left = room > used ? room - used : 0;
        used = left > 0 ? used + left + 1 : used;
        break;
    }
    if (cached) {
        cached->lengthSize = size;
        cached->length = used;
    }
    return used;
}

std::vector<std::string> GetPrivateProfileSectionNames(std::size_t size, const std::string& file)
{
    Document local;
    const Document& doc = Read(file, local);
    std::vector<std::string> items;
    for (const Line& line : doc.lines) {
        if (line.kind == LineKind::Section)
            items.emplace_back(line.Name());
    }
    return FitList(std::move(items), size);
}

namespace {

// Sets key in the document; false for an empty section or key name.
bool SetKey(Document& doc, const std::string& section, const std::string& key, const std::string& value)
{
    if (TrimView(section).empty() || TrimView(key).empty())
        return false;
    std::optional<size_t> sec = FindSection(doc, section);
    if (!sec) {
        doc.lines.push_back(MakeSectionLine(doc.Text(), section));
        doc.lines.push_back(MakeKeyLine(doc.Text(), key, value));
        return true;
    }
    if (std::optional<size_t> k = FindKey(doc, *sec, key)) {
        // Keep the key's own spelling as it stands in the file.
        doc.lines[*k] = MakeKeyLine(doc.Text(), doc.lines[*k].Name(), value);
    } else {
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(InsertPoint(doc, *sec)),
                         MakeKeyLine(doc.Text(), key, value));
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

namespace {

std::string LowerName(std::string_view name)
{
    std::string out(TrimView(name));
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

// A document cut at its section headers, for many edits in a row: each
// section's keys are found through a map instead of a walk over the file,
// and a new key goes into its own section's lines, where only the blank
// lines at the section's end follow it, so no other position moves. The
// result is the one SetKey and EraseKey would give edit by edit.
class SectionedDocument {
public:
    explicit SectionedDocument(Document& doc) : m_doc(doc)
    {
        // Each group's lines are counted first, so that moving them in
        // takes one allocation a group.
        std::vector<std::size_t> sizes(1, 0);
        for (const Line& line : doc.lines) {
            if (line.kind == LineKind::Section)
                sizes.push_back(0);
            ++sizes.back();
        }
        m_groups.resize(sizes.size());
        for (std::size_t g = 0; g < sizes.size(); ++g)
            m_groups[g].lines.reserve(sizes[g] + 1);
        std::size_t group = 0;
        for (Line& line : doc.lines) {
            if (line.kind == LineKind::Section)
                m_sections.emplace(LowerName(line.Name()), ++group);
            m_groups[group].lines.push_back(std::move(line));
        }
        doc.lines.clear();
        for (std::size_t g = 1; g < m_groups.size(); ++g)
            IndexKeys(m_groups[g]);
    }
    ~SectionedDocument()
    {
        std::size_t count = 0;
        for (const Group& g : m_groups)
            count += g.lines.size();
        m_doc.lines.reserve(count);
        for (Group& g : m_groups) {
            for (Line& line : g.lines)
                m_doc.lines.push_back(std::move(line));
        }
    }

    bool Set(std::string_view section, const std::string& key, const std::string& value)
    {
        if (TrimView(section).empty() || TrimView(key).empty())
            return false;
        const std::optional<std::size_t> found = FindGroup(section);
        if (!found) {
            m_sections.emplace(LowerName(section), m_groups.size());
            m_groups.emplace_back();
            m_groups.back().lines.push_back(MakeSectionLine(m_doc.Text(), section));
            m_groups.back().lines.push_back(MakeKeyLine(m_doc.Text(), key, value));
            IndexKeys(m_groups.back());
            return true;
        }
        Group& g = m_groups[*found];
        if (const std::optional<std::size_t> k = g.keys.Find(g.lines, TrimView(key))) {
            // Keep the key's own spelling as it stands in the file. A line
            // that already reads so stays as it is.
            Line& line = g.lines[*k];
            if (!IsKeyLine(line, value))
                line = MakeKeyLine(m_doc.Text(), line.Name(), value);
            return true;
        }
        std::size_t pos = g.lines.size();
        while (pos > 1 && g.lines[pos - 1].kind == LineKind::Other)
            --pos;
        // Only blank lines follow pos, so no key's position moves.
        g.lines.insert(g.lines.begin() + static_cast<std::ptrdiff_t>(pos), MakeKeyLine(m_doc.Text(), key, value));
        g.keys.Add(g.lines, pos);
        return true;
    }

    bool Erase(std::string_view section, const std::string& key)
    {
        const std::optional<std::size_t> found = FindGroup(section);
        if (!found)
            return false;
        Group& g = m_groups[*found];
        const std::optional<std::size_t> k = g.keys.Find(g.lines, TrimView(key));
        if (!k)
            return false;
        g.lines.erase(g.lines.begin() + static_cast<std::ptrdiff_t>(*k));
        IndexKeys(g); // a second line of the same key, if any, now counts
        return true;
    }

private:
    // The first line of each key name of a group's lines: open addressing
    // over line numbers (line + 1; 0 is a free cell), so that a group costs
    // one allocation, not one a key.
    class KeyTable {
    public:
        std::optional<std::size_t> Find(const std::vector<Line>& lines, std::string_view name) const
        {
            if (m_cells.empty())
                return std::nullopt;
            const std::uint32_t v = m_cells[Cell(lines, name)];
            return v == 0 ? std::nullopt : std::optional<std::size_t>(v - 1);
        }

        // Line at, a key after every other key of the lines. Its name may
        // be there already (a key given with a '=' in it is named by what
        // comes before that): the first line keeps it.
        void Add(const std::vector<Line>& lines, std::size_t at)
        {
            if (2 * (m_count + 1) > m_cells.size()) {
                Build(lines);
                return;
            }
            std::uint32_t& cell = m_cells[Cell(lines, lines[at].Name())];
            if (cell == 0) {
                cell = static_cast<std::uint32_t>(at + 1);
                ++m_count;
            }
        }

        void Build(const std::vector<Line>& lines)
        {
            std::size_t keys = 0;
            for (const Line& line : lines)
                keys += line.kind == LineKind::Key ? 1 : 0;
            std::size_t size = 8;
            while (size < 2 * (keys + 1))
                size *= 2;
            m_cells.assign(size, 0);
            m_count = 0;
            for (std::size_t i = 1; i < lines.size(); ++i) {
                if (lines[i].kind != LineKind::Key)
                    continue;
                std::uint32_t& cell = m_cells[Cell(lines, lines[i].Name())];
                if (cell == 0) {
                    cell = static_cast<std::uint32_t>(i + 1);
                    ++m_count;
                }
            }
        }

    private:
        // Where name is, or the free cell where it goes.
        std::size_t Cell(const std::vector<Line>& lines, std::string_view name) const
        {
            const std::size_t mask = m_cells.size() - 1;
            for (std::size_t i = NoCaseHash(name) & mask;; i = (i + 1) & mask) {
                const std::uint32_t v = m_cells[i];
                if (v == 0 || EqualNoCase(lines[v - 1].Name(), name))
                    return i;
            }
        }

        std::vector<std::uint32_t> m_cells;
        std::size_t m_count = 0;
    };

    struct Group {
        std::vector<Line> lines; // the header first (but in the first group)
        KeyTable keys;
    };

    static void IndexKeys(Group& g) { g.keys.Build(g.lines); }

    // The group of a section name.
    std::optional<std::size_t> FindGroup(std::string_view section)
    {
        for (const auto& [spelt, group] : m_found) {
            if (section == spelt)
                return group;
        }
        const auto sec = m_sections.find(LowerName(section));
        if (sec == m_sections.end())
            return std::nullopt;
        if (m_found.size() < kFoundKept)
            m_found.emplace_back(section, sec->second);
        return sec->second;
    }

    Document& m_doc;
    std::vector<Group> m_groups;
    std::unordered_map<std::string, std::size_t> m_sections; // the first header of each name
    // Section names as a batch spelt them (views of its edits, which outlive
    // this), with their groups: a batch names a few sections over and over.
    static constexpr std::size_t kFoundKept = 8;
    std::vector<std::pair<std::string_view, std::size_t>> m_found;
};

} // namespace

bool WritePrivateProfileEdits(std::span<const ProfileEdit> edits, const std::string& file)
{
    Document doc = Load(file);
    bool changed = false;
    {
        SectionedDocument sections(doc);
        for (const ProfileEdit& e : edits) {
            if (e.erase) {
                changed = sections.Erase(e.section, e.key) || changed;
            } else {
                if (!sections.Set(e.section, e.key, e.value))
                    return false;
                changed = true;
            }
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
    if (TrimView(section).empty())
        return false;
    Document doc = Load(file);
    std::vector<Line> content;
    for (const std::string& l : lines)
        content.push_back(ParseLine(doc.Text().Join(l)));
    std::optional<size_t> sec = FindSection(doc, section);
    if (!sec) {
        doc.lines.push_back(MakeSectionLine(doc.Text(), section));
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

namespace platform {

PrivateProfileSnapshot::PrivateProfileSnapshot(const std::string& file) : m_state(std::make_unique<State>())
{
    m_state->file = file;
    t_snapshots.push_back(m_state.get());
}

PrivateProfileSnapshot::~PrivateProfileSnapshot()
{
    std::erase(t_snapshots, m_state.get());
}

} // namespace platform
