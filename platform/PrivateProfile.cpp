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

// Through pointers: an index into the view would be checked against its
// size on every step.
const char* SkipBlanks(const char* b, const char* e)
{
    while (b != e && IsBlank(*b))
        ++b;
    return b;
}

const char* DropBlanks(const char* b, const char* e)
{
    while (e != b && IsBlank(e[-1]))
        --e;
    return e;
}

std::string_view TrimView(std::string_view s)
{
    const char* b = SkipBlanks(s.data(), s.data() + s.size());
    const char* e = DropBlanks(b, s.data() + s.size());
    return std::string_view(b, static_cast<size_t>(e - b));
}

// Names are hashed and compared eight characters at a time: every name
// looked up goes through this, and a test a character costs a comparison a
// character.
//
// The word of the next (at most eight) characters of a text from p on, of
// which n are left; the missing ones zero.
std::uint64_t WordAt(const char* p, size_t n)
{
    std::uint64_t x = 0;
    if (n >= 8)
        std::memcpy(&x, p, 8);
    else
        std::memcpy(&x, p, n);
    return x;
}

// The same with ASCII capitals made small: a byte that, without its top
// bit, lies in 'A'..'Z', and has that bit clear, gets the case bit.
std::uint64_t LowerWord(const char* p, size_t n)
{
    const std::uint64_t x = WordAt(p, n);
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t low = x & (0x7F * kOnes);
    const std::uint64_t fromA = low + (0x80 - 'A') * kOnes;    // top bit: at least 'A'
    const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes; // top bit: past 'Z'
    const std::uint64_t capital = fromA & ~pastZ & ~x & (0x80 * kOnes);
    return x | (capital >> 2);
}

// Whether two texts are the same word for word, each word as word() reads
// it. A text of eight characters or more ends with the word of its last
// eight (which may overlap the one before), so that every word is read
// whole.
template <std::uint64_t (*word)(const char*, size_t)>
bool SameWords(std::string_view a, std::string_view b)
{
    const size_t n = a.size();
    if (b.size() != n)
        return false;
    if (n < 8)
        return word(a.data(), n) == word(b.data(), n);
    for (size_t i = 0; i + 8 <= n; i += 8) {
        if (word(a.data() + i, 8) != word(b.data() + i, 8))
            return false;
    }
    return n % 8 == 0 || word(a.data() + n - 8, 8) == word(b.data() + n - 8, 8);
}

// Whether two texts hold the same bytes.
bool SameBytes(std::string_view a, std::string_view b)
{
    return SameWords<WordAt>(a, b);
}

// Names compare as the system compares them: ASCII letters without case.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    return SameWords<LowerWord>(a, b);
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

    std::string_view Name() const { return std::string_view(raw.data() + nameAt, nameLength); }
    std::string_view Value() const { return std::string_view(raw.data() + valueAt, valueLength); }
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
    // A word at a time, each multiplied into all bits of the hash, whose
    // upper half is folded into its lower (a table takes the lower bits).
    const size_t n = s.size();
    std::uint64_t h = 14695981039346656037ull ^ n;
    auto mix = [&h](std::uint64_t w) {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
    };
    if (n < 8) {
        mix(LowerWord(s.data(), n));
    } else {
        // Whole words, the last eight characters last, as SameWords reads.
        for (size_t i = 0; i + 8 <= n; i += 8)
            mix(LowerWord(s.data() + i, 8));
        if (n % 8 != 0)
            mix(LowerWord(s.data() + n - 8, 8));
    }
    return static_cast<size_t>(h);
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
        if (size > m_left)
            NewBlock(std::max<size_t>(size, kBlockSize));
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

    // Room for size more characters in one block: a writer that knows what
    // it will join takes no more than that.
    void Reserve(size_t size)
    {
        if (size > m_left)
            NewBlock(size);
    }

private:
    void NewBlock(size_t size)
    {
        // Not cleared: every character is written before it is viewed.
        m_blocks.push_back(std::unique_ptr<char[]>(new char[size]));
        m_next = m_blocks.back().get();
        m_left = size;
    }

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
    // and, within those sections, the first line of each key name (put in
    // when a key of the section is first looked up), so that building it
    // costs three allocations whatever the file holds. Without an index,
    // lookups walk the lines.
    struct SectionIndex {
        size_t header = 0;
        size_t end = 0;
        // Its keys are put in the table at the first lookup of one: a
        // whole section is often read in one pass instead.
        bool keysIndexed = false;
        // The last key-names length asked for, and for which size: a
        // reader may ask it before every key it reads.
        size_t lengthSize = 0;
        size_t length = 0;
    };
    struct Index {
        std::vector<std::uint32_t> cells;     // line + 1; 0 is a free cell
        std::vector<std::uint32_t> sectionOf; // per header line: its indexed section + 1, or 0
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
                                               : line.kind == LineKind::Key && v - 1 > sections[section - 1].header &&
                                                     v - 1 < sections[section - 1].end;
                if (kind && EqualNoCase(line.Name(), name))
                    return i;
            }
        }

        std::optional<size_t> Find(const std::vector<Line>& lines, std::string_view name, std::uint32_t section) const
        {
            const std::uint32_t v = cells[Slot(lines, name, section)];
            return v == 0 ? std::nullopt : std::optional<size_t>(v - 1);
        }

        // Puts the keys of an indexed section (number + 1) in the table, the
        // first line of each name.
        void IndexKeys(const std::vector<Line>& lines, std::uint32_t section)
        {
            SectionIndex& s = sections[section - 1];
            if (s.keysIndexed)
                return;
            s.keysIndexed = true;
            for (size_t i = s.header + 1; i < s.end; ++i) {
                if (lines[i].kind != LineKind::Key)
                    continue;
                const size_t slot = Slot(lines, lines[i].Name(), section);
                if (cells[slot] == 0)
                    cells[slot] = static_cast<std::uint32_t>(i + 1);
            }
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
                    ix.sectionOf[i] = current;
                }
            }
        }
    }
};

Line ParseLine(std::string_view raw)
{
    Line line;
    line.raw = raw;
    // The line trimmed is [b, e); a name starts where it starts and a value
    // ends where it ends, so each is trimmed at its other end only.
    const char* const b = SkipBlanks(raw.data(), raw.data() + raw.size());
    const char* const e = DropBlanks(b, raw.data() + raw.size());
    if (b == e)
        return line;
    auto set = [&line](const char* from, const char* to) { line.SetName({from, static_cast<size_t>(to - from)}); };
    if (*b == '[') {
        const void* close = memrchr(b + 1, ']', static_cast<size_t>(e - b - 1));
        const char* nameEnd = close ? static_cast<const char*>(close) : e;
        const char* nameStart = SkipBlanks(b + 1, nameEnd);
        line.kind = LineKind::Section;
        set(nameStart, DropBlanks(nameStart, nameEnd));
        return line;
    }
    if (*b == ';') {
        line.kind = LineKind::Comment;
        return line;
    }
    line.kind = LineKind::Key;
    const auto* eq = static_cast<const char*>(std::memchr(b, '=', static_cast<size_t>(e - b)));
    if (!eq) {
        set(b, e);
    } else {
        set(b, DropBlanks(b, eq));
        const char* valueStart = SkipBlanks(eq + 1, e);
        line.SetValue({valueStart, static_cast<size_t>(e - valueStart)});
    }
    return line;
}

// The document this thread wrote last, while nothing has read it since: a
// read that follows a write (a configuration saved, then loaded) takes it
// instead of reading and parsing the same bytes again, as long as the file
// is still the one that write made.
struct WrittenDocument {
    std::string file;
    FileStamp stamp;
    std::optional<Document> doc;
};
thread_local WrittenDocument t_written;

// Only a document no larger than this is kept for the next read.
constexpr size_t kWrittenKept = 1 << 20;

Document Load(const std::string& file)
{
    if (t_written.doc) {
        std::optional<Document> written = std::exchange(t_written.doc, std::nullopt);
        FileStamp now;
        if (t_written.file == file && StampOfFile(file, now) && now == t_written.stamp)
            return std::move(*written);
    }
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

// Whether reading the bytes Save writes for doc gives doc again, line for
// line: no line holds a line end, and no line ends in a CR that reading
// would take for part of its line end.
bool ReadsBackAsItself(const Document& doc, std::string_view written)
{
    if (doc.lines.empty() || doc.index || written.size() > kWrittenKept)
        return false;
    size_t lineEnds = 0;
    for (const char *p = written.data(), *end = p + written.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
        ++lineEnds;
    if (lineEnds != doc.lines.size())
        return false;
    if (doc.eol == "\r\n")
        return true;
    for (const Line& line : doc.lines) {
        if (!line.raw.empty() && line.raw.back() == '\r')
            return false;
    }
    return true;
}

// Writes doc to file; doc is kept for the next read of the file and is not
// to be used after.
bool Save(Document& doc, const std::string& file)
{
    if (PrivateProfileSnapshot::State* s = SnapshotOf(file))
        s->doc.reset(); // read again after the write
    // Laid out with one copy a line (appending to a string checks its room
    // at every step), in a buffer kept for the next write of a file of
    // ordinary size: a configuration is written again and again.
    const std::string_view eol = doc.eol;
    size_t length = 0;
    for (const Line& line : doc.lines)
        length += line.raw.size() + eol.size();
    thread_local std::unique_ptr<char[]> kept;
    thread_local size_t keptSize = 0;
    std::unique_ptr<char[]> own;
    char* buffer = nullptr;
    if (length <= kWrittenKept) {
        if (keptSize < std::max<size_t>(length, 1)) {
            keptSize = std::min(std::max<size_t>({length, 1, 2 * keptSize}), kWrittenKept);
            kept.reset(new char[keptSize]);
        }
        buffer = kept.get();
    } else {
        own.reset(new char[length]);
        buffer = own.get();
    }
    char* p = buffer;
    for (const Line& line : doc.lines) {
        if (!line.raw.empty())
            std::memcpy(p, line.raw.data(), line.raw.size());
        p += line.raw.size();
        std::memcpy(p, eol.data(), eol.size());
        p += eol.size();
    }
    const std::string_view written(buffer, length);
    t_written.doc.reset();
    FileStamp stamp;
    if (ReplaceFileContents(file, written, stamp) != 0)
        return false;
    if (ReadsBackAsItself(doc, written)) {
        doc.existed = true;
        doc.endsWithEol = true;
        t_written.file = file;
        t_written.stamp = stamp;
        t_written.doc = std::move(doc);
    }
    return true;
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
    if (doc.index && doc.index->At(header)) {
        const std::uint32_t section = doc.index->sectionOf[header];
        doc.index->IndexKeys(doc.lines, section);
        return doc.index->Find(doc.lines, name, section);
    }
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

// Where names are among lines: open addressing over line numbers (line + 1;
// 0 is a free cell), one allocation for the whole table, not one a name.
// Each name keeps the first line added under it.
class NameTable {
public:
    // The line of name, if any; name() gives a line's name.
    template <class NameOf>
    std::optional<std::size_t> Find(std::string_view name, NameOf&& nameOf) const
    {
        if (m_cells.empty())
            return std::nullopt;
        const std::uint32_t v = m_cells[Cell(name, nameOf)];
        return v == 0 ? std::nullopt : std::optional<std::size_t>(v - 1);
    }

    // Makes room for this many names (those added since included).
    void Reset(std::size_t names)
    {
        std::size_t size = 8;
        while (size < 2 * (names + 1))
            size *= 2;
        m_cells.assign(size, 0);
        m_count = 0;
    }

    // Line under name, unless the name is there already. False when the
    // table is too full for it (Reset it larger, then add every line again).
    template <class NameOf>
    bool Add(std::string_view name, std::size_t line, NameOf&& nameOf)
    {
        if (2 * (m_count + 1) > m_cells.size())
            return false;
        std::uint32_t& cell = m_cells[Cell(name, nameOf)];
        if (cell == 0) {
            cell = static_cast<std::uint32_t>(line + 1);
            ++m_count;
        }
        return true;
    }

    bool Empty() const { return m_cells.empty(); }

private:
    // Where name is, or the free cell where it goes.
    template <class NameOf>
    std::size_t Cell(std::string_view name, NameOf&& nameOf) const
    {
        const std::size_t mask = m_cells.size() - 1;
        for (std::size_t i = NoCaseHash(name) & mask;; i = (i + 1) & mask) {
            const std::uint32_t v = m_cells[i];
            if (v == 0 || EqualNoCase(nameOf(v - 1), name))
                return i;
        }
    }

    std::vector<std::uint32_t> m_cells;
    std::size_t m_count = 0;
};

// A document under many edits in a row: each section's keys are found
// through a table instead of a walk over the file. The lines of the file
// stay where they are (a key removed is only marked so); the keys the batch
// adds are kept apart, each section's at the place where SetKey would put
// them, and the lines are laid out once at the end. The result is the one
// SetKey and EraseKey would give edit by edit.
class SectionedDocument {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // A section of the file (or, after them, one the batch adds; group 0 is
    // what comes before the first header).
    struct Group {
        std::size_t header = kNone; // line of its header
        std::size_t end = 0;        // one past its last line in the file
        // Where its added keys go: before this line of the file (end: after
        // its last); kNone until a key is added.
        std::size_t insertAt = kNone;
        std::size_t firstAdded = kNone; // its added lines, a list through Added::next
        std::size_t lastAdded = kNone;
        std::size_t liveAdded = 0; // of them, not removed since
        // Its keys, made at the first lookup in the group (most sections of
        // a file are not edited), with room for what the batch may add.
        NameTable keys;
        bool indexed = false;
        std::size_t gain = 0;
    };

    struct Added {
        Line line;
        std::size_t next = kNone;
        bool erased = false;
    };

    // The sections of a batch as it spells them, with how many keys each
    // may gain.
    struct Spelling {
        std::string_view section;
        std::size_t keys = 0;
    };

    // Lines are numbered over the file's lines, then the added ones.
    Line& LineAt(std::size_t i) { return i < m_fileLines ? m_doc.lines[i] : m_added[i - m_fileLines].line; }
    bool Erased(std::size_t i) const
    {
        return i < m_fileLines ? m_erased[i] != 0 : m_added[i - m_fileLines].erased;
    }

    auto Names()
    {
        return [this](std::size_t line) { return LineAt(line).Name(); };
    }

    auto HeaderNames()
    {
        return [this](std::size_t group) { return LineAt(m_groups[group].header).Name(); };
    }

public:
    SectionedDocument(Document& doc, std::span<const ProfileEdit> edits)
        : m_doc(doc), m_fileLines(doc.lines.size()), m_erased(doc.lines.size(), 0)
    {
        m_groups.emplace_back();
        for (std::size_t i = 0; i < m_fileLines; ++i) {
            if (doc.lines[i].kind == LineKind::Section) {
                m_groups.back().end = i;
                m_groups.emplace_back().header = i;
            }
        }
        m_groups.back().end = m_fileLines;
        m_sections.Reset(m_groups.size() + 8);
        for (std::size_t g = 1; g < m_groups.size(); ++g)
            m_sections.Add(LineAt(m_groups[g].header).Name(), g, HeaderNames());
        std::size_t keys = 0;
        std::size_t text = 0; // what the batch's lines can take at most
        for (const ProfileEdit& e : edits) {
            if (e.erase)
                continue;
            ++keys;
            text += e.key.size() + 1 + e.value.size();
            Spelling* known = nullptr;
            for (Spelling& sp : m_spellings) {
                if (SameBytes(sp.section, e.section)) {
                    known = &sp;
                    break;
                }
            }
            if (!known) {
                known = &m_spellings.emplace_back(Spelling{e.section, 0});
                text += e.section.size() + 2;
            }
            ++known->keys;
        }
        doc.Text().Reserve(text);
        for (const Spelling& sp : m_spellings) {
            if (const std::optional<std::size_t> g = m_sections.Find(TrimView(sp.section), HeaderNames()))
                m_groups[*g].gain += sp.keys;
        }
        // Every key set adds at most one line, and a header with the first.
        m_added.reserve(keys + m_spellings.size());
    }

    // Lays the lines out: the file's that are left, each group's added
    // keys at their place, then the sections the batch added.
    ~SectionedDocument()
    {
        if (m_added.empty() && !m_anyErased)
            return;
        std::vector<Line> lines;
        lines.reserve(m_fileLines + m_added.size());
        auto addedOf = [&](const Group& g) {
            for (std::size_t a = g.firstAdded; a != kNone; a = m_added[a].next) {
                if (!m_added[a].erased)
                    lines.push_back(m_added[a].line);
            }
        };
        for (const Group& g : m_groups) {
            if (g.header != kNone && g.header >= m_fileLines) {
                lines.push_back(LineAt(g.header));
                addedOf(g);
                continue;
            }
            const std::size_t from = g.header == kNone ? 0 : g.header;
            for (std::size_t i = from; i < g.end; ++i) {
                if (i == g.insertAt)
                    addedOf(g);
                if (!m_erased[i])
                    lines.push_back(m_doc.lines[i]);
            }
            if (g.insertAt == g.end)
                addedOf(g);
        }
        m_doc.lines = std::move(lines);
    }

    bool Set(std::string_view section, const std::string& key, const std::string& value)
    {
        if (TrimView(section).empty() || TrimView(key).empty())
            return false;
        const std::optional<std::size_t> found = FindGroup(section);
        if (!found) {
            const std::size_t at = m_groups.size();
            Group& g = m_groups.emplace_back();
            for (const Spelling& sp : m_spellings) {
                if (SameBytes(sp.section, section))
                    g.gain = sp.keys;
            }
            g.header = AddLine(MakeSectionLine(m_doc.Text(), section));
            Append(g, MakeKeyLine(m_doc.Text(), key, value));
            if (!m_sections.Add(LineAt(g.header).Name(), at, HeaderNames()))
                IndexSections();
            return true;
        }
        Group& g = m_groups[*found];
        IndexKeys(g);
        if (const std::optional<std::size_t> k = g.keys.Find(TrimView(key), Names())) {
            // Keep the key's own spelling as it stands in the file. A line
            // that already reads so stays as it is.
            Line& line = LineAt(*k);
            if (!IsKeyLine(line, value))
                line = MakeKeyLine(m_doc.Text(), line.Name(), value);
            return true;
        }
        if (g.header < m_fileLines && g.liveAdded == 0) {
            // After the section's last line but its closing blank ones (lines
            // removed are not there); keys added since go on from there.
            std::size_t pos = g.end;
            while (pos > g.header + 1 && (m_erased[pos - 1] || m_doc.lines[pos - 1].kind == LineKind::Other))
                --pos;
            while (pos < g.end && m_erased[pos])
                ++pos;
            g.insertAt = pos;
            g.firstAdded = g.lastAdded = kNone;
        }
        const std::size_t line = Append(g, MakeKeyLine(m_doc.Text(), key, value));
        if (!g.keys.Add(LineAt(line).Name(), line, Names()))
            g.indexed = false; // made again, larger, at the next lookup
        return true;
    }

    bool Erase(std::string_view section, const std::string& key)
    {
        const std::optional<std::size_t> found = FindGroup(section);
        if (!found)
            return false;
        Group& g = m_groups[*found];
        IndexKeys(g);
        const std::optional<std::size_t> k = g.keys.Find(TrimView(key), Names());
        if (!k)
            return false;
        if (*k < m_fileLines) {
            m_erased[*k] = 1;
        } else {
            m_added[*k - m_fileLines].erased = true;
            --g.liveAdded;
        }
        m_anyErased = true;
        g.indexed = false; // a second line of the same key, if any, now counts
        return true;
    }

private:
    // A line the batch adds: its number.
    std::size_t AddLine(Line line)
    {
        m_added.push_back(Added{line, kNone, false});
        return m_fileLines + m_added.size() - 1;
    }

    // A line added at the end of the group's added keys: its number.
    std::size_t Append(Group& g, Line line)
    {
        const std::size_t i = AddLine(line);
        const std::size_t a = i - m_fileLines;
        if (g.lastAdded == kNone)
            g.firstAdded = a;
        else
            m_added[g.lastAdded].next = a;
        g.lastAdded = a;
        ++g.liveAdded;
        return i;
    }

    // The first line of each key name of the group, in the order of the
    // lines as they will be laid out.
    void IndexKeys(Group& g)
    {
        if (g.indexed)
            return;
        g.indexed = true;
        auto keyLines = [&](auto&& each) {
            if (g.header < m_fileLines) {
                for (std::size_t i = g.header + 1; i < g.end; ++i) {
                    if (i == g.insertAt)
                        break; // only blank or removed lines follow
                    if (!m_erased[i] && m_doc.lines[i].kind == LineKind::Key)
                        each(i);
                }
            }
            for (std::size_t a = g.firstAdded; a != kNone; a = m_added[a].next) {
                if (!m_added[a].erased && m_added[a].line.kind == LineKind::Key)
                    each(m_fileLines + a);
            }
        };
        std::size_t keys = 0;
        keyLines([&](std::size_t) { ++keys; });
        g.keys.Reset(keys + g.gain);
        keyLines([&](std::size_t i) { g.keys.Add(LineAt(i).Name(), i, Names()); });
    }

    // The first group of each section name.
    void IndexSections()
    {
        m_sections.Reset(m_groups.size() + 8);
        for (std::size_t g = 1; g < m_groups.size(); ++g)
            m_sections.Add(LineAt(m_groups[g].header).Name(), g, HeaderNames());
    }

    // The group of a section name.
    std::optional<std::size_t> FindGroup(std::string_view section)
    {
        for (const auto& [spelt, group] : m_found) {
            if (SameBytes(section, spelt))
                return group;
        }
        const std::optional<std::size_t> group = m_sections.Find(TrimView(section), HeaderNames());
        if (group && m_found.size() < kFoundKept)
            m_found.emplace_back(section, *group);
        return group;
    }

    Document& m_doc;
    const std::size_t m_fileLines;
    std::vector<std::uint8_t> m_erased; // per line of the file
    bool m_anyErased = false;
    std::vector<Added> m_added;
    std::vector<Group> m_groups;
    NameTable m_sections; // the first group of each section name
    std::vector<Spelling> m_spellings;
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
        SectionedDocument sections(doc, edits);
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
