#pragma once
// The program's 8-bit code page (Windows-1252). Model, file and device texts
// are std::string bytes in this code page; widgets get QString. Converting at
// the widget boundary keeps files byte-for-byte round-trippable.
#include <QString>

#include <string>
#include <string_view>

namespace platform {

QString FromCodePage(std::string_view bytes);
// Characters the code page cannot hold become '?'.
std::string ToCodePage(const QString& text);

} // namespace platform
