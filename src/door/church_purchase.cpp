// Buying the church on the player's street (street menu A).
#include <string>

#include "door/game.h"
#include "door/town_text.h"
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

// Asks "<name> ? (y/N) " and returns the upper-cased answer key.
uint8_t AskName(Game& game, const std::string& name) {
  game.Color(12);
  Written(game, name + " ? (y/N) ");
  game.Color(14);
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
  game.Color(14);
  std::string name = game.door.DoorReadLine();

  uint8_t key = AskName(game, name);
  // The adult edition insists on a plain yes or no the first time.
  while (game.adult() && key != 'Y' && key != 'N') key = AskName(game, name);
  while (key != 'Y') {
    game.Color(12);
    game.WriteLn("OK, what then?");
    game.Color(14);
    name = game.door.DoorReadLine();
    key = AskName(game, name);
  }
  game.Color(12);
  p.churchName.Assign(name);  // the first 60 characters

  game.WriteLn();
  Written(game, "OK, the ");
  game.Color(14);
  game.Write(p.churchName.view());
  game.Color(12);
  game.WriteLn(" Church is now in business.");
  game.WriteLn("For buying this church, your righteousness level went up");
  game.Color(14);
  Written(game, std::to_string(street));
  game.Color(12);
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
  game.Color(12);
  const double price = ChurchPrice(street);
  game.door.DoorClearScreen();

  game.Write("There is a church for sale here. Is it worth ");
  game.Color(14);
  Written(game, "$" + WholeDollars(price, 2));
  game.Color(12);
  game.WriteLn(" to you? (Y/N)");

  uint8_t key = 0;
  do {
    game.Color(14);
    key = game.KeyUpper();
  } while (key != 'Y' && key != 'N');
  game.Color(12);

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
