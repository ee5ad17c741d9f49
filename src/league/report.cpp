/*
 * Turns a league table, or the raw bytes of a packet, into something a person or a program can
 * read. Names and texts arrive in code page 437: the bulletin keeps them so, while the terminal
 * text, the JSON and the web page convert them to UTF-8 first, and the page then escapes them. The
 * standings renderers number players in the order the table gives, so sorting must be done before
 * they are called. The packet view builds its text and its JSON side by side, record by record,
 * and ends with the signature.
 */
#include "league/report.h"

#include <algorithm>
#include <ctime>
#include <sstream>

#include "core/cp437.h"
#include "state/rules.h"

namespace pewq::league {

namespace {

constexpr int kBulletinWidth = 75;
// With the cash at 7 columns, 63 columns come before the board's name in a bulletin row, so 16
// more bring the row to 79.
constexpr std::size_t kBulletinBoardWidth = 16;

// Pads on the left and counts bytes, so it suits digits and code page 437 text but not UTF-8, for
// which PadUtf8 exists. Text already at the width or beyond comes back whole and pushes the rest
// of its row to the right: "42" at width 5 gets three spaces, "123456" none.
std::string RightAligned(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// JSON strings must be UTF-8, and the JSON library throws from dump() on other bytes, so names go
// through here before they enter a JSON value.
std::string Utf8(std::string_view cp437) { return Cp437GlyphsToUtf8(cp437); }

// Columns of UTF-8 text count characters, not bytes.
std::size_t Columns(std::string_view utf8) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted. An e with an acute accent
  // is C3 A9 in UTF-8: C3 counts, A9 masks to 0x80 and does not, so the result is 1.
  for (char c : utf8) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Pads on the right by columns, so names with accents still line up. A name wider than the column
// is not cut, which is why the caller measures the widest name first.
std::string PadUtf8(std::string text, std::size_t width) {
  const std::size_t columns = Columns(text);
  if (columns < width) text.append(width - columns, ' ');
  return text;
}

// Works byte by byte, which suits UTF-8 because the bytes of a multi-byte character are all above
// 127 and never equal one of these five. Apply it after Utf8 and only once: a second pass would
// turn "&amp;" into "&amp;amp;".
std::string Html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Dollars(double cash) { return WholeDollars(cash); }

// The fields a player's standings jumped in beyond a league day's bounds.
std::string MarkText(const std::vector<PlayerMark>& marks) {
  // A player without marks gets no text at all, so the row ends without the exclamation mark. The
  // legend under the terminal table looks at the same condition.
  if (marks.empty()) return {};
  std::string text = "  !";
  bool edited = false;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    bool repeated = false;
    // Looks back over the marks before this one, so a field marked several times is named once,
    // where it first appeared. Marks for cash, members and cash again give "  ! cash members".
    for (std::size_t j = 0; j < i; ++j) repeated = repeated || marks[j].field == marks[i].field;
    if (!repeated) text += " " + marks[i].field;
    // One edited mark is enough to label the whole list; the text does not tell which field it
    // was. MarksJson keeps the flag on each mark.
    edited = edited || marks[i].edited;
  }
  return text + (edited ? " (edited)" : "");
}

nlohmann::json MarksJson(const std::vector<PlayerMark>& marks) {
  // Made an array from the start, so a player without marks yields [] and not null. Repeated
  // fields are all kept here, with their own numbers, unlike in MarkText.
  nlohmann::json out = nlohmann::json::array();
  for (const PlayerMark& m : marks) {
    out.push_back({{"field", m.field},
                   {"before", m.before},
                   {"after", m.after},
                   {"days", m.days},
                   {"bound", m.bound},
                   {"edited", m.edited}});
  }
  return out;
}

std::string Hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    // The high half of the byte comes first, so 0x0A becomes "0a" and every byte takes two digits.
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Always 16 digits, zeros in front, so 42 reads 000000000000002a and fits the buffer with its
// terminator. The JSON carries this text too, because many JSON readers hold numbers as doubles
// and would round a large 64-bit id.
std::string OrderIdText(uint64_t id) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(id));
  return text;
}

// Gives the game in a packet's header and the new game in a reset record the same form, so the two
// can be compared by eye.
std::string GameIdText(uint64_t id) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(id));
  return text;
}

}  // namespace

std::string LocalTime(int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // Fills the caller's tm rather than a buffer shared by the whole process, as localtime would.
  // The result depends on the time zone of the machine that runs it.
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  return text;
}

// Nothing is converted here: in code page 437 a character is one byte, so counting bytes in
// RightAligned and cutting with substr both give whole characters.
std::string BuildLeagueBulletin(const LeagueTable& table) {
  const std::string rule(kBulletinWidth, '-');
  std::string title = std::string(22, ' ') + "PEWQUEST LEAGUE BULLETIN";
  // The spaces and the title make 46 characters; the rest is filled with blanks up to 75, the
  // length of the two rules.
  title.resize(kBulletinWidth, ' ');
  std::string text = rule + "\r\n" + title + "\r\n" + rule + "\r\n";
  text += table.name + ", league day " + std::to_string(table.leagueDay) + "\r\n\r\n";
  int position = 0;
  for (const LeaguePlayer& lp : table.players) {
    const StandingsPlayer& p = lp.player;
    std::string line = RightAligned(std::to_string(++position), 3);
    line += "  ";
    line += RightAligned(p.handle, 20);
    line += "  ";
    line += RightAligned(std::to_string(p.righteousness), 5);
    line += " RL  $";
    line += WholeDollars(p.cash, 7);
    line += "  Church at ";
    // The number and its suffix are joined before padding, so the space goes in front of the
    // number and not between the two.
    line += RightAligned(std::to_string(p.churchStreet) + LastDigitSuffix(p.churchStreet), 4);
    line += "  ";
    // Cut but not padded, as it is the last column; the winner's star follows right after a short
    // name.
    line += lp.bbs.substr(0, kBulletinBoardWidth);
    if (p.winner) line += " *";
    text += line + "\r\n";
  }
  // This line comes from the table's end state, while the star in a row comes from that player's
  // own winner flag. The two are read separately.
  if (table.end.hasWinner) {
    text += "\r\nThe league's winner: " + table.end.winnerHandle + " of " + table.end.winnerBbs +
            "\r\n";
  }
  if (!table.news.empty()) {
    text += "\r\nLatest news of the league:\r\n";
    for (const NewsLine& news : table.news) {
      text +=
          "  day " + RightAligned(std::to_string(news.leagueDay), 4) + "  " + news.text + "\r\n";
    }
  }
  return text;
}

std::string StandingsText(const LeagueTable& table) {
  std::ostringstream out;
  out << "League " << table.league << ": " << Utf8(table.name) << ", league day " << table.leagueDay
      << "\n";
  // Returns before the heading, so without players the winner line and the legend are left out as
  // well.
  if (table.players.empty()) {
    out << "No standings yet.\n";
    return out.str();
  }
  // Starts at the lengths of the headings "Handle" and "Board", so a column never gets narrower
  // than its title.
  std::size_t handle_width = 6;
  std::size_t board_width = 5;
  for (const LeaguePlayer& lp : table.players) {
    // Measured after conversion, since the rows pad the converted text.
    handle_width = std::max(handle_width, Columns(Utf8(lp.player.handle)));
    board_width = std::max(board_width, Columns(Utf8(lp.bbs)));
  }
  out << "Rank  " << PadUtf8("Handle", handle_width) << "  " << PadUtf8("Board", board_width)
      << "  Street  Church  Members  Choir       Cash  Righteous  Scandals  Items\n";
  int rank = 0;
  for (const LeaguePlayer& lp : table.players) {
    const StandingsPlayer& p = lp.player;
    // The widths follow the heading line, so change both together: "Street" and "Church" take 6,
    // "Members" 7, "Choir" 5, and so on. The winner's word and the marks have no column and come
    // last, where their varying length moves nothing.
    out << RightAligned(std::to_string(++rank), 4) << "  " << PadUtf8(Utf8(p.handle), handle_width)
        << "  " << PadUtf8(Utf8(lp.bbs), board_width) << "  "
        << RightAligned(std::to_string(p.street), 6) << "  "
        << RightAligned(std::to_string(p.churchStreet), 6) << "  "
        << RightAligned(std::to_string(p.members), 7) << "  "
        << RightAligned(std::to_string(p.choir), 5) << "  " << RightAligned(Dollars(p.cash), 9)
        << "  " << RightAligned(std::to_string(p.righteousness), 9) << "  "
        << RightAligned(std::to_string(p.scandals), 8) << "  "
        << RightAligned(std::to_string(p.bestItem), 5) << (p.winner ? "  WINNER" : "")
        << MarkText(lp.marks) << "\n";
  }
  if (table.end.hasWinner) {
    out << "The league's winner: " << Utf8(table.end.winnerHandle) << " of "
        << Utf8(table.end.winnerBbs) << "\n";
  }
  // The legend is printed only when some row shows an exclamation mark for it to explain.
  if (std::any_of(table.players.begin(), table.players.end(),
                  [](const LeaguePlayer& lp) { return !lp.marks.empty(); })) {
    out << "! more than the league days between two standings can bring (pewleague status tells "
           "what);\n  (edited): its sysop reported changing the player\n";
  }
  return out.str();
}

nlohmann::json StandingsJson(const LeagueTable& table) {
  // An explicit array, so a league without players gives [] and not null.
  nlohmann::json players = nlohmann::json::array();
  int rank = 0;
  for (const LeaguePlayer& lp : table.players) {
    const StandingsPlayer& p = lp.player;
    // The node and league day in here belong to the player's board and its standings; those at the
    // top level are the reading board's own node and the table's day. Cash keeps its fraction,
    // where the text shows whole dollars.
    players.push_back({{"rank", ++rank},
                       {"node", lp.node},
                       {"board", Utf8(lp.bbs)},
                       {"slot", p.slot},
                       {"handle", Utf8(p.handle)},
                       {"churchName", Utf8(p.churchName)},
                       {"street", p.street},
                       {"churchStreet", p.churchStreet},
                       {"members", p.members},
                       {"choir", p.choir},
                       {"cash", p.cash},
                       {"righteousness", p.righteousness},
                       {"scandals", p.scandals},
                       {"bestItem", p.bestItem},
                       {"winner", p.winner},
                       {"leagueDay", lp.leagueDay},
                       {"marks", MarksJson(lp.marks)}});
  }
  nlohmann::json news = nlohmann::json::array();
  for (const NewsLine& line : table.news) {
    news.push_back({{"node", line.node}, {"leagueDay", line.leagueDay}, {"text", Utf8(line.text)}});
  }
  // Stays null until the league has a winner, so the key is present in either case.
  nlohmann::json winner = nullptr;
  if (table.end.hasWinner) {
    winner = {{"node", table.end.winnerNode},
              {"handle", Utf8(table.end.winnerHandle)},
              {"board", Utf8(table.end.winnerBbs)}};
  }
  return {{"league", table.league},
          {"name", Utf8(table.name)},
          {"leagueDay", table.leagueDay},
          {"node", table.selfNode},
          {"players", players},
          {"news", news},
          {"winner", winner},
          {"newGameDue", table.end.resetDue}};
}

std::string StandingsHtml(const LeagueTable& table) {
  std::ostringstream out;
  // Converted and escaped once, then used both in the title and in the heading. Every other name
  // below needs the same two steps in the same order.
  const std::string name = Html(Utf8(table.name));
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<title>" << name << ": league standings</title>\n"
      << "<style>\nbody{background:#000;color:#aaa;font-family:monospace;margin:2em}\n"
      << "h1{color:#5ff}table{border-collapse:collapse}\n"
      << "th,td{padding:.2em .8em;text-align:right}th{color:#ff5;border-bottom:1px solid #555}\n"
      << "td.t{text-align:left;color:#fff}tr.w td{color:#f5f}\n</style>\n</head>\n<body>\n"
      << "<h1>" << name << "</h1>\n<p>League " << table.league << ", league day " << table.leagueDay
      << "</p>\n<table>\n<tr><th>Rank</th><th>Handle</th><th>Board</th>"
      << "<th>Street</th><th>Church</th><th>Members</th><th>Choir</th><th>Cash</th>"
      << "<th>Righteous</th><th>Scandals</th><th>Items</th></tr>\n";
  int rank = 0;
  for (const LeaguePlayer& lp : table.players) {
    const StandingsPlayer& p = lp.player;
    // A winner's row gets class w. Its style rule, "tr.w td", is more specific than "td.t", so it
    // also recolours the left-aligned name cells. The marks are escaped like the names, while
    // numbers go out as they are.
    out << "<tr" << (p.winner ? " class=\"w\"" : "") << "><td>" << ++rank << "</td><td class=\"t\">"
        << Html(Utf8(p.handle)) << (p.winner ? " (winner)" : "") << Html(MarkText(lp.marks))
        << "</td><td class=\"t\">" << Html(Utf8(lp.bbs)) << "</td><td>" << p.street << "</td><td>"
        << p.churchStreet << "</td><td>" << p.members << "</td><td>" << p.choir << "</td><td>$"
        << Dollars(p.cash) << "</td><td>" << p.righteousness << "</td><td>" << p.scandals
        << "</td><td>" << p.bestItem << "</td></tr>\n";
  }
  out << "</table>\n";
  if (table.end.hasWinner) {
    out << "<p>The league's winner: " << Html(Utf8(table.end.winnerHandle)) << " of "
        << Html(Utf8(table.end.winnerBbs)) << "</p>\n";
  }
  if (!table.news.empty()) {
    out << "<h2>News</h2>\n<ul>\n";
    for (const NewsLine& line : table.news) {
      out << "<li>Day " << line.leagueDay << ": " << Html(Utf8(line.text)) << "</li>\n";
    }
    out << "</ul>\n";
  }
  out << "</body>\n</html>\n";
  return out.str();
}

ShownPacket ShowPacket(std::span<const uint8_t> bytes, const std::optional<PublicKey>& key) {
  ShownPacket shown;
  std::ostringstream out;
  const DecodedPacket decoded = DecodePacket(bytes);
  // An undecodable packet still gets both a text and a JSON form. The fields decoded and
  // signatureHolds keep their defaults, so the signature counts as not checked, even when a key
  // was given. The error is worded to follow "it".
  if (!decoded.packet) {
    out << "Not a valid packet: it " << decoded.error << "\n";
    shown.text = out.str();
    shown.json = nlohmann::json{{"valid", false}, {"error", "it " + decoded.error}}.dump(2);
    return shown;
  }
  shown.decoded = true;
  // Refers into decoded, which therefore has to live until the end of the function.
  const Packet& packet = *decoded.packet;
  const Header& h = packet.header;
  out << "Packet of league " << h.league << ", game " << GameIdText(h.gameId) << "\n";
  // Destination 0 addresses every board, not a node numbered 0.
  out << "From node " << h.origin << " to "
      << (h.destination == 0 ? std::string("every board") : "node " + std::to_string(h.destination))
      << "\n";
  // Sequence 0 marks a packet that brings acknowledgements and has no place in the origin's
  // numbering.
  if (h.sequence == 0) {
    out << "Sequence: none (an acknowledgement only)\n";
  } else {
    out << "Sequence: " << h.sequence << "\n";
  }
  out << "League day: " << h.leagueDay << "\n";
  out << "Settings hash: " << Hex(h.settings) << "\n";
  out << "Acknowledges:";
  if (h.acks.empty()) out << " nothing";
  for (const Ack& ack : h.acks) out << " node " << ack.node << " up to " << ack.sequence << ";";
  out << "\n";
  nlohmann::json acks = nlohmann::json::array();
  for (const Ack& ack : h.acks) acks.push_back({{"node", ack.node}, {"sequence", ack.sequence}});
  nlohmann::json records = nlohmann::json::array();
  // Each record is decoded by itself, so a damaged one is reported and the ones after it are still
  // shown.
  for (const Record& record : packet.records) {
    out << "Record: " << RecordTypeName(record.type) << " (version " << record.version << ", "
        << record.body.size() << " bytes)\n";
    // The fields every record has, known without reading its body. The cases below add their own,
    // so a damaged or unknown record still appears with its type, version and size.
    nlohmann::json r = {{"type", RecordTypeName(record.type)},
                        {"version", record.version},
                        {"bytes", record.body.size()}};
    // Filled by the case that decodes the body and reported once after the switch. A new case must
    // copy its decoder's error here, or damage would pass unmentioned.
    std::string error;
    switch (static_cast<RecordType>(record.type)) {
      case RecordType::kStandings: {
        const Decoded<Standings> d = DecodeStandings(record.body);
        error = d.error;
        if (d.value) {
          r["players"] = nlohmann::json::array();
          for (const StandingsPlayer& p : d.value->players) {
            // The slot is a one-byte integer, which a stream would print as a character: slot 65
            // would come out as "A". The casts to int here and below make it a number; JSON stores
            // it as one without help.
            out << "  slot " << static_cast<int>(p.slot) << ": " << Utf8(p.handle) << ", street "
                << p.street << ", church at " << p.churchStreet << ", " << p.members
                << " members, choir " << p.choir << ", $" << Dollars(p.cash) << ", righteousness "
                << p.righteousness << ", " << p.scandals << " scandals, items " << p.bestItem
                << (p.winner ? ", WINNER" : "") << "\n";
            r["players"].push_back({{"slot", p.slot},
                                    {"handle", Utf8(p.handle)},
                                    {"churchName", Utf8(p.churchName)},
                                    {"street", p.street},
                                    {"churchStreet", p.churchStreet},
                                    {"members", p.members},
                                    {"choir", p.choir},
                                    {"cash", p.cash},
                                    {"righteousness", p.righteousness},
                                    {"scandals", p.scandals},
                                    {"bestItem", p.bestItem},
                                    {"winner", p.winner}});
          }
        }
        break;
      }
      case RecordType::kNews: {
        const Decoded<News> d = DecodeNews(record.body);
        error = d.error;
        if (d.value) {
          // Set only when the body decoded, so a news record with no lines shows [] while a
          // damaged one has no "lines" at all.
          r["lines"] = nlohmann::json::array();
          for (const std::string& line : d.value->lines) {
            out << "  " << Utf8(line) << "\n";
            r["lines"].push_back(Utf8(line));
          }
        }
        break;
      }
      case RecordType::kNodeList: {
        const Decoded<NodeList> d = DecodeNodeList(record.body);
        error = d.error;
        if (d.value) {
          r["nodes"] = nlohmann::json::array();
          for (const NodeEntry& n : d.value->nodes) {
            out << "  node " << n.node << ": " << n.address << ", " << Utf8(n.bbs) << ", key "
                << KeyText(n.key) << "\n";
            r["nodes"].push_back({{"node", n.node},
                                  {"address", n.address},
                                  {"bbs", Utf8(n.bbs)},
                                  {"key", KeyText(n.key)}});
          }
        }
        break;
      }
      case RecordType::kSettings: {
        const Decoded<Settings> d = DecodeSettings(record.body);
        error = d.error;
        if (d.value) {
          out << "  league " << Utf8(d.value->name) << ", edition " << d.value->edition
              << ", rules version " << d.value->rulesVersion << "\n";
          r["name"] = Utf8(d.value->name);
          r["edition"] = d.value->edition;
          r["rulesVersion"] = d.value->rulesVersion;
        }
        break;
      }
      case RecordType::kWelcome: {
        const Decoded<Welcome> d = DecodeWelcome(record.body);
        error = d.error;
        if (d.value) {
          // The pairs name, for each node, the sequence after which the welcomed node starts: with
          // base 4 the first packet it takes from that node is 5.
          out << "  to node " << d.value->node << "; starting after:";
          r["node"] = d.value->node;
          r["base"] = nlohmann::json::array();
          for (const Ack& base : d.value->base) {
            out << " node " << base.node << " sequence " << base.sequence << ";";
            r["base"].push_back({{"node", base.node}, {"sequence", base.sequence}});
          }
          out << "\n";
        }
        break;
      }
      case RecordType::kOrder: {
        const Decoded<Order> d = DecodeOrder(record.body);
        error = d.error;
        if (d.value) {
          const Order& o = *d.value;
          // Indexed by the enum's value, where sabotage is 1, so entry 0 is a filler. The decoder
          // refuses kind 4, which keeps the index inside the table; a new kind needs its entry
          // here too.
          static constexpr const char* kKinds[] = {"", "sabotage", "spy's notice", "letter"};
          const char* kind = kKinds[static_cast<int>(o.kind)];
          out << "  " << kind << " " << OrderIdText(o.id) << ": slot " << int{o.fromSlot} << " "
              << Utf8(o.fromHandle) << " to slot " << int{o.toSlot} << " " << Utf8(o.toHandle);
          // Only a sabotage has a whore to show and only a letter has text. The JSON below carries
          // both fields for every kind.
          if (o.kind == OrderKind::kSabotage) out << ", whore " << int{o.whore};
          if (o.kind == OrderKind::kLetter) out << ": " << Utf8(o.text);
          out << "\n";
          r["order"] = {{"id", OrderIdText(o.id)}, {"kind", kind},
                        {"fromSlot", o.fromSlot},  {"fromHandle", Utf8(o.fromHandle)},
                        {"toSlot", o.toSlot},      {"toHandle", Utf8(o.toHandle)},
                        {"whore", o.whore},        {"text", Utf8(o.text)}};
        }
        break;
      }
      case RecordType::kResult: {
        const Decoded<Result> d = DecodeResult(record.body);
        error = d.error;
        if (d.value) {
          const Result& res = *d.value;
          // Indexed by the outcome's value in the same way as the kinds above, so names and enum
          // must stay in step.
          static constexpr const char* kOutcomes[] = {"", "scandal", "vice squad", "bounced"};
          const char* outcome = kOutcomes[static_cast<int>(res.outcome)];
          // The losses are printed for every outcome, so a bounced order reads as zero losses
          // followed by its reason.
          out << "  of " << OrderIdText(res.orderId) << ": " << outcome << " ("
              << Utf8(res.victimHandle) << ", whore " << int{res.whore} << ", lost "
              << res.membersLost << " members and $" << Dollars(res.cashLost) << ")"
              << (res.reason.empty() ? "" : ": " + Utf8(res.reason)) << "\n";
          r["result"] = {{"order", OrderIdText(res.orderId)},
                         {"outcome", outcome},
                         {"victimHandle", Utf8(res.victimHandle)},
                         {"whore", res.whore},
                         {"membersLost", res.membersLost},
                         {"cashLost", res.cashLost},
                         {"reason", Utf8(res.reason)}};
        }
        break;
      }
      case RecordType::kWinClaim: {
        const Decoded<WinClaim> d = DecodeWinClaim(record.body);
        error = d.error;
        if (d.value) {
          // A claim names no board here; the claimant's node is the packet's origin, printed near
          // the top.
          out << "  slot " << int{d.value->slot} << " " << Utf8(d.value->handle) << "\n";
          r["claim"] = {{"slot", d.value->slot}, {"handle", Utf8(d.value->handle)}};
        }
        break;
      }
      case RecordType::kWinner: {
        const Decoded<Winner> d = DecodeWinner(record.body);
        error = d.error;
        if (d.value) {
          const Winner& w = *d.value;
          out << "  " << Utf8(w.handle) << " of " << Utf8(w.bbs) << " (node " << w.node << " slot "
              << int{w.slot} << "), claimed on league day " << w.claimDay << "\n";
          r["winner"] = {{"node", w.node},
                         {"slot", w.slot},
                         {"handle", Utf8(w.handle)},
                         {"board", Utf8(w.bbs)},
                         {"claimDay", w.claimDay}};
        }
        break;
      }
      case RecordType::kReset: {
        const Decoded<Reset> d = DecodeReset(record.body);
        error = d.error;
        if (d.value) {
          out << "  the new game " << GameIdText(d.value->gameId) << "\n";
          r["gameId"] = GameIdText(d.value->gameId);
        }
        break;
      }
      case RecordType::kSysopEdit: {
        const Decoded<SysopEdit> d = DecodeSysopEdit(record.body);
        error = d.error;
        if (d.value) {
          out << "  slot " << int{d.value->slot} << " " << Utf8(d.value->handle) << ": "
              << Utf8(d.value->change) << "\n";
          r["edit"] = {{"slot", d.value->slot},
                       {"handle", Utf8(d.value->handle)},
                       {"change", Utf8(d.value->change)}};
        }
        break;
      }
      // A type number this switch does not know is not an error: the record is listed without
      // contents and the loop goes on.
      default:
        out << "  (not a record this pewleague reads)\n";
        break;
    }
    if (!error.empty()) {
      out << "  damaged: " << error << "\n";
      r["error"] = error;
    }
    // Moved into the list only now, after the error has been added; r is not used again in this
    // pass.
    records.push_back(std::move(r));
  }
  // The check runs over the bytes as received, not over the decoded fields. It comes after the
  // records, so the contents are shown even when the signature fails, and a reader should look at
  // this line before believing them.
  if (key) {
    shown.signatureHolds = SignatureHolds(bytes, *key);
    out << "Signature: " << (*shown.signatureHolds ? "holds" : "DOES NOT HOLD") << " for node "
        << h.origin << "'s key\n";
  } else {
    out << "Signature: not checked (node " << h.origin << "'s key is not known here)\n";
  }
  shown.text = out.str();
  // The signature has three states here: true, false, and null for a key that is not known. Both
  // branches of the choice are wrapped as JSON because a bool and a null pointer have no common
  // type.
  shown.json =
      nlohmann::json{{"valid", true},
                     {"league", h.league},
                     {"gameId", GameIdText(h.gameId)},
                     {"origin", h.origin},
                     {"destination", h.destination},
                     {"sequence", h.sequence},
                     {"leagueDay", h.leagueDay},
                     {"settingsHash", Hex(h.settings)},
                     {"acks", acks},
                     {"records", records},
                     {"signature", shown.signatureHolds ? nlohmann::json(*shown.signatureHolds)
                                                        : nlohmann::json(nullptr)}}
          .dump(2);
  return shown;
}

}  // namespace pewq::league
