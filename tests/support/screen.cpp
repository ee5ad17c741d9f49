/*
 * Replays a caller's bytes on a blank 25x80 grid and hands back the text left on it. Plain bytes
 * are placed at the cursor or move it, while ESC [ sequences are parsed into numbers and a final
 * byte, then applied to the same grid and cursor. Each call starts from a fresh screen, so bytes
 * must hold all the output that matters.
 */
#include "tests/support/screen.h"

#include <algorithm>

namespace pewq::testing {

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// Rows and columns count from 0 here, from 1 in the sequences. row_ stays within 0..24, but col_
// may be 80: the row is full and the wrap is still due.
class Renderer {
 public:
  Renderer() : rows_(kRows, std::string(kColumns, ' ')) {}

  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        // Sequence() gives the index of the final byte, and the loop's ++i steps past it. For an
        // unfinished sequence it gives bytes.size(), which ends the loop.
        i = Sequence(bytes, i + 2);
        continue;
      }
      switch (c) {
        case '\r':
          col_ = 0;
          break;
        case '\n':
          LineFeed();
          break;
        case '\b':
          if (col_ > 0) --col_;
          break;
        case '\f':
          Clear();
          break;
        case '\a':
          break;
        case '\t':
          // Column 1 goes to 8 and column 8 to 16; from 78 the next stop would be 80, so it is
          // held at 79.
          col_ = std::min(kColumns - 1, (col_ / 8 + 1) * 8);
          break;
        default:
          Put(c);
      }
    }
  }
  std::vector<std::string> rows_;

 private:
  void Clear() {
    for (auto& r : rows_) r.assign(kColumns, ' ');
    row_ = col_ = 0;
  }
  // Blanks columns [from, to) of a row.
  void Erase(int row, int from, int to) {
    // The range is cut to the row because callers pass col_ + 1, which is 81 while a wrap is due.
    std::string& r = rows_[static_cast<std::size_t>(row)];
    for (int c = std::max(0, from); c < std::min(to, kColumns); ++c)
      r[static_cast<std::size_t>(c)] = ' ';
  }
  void LineFeed() {
    // The column is left alone, so only a CR brings the text back to the left edge.
    if (++row_ >= kRows) {
      rows_.erase(rows_.begin());
      rows_.emplace_back(kColumns, ' ');
      row_ = kRows - 1;
    }
  }
  void Put(char c) {
    // Wrapping here, not after the write below, lets a CR LF follow a full row without leaving an
    // empty one.
    if (col_ >= kColumns) {
      col_ = 0;
      LineFeed();
    }
    rows_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(col_)] = c;
    ++col_;
  }
  // Parses ESC [ params final starting after "[", returns the index of the
  // final byte.
  std::size_t Sequence(std::string_view bytes, std::size_t i) {
    std::vector<int> params;
    // -1 marks a number left out: ";4H" gives {-1, 4}, and a bare "H" gives {-1}.
    int current = -1;
    for (; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c >= '0' && c <= '9') {
        current = (current < 0 ? 0 : current * 10) + (c - '0');
      } else if (c == ';') {
        params.push_back(current);
        current = -1;
      } else if (c == '?' || c == '=') {
        // private marker: ignored
      } else {
        params.push_back(current);
        Apply(c, params);
        return i;
      }
    }
    return i;
  }
  static int Param(const std::vector<int>& p, std::size_t k, int fallback) {
    // Left out, absent and 0 all take the fallback, so "0;0H" homes the cursor and "0A" moves up
    // by 1.
    return k < p.size() && p[k] > 0 ? p[k] : fallback;
  }
  void Apply(char final, const std::vector<int>& p) {
    switch (final) {
      case 'H':
      case 'f':
        row_ = std::clamp(Param(p, 0, 1), 1, kRows) - 1;
        col_ = std::clamp(Param(p, 1, 1), 1, kColumns) - 1;
        break;
      case 'A':
        row_ = std::max(0, row_ - Param(p, 0, 1));
        break;
      case 'B':
        row_ = std::min(kRows - 1, row_ + Param(p, 0, 1));
        break;
      case 'C':
        col_ = std::min(kColumns - 1, col_ + Param(p, 0, 1));
        break;
      case 'D':
        col_ = std::max(0, col_ - Param(p, 0, 1));
        break;
      case 'J':
        // 0: from the cursor to the end, 1: from the start to the cursor,
        // 2: all, and home (ANSI.SYS; BBS screens count on it).
        if (Param(p, 0, 0) == 2) {
          Clear();
        } else if (Param(p, 0, 0) == 1) {
          for (int r = 0; r < row_; ++r) Erase(r, 0, kColumns);
          Erase(row_, 0, col_ + 1);
        } else {
          Erase(row_, col_, kColumns);
          for (int r = row_ + 1; r < kRows; ++r) Erase(r, 0, kColumns);
        }
        break;
      case 'K':
        // 0: from the cursor to the end of the line, 1: from its start to
        // the cursor, 2: the whole line.
        if (Param(p, 0, 0) == 2) {
          Erase(row_, 0, kColumns);
        } else if (Param(p, 0, 0) == 1) {
          Erase(row_, 0, col_ + 1);
        } else {
          Erase(row_, col_, kColumns);
        }
        break;
      case 's':
        saved_row_ = row_;
        saved_col_ = col_;
        break;
      case 'u':
        row_ = saved_row_;
        col_ = saved_col_;
        break;
      default:  // colours and anything else leave the text as it is
        break;
    }
  }
  int row_ = 0;
  int col_ = 0;
  int saved_row_ = 0;
  int saved_col_ = 0;
};

}  // namespace

std::vector<std::string> RenderScreen(std::string_view bytes) {
  Renderer renderer;
  renderer.Feed(bytes);
  return renderer.rows_;
}

std::string RenderText(std::string_view bytes) {
  std::vector<std::string> rows = RenderScreen(bytes);
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string row = rows[i];
    // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased.
    row.erase(row.find_last_not_of(' ') + 1);
    if (i > 0) out += '\n';
    out += row;
  }
  // Trailing empty rows say nothing about the screen.
  out.erase(out.find_last_not_of('\n') + 1);
  return out;
}

}  // namespace pewq::testing
