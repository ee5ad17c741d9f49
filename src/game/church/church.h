// The church: its menu, the after-hours events, the timed service with its
// seven actions and the offering plate, and choir recruitment. The entry
// points used by the street menu (ChurchMenu, LoadChurchTitles) are in
// game/game.h; these are the church's own operations, exposed for tests.
#pragma once

#include <cstdint>
#include <string_view>

#include "game/game.h"

namespace pewq {

// State of one stay in the church menu, in memory only. A new stay starts
// with a silent choir and no sermons; the service flags are cleared by every
// service, while sermonCount and choirHymn carry over between services.
struct ChurchVisit {
  int16_t sermonCount = 0;
  int16_t choirHymn = 0;  // 0 silent, 1..4 the hymn being sung
  bool healingDone = false;
  bool readingDone = false;
  bool altarCallDone = false;
};

// After-hours events of the church menu.
void DustPews(Game& game, int playerNo);
void SmackChoirboy(Game& game, int playerNo);
void SecretaryEvent(Game& game, int playerNo);
void SecretaryScene(Game& game, int playerNo);

// Title tables filled by LoadChurchTitles: hymns 1..4, sermon topics 1..5.
const std::string& HymnTitles(const Game& game, int index);
const std::string& SermonTopics(const Game& game, int index);

// One service, from the opening screen to the plate or the end of time.
void HoldService(Game& game, int playerNo, ChurchVisit& visit);
void PassThePlate(Game& game, int playerNo);
// The crowd's response to the mood, shown on the service screen.
void ServiceCrowd(Game& game, int mood);

// The ailments faith healing cures, 1..10.
std::string_view AilmentTexts(const Game& game, int index);

// The service's actions.
void FaithHealing(Game& game, int playerNo, ChurchVisit& visit);
void PreachSermon(Game& game, int playerNo, ChurchVisit& visit);
void BibleReading(Game& game, int playerNo, ChurchVisit& visit);
void ChoirSing(Game& game, int playerNo, ChurchVisit& visit);
void AltarCall(Game& game, int playerNo, ChurchVisit& visit);
void BegForgiveness(Game& game, int playerNo);
void Cry(Game& game, int playerNo);

// Choir recruitment; the name and excuse tables are 1-based.
void RecruitChoir(Game& game, int playerNo);
std::string_view ChoirSurnames(const Game& game, int index);  // 1..15
std::string_view ChoirExcuses(const Game& game, int index);   // 1..10

}  // namespace pewq
