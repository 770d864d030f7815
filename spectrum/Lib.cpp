#include "spectrum/Lib.h"

#include "spectrum/NumberText.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

int CLib::Load(const std::string& path)
{
    Clear();
    m_bHasComments = 0;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return 0;
    std::string pending;
    char buf[4096];
    int result = 1;
    for (;;) {
        const std::size_t got = std::fread(buf, 1, sizeof buf, f.get());
        if (got > 0) {
            pending.append(buf, got);
            std::size_t start = 0;
            for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
                ParseLine(std::string_view(pending).substr(start, nl - start));
            pending.erase(0, start);
        }
        if (got < sizeof buf) {
            if (std::ferror(f.get()))
                result = 0;
            else if (!pending.empty())
                ParseLine(pending);
            break;
        }
    }
    SortByEnergy();
    return result;
}

void CLib::LoadText(std::string_view bytes)
{
    Clear();
    m_bHasComments = 0;
    std::size_t start = 0;
    for (std::size_t nl; (nl = bytes.find('\n', start)) != std::string_view::npos; start = nl + 1)
        ParseLine(bytes.substr(start, nl - start));
    if (start < bytes.size())
        ParseLine(bytes.substr(start));
    SortByEnergy();
}

void CLib::ParseLine(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (!line.empty() && line.front() == ';') {
        m_bHasComments = 1;
        return;
    }
    m_energies.push_back(numtext::AtoF(line));
    std::string& label = m_texts.emplace_back();
    const std::size_t comma = line.find(',');
    if (comma != std::string_view::npos) {
        std::size_t i = comma + 1;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        label.assign(line.substr(i));
    }
}

namespace {

// An unsigned number that orders as the energy does, with -0 and 0 equal.
std::uint64_t OrderKey(double energy)
{
    const auto bits = std::bit_cast<std::uint64_t>(energy == 0.0 ? 0.0 : energy);
    constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
    return bits & kSign ? ~bits : bits | kSign;
}

struct Keyed {
    std::uint64_t key;
    std::size_t line;
};

// Sorts by key, equal keys keeping their order: a byte at a time from the
// lowest (each pass stable), skipping the bytes that all keys share.
void SortKeyed(std::vector<Keyed>& items)
{
    const std::size_t n = items.size();
    std::vector<std::size_t> counts(8 * 256, 0);
    for (const Keyed& k : items)
        for (int b = 0; b < 8; ++b)
            ++counts[static_cast<std::size_t>(b) * 256 + (k.key >> (8 * b) & 0xFF)];
    std::vector<Keyed> other(n);
    for (int b = 0; b < 8; ++b) {
        std::size_t* count = counts.data() + static_cast<std::size_t>(b) * 256;
        if (count[items[0].key >> (8 * b) & 0xFF] == n)
            continue;
        std::size_t at = 0;
        for (int d = 0; d < 256; ++d)
            at += std::exchange(count[d], at);
        for (const Keyed& k : items)
            other[count[k.key >> (8 * b) & 0xFF]++] = k;
        items.swap(other);
    }
}

} // namespace

void CLib::SortByEnergy()
{
    // Inserting each line before the first one of larger energy leaves the
    // lines ordered by energy and, among equal energies, in file order: a
    // stable sort by energy. The energies are never NaN (a line that does
    // not start with a number reads as 0), so they order completely. Most
    // libraries come sorted already.
    const std::size_t n = m_energies.size();
    m_nLines = static_cast<int>(n);
    if (std::is_sorted(m_energies.begin(), m_energies.end()))
        return;
    std::vector<Keyed> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = {OrderKey(m_energies[i]), i};
    SortKeyed(order);
    // The lines move into place cycle by cycle of the permutation: position
    // j takes line order[j].line, which is marked n once taken.
    for (std::size_t i = 0; i < n; ++i) {
        if (order[i].line == n || order[i].line == i)
            continue;
        const double firstEnergy = m_energies[i];
        std::string firstText = std::move(m_texts[i]);
        std::size_t j = i;
        for (;;) {
            const std::size_t from = order[j].line;
            order[j].line = n;
            if (from == i) {
                m_energies[j] = firstEnergy;
                m_texts[j] = std::move(firstText);
                break;
            }
            m_energies[j] = m_energies[from];
            m_texts[j] = std::move(m_texts[from]);
            j = from;
        }
    }
}

void CLib::Clear()
{
    m_energies.clear();
    m_texts.clear();
    m_nLines = 0;
}

int CLib::InsertLine(double energy, const std::string& text)
{
    const auto at = std::upper_bound(m_energies.begin(), m_energies.end(), energy);
    const auto index = at - m_energies.begin();
    m_energies.insert(at, energy);
    m_texts.insert(m_texts.begin() + index, text);
    m_nLines = static_cast<int>(m_energies.size());
    return m_nLines;
}

void CLib::GetLinesNear(double center, double width, int& first, int& last) const
{
    first = static_cast<int>(std::lower_bound(m_energies.begin(), m_energies.end(), center - width) - m_energies.begin());
    last = static_cast<int>(std::upper_bound(m_energies.begin(), m_energies.end(), center + width) - m_energies.begin());
    if (last < first)
        last = first;
}

int CLib::FindNearestLine(double energy, double tolerance) const
{
    int best = -1;
    double bestDistance = 0.0;
    for (int i = 0; i < m_nLines; ++i) {
        const double d = m_energies[static_cast<std::size_t>(i)] - energy;
        if (d > tolerance)
            break;
        const double distance = d < 0 ? -d : d;
        if (distance < tolerance && (best < 0 || distance < bestDistance)) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

std::string CLib::MatchText(double width, double energy, double sensitivity, bool calibrationOn) const
{
    if (m_nLines <= 0 || !calibrationOn)
        return "None";
    const int line = FindNearestLine(energy, width * sensitivity);
    return line < 0 ? "No match" : m_texts[static_cast<std::size_t>(line)];
}
