/*
 * Plays out a sermon at the whorehouse: the caller confirms, one random draw picks death,
 * conversion or flight, and the chosen scene prints its story and changes the player's record in
 * place. Backing out or an invalid player number changes nothing. The scenes share the gunfire
 * opening and the edition's rule for righteousness, and each waits for a key. No scene checks the
 * time left first, so dailyTime may end below zero.
 */
#include <string>

#include "game/colors.h"
#include "game/town_text.h"
#include "game/whorehouse/whorehouse.h"

namespace pewq {

using whorehouse::ValidPlayerNo;

namespace {

// The adult edition's preaching pushes righteousness further the way it
// already leans: saints get holier, sinners worse, and zero stays put.
int16_t AdultGain(int16_t value, int amount) {
  // The amount is passed as a positive number in both directions; the sign of value alone picks
  // the direction. For 50, a value of 300 becomes 350 and -200 becomes -250.
  if (value > 0) return RaiseRighteousness(value, amount);
  if (value < 0) return LowerRighteousness(value, amount);
  return value;
}

// The general edition raises the value whatever its sign, so a sinner at -200 climbs to -150 where
// the adult edition would sink him to -250.
int16_t Gain(const Game& game, int16_t value, int amount) {
  return game.adult() ? AdultGain(value, amount) : RaiseRighteousness(value, amount);
}

// Sets no colour for its first lines, so they appear in the one the caller left. The closing
// kYellow carries no blink bit, which stops the blinking before the scene goes on.
void GunFire(Game& game) {
  game.output.DoorClearScreen();
  game.WriteLn("Guido just opened a violin case and pulled out a sub machine gun.");
  game.WriteLn("He points the weapon at you and pulls the trigger.");
  game.Write("You hear....");
  game.Color(kBlinkBit + kLightRed);  // blinking
  game.WriteLn("RAT TAT TAT RAT TAT TAT.....");
  game.Color(kYellow);
}

// Tells the story first, then resets the record, then waits for the key, so the loss is already in
// the record during that wait.
void Death(Game& game, PlayerRecord& p) {
  GunFire(game);
  game.WriteLn("You open your eyes and see a white tunnel...you feel yourself");
  game.WriteLn("being pulled towards it.  You feel peaceful.");
  game.WriteLn("Suddenly you hear a booming voice....");
  game.Color(kLightBlue);
  game.WriteLn("The voice says, \"You idiot...everyone knows you can't preach");
  game.WriteLn("at the Bashful Bandit and live.  I ought to send you to hell");
  game.WriteLn("for being so stupid.\"  The voice pauses.....\"Nah\", it says,");
  game.WriteLn("I'll just send you back to earth.  You'll have to start all");
  game.WriteLn("over again tomorrow.  You've lost your church; and all your");
  game.WriteLn("earthly possesions.  I will loan you $1500 to start.  Next");
  game.WriteLn("time don't be so stupid!");
  game.WriteLn();
  game.WriteLn();
  game.Color(kYellow);
  game.WriteLn("The voice fades...the tunnel fades...you're alive!");
  game.WriteLn("Too bad you're out of time.....see ya tomorrow!");

  // Names and the bar tab survive; everything else starts over.
  SetCash(p, 1500);
  p.street = 1;
  p.churchStreet = 0;
  p.members = 0;
  p.radioHours = 0;
  p.tvHours = 0;
  p.bestItem = 0;
  p.scandals = 0;
  p.choir = 0;
  p.righteousness = 0;
  // With no minutes left the day is over, which is what sends the player out of the whorehouse
  // menu afterwards.
  p.dailyTime = 0;
  p.serviceMood = 0;
  p.reserved = 0;
  // A blank church name is thirty spaces, not an empty string, and the tests compare it in that
  // form.
  p.churchName.Assign(std::string(30, ' '));

  game.WriteLn();
  game.WriteLn();
  game.WriteLn("Press any key to continue....");
  game.Key();
}

// The ten converts, the righteousness and the 75 minutes apply with or without a church; lacking
// one only adds the extra lines and a further gain.
void Conversion(Game& game, PlayerRecord& p) {
  game.output.DoorClearScreen();
  game.Color(kLightRed);
  game.WriteLn("PRAISE THE LORD!");
  game.Color(kYellow);
  game.Write("You just converted ");
  game.Color(kLightRed);
  game.Write("10");
  game.Color(kYellow);
  game.WriteLn(" whores to your congregation");
  game.WriteLn("That is assuming of course you have room for them");
  game.WriteLn("You look at Guido and notice he has tears in his eyes.");
  game.WriteLn("The sun breaks through some clouds and you feel the glory");
  game.WriteLn("of God on you.  For converting these lost souls your");
  game.Color(kLightRed);
  game.Write("righteousness level ");
  game.Color(kYellow);
  game.WriteLn("goes up.");

  if (p.churchStreet == 0) {
    game.WriteLn("To bad you don't have a church...you don't have any place for the whores");
    game.Write("Your ");
    game.Color(kLightRed);
    game.Write("righteousness level ");
    game.Color(kYellow);
    game.Write("goes up ");
    game.Color(kLightRed);
    game.Write("25");
    game.Color(kYellow);
    game.WriteLn(" points");
    // This comes on top of the 50 below, so a player without a church gains 75 in all. In the
    // adult edition a value of zero stays zero through both steps.
    p.righteousness = Gain(game, p.righteousness, 25);
  }

  // Held to 10 x (church street + choir), wider than the church's room; the
  // nightly run trims the rest.
  p.members = Wrap16(p.members + 10);
  // On street 12 with a choir of 5 the limit is 170, so 165 members become 175 and are cut to 170.
  // With neither church nor choir the limit is 0 and the ten converts vanish again. A player
  // already above the limit is cut down to it too.
  const int16_t limit = Wrap16(10 * (p.churchStreet + p.choir));
  if (p.members > limit) p.members = limit;
  p.righteousness = Gain(game, p.righteousness, 50);
  // There is no floor at zero: 40 minutes left become -35.
  p.dailyTime = Wrap16(p.dailyTime - 75);

  game.WriteLn("Press any key to continue .....");
  game.Key();
}

// The mildest of the two violent endings: it costs time and leaves members, righteousness and cash
// alone.
void Flight(Game& game, PlayerRecord& p) {
  GunFire(game);
  game.WriteLn("You run for your life.....bullets are whizzing by your ears");
  game.WriteLn("You manage to escape...but your mission failed.");
  game.WriteLn("Oh well you can always try again later.");
  game.WriteLn();
  game.WriteLn();
  game.WriteLn("Press any key to continue......");
  game.Key();
  p.dailyTime = Wrap16(p.dailyTime - 90);
}

}  // namespace

void ConvertWhores(Game& game, int playerNo) {
  // Has to precede the Player lookup, which needs a valid number; the call then returns without
  // printing anything.
  if (!ValidPlayerNo(playerNo)) return;
  PlayerRecord& p = game.Player(playerNo);
  game.output.DoorClearScreen();
  game.WriteLn("You swagger into the Bashful Bandit whorehouse...ready to preach.");
  game.WriteLn("You look around and see ten whores in lingerie and off in the corner");
  game.WriteLn("you see Guido their pimp.  Guido scowls at you.");
  game.WriteLn("You know you have nothing to fear preaching at the Bashful Bandit");
  game.WriteLn("because GAWD is on your side.");
  game.WriteLn();
  game.WriteLn();
  game.WriteLn("Yet, you do feel a little bit of fear.....");
  game.WriteLn();
  game.WriteLn("Continue to preach?  <Y/N>");
  // Keys other than Y and N are passed over silently. N leaves before the reseed and the draw, so
  // backing out does not touch the random sequence either.
  if (ReadYesNo(game) == 'N') return;

  // GunFire relies on this colour for its opening lines.
  game.Color(kYellow);
  const int r = game.ReseedAndDraw(100);
  // The draw runs from 0 to 99, so 0-13 kills (14 in 100), 14-66 converts (53) and 67-99 ends in
  // flight (33).
  if (r <= 13) {
    Death(game, p);
  } else if (r <= 66) {
    Conversion(game, p);
  } else {
    Flight(game, p);
  }
}

}  // namespace pewq
