// What pewleague shows: the standings (text, JSON, a web page, the
// bulletin beside Pewn.blt) and a packet decoded for a person. Renderers
// return strings; they print nothing themselves.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>

#include "league/packet.h"
#include "league/table.h"

namespace pewq::league {

// The league bulletin, code page 437 with CR LF line ends, in the style of
// the game's own Pewn.blt.
std::string BuildLeagueBulletin(const LeagueTable& table);

// The standings for a terminal (UTF-8), as JSON, and as a self-contained
// HTML page.
std::string StandingsText(const LeagueTable& table);
nlohmann::json StandingsJson(const LeagueTable& table);
std::string StandingsHtml(const LeagueTable& table);

// A packet decoded for a person (UTF-8). key, when known, is its origin's:
// the signature is checked against it. Also returns whether the packet
// decoded and its signature holds.
struct ShownPacket {
  std::string text;
  std::string json;  // the same, as JSON text
  bool decoded = false;
  std::optional<bool> signatureHolds;  // empty when the origin's key is unknown
};
ShownPacket ShowPacket(std::span<const uint8_t> bytes, const std::optional<PublicKey>& key);

// Seconds since 1970 as local "YYYY-MM-DD HH:MM".
std::string LocalTime(int64_t seconds);

}  // namespace pewq::league
