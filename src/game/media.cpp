// Growing a church from outside: literature on the street (street menu D),
// radio time (E) and TV time (F). Bought hours pay off when the player
// leaves the street menu.
#include <cmath>
#include <iomanip>
#include <string>

#include "game/colors.h"
#include "game/game.h"
#include "game/town_text.h"
#include "state/records.h"

namespace pewq {

namespace {

constexpr int kMostHoursPerPurchase = 20;
constexpr int kAirtimeMinutes = 15;
constexpr int kLiteratureMinutes = 90;

struct Airtime {
  const char* priceIntro;
  double pricePerHour;
  const char* boughtText;
  int16_t PlayerRecord::*hours;
};

constexpr Airtime kRadio{"Radio time will cost you ", 2000.0, " hours of radio time.",
                         &PlayerRecord::radioHours};
constexpr Airtime kTv{" TV time will cost you ", 10000.0, " hours of TV time.",
                      &PlayerRecord::tvHours};

void BuyAirtime(Game& game, int playerNo, const Airtime& airtime) {
  PlayerRecord& p = game.Player(playerNo);
  game.output.DoorClearScreen();
  game.Color(kText);
  if (p.churchStreet < 1) {
    game.WriteLn("Get a church first!");
  } else {
    game.Write(airtime.priceIntro);
    game.Color(kValue);
    Written(game, "$" + WholeDollars(airtime.pricePerHour, 4));
    game.Color(kText);
    game.WriteLn(" an hour.");

    double affordable = std::floor(Cash(p) / airtime.pricePerHour);
    // Debt would leave no answer the prompt accepts; it can still buy none.
    if (affordable < 0) affordable = 0;
    const int most =
        affordable > kMostHoursPerPurchase ? kMostHoursPerPurchase : static_cast<int>(affordable);

    int16_t hours = 0;
    do {
      game.Out() << "How many hours would you like to buy? (0 - " << std::setw(2) << most << ") "
                 << std::flush;
      game.Color(kValue);
      hours = game.input.DoorReadInt();
    } while (hours < 0 || hours > most);

    game.Color(kText);
    Written(game, "OK. You've bought ");
    game.Color(kValue);
    Written(game, std::to_string(hours));
    game.Color(kText);
    game.WriteLn(airtime.boughtText);

    p.dailyTime = Wrap16(p.dailyTime - kAirtimeMinutes);
    SetCash(p, Cash(p) - hours * airtime.pricePerHour);
    p.*airtime.hours = Hold16(p.*airtime.hours + hours);
  }
  game.WriteLn("Press any key...");
  game.Key();
}

}  // namespace

void BuyRadioTime(Game& game, int playerNo) { BuyAirtime(game, playerNo, kRadio); }

void BuyTvTime(Game& game, int playerNo) { BuyAirtime(game, playerNo, kTv); }

void PassOutLiterature(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  game.random.Reseed();
  game.output.DoorClearScreen();
  // The two refusals keep the colour the street menu left.
  if (p.churchStreet < 1) {
    game.WriteLn("Nobody's going to come to a church that doesn't exist!");
  } else if (p.members + p.choir >= 10 * p.churchStreet - 2) {
    game.WriteLn(" Your church is full!");
  } else {
    game.Color(kText);
    int recruits = game.random.Draw(10);
    if (recruits < 2) recruits = 2;
    Written(game, "You hand out literature to passers by.  ");
    game.Color(kValue);
    Written(game, std::to_string(recruits));
    game.Color(kText);
    WrittenLn(game, " of them actually");
    game.WriteLn("looked interested.");
    // Not capped: the church may end a few over its room until the nightly
    // run trims the congregation.
    p.members = Wrap16(p.members + recruits);
    p.dailyTime = Wrap16(p.dailyTime - kLiteratureMinutes);
  }
  game.WriteLn();
  game.WriteLn("Press any key....");
  game.Key();
}

}  // namespace pewq
