// Reverend Swaggerstick's shop (street menu H): the trappings of success,
// one item at a time and always in the same order.
#include <array>
#include <string>

#include "game/colors.h"
#include "game/game.h"
#include "game/town_text.h"
#include "state/records.h"
#include "state/short_string.h"

namespace pewq {

namespace {

constexpr int kShopItems = 10;
constexpr int kShopMinutes = 15;

struct ShopItem {
  const char* name;
  const char* screenFile;
};

constexpr std::array<ShopItem, kShopItems + 1> kShopItemTable{{
    {"", ""},
    {"Ordained Minister's Certificate", "certify.ans"},
    {"Holy Bible", "bible.ans"},
    {"Handkerchief with onion", "onion.ans"},
    {"Brown Suit", "brsuit.ans"},
    {"Black Suit", "blsuit.ans"},
    {"Conservative Tie", "tie.ans"},
    {"Bouffant Wig", "wig.ans"},
    {"Gold Tooth", "teeth.ans"},
    {"Gold Cross", "cross.ans"},
    {"Cadillac", "caddy.ans"},
}};

// 1000 n^2 - 901 dollars: $99 for the certificate up to $99099 for the car.
double ShopPrice(int item) { return static_cast<double>(item) * item * 1000.0 - 901.0; }

}  // namespace

void FillShopItemNames(Game& game) {
  game.shopItemNames[0].clear();
  for (int n = 1; n <= kShopItems; ++n) {
    game.shopItemNames[n] = ShortString<40>(kShopItemTable[n].name).str();
  }
}

void SwaggerstickShop(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  game.output.DoorClearScreen();
  game.Color(kText);
  // A damaged negative count offers the first item, as to a new player.
  const int item = p.bestItem < 0 ? 1 : p.bestItem + 1;

  if (item > kShopItems) {
    game.WriteLn("Reverend Swaggerstick has nothing to sell you.");
  } else {
    const double price = ShopPrice(item);
    game.Write("    Reverend Swaggerstick has a ");
    game.Color(kValue);
    game.WriteLn(game.shopItemNames[item]);
    game.Color(kText);
    game.Write("    for sale. Is it worth ");
    game.Color(kValue);
    game.Write("$" + WholeDollars(price, 4));
    game.Color(kText);
    game.WriteLn(" to you? (y/n) ");
    game.Color(kValue);

    const char answer = ReadYesNo(game);
    game.WriteLn();
    if (answer == 'N') {
      game.WriteLn("Oh, well.");
    } else if (Cash(p) < price) {
      game.WriteLn("You don't have enough money!");
    } else {
      game.Color(kText);
      game.Write("OK. You now own a ");
      game.Color(kValue);
      game.WriteLn(game.shopItemNames[item] + ".");
      game.supervision.Pause(2000);
      SetCash(p, Cash(p) - price);
      p.dailyTime = Wrap16(p.dailyTime - kShopMinutes);
      p.bestItem = static_cast<int16_t>(item);
      // The door runs in the game folder, so the screen is named bare, as
      // every other screen file is.
      game.files.DoorShowFile(kShopItemTable[item].screenFile);
    }
    game.supervision.Pause(1000);
  }
  game.WriteLn();
  game.WriteLn("Press any key....");
  game.Key();
}

}  // namespace pewq
