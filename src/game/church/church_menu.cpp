// The church menu and its three after-hours events: dusting the pews,
// smacking a choirboy and making a pass at the secretary.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "game/church/church.h"
#include "game/colors.h"
#include "game/town_text.h"

namespace pewq {
namespace {

using Lines = std::span<const std::string_view>;

void WriteLines(Game& game, Lines lines) {
  for (std::string_view line : lines) game.WriteLn(line);
}
// Lets a call pass a braced list. The span points into the list's own storage, which lives until
// the call ends, so the lines must be written at once and not kept.
void WriteLines(Game& game, std::initializer_list<std::string_view> lines) {
  WriteLines(game, Lines(lines.begin(), lines.size()));
}

// The choirboy event's two figures, in both editions.
void AddChoirboyScandal(PlayerRecord& p) {
  p.scandals = Wrap16(p.scandals + 5);
  // Holds the count at 25: from 22 the addition gives 27, which is cut back to 25.
  if (p.scandals > 25) p.scandals = 25;
}

void LoseChoirboyRighteousness(PlayerRecord& p) {
  p.righteousness = LowerRighteousness(p.righteousness, 25);
}

}  // namespace

// Runs until X is pressed or the time is gone. p refers to the player's own record, so minutes
// spent inside an action show up in the next test and the next heading.
void ChurchMenu(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  // Made once per stay, outside the loop, so what must last from one service to the next survives
  // the return to the menu. Leaving the church discards it.
  ChurchVisit visit;
  for (;;) {
    game.output.DoorClearScreen();
    game.Color(kYellow);
    // This matters on entry, when a player arrives with no time left; after an action the test at
    // the end of the loop has already returned.
    if (p.dailyTime < 1) return;
    game.WriteLn(" You have " + std::to_string(p.dailyTime) + " minutes left.");
    game.WriteLn();
    MenuLine(game, "[", "A", "] Recruit Choir");
    MenuLine(game, "[", "B", "] Hold a service");
    MenuLine(game, "[", "C",
             game.adult() ? "] Chase your secretary around the desk"
                          : "] Make a pass at your secretary");
    MenuLine(game, "[", "D", game.adult() ? "] Whack a bratty choirboy" : "] Smack a choirboy");
    MenuLine(game, "[", "E", "] Dust the pews");
    MenuLine(game, "[", "X", "] Exit church");
    // Read in upper case, so small letters work as well. An unknown key does nothing and the menu
    // is drawn again.
    const uint8_t key = game.KeyUpper();
    switch (key) {
      case 'A':
        RecruitChoir(game, playerNo);
        break;
      case 'B':
        HoldService(game, playerNo, visit);
        break;
      case 'C':
        SecretaryEvent(game, playerNo);
        break;
      case 'D':
        SmackChoirboy(game, playerNo);
        break;
      case 'E':
        DustPews(game, playerNo);
        break;
      default:
        break;
    }
    // X has no case of its own: it passes through the default and leaves here. The time test comes
    // after the action, so one that overspends is completed first.
    if (key == 'X' || p.dailyTime < 1) return;
  }
}

// The reward and its price go together: the first dusting gives 25 points for 60 minutes. Once
// pewsDusted is set, another try costs and brings nothing.
void DustPews(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  game.output.DoorClearScreen();
  game.Color(kYellow);
  if (game.pewsDusted) {
    game.WriteLn(" The pews are clean enough!");
    game.WriteLn();
  } else {
    game.Write(" For doing this good deed, your ");
    game.Color(kLightRed);
    game.Write("righteousness level ");
    game.Color(kYellow);
    game.WriteLn("went ");
    game.Write(" up");
    game.Color(kLightRed);
    game.Write(" 25");
    game.Color(kYellow);
    game.WriteLn(" points.");
    game.WriteLn();
    // The amount is also spelled out in the text above; change both together.
    p.righteousness = RaiseRighteousness(p.righteousness, 25);
    // Spent without checking: running into negative time ends the menus.
    p.dailyTime = Wrap16(p.dailyTime - 60);
    game.pewsDusted = true;
  }
  game.Write(" Press any key...");
  game.Key();
}

namespace {

// The adult edition: the event always costs righteousness and is used up at
// once; one chance in five of being caught.
void SmackChoirboyAdult(Game& game, PlayerRecord& p) {
  game.WriteLn(" The boys' choir is murdering the Doxology again and your head is pounding.");
  // Leaves before the roll, so a repeated try changes no figure. The closing prompt and the wait
  // for a key are left to SmackChoirboy, which is why this function never reads one.
  if (game.choirboyDone) {
    game.Write("Besides,");
    game.Write(" There aren't any choirboys here right now.");
    return;
  }
  const int r = game.ReseedAndDraw(5);
  if (r == 2) {
    game.Color(kLightRed);
    WriteLines(game, {" You've been CAUGHT!  The church ladies saw the whole thing and",
                      " the local paper has it on the front page by suppertime.",
                      " Smacking kids in the Lord's house - what a scandal!", ""});
    // Being caught adds the scandals on top of the righteousness lost below; the other outcome
    // costs righteousness alone.
    AddChoirboyScandal(p);
  } else {
    game.Color(kYellow);
    WriteLines(game, {" You grab the loudest brat by the ear and give him a smack",
                      " upside the head. \"That's for the high notes, you little heathen!\"",
                      " He runs off bawling to his momma, who gives you a look that",
                      " could curdle communion wine.",
                      " You are a real piece of work, Reverend. For that stunt",
                      " your righteousness level went down 25 points."});
  }
  LoseChoirboyRighteousness(p);
  game.choirboyDone = true;
}

}  // namespace

// The general edition makes the two outcomes exclusive. Draws 0 to 2, three in five, add scandals,
// cost no righteousness and leave choirboyDone unset; the others cost righteousness and use the
// event up. The roll sits in the condition after the choirboyDone test, so a used-up event draws
// no number. No minutes are charged in either edition.
void SmackChoirboy(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  game.output.DoorClearScreen();
  game.Color(kYellow);
  // The edition must be tested first: the adult event makes its own roll, and the general
  // conditions below must not make another.
  if (game.adult()) {
    SmackChoirboyAdult(game, p);
  } else if (game.choirboyDone) {
    game.Write(" There aren't any choirboys here right now.");
  } else if (game.ReseedAndDraw(5) <= 2) {
    // Caught: the event stays open, so the player may try again.
    game.Color(kLightRed);
    WriteLines(game, {" You've been CAUGHT!  My, what a scandal this will make!",
                      " I'm sure child protective services won't have any ", " mercy on you", ""});
    AddChoirboyScandal(p);
  } else {
    game.Color(kYellow);
    WriteLines(game, {" You caught a choirboy singing offnote so you smack him",
                      " After all is it not written 'Spare the rod, spoil the child?'",
                      " Unfortunately I think you hit him too hard...his body slammed",
                      " against the wall and the boy passed out.",
                      " You are a real sicko. For attempting this dastardly deed,",
                      " your righteousness level went down 25 points."});
    LoseChoirboyRighteousness(p);
    // Set in this branch alone, which is what keeps the event open after being caught.
    game.choirboyDone = true;
  }
  game.WriteLn();
  game.Write("Press any key...");
  game.Key();
}

namespace {

// The secretary's texts, each told its own way by each edition.
struct EditionText {
  // Both members are views that own nothing, so they must point at arrays that outlive them, like
  // the constants below.
  Lines general;
  Lines adult;
  // The one place where the edition is chosen for these texts. The two may differ in length,
  // because WriteLines takes its count from the span.
  Lines For(const Game& game) const { return game.adult() ? adult : general; }
};

constexpr std::string_view kRebuffGeneral[] = {
    "Sheeesh this is a church not a Kissing Booth!",
    "Besides..Why would your secretary to",
    "kiss someone like you??",
};
constexpr std::string_view kRebuffAdult[] = {
    "Give it a rest, Romeo! This is a church, not a singles bar!",
    "Besides..Ms. Galore says she'd rather date",
    "the organ grinder's monkey than you.",
};
// General comes first, adult second. Both have the same type, so the compiler would accept them
// swapped.
constexpr EditionText kRebuff{kRebuffGeneral, kRebuffAdult};
constexpr std::string_view kRebuffClosing[] = {
    " ", " ", "Of course you can always try again tomorrow", " ", "Press any key to continue",
};

// The last line is the question itself, so this text has to be followed by reading a yes or no, as
// SecretaryEvent does.
constexpr std::string_view kProposalGeneral[] = {
    "It's finally the end of the day.  Everyone has gone home",
    "except for you and Ms. Galore...your secretary.",
    "You've been thinking about her all day...knowing that",
    "as soon as everyone left you would kiss her!",
    "There's a small knock at your office door.  The door ",
    "opens and Ms. Galore strolls in.  She is wearing a ",
    "low cut blouse and a miniskirt. ",
    "It's time for action.  Now or Never!  Do you ",
    "want to Kiss your secretary?? [Y/N] ",
};
constexpr std::string_view kProposalAdult[] = {
    "It's finally the end of the day.  The deacons have gone home",
    "and it's just you and Ms. Galore...your secretary.",
    "You've been ogling her over the collection ledger all day,",
    "telling yourself the wedding ring doesn't count after 5 pm.",
    "There's a small knock at your office door.  The door ",
    "opens and Ms. Galore strolls in, reeking of cheap perfume ",
    "and chewing gum like it owes her money. ",
    "You slap on some more aftershave.  Now or Never!  Do you ",
    "want to make a pass at your secretary?? [Y/N] ",
};
constexpr EditionText kProposal{kProposalGeneral, kProposalAdult};

// What an evening with the secretary does to the purse.
enum class Purse {
  kKept,
  kEmptied,  // every cent, debts included: the purse is left at exactly zero
  kPaid,     // $1300
};

// One part of the evening: the narration, the lines both editions close it
// with, what it does to the purse, and whether the caller then presses a
// key.
struct Scene {
  // Play uses the four members in the order they stand here, from narration to key.
  EditionText narration;
  // The same for both editions; an empty span writes nothing.
  Lines closing;
  Purse purse;
  // False for a scene that another one follows directly, so that the two read as one.
  bool waitsForKey;
};

constexpr std::string_view kCaughtGeneral[] = {
    "Your secretary saw the hungry look in your eye.",
    "You quickly start to smooch with your secretary .",
    "But wait...somethings wrong....Oh Crap...your",
    "new braces on your teeth lock... your secretary laughs at you.",
    "You're convinced this is a sign from heaven",
    "You pray and ask for forgiveness",
};
constexpr std::string_view kCaughtAdult[] = {
    "You waggle your eyebrows and lean in for a big wet one.",
    "Ms. Galore plays along just to see what you'll do.",
    "But wait...somethings wrong....Oh Crap...your",
    "toupee slides off and lands in her coffee. She howls.",
    "You're convinced this is a sign from heaven",
    "You drop to your knees and beg the Lord for mercy",
};
// The last line announces the cost, which the scene takes through Purse::kEmptied. The adult text
// below ends the same way.
constexpr std::string_view kForgivenGeneral[] = {
    "Suddenly the clouds open up in the sky",
    "You look up and see a bright light beaming",
    "down on you.  A voice says...You are forgiven",
    "my son...but it will cost you",
};
constexpr std::string_view kForgivenAdult[] = {
    "Suddenly there's a crack of thunder overhead",
    "and a spotlight hits you like a cop's flashlight.",
    "A voice booms...You are forgiven, you old goat...",
    "but it's gonna cost you",
};
constexpr std::string_view kRejectedGeneral[] = {
    "You try to kiss your secretary but she runs away",
    "Your secretary leaves in disgust",
    "The next day the women from the retirement home",
    "greet you with puckered lips",
};
constexpr std::string_view kRejectedAdult[] = {
    "You pucker up again but she's already out the door",
    "Ms. Galore tells the whole typing pool about it",
    "The next day the ladies of the retirement home",
    "line up outside your office wearing fresh lipstick",
};
constexpr std::string_view kNotFoundGeneral[] = {
    "You look around the church for your secretary",
    "You just know she has the hots for you",
    "You look everywhere but can't seem to find her",
    "Well looks like you blew it this time buddy",
    "Next time you'd better kiss her when she comes ",
    "in your office to take a letter.",
    "You shrug your shoulders and start to walk away.",
};
constexpr std::string_view kNotFoundAdult[] = {
    "You comb your hair, pop a breath mint and go looking",
    "for Ms. Galore. You're sure she's crazy about you.",
    "You check the office, the vestry and the choir loft.",
    "You even check the broom closet. Twice.",
    "Turns out she left early with the youth pastor's",
    "big brother, the one with the motorcycle.",
    "Well looks like you blew it this time, lover boy.",
    "Next time make your move before she grabs her coat",
    "instead of fussing with your comb-over.",
    "You shrug your shoulders and go count the offering.",
};
constexpr std::string_view kGoodTimeGeneral[] = {
    "You're secretary saunters into your office and",
    "bats her eyes..You both start to.....",
    "",
    "",
    "WE INTERRUPT THIS PROGRAM TO BRING YOU THE ",
    "FOLLOWING ANNOUNCEMENT......",
    "",
    "This is the G rated version of Pewquest.",
    "I don't know what you actually thought was ",
    "going to happen with your secretary...but whatever",
    "it was I'm sure it has no place inside a G rated game.",
    "",
    "WE NOW RETURN YOU TO OUR REGULAR SCHEDULED DOOR GAME",
    "",
    "All I can say is you had a wonderful time",
};
constexpr std::string_view kGoodTimeAdult[] = {
    "Ms. Galore laughs at your jokes, even the bad ones.",
    "You take her out for steak and a bottle of the good stuff,",
    "and you dance on the tables until closing time.",
    "Somehow the church's credit card pays for everything",
    "and a grateful deacon tips you for the entertainment.",
};
constexpr std::string_view kTwoBlankLines[] = {
    " ",
    " ",
};
// The last line asks for a key, so a scene closing with this or with kPressAfterThree needs
// waitsForKey set.
constexpr std::string_view kPressAfterTwo[] = {
    " ",
    " ",
    "Press any key to continue...",
};
constexpr std::string_view kPressAfterThree[] = {
    " ",
    " ",
    " ",
    "Press any key to continue...",
};

// The first half of a pair: it does not wait, because SecretaryScene plays kForgiven or kRejected
// straight after it on the same screen. The blank lines separate the two.
constexpr Scene kCaught{{kCaughtGeneral, kCaughtAdult}, kTwoBlankLines, Purse::kKept, false};
// Has no closing lines, so the wait for a key comes straight after the narration.
constexpr Scene kForgiven{{kForgivenGeneral, kForgivenAdult}, {}, Purse::kEmptied, true};
constexpr Scene kRejected{{kRejectedGeneral, kRejectedAdult}, kPressAfterTwo, Purse::kKept, true};
constexpr Scene kNotFound{{kNotFoundGeneral, kNotFoundAdult}, kPressAfterThree, Purse::kKept, true};
// The one scene that pays: the $1300 is added by Play and not mentioned as a sum in the text.
constexpr Scene kGoodTime{{kGoodTimeGeneral, kGoodTimeAdult}, kPressAfterThree, Purse::kPaid, true};

// Writes the text, settles the purse, then waits, so the money has already changed when the key is
// read. Emptying sets zero instead of subtracting: 250.50 and a debt of 400 both end at 0. Payment
// is added to what is there, so 250.50 becomes 1550.50.
void Play(Game& game, PlayerRecord& p, const Scene& scene) {
  WriteLines(game, scene.narration.For(game));
  WriteLines(game, scene.closing);
  if (scene.purse == Purse::kEmptied) SetCash(p, 0.0);
  if (scene.purse == Purse::kPaid) SetCash(p, Cash(p) + 1300);
  if (scene.waitsForKey) game.Key();
}

}  // namespace

void SecretaryEvent(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  // After the first time the player gets the rebuff and a wait for a key, with no roll, no change
  // to the purse and no minutes charged.
  if (game.secretaryDone) {
    game.output.DoorClearScreen();
    WriteLines(game, kRebuff.For(game));
    WriteLines(game, kRebuffClosing);
    game.Key();
    return;
  }
  // The proposal is handed over as a function, so ReadYesNo decides when the screen is drawn. It
  // captures by reference, which holds because key is needed before this function goes on.
  const char key = ReadYesNo(game, [&] {
    game.output.DoorClearScreen();
    game.Color(kYellow);
    WriteLines(game, kProposal.For(game));
  });
  // Saying no skips the scene but not what follows: the event is still used up and the 35 minutes
  // are still charged.
  if (key == 'Y') SecretaryScene(game, playerNo);
  game.output.DoorClearScreen();
  game.secretaryDone = true;
  // Not checked against what is left: 30 minutes become -5, and ChurchMenu returns as soon as this
  // event is over.
  p.dailyTime = Wrap16(p.dailyTime - 35);
}

// Plays the evening and changes the purse alone; the done flag and the minutes are up to
// SecretaryEvent, so calling this directly charges no time.
void SecretaryScene(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  // One roll picks the evening, about a third each; a caught preacher's
  // second roll (six in ten) brings forgiveness at a price.
  const int r = game.random.Draw(100);
  // Cleared once for the whole evening, so a caught preacher's two scenes stand on one screen.
  game.output.DoorClearScreen();
  // The limits count from 0: a roll of 33 is still caught, 34 to 66 finds nobody, and 67 to 99 is
  // the good time.
  if (r <= 33) {
    Play(game, p, kCaught);
    // This roll is made after the first scene has been written, and in this branch alone.
    // Forgiveness comes to about 34% times 60%, or 20 evenings in 100, and rejection to about 14.
    Play(game, p, game.random.Draw(10) <= 5 ? kForgiven : kRejected);
  } else {
    Play(game, p, r <= 66 ? kNotFound : kGoodTime);
  }
}

}  // namespace pewq
