#pragma once
// The clipboard's text. Goes through the platform's clipboard where there is one; without one
// (offscreen, tests) the text stays inside the process, so copy and paste still meet.
#include <optional>
#include <string>

namespace grid {

// The text on the clipboard; none when it holds no text.
std::optional<std::u16string> ClipboardText();
void SetClipboardText(const std::u16string& text);
// Empties the clipboard.
void ClearClipboard();

} // namespace grid
