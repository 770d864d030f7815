/*
 * Keeps the installed clipboard in an atomic pointer that any thread may set or read; the pointer
 * is never owned.
 */
#include "spectrum/TextClipboard.h"

#include <atomic>

namespace {
std::atomic<ITextClipboard*> g_clipboard{nullptr};
} // namespace

ITextClipboard::~ITextClipboard() = default;

ITextClipboard* GetTextClipboard()
{
    return g_clipboard.load();
}

void SetTextClipboard(ITextClipboard* c)
{
    g_clipboard.store(c);
}
