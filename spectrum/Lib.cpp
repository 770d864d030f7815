#include "spectrum/Lib.h"

#include "spectrum/NumberText.h"

#include <algorithm>
#include <cstdio>
#include <memory>

int CLib::Load(const std::string& path)
{
    Clear();
    m_bHasComments = 0;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return 0;
    std::string pending;
    char buf[4096];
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
                return 0;
            break;
        }
    }
    if (!pending.empty())
        ParseLine(pending);
    return 1;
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
}

void CLib::ParseLine(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (!line.empty() && line.front() == ';') {
        m_bHasComments = 1;
        return;
    }
    const double energy = numtext::AtoF(line);
    std::string label;
    const std::size_t comma = line.find(',');
    if (comma != std::string_view::npos) {
        std::size_t i = comma + 1;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        label.assign(line.substr(i));
    }
    InsertLine(energy, label);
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
