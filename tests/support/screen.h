// What a caller's ANSI-BBS terminal shows: 25 rows of 80 columns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pewq::testing {

// The bytes rendered as an ANSI-BBS terminal (SyncTERM, ANSI.SYS) shows
// them, text only: 25 rows of 80 columns, code page 437 bytes kept as they
// are. Applied: CR, LF (scrolling at the bottom), BS, TAB, form feed (a
// clear screen, as BBS terminals take it), and ESC [ H f A B C D J K s u;
// colours and every other sequence leave the text as it is. A character
// in column 80 wraps only when the next one comes, as on xterm.
std::vector<std::string> RenderScreen(std::string_view bytes);
// One rendered screen joined with '\n', trailing spaces trimmed per row and
// trailing empty rows left out.
std::string RenderText(std::string_view bytes);

}  // namespace pewq::testing
