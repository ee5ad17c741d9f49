// Buying the church on the player's street (street menu A).
#include <string>

#include "game/colors.h"
#include "game/game.h"
#include "game/town_text.h"
#include "state/records.h"

namespace pewq {

namespace {

constexpr int kPurchaseMinutes = 50;

// Price of the church on street s: s squared hundreds of dollars.
double ChurchPrice(int street) {
  // The square is taken in 32 bits, so a damaged street number far beyond 99
  // cannot wrap into a negative price.
  const int32_t square = static_cast<int32_t>(street) * street;
  return static_cast<double>(square) * 100.0;
}

// Puts "<name> ? (y/N) " to the caller, the answer to come in kValue.
void PutNameQuestion(Game& game, const std::string& name) {
  game.Color(kText);
  Written(game, name + " ? (y/N) ");
  game.Color(kValue);
}

// Puts the question and reads the answer, upper-cased.
uint8_t AskName(Game& game, const std::string& name) {
  PutNameQuestion(game, name);
  return game.KeyUpper();
}

void NameAndOpenChurch(Game& game, PlayerRecord& p, int street, double price) {
  game.WriteLn();
  game.WriteLn("OK, looks like you've bought yourself a church.");
  if (game.adult()) {
    game.Write("What would you like to name it? (60 chars):");
  } else {
    game.WriteLn("What would you like to name it? (60 chars)");
  }
  game.Color(kValue);
  std::string name = game.input.DoorReadLine();

  // The adult edition insists on a plain yes or no the first time; after
  // that, any key but Y asks for another name.
  uint8_t key =
      game.adult() ? ReadYesNo(game, [&] { PutNameQuestion(game, name); }) : AskName(game, name);
  while (key != 'Y') {
    game.Color(kText);
    game.WriteLn("OK, what then?");
    game.Color(kValue);
    name = game.input.DoorReadLine();
    key = AskName(game, name);
  }
  game.Color(kText);
  p.churchName.Assign(name);  // the first 60 characters

  game.WriteLn();
  Written(game, "OK, the ");
  game.Color(kValue);
  game.Write(p.churchName.view());
  game.Color(kText);
  game.WriteLn(" Church is now in business.");
  game.WriteLn("For buying this church, your righteousness level went up");
  game.Color(kValue);
  Written(game, std::to_string(street));
  game.Color(kText);
  game.WriteLn(" points.");

  p.righteousness = RaiseRighteousness(p.righteousness, street);
  // Any earlier church is given up; its members and choir come along.
  p.churchStreet = static_cast<int16_t>(street);
  SetCash(p, Cash(p) - price);
  p.dailyTime = Wrap16(p.dailyTime - kPurchaseMinutes);
}

}  // namespace

void BuyChurch(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  const int street = p.street;
  game.Color(kText);
  const double price = ChurchPrice(street);
  game.output.DoorClearScreen();

  game.Write("There is a church for sale here. Is it worth ");
  game.Color(kValue);
  Written(game, "$" + WholeDollars(price, 2));
  game.Color(kText);
  game.WriteLn(" to you? (Y/N)");

  const char key = ReadYesNo(game, [&] { game.Color(kValue); });
  game.Color(kText);

  if (key == 'N') {
    game.WriteLn("Oh, well...");
  } else if (p.churchStreet > street) {
    game.WriteLn("You take another look at this scum hole and decide");
    game.WriteLn("you don't want it!");
  } else if (Cash(p) < price) {
    game.WriteLn("You don't have enough money!");
  } else {
    NameAndOpenChurch(game, p, street, price);
  }

  game.WriteLn();
  game.WriteLn("Press any key to continue...");
  game.Key();
}

}  // namespace pewq
