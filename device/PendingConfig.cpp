/*
 * Holds the session's pending configuration text and its two flags through references, so every
 * setter clears both flags first, and Take hands out the whole configuration ahead of the part.
 */
#include "device/PendingConfig.h"

CPendingConfig::CPendingConfig(std::string& text, int& full, int& partial)
    : m_text(text), m_full(full), m_partial(partial)
{
}

void CPendingConfig::Clear()
{
    ClearFlags();
    m_text.clear();
}

void CPendingConfig::ClearFlags()
{
    m_full = 0;
    m_partial = 0;
}

void CPendingConfig::SetFull(const std::string& text)
{
    Clear();
    m_text = text;
    m_full = 1;
}

void CPendingConfig::SetPartial(const std::string& text)
{
    Clear();
    m_text = text;
    m_partial = 1;
}

std::optional<ConfigPart> CPendingConfig::Take()
{
    if (m_full) {
        m_full = 0;
        // The text stays: only the flag taken is cleared.
        return ConfigPart{m_text, true};
    }
    if (m_partial) {
        m_partial = 0;
        return ConfigPart{m_text, false};
    }
    return std::nullopt;
}
