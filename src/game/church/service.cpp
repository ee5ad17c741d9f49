// The church service: the title tables, the service loop and the plate.
#include <cctype>
#include <cstdint>
#include <string>

#include "game/church/church.h"
#include "game/colors.h"
#include "game/town_text.h"

namespace pewq {

// Fills the hymn and sermon titles for the game's edition and runs a service from its opening
// picture to the offering. HoldService redraws the crowd and the menu after each action, and the
// actions change the player record and the ChurchVisit it passes along. The mood they build up in
// serviceMood is shown by ServiceCrowd and multiplied into the offering by PassThePlate. The
// titles must be loaded before a service, because the choir line and the action menus read them.
void LoadChurchTitles(Game& game) {
  const bool adult = game.adult();
  // Entry 0 is a placeholder: a choirHymn of 0 means a silent choir, so a title's index is the
  // number typed in the choir's menu.
  game.hymnTitles = {"", "Jesus Loves Me", "Just as I am", "Just as I Give",
                     adult ? "Ninety-Nine Bottles of Beer" : "Happy Trails"};
  game.sermonTopics[1] = "Drug Abuse";
  game.sermonTopics[2] = "Alcoholism";
  game.sermonTopics[3] = adult ? "Coveting Thy Neighbor's Wife" : "The Golden Rule";
  game.sermonTopics[4] = "I Spoke to Jesus";
  game.sermonTopics[5] = "How Much Should I Give-vuh?";
}

const std::string& HymnTitles(const Game& game, int index) {
  return game.hymnTitles.at(static_cast<std::size_t>(index));
}

const std::string& SermonTopics(const Game& game, int index) {
  return game.sermonTopics.at(static_cast<std::size_t>(index));
}

// Moods of 13, 14 and 15 choose some, most or all of the people, 2 to 12 are used directly as the
// number of voices, and a mood of 0 prints nothing.
void ServiceCrowd(Game& game, int mood) {
  game.Color(kLightRed);
  if (mood >= 13 && mood <= 15) {
    game.Write(mood == 13 ? " Some of " : mood == 14 ? " Most of " : " All of ");
    game.WriteLn(" the people are clapping their hands and swaying to and fro");
    game.WriteLn(" singing \"Jeeesssssuusss! Jeesssssussss!\"");
    game.WriteLn();
  } else if (mood >= 2 && mood <= 12) {
    game.WriteLn(std::to_string(mood) + " people shout \"AMEN!\"");
  } else if (mood == 1) {
    game.WriteLn("Someone in the back shouts \"AMEN!\"");
  }
}

void HoldService(Game& game, int playerNo, ChurchVisit& visit) {
  PlayerRecord& p = game.Player(playerNo);
  visit.healingDone = false;
  visit.altarCallDone = false;
  visit.readingDone = false;
  game.files.DoorShowFile("service.ans");
  game.Key();
  p.serviceMood = 0;
  for (;;) {
    game.output.DoorClearScreen();
    game.Color(kYellow);
    // Checked before each menu, so an action may overdraw the time: a sermon begun with 20 minutes
    // left gives -10 and the service ends here. The mood is dropped and the plate is not passed,
    // so nothing is collected.
    if (p.dailyTime < 15) {
      game.WriteLn(" Sorry, you're out of time for this service. Hope you ");
      game.WriteLn(" remembered to pass the plate. hehehe");
      game.WriteLn();
      p.serviceMood = 0;
      game.Write(" Press any key...");
      game.Key();
      return;
    }
    game.WriteLn();
    ServiceCrowd(game, p.serviceMood);
    game.Color(kYellow);
    game.WriteLn();
    game.WriteLn("             * CHURCH SERVICE IN PROGRESS - " + std::to_string(p.dailyTime) +
                 " minutes remaining *");
    if (visit.choirHymn > 0) {
      game.Color(kLightGreen);
      game.WriteLn();
      game.WriteLn("                    The choir sings \"" + HymnTitles(game, visit.choirHymn) +
                   "\".");
    }
    game.WriteLn();
    MenuLine(game, "[", "A", "] Faith Healing");
    MenuLine(game, "[", "B", "] Preach Sermon");
    MenuLine(game, "[", "C", "] Bible Reading");
    MenuLine(game, "[", "D", "] Have the Choir Sing");
    MenuLine(game, "[", "E", "] Alter Call");
    MenuLine(game, "[", "F", "] Beg Forgiveness");
    MenuLine(game, "[", "G", "] Cry");
    MenuLine(game, "[", "X", "] Pass the Offerin' Plate");
    game.Color(kYellow);
    switch (std::toupper(game.Key())) {
      case 'A':
        FaithHealing(game, playerNo, visit);
        break;
      case 'B':
        PreachSermon(game, playerNo, visit);
        break;
      case 'C':
        BibleReading(game, playerNo, visit);
        break;
      case 'D':
        ChoirSing(game, playerNo, visit);
        break;
      case 'E':
        AltarCall(game, playerNo, visit);
        break;
      case 'F':
        BegForgiveness(game, playerNo);
        break;
      case 'G':
        Cry(game, playerNo);
        break;
      case 'X':
        PassThePlate(game, playerNo);
        return;
      default:
        break;
    }
  }
}

void PassThePlate(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  // The multiplier is 2 to 11, times bestItem if there is one. With 50 members, mood 5, a draw of
  // 3 and bestItem 2 it is 5 * 2 = 10, and the offering is 2500.
  int32_t m = 2 + game.ReseedAndDraw(10);
  if (p.bestItem > 0) m *= p.bestItem;
  // 32-bit as the offering has always been counted; wider only to avoid
  // undefined overflow on a damaged record.
  int32_t total = static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<int64_t>(p.members) * p.serviceMood * m));
  p.dailyTime = 0;
  // Scandals divide the offering, 2500 with 4 scandals giving 625. Requiring fewer scandals than
  // dollars keeps the quotient at 1 or more and leaves a zero or negative total for the minimum
  // below.
  if (p.scandals > 0 && p.scandals < total) total /= p.scandals;
  const int32_t floor = game.adult() ? 150 : 50;
  if (total < floor) total = floor;
  SetCash(p, Cash(p) + total);
  game.output.DoorClearScreen();
  game.Color(kYellow);
  game.Write(" This service has netted you ");
  game.Color(kLightRed);
  game.WriteLn("$" + std::to_string(total));
  game.Color(kYellow);
  game.WriteLn();
  game.Write(" Press any key...");
  game.Key();
}

}  // namespace pewq
