// The seven actions of a church service: faith healing, the sermon, the
// bible reading, the choir's song, the altar call, begging forgiveness and
// crying. Figures are 16-bit, as they are stored.
#include <array>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "game/church/church.h"
#include "game/colors.h"
#include "game/town_text.h"

namespace pewq {
namespace {

// Carries out what the player picks during a service, trading minutes, members and scandals for
// mood or cash. The actions share the player record and, for all but begging and crying, the
// ChurchVisit, whose flags stop healing, reading and the altar call from being repeated. ChoirSing
// sets the hymn that AltarCall needs and that spoils a sermon, so the order in which the player
// chooses them matters. Healing, sermon and reading raise the mood through CapMood. Each action
// waits for a key before it returns, so its text can be read before the service menu clears the
// screen.
void CapMood(PlayerRecord& p, int gain) {
  p.serviceMood = Wrap16(p.serviceMood + gain);
  // Only the top is limited: 13 + 4 gives 15, the highest mood the crowd has a line for. The
  // callers pass gains of 0 or more, so no lower limit is needed.
  if (p.serviceMood > 15) p.serviceMood = 15;
}

// Expects a draw of 0 to 99. Each text begins with "n" or a space because FaithHealing has already
// written the "A", giving "An elderly woman" or "A teenager". The ranges are uneven: 75 to 99, 50
// to 74, 21 to 49, 11 to 20 and 0 to 10.
std::string_view HealedPerson(int p) {
  if (p >= 75) return "n elderly woman";
  if (p >= 50) return "n old geezer";
  if (p >= 21) return " teenager";
  if (p >= 11) return " little girl";
  return "n ex-prostitute";
}

}  // namespace

// The adult edition swaps a few ailments for bar-room ones. None of them may
// be sexual: any ailment can fall to any person of the table above.
std::string_view AilmentTexts(const Game& game, int q) {
  // Entry 0 is a filler so that q runs from 1 to 10, as FaithHealing draws it. The index is used
  // unchecked, so a caller must stay within the table. Adult numbers without a text of their own
  // fall through to this table.
  static constexpr std::string_view kGeneral[] = {
      "",          "rheumatoid arthritis", "aids",
      "cancer",    "varicose veins",       "a painful broken leg",
      "blindness", "arm or shoulder pain", "hemorrhoids",
      "deafness",  "suicidal tendencies"};
  if (game.adult()) {
    switch (q) {
      case 2:
        return "a hangover from hell";
      case 3:
        return "a beer gut the size of Texas";
      case 5:
        return "a busted nose from a bar fight";
      case 6:
        return "bloodshot eyes";
      case 9:
        return "the whiskey shakes";
      default:
        break;
    }
  }
  return kGeneral[q];
}

void FaithHealing(Game& game, int playerNo, ChurchVisit& visit) {
  PlayerRecord& p = game.Player(playerNo);
  game.output.DoorClearScreen();
  game.Color(kYellow);
  // Tested before healingDone, so a righteous preacher is turned away each time without using up
  // the healing. A third of the members leave, rounded down: 16 of 50, with 34 staying. The 10
  // minutes below are charged in this case too.
  if (p.righteousness >= 1) {
    game.WriteLn(" You're supposed to be a righteous preacher! ");
    const int16_t walked = static_cast<int16_t>(p.members / 3);
    game.Color(kLightRed);
    game.Write(std::to_string(walked));
    game.Color(kYellow);
    game.WriteLn(" members of your congregation walked out in disgust!");
    p.members = Wrap16(p.members - walked);
  } else if (visit.healingDone) {
    game.WriteLn(" There aren't any broken bodies left to heal! ");
  } else {
    // The more crooked the preacher, the more are healed: at -450 the division gives -4 and k is
    // 5. A draw of 2 halves that to 2, while 0 or 1 leaves 5, which is then cut to 4. At -50 k
    // starts at 1, and a draw of 2 or more brings it to 0.
    int16_t k = Wrap16(1 - p.righteousness / 100);
    const int j = game.random.Draw(5);
    if (j > 0) k = static_cast<int16_t>(k / j);
    if (k > 4) k = 4;
    // The same k is both the gain in mood and the number of people healed in the loop below.
    CapMood(p, k);
    game.WriteLn("Good idea! There's nothing like curing a few psychosomatic illnesses");
    game.WriteLn("to bring in the big bucks at offering time!");
    game.WriteLn();
    if (k < 1) game.WriteLn("Unfortunately, you lack experience...");
    // Set even when k is 0, so a failed attempt uses up the healing for this service.
    visit.healingDone = true;
    game.random.Reseed();
    for (int i = 0; i < k; ++i) {
      game.supervision.Pause(100);
      const int person = game.random.Draw(100);
      const int q = 1 + game.random.Draw(10);
      game.Color(kYellow);
      game.Write("A");
      game.Write(HealedPerson(person));
      game.Write(" is healed of ");
      game.Color(kLightRed);
      game.Write(AilmentTexts(game, q));
      game.Color(kYellow);
      game.Write("!");
      game.WriteLn(" Hall-a-LEW-yah!");
    }
  }
  p.dailyTime = Wrap16(p.dailyTime - 10);
  game.WriteLn();
  game.Write("Press any key...");
  game.Key();
}

void PreachSermon(Game& game, int playerNo, ChurchVisit& visit) {
  PlayerRecord& p = game.Player(playerNo);
  // Turned away before sermonCount goes up, so this costs neither time nor members.
  if (p.bestItem < 1) {
    game.WriteLn("Who's going to listen to you? You're not even an");
    game.WriteLn("ordained minister!");
    game.Key();
    return;
  }
  visit.sermonCount = Wrap16(visit.sermonCount + 1);
  game.output.DoorClearScreen();
  game.WriteLn(" What topic would you like to preach about? ");
  game.WriteLn();
  for (int i = 1; i <= 5; ++i) {
    MenuLine(game, " [", std::to_string(i), "] " + SermonTopics(game, i));
  }
  game.WriteLn();
  int topic = game.input.DoorReadInt();
  // Insists on 1 to 5, because topic is used as an index into the titles and in the score.
  while (topic < 1 || topic > 5) {
    game.Color(kLightGreen);
    game.WriteLn(" Why not try one of the above topics (1 - 5)? ");
    topic = game.input.DoorReadInt();
  }
  game.WriteLn();
  if (topic == 2 && p.drinks > 1) {
    game.WriteLn("Gee, that's ironic.");
  } else {
    game.Color(kYellow);
    game.WriteLn("OK.");
  }
  game.WriteLn();

  // The righteous preacher scores best on the first topics, the crooked one
  // on the last.
  const int16_t i = static_cast<int16_t>(p.righteousness > 0 ? 6 - topic : topic);
  int16_t a = Wrap16(std::abs(static_cast<int32_t>(p.righteousness)));
  if (a < 100) a = 100;
  // Multiplies before dividing by 10 so that small weights still count. Righteousness 1000 with
  // weight 5 gives 10 * 5 / 10 + 1 = 6, which impresses; 100 with weight 5 gives 5 / 10 + 1 = 1,
  // which does not.
  int16_t b = Wrap16((a / 100) * i / 10 + 1);
  // A singing choir wipes out the whole score, and the player has to silence it first to gain mood
  // from a sermon. Each drink then takes off one more point, down to the 0 below.
  if (visit.choirHymn > 0) b = 0;
  b = Wrap16(b - p.drinks);
  if (b < 0) b = 0;

  game.Color(kLightGreen);
  if (b < 2) {
    game.Write(" The congregation was not really impressed");
  } else if (b <= 4) {
    game.Write(" The congregation was somewhat impressed");
  } else {
    game.Write(" The congregation was really impressed");
  }
  game.Write(" with your sermon about ");
  game.Color(kLightRed);
  game.WriteLn(SermonTopics(game, topic) + " .");
  game.WriteLn();
  game.Color(kBlinkingLightRed);
  // Drink is named before the choir, so a player with both faults reads only about the booze,
  // although the choir alone had already brought the score to 0.
  if (p.drinks > 0) {
    game.WriteLn(" You should lay off the booze before preaching.");
  } else if (visit.choirHymn > 0) {
    game.WriteLn(" They could hardly hear you with the choir making all that noise.");
  }
  if (visit.sermonCount > 1) {
    game.Color(kLightGreen);
    // Repeat sermons drive out a tenth of the members times the count: with 50 members the second
    // loses 10, and the third, from the remaining 40, loses 12. Below 10 members the tenth is 0
    // and nobody leaves.
    int16_t walked = Wrap16((p.members / 10) * visit.sermonCount);
    // Once the count passes ten the product can exceed the membership; then all but one walk out.
    if (p.members < walked) walked = Wrap16(p.members - 1);
    game.WriteLn(std::to_string(walked) + " members got bored and walked out.");
    p.members = Wrap16(p.members - walked);
    if (p.members < 0) p.members = 0;
  }
  CapMood(p, b);
  game.Color(kYellow);
  game.WriteLn();
  game.Write("Press any key...");
  game.Key();
  p.dailyTime = Wrap16(p.dailyTime - 30);
}

void BibleReading(Game& game, int playerNo, ChurchVisit& visit) {
  PlayerRecord& p = game.Player(playerNo);
  const int jRange = game.adult() ? 7 : 5;
  game.output.DoorClearScreen();
  game.Color(kYellow);
  if (visit.readingDone) {
    game.WriteLn(" You already tried that. Think of something else.");
  } else if (p.bestItem < 2) {
    game.WriteLn(" You search your pockets in vain. Seems you have no bible.");
    game.WriteLn(" Gawd, how embarrasing! ");
    // Only the search for a missing bible costs time; reading from one is free.
    p.dailyTime = Wrap16(p.dailyTime - 5);
  } else {
    game.WriteLn(" You read from the Holy Bible.");
    if (p.righteousness < 1) {
      int j = game.ReseedAndDraw(jRange);
      // A draw of 0 counts as 1, since j is a divisor here. With 50 members and j of 3, 16 / 2 = 8
      // walk out; with j of 1 it is 25.
      if (j == 0) j = 1;
      const int16_t walked = static_cast<int16_t>((p.members / j) / 2);
      game.WriteLn();
      game.Color(kLightRed);
      game.Write(" " + std::to_string(walked));
      game.Color(kYellow);
      game.WriteLn(" members of your congregation got bored and walked out.");
      p.members = Wrap16(p.members - walked);
    } else {
      int j = game.random.Draw(jRange);
      if (j == 0) j = 1;
      int s = p.righteousness / 100;
      if (s != 0) {
        // Lowering j to s makes the quotient at least 1, so a preacher with 100 or more always
        // wins a follower. At 700 a draw of 3 gives 7 / 3 = 2, and at 200 a draw of 4 gives 2 / 2
        // = 1. Below 100 s stays 0 and the mood is unchanged.
        if (s < j) j = s;
        s /= j;
        if (s > 10) s = 10;
      }
      if (s > 0) {
        game.Color(kLightRed);
        game.Write(" " + std::to_string(s));
        game.Color(kYellow);
        game.Write(" sucker");
        game.Write(s > 1 ? "s are " : " is ");
        game.WriteLn("actually following along. Nice work!");
        CapMood(p, s);
      } else {
        game.WriteLn(" But you're not much of a preacher.");
      }
    }
  }
  // Used up even without a bible.
  visit.readingDone = true;
  game.WriteLn();
  game.Write(" Press any key...");
  game.Key();
}

void ChoirSing(Game& game, int playerNo, ChurchVisit& visit) {
  PlayerRecord& p = game.Player(playerNo);
  game.output.DoorClearScreen();
  game.Color(kYellow);
  // Without a choir nothing is charged and the hymn is left as it was.
  if (p.choir < 1) {
    game.WriteLn(" You don't have a choir!");
    game.WriteLn();
    game.Key();
    return;
  }
  game.WriteLn(" What would you like the choir to sing?");
  game.WriteLn();
  MenuLine(game, " [", "0", "] Shut up choir");
  for (int i = 1; i <= 4; ++i) {
    MenuLine(game, " [", std::to_string(i), "] " + HymnTitles(game, i));
  }
  game.WriteLn();
  int choice = 0;
  do {
    game.Write("(0 - 4  ?) ");
    choice = game.input.DoorReadInt();
  } while (choice < 0 || choice > 4);
  // Kept in the visit until changed: HoldService shows it above its menu, AltarCall picks its
  // scene by it and PreachSermon scores 0 while it is set. Choosing 0 silences the choir and ends
  // all three effects.
  visit.choirHymn = static_cast<int16_t>(choice);
  game.WriteLn(choice == 0 ? " The Choir is now silent." : " Ah, that's a lovely song.");
  p.dailyTime = Wrap16(p.dailyTime - 5);
  // Stops at 0, unlike the other actions, which may leave the time negative. Either way the
  // service ends at its next check.
  if (p.dailyTime < 0) p.dailyTime = 0;
  game.WriteLn();
  game.Write(" Press any key...");
  game.Key();
}

namespace {

// What the sinners who answer an altar call do, by the hymn the choir sings
// (1..4); comers is how many stepped forward.
using AltarScene = void (*)(Game& game, PlayerRecord& p, int16_t comers);

// "Jesus Loves Me": children, one more than came, and no money.
void ChildrenComeForward(Game& game, PlayerRecord&, int16_t comers) {
  const std::string children = std::to_string(Wrap16(comers + 1));
  if (game.adult()) {
    game.WriteLn(children + " snot-nosed brats come forward. Since they don't have any");
    game.WriteLn("money to give, you have the ushers shoo them back to their");
    game.WriteLn("pews. Their folks blew the grocery money at the dog track");
    game.WriteLn("anyway, the deadbeats.");
  } else {
    game.WriteLn(children + " little kiddies come forward. Since they don't have any");
    game.WriteLn("money to give, you ignore them.");
  }
}

// "Just as I am": they join the church if there are seats for all of them;
// there is no partial admission.
void SinnersJoin(Game& game, PlayerRecord& p, int16_t comers) {
  const std::string count = std::to_string(comers);
  game.WriteLn(count + " glassy-eyed morons step forward, eager to give their hearts");
  game.Write("and minds to Geez-us. ");
  // A church seats ten for each street number, and the choir takes seats as well. On street 10
  // with 90 members and no choir there are 10 seats: a group of exactly 10 gets in, but 11 are all
  // turned away.
  const int16_t freeSeats = Wrap16(10 * p.churchStreet - p.members - p.choir);
  if (freeSeats < comers) {
    game.WriteLn("It's a real shame you don't have room for them");
    game.WriteLn("in your church...");
  } else {
    game.WriteLn("Your church now has " + count + " new members!");
    p.members = Wrap16(p.members + comers);
  }
}

// "Just as I Give": they give, more on a higher street.
void SinnersGive(Game& game, PlayerRecord& p, int16_t comers) {
  // Equals comers times one less than the street number. On street 10, 15 comers give 135, which
  // is $1350 in the general edition and $2025 in the adult one; on street 1 the gift is $0.
  const int16_t base = Wrap16(p.churchStreet * comers - comers);
  const double money = static_cast<double>(base) * (game.adult() ? 15.0 : 10.0);
  game.WriteLn(std::to_string(comers) + " glassy-eyed morons step forward. As they reach the");
  game.WriteLn("alter, they are overcome with an irresistable urge to");
  game.Write("give-vuh! They leave ");
  game.Color(kLightMagenta);
  game.Write("$" + WholeDollars(money, 2));
  game.Color(kYellow);
  game.WriteLn(" and return to their pews.");
  game.WriteLn("Praise Gawd!");
  SetCash(p, Cash(p) + money);
}

// The fourth hymn is the wrong kind of song for an altar call.
void CongregationDances(Game& game, PlayerRecord&, int16_t) {
  if (game.adult()) {
    game.WriteLn(" The congregation staggers into a drunken conga line. Wrong tune, Rev!");
  } else {
    game.WriteLn(" The congregation pairs off for a square dance....Sheesh");
    game.WriteLn(" Don't you think this is the wrong kind of song for a church?");
  }
}

// Indexed by hymn number, so the order must match the one in LoadChurchTitles. Entry 0 is never
// called, because AltarCall deals with a silent choir before it gets here.
constexpr std::array<AltarScene, 5> kAltarScenes = {nullptr, ChildrenComeForward, SinnersJoin,
                                                    SinnersGive, CongregationDances};

}  // namespace

void AltarCall(Game& game, int playerNo, ChurchVisit& visit) {
  PlayerRecord& p = game.Player(playerNo);
  game.output.DoorClearScreen();
  if (visit.altarCallDone) {
    game.WriteLn("You start to call the sinners to the alter to be healed-duh, then you");
    game.WriteLn("realize that you already did that. The congregation looks bored.");
  } else if (visit.choirHymn == 0) {
    // Without music the call is not used up.
    game.WriteLn(" No one comes forward. Perhaps a little music would help...");
    game.WriteLn();
  } else {
    // Random(0) of a church on no street would be 0: draw only when there
    // is a range to draw from.
    const int16_t comers =
        static_cast<int16_t>(10 + (p.churchStreet >= 1 ? game.random.Draw(p.churchStreet) : 0));
    // Still yellow from the service menu: no colour is set before the call.
    game.Write(" As the choir sings ");
    game.Color(kLightMagenta);
    game.WriteLn(HymnTitles(game, visit.choirHymn) + ",");
    game.Color(kYellow);
    game.WriteLn(" you call the sinners to the alter to be healed-duh!");
    game.WriteLn();
    kAltarScenes.at(static_cast<std::size_t>(visit.choirHymn))(game, p, comers);
    // Set after any of the four scenes, so a dance or a group turned away for lack of seats also
    // uses up the call. An altar call costs no time.
    visit.altarCallDone = true;
  }
  game.WriteLn();
  game.Write("Press any key...");
  game.Key();
}

void BegForgiveness(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  game.output.DoorClearScreen();
  game.Color(kYellow);
  // With nothing to forgive the player pays no time and sees no excuses.
  if (p.scandals <= 0) {
    game.WriteLn(" Beg forgiveness for what? You haven't done anything!");
    game.WriteLn();
  } else {
    const bool adult = game.adult();
    // The empty first entry lets the typed number, 1 to 5, serve as the index.
    const std::string_view excuses[] = {
        "",
        " ] I was wrong. Please forgive me.",
        " ] It's all a lie, made up by a rival evangelist.",
        " ] I dunno. It just sorta happened...",
        adult ? " ] The Devil bought the first round!" : " ] The Devil made me do it!",
        adult ? " ] I was drunk. It doesn't count." : " ] I made a mistake."};
    int choice = 0;
    do {
      // Inside the loop so that a number out of range redraws the whole list instead of adding to
      // it.
      game.output.DoorClearScreen();
      game.WriteLn(" OK, what excuse will you give your congregation?");
      game.WriteLn();
      for (int i = 1; i <= 5; ++i) MenuLine(game, "[", std::to_string(i), excuses[i]);
      game.Color(kYellow);
      choice = game.input.DoorReadInt();
    } while (choice < 1 || choice > 5);
    game.WriteLn();
    game.Color(kLightMagenta);
    // Never shown: the righteous gain from the first excuses, the crooked
    // from the last; the shrug always forgives one.
    const int16_t forgiven = Wrap16(1 - (p.righteousness / 200) * (choice - 3));
    // A bad excuse is simply ignored, since subtracting its negative result would add scandals.
    // The 10 minutes are charged all the same.
    if (forgiven > 0) p.scandals = Wrap16(p.scandals - forgiven);
    if (p.scandals < 0) p.scandals = 0;
    game.WriteLn(" You plead with the congregation. Think it'll do any good?");
    game.WriteLn();
    p.dailyTime = Wrap16(p.dailyTime - 10);
  }
  game.Color(kYellow);
  game.Write(" Press any key to continue the Lord's work...");
  game.Key();
}

// Can be repeated as long as time lasts, because no flag records it. Fewer scandals pay off at the
// plate, where PassThePlate divides the offering by them.
void Cry(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  game.output.DoorClearScreen();
  game.Color(kYellow);
  if (p.bestItem >= 3) {
    game.WriteLn(" Holding the handkerchief to your eyes, the tears come ");
    game.WriteLn(" easily. You see some sympathetic faces in the crowd.");
    // Removes 3 to 12 scandals, or 3 to 17 in the adult edition; what exceeds the current number
    // is lost, as the next line but one stops at 0.
    const int cried = 3 + game.ReseedAndDraw(game.adult() ? 15 : 10);
    p.scandals = Wrap16(p.scandals - cried);
    if (p.scandals < 0) p.scandals = 0;
    p.dailyTime = Wrap16(p.dailyTime - 30);
  } else {
    game.WriteLn(" Try as you might, you just can't bring tears to your eyes.");
    // A failed attempt costs only 2 minutes, against 30 for real tears.
    p.dailyTime = Wrap16(p.dailyTime - 2);
  }
  game.WriteLn();
  game.Write(" Press any key...");
  game.Key();
}

}  // namespace pewq
