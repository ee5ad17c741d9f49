// Choir recruitment: a randomly named brother is asked to sing; a yes
// brings friends in proportion to the congregation.
#include <string>

#include "game/church/church.h"
#include "game/colors.h"

namespace pewq {

// Entry 0 is a filler that makes the tables 1-based. The index is not checked, and the caller
// draws it without regard to the edition, so both tables must keep 15 names.
std::string_view ChoirSurnames(const Game& game, int index) {
  static constexpr std::string_view kGeneral[] = {
      "",     "Fiske",   "Chandler", "Hanson",  "Quimby", "Mudgett", "Tarbuckle", "Anderson",
      "Park", "Johnson", "Cooke",    "Rohdham", "Browne", "Boone",   "Crockett",  "Rickets"};
  static constexpr std::string_view kAdult[] = {
      "",      "Boozer",  "Belcher", "Guzzler", "Quimby",   "Mudgett",  "Tarbuckle", "Lushmore",
      "Tipsy", "Johnson", "Burpee",  "Swiller", "Stinkman", "Dingleby", "Barfly",    "Rickets"};
  return (game.adult() ? kAdult : kGeneral)[index];
}

std::string_view ChoirExcuses(const Game& game, int index) {
  static constexpr std::string_view kGeneral[] = {"",
                                                  "mow my lawn",
                                                  "play with my computer",
                                                  "write shareware programs",
                                                  "draw ANSI screens",
                                                  "wash my car",
                                                  "Call BBS's",
                                                  "give blood",
                                                  "give organ lessons",
                                                  "go on dialysis",
                                                  "play Pewquest"};
  // The adult edition replaces this one excuse and shares the rest, so index 2 never reaches the
  // table there.
  if (game.adult() && index == 2) return "sleep off my hangover";
  return kGeneral[index];
}

void RecruitChoir(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  game.output.DoorClearScreen();
  game.Color(kYellow);
  // The draw counts from 0: a 14 becomes 15, the last name.
  const int surname = 1 + game.random.Draw(15);
  game.WriteLn("You ask Brother " + std::string(ChoirSurnames(game, surname)) +
               " to join the choir.");
  game.supervision.Pause(100);
  // Drawn before the answer is known, so the order of draws is the same whether or not the excuse
  // is used.
  const int excuse = 1 + game.random.Draw(10);
  if (p.scandals > 0) {
    if (game.adult()) {
      game.WriteLn(" He replies, \"I read about you in the tabloids, Reverend. Why don't you");
      game.WriteLn(" practice what you preach?\" ");
    } else {
      game.WriteLn(" He replies, \"You're lucky I'm here at all. Why don't you practice");
      game.WriteLn(" what you preach?\" ");
    }
  } else {
    // Asking costs 20 minutes, whether the answer is yes or no, but a preacher turned away for
    // scandals keeps his time. The result may be negative; ChurchMenu then ends.
    p.dailyTime = Wrap16(p.dailyTime - 20);
    int b = game.ReseedAndDraw(20);
    // Low draws become 0, which means no. General: 8 to 19 say yes, 12 draws in 20; adult: 15 to
    // 19, 5 in 20.
    if (b < (game.adult() ? 15 : 8)) b = 0;
    // The loft is checked before the recruit joins, so one yes may take the
    // choir past the street number.
    const bool loftFull = p.choir > p.churchStreet;
    if (b == 0 || loftFull) {
      // A full loft is the reason given even when the draw was a no as well.
      if (loftFull) {
        game.WriteLn(" He says, \"I would, if you had room for me back there.\" ");
      } else {
        game.Write("\"I can't\", he says, \"I have to, uh, ");
        game.Write(ChoirExcuses(game, excuse));
        game.Write(" on weekends.\"");
      }
    } else {
      // b cannot be 0 here, since that case was refused above. A higher draw brings fewer singers:
      // with 100 members, 8 gives 12 and 19 gives 5. The number includes the brother himself,
      // hence joined - 1 friends below.
      int16_t joined = static_cast<int16_t>(p.members / b);
      // With 5 members and a draw of 8 the division gives 0, but the brother who said yes still
      // counts.
      if (joined < 1) joined = 1;
      game.Color(kLightMagenta);
      if (joined == 1) {
        game.WriteLn("He joins the choir! Praise Gawd!");
      } else {
        game.WriteLn("He joins, and brings " + std::to_string(joined - 1) +
                     " friends with him. Praise Gawd!");
      }
      p.choir = Wrap16(p.choir + joined);
    }
  }
  game.Color(kYellow);
  game.WriteLn();
  game.WriteLn();
  game.Write(" Press any key...");
  game.Key();
}

}  // namespace pewq
