/*
 * Plays visits to the shop through the harness and checks the text sent, the cash, the item count,
 * the time left and the pauses. The count of items owned decides the offer, so a test picks an
 * item by setting bestItem to one less. FillShopItemNames has to run before a visit, as the shop
 * takes the names it shows from the game. Visits that show a screen file end in a lost carrier,
 * while the others are given a closing key and return normally.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "state/records.h"
#include "tests/support/harness.h"

namespace pewq {
namespace {

using testing::Contains;
using testing::GameHarness;
using testing::kCls;
using testing::kGrey;
using testing::kRed;
using testing::kYellow;

// A screen file takes any key typed ahead while it is shown (a caller's
// Ctrl-C or Ctrl-K stops it), so a purchase that shows one is typed without
// the closing key: the visit then ends at that last key wait.
DoorEndReason BuyShowingFile(GameHarness& h) {
  h.link->Type("Y");
  return h.RunUntilEnd([&] { SwaggerstickShop(h.game, 1); });
}

// The content carries the file's own name, so the sent text proves which screen was shown. Binary
// mode keeps the bytes as written.
void WriteScreenFile(const GameHarness& h, const std::string& name) {
  std::ofstream(h.dir / name, std::ios::binary) << "[art of " << name << "]";
}

// The door runs in the game folder and names screen files bare; a test
// stands in the harness's folder for as long as this lives.
class InGameFolder {
 public:
  // The current folder belongs to the whole process, so the old one is stored before the change
  // and restored on destruction. Declare this after the harness: it is then destroyed first, and
  // the process leaves the folder before the harness goes.
  explicit InGameFolder(const GameHarness& h) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(h.dir);
  }
  ~InGameFolder() { std::filesystem::current_path(before_); }
  // A copy would restore the old folder when it died, while the first object still counted on the
  // game's.
  InGameFolder(const InGameFolder&) = delete;
  InGameFolder& operator=(const InGameFolder&) = delete;

 private:
  std::filesystem::path before_;
};

struct Item {
  const char* name;
  const char* price;  // as shown after the dollar sign
  double value;
  const char* screenFile;
};

// Item n stands at index n - 1. The prices are literals, so they check the shop's formula
// independently: item 2 is 4 * 1000 - 901 = 3099. The text is padded to four places, which shows
// only for the 99.
const Item kItems[] = {
    {"Ordained Minister's Certificate", "  99", 99, "certify.ans"},
    {"Holy Bible", "3099", 3099, "bible.ans"},
    {"Handkerchief with onion", "8099", 8099, "onion.ans"},
    {"Brown Suit", "15099", 15099, "brsuit.ans"},
    {"Black Suit", "24099", 24099, "blsuit.ans"},
    {"Conservative Tie", "35099", 35099, "tie.ans"},
    {"Bouffant Wig", "48099", 48099, "wig.ans"},
    {"Gold Tooth", "63099", 63099, "teeth.ans"},
    {"Gold Cross", "80099", 80099, "cross.ans"},
    {"Cadillac", "99099", 99099, "caddy.ans"},
};

TEST(Shop, ItemNamesTable) {
  GameHarness h;
  FillShopItemNames(h.game);
  for (int n = 1; n <= 10; ++n) EXPECT_EQ(h.game.shopItemNames[n], kItems[n - 1].name) << n;
}

// Each item in turn, bought with exactly its price.
TEST(Shop, EveryItemOfferedAndBoughtAtItsPrice) {
  for (int n = 1; n <= 10; ++n) {
    const Item& item = kItems[n - 1];
    SCOPED_TRACE(item.name);
    GameHarness h;
    FillShopItemNames(h.game);
    WriteScreenFile(h, item.screenFile);
    InGameFolder inFolder(h);
    PlayerRecord& p = h.P();
    p.bestItem = static_cast<int16_t>(n - 1);
    // Exactly the price must be enough, as the shop refuses only a smaller amount.
    SetCash(p, item.value);
    h.link->TakeSent();

    // The purchase is complete before the closing key wait where the visit ends, so the checks
    // below see its full effect.
    EXPECT_EQ(BuyShowingFile(h), DoorEndReason::kCarrierLost);

    // The whole screen is compared, colours included. Grey follows the art although the shop's own
    // code does not set it after the file.
    const std::string expected =
        kCls + kRed + "    Reverend Swaggerstick has a " + kYellow + item.name + "\r\n" + kRed +
        "    for sale. Is it worth " + kYellow + "$" + item.price + kRed + " to you? (y/n) \r\n" +
        kYellow + "\r\n" + kRed + "OK. You now own a " + kYellow + item.name + ".\r\n" +
        "[art of " + item.screenFile + "]" + kGrey + "\r\n" + "Press any key....\r\n";
    EXPECT_EQ(h.link->Sent(), expected);
    EXPECT_EQ(Cash(p), 0.0);
    EXPECT_EQ(p.bestItem, n);
    // The harness's player starts with 1000 minutes and a purchase costs 15.
    EXPECT_EQ(p.dailyTime, 985);
    // The long pause comes before the payment, the short one after the screen file.
    EXPECT_EQ(h.clock.pauses, (std::vector<int>{2000, 1000}));
  }
}

TEST(Shop, NewPlayerBuysTheCertificate) {
  GameHarness h;
  FillShopItemNames(h.game);
  WriteScreenFile(h, "certify.ans");
  InGameFolder inFolder(h);
  SetCash(h.P(), 1500.0);
  h.link->TakeSent();
  EXPECT_EQ(BuyShowingFile(h), DoorEndReason::kCarrierLost);
  // 1500 less 99 for the first item.
  EXPECT_EQ(Cash(h.P()), 1401.0);
  EXPECT_EQ(h.P().bestItem, 1);
  EXPECT_EQ(h.P().dailyTime, 985);
  EXPECT_TRUE(Contains(h.link->Sent(), "[art of certify.ans]"));
}

TEST(Shop, LowerCaseAnswerBuys) {
  GameHarness h;
  FillShopItemNames(h.game);
  SetCash(h.P(), 99.0);
  h.link->TakeSent();
  // The question mark is passed over and the small y counts as a yes. With no key left after it,
  // the visit ends at the closing wait.
  h.link->Type("?y");
  EXPECT_EQ(h.RunUntilEnd([&] { SwaggerstickShop(h.game, 1); }), DoorEndReason::kCarrierLost);
  EXPECT_EQ(h.P().bestItem, 1);
}

TEST(Shop, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    double cash;
    const char* keys;
    const char* line;
  };
  // The keys hold the answer and then a space for the closing wait. In the second case x, q and
  // Enter must be ignored before the n is taken.
  const Case cases[] = {
      {"half a dollar short", 99098.50, "Y ", "You don't have enough money!"},
      {"declined, other keys ignored", 1e6, "xq\rn ", "Oh, well."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameHarness h;
    FillShopItemNames(h.game);
    PlayerRecord& p = h.P();
    // Nine items owned makes the Cadillac the offer, at 100 * 1000 - 901 = 99099, so 99098.50
    // falls just short.
    p.bestItem = 9;
    SetCash(p, c.cash);
    h.link->TakeSent();
    h.link->Type(c.keys);
    h.Run([&] { SwaggerstickShop(h.game, 1); });
    EXPECT_TRUE(Contains(h.link->Sent(), "$99099" + kRed + " to you? (y/n) \r\n" + kYellow +
                                             "\r\n" + c.line + "\r\n\r\nPress any key....\r\n"))
        << h.link->Sent();
    EXPECT_EQ(Cash(p), c.cash);
    EXPECT_EQ(p.bestItem, 9);
    EXPECT_EQ(p.dailyTime, 1000);
    // Only the closing pause runs, since the long one belongs to a purchase.
    EXPECT_EQ(h.clock.pauses, std::vector<int>{1000});
  }
}

TEST(Shop, NothingLeftToSell) {
  // A count past the table (a damaged record) is treated the same way.
  for (int bestItem : {10, 11, 32767}) {
    GameHarness h;
    FillShopItemNames(h.game);
    h.P().bestItem = static_cast<int16_t>(bestItem);
    SetCash(h.P(), 1e6);
    h.link->TakeSent();
    h.link->Type(" ");
    h.Run([&] { SwaggerstickShop(h.game, 1); });
    EXPECT_EQ(h.link->Sent(), kCls + kRed +
                                  "Reverend Swaggerstick has nothing to sell you.\r\n\r\n"
                                  "Press any key....\r\n");
    // This path asks nothing and never pauses; the single space typed above is for the closing
    // wait.
    EXPECT_TRUE(h.clock.pauses.empty());
    EXPECT_EQ(h.P().bestItem, bestItem);
  }
}

TEST(Shop, NegativeCountOffersTheFirstItem) {
  GameHarness h;
  FillShopItemNames(h.game);
  h.P().bestItem = -4;
  SetCash(h.P(), 1500.0);
  h.link->TakeSent();
  EXPECT_EQ(BuyShowingFile(h), DoorEndReason::kCarrierLost);
  EXPECT_TRUE(Contains(h.link->Sent(), "has a " + kYellow + "Ordained Minister's Certificate"));
  // The count is set to the item bought, not raised by one, so -4 becomes 1 and the record is
  // sound again.
  EXPECT_EQ(h.P().bestItem, 1);
  EXPECT_EQ(Cash(h.P()), 1401.0);
}

TEST(Shop, MissingScreenFileIsReportedByItsBareNameAndPlayGoesOn) {
  GameHarness h;
  InGameFolder inFolder(h);
  FillShopItemNames(h.game);
  h.P().bestItem = 1;
  SetCash(h.P(), 5000.0);
  h.link->TakeSent();
  // With no file to show, nothing takes the key typed ahead, so the space reaches the closing wait
  // and the visit returns normally.
  h.link->Type("Y ");
  h.Run([&] { SwaggerstickShop(h.game, 1); });
  EXPECT_TRUE(
      Contains(h.link->Sent(), "Holy Bible.\r\nFile bible.ans missing - please inform sysop\r\n"))
      << h.link->Sent();
  // Payment and count are settled before the file is looked for, so the purchase stands: 5000 -
  // 3099 = 1901.
  EXPECT_EQ(h.P().bestItem, 2);
  EXPECT_EQ(Cash(h.P()), 1901.0);
}

}  // namespace
}  // namespace pewq
