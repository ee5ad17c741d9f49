#!/usr/bin/python3
"""Writes the players' instructions: data/cplayer.doc (general edition) and
data/Player.doc (adult edition).

The door shows them 20 lines to a screen, so each page below is padded to
exactly 20 lines and a page never runs over. Lines are CR LF, at most 79
characters, plain ASCII.

Usage: tools/make_docs.py [output folder]
"""

import os
import sys

PAGE_LINES = 20
WIDTH = 79


def pages(adult):
    a = adult
    rule = "=" * WIDTH
    title = ("P E W Q U E S T   --   the adult edition   --   How to Play" if a
             else "P E W Q U E S T   --   How to Play")
    out = []

    out.append([
        rule,
        title.center(WIDTH).rstrip(),
        rule,
        "",
    ] + ([
        " Listen up, you slick-haired sack of sanctimony.  This is Shaz Blvd.: one",
        " long boulevard crossed by streets 1 to 99, and every corner of it is",
        " crawling with televangelists even greasier than you.  You start with",
        " $1500, a handle, and a burning desire to separate the faithful from",
        " their pension checks.",
    ] if a else [
        " Welcome to Shaz Blvd., brother!  One long boulevard crossed by streets 1",
        " to 99, and every corner of it crawling with televangelists.  You are one",
        " of them now: a preacher with $1500, a handle, a hunger for souls and an",
        " even bigger hunger for the wallets that come with them.",
    ]) + [
        "",
        " Build a church, pack it with suckers, hold services, pass the plate, and",
        " climb the ladder of holy success until God Himself shows up on street 99",
        " and hands you the keys to the grandest temple in town.  The first",
        " preacher to pull that off wins the game -- for everybody.",
        "",
        " Answer N at any \"Continue?\" to skip the rest and start preaching.",
        "",
        " Inside: Your day . The street . Churches . Services . The plate . Choir",
        "   Radio, TV and tracts . Swaggerstick's shop . The whorehouse . Spying",
        "   and sabotage . Messages . God and winning . The nightly reckoning",
    ])

    out.append([
        " YOUR DAY",
        " --------",
        " Every preacher gets 1000 minutes a day; the street menu shows them as",
        " \"16:40 remaining...\".  Almost everything you do costs minutes:",
        "",
        "    Looking at your statistics ....   3     Moving to a street .......   5",
        "    Spying on a rival .............  12     Buying radio or TV time ..  15",
        "    Buying a church ...............  50     Handing out tracts .......  90",
        "    Buying from Swaggerstick ......  15     Recruiting a singer ......  20",
        "",
        " Nobody checks whether you can afford the time before you spend it, so",
        " one last job can leave you in the red.  Once fewer than 5 minutes are",
        " left your day on the street is over; the church closes its doors when",
        " you run out, and a service needs at least 15 to keep going.",
        "",
        " Come and go as often as you like: what you haven't spent is still there",
        " at your next visit.  The minutes come back every night when the sysop's",
        " maintenance run comes through (see THE NIGHTLY RECKONING).",
    ])

    out.append([
        " THE STREET",
        " ----------",
        " You always stand on one street of Shaz Blvd.  The street menu offers:",
        "",
        "  [A] Buy a church here          the church on the street you stand on",
        "  [B] View your statistics       money, flock, choir, scandals and more",
        "  [C] Move to another street     any street from 1 to 99",
        "  [D] Pass out Literature        win a few souls on the sidewalk",
        "  [E] Buy Radio Time             listeners turn into members",
        "  [F] Buy TV Time                viewers turn into donations",
        "  [G] Spy on another evangelist  peek at a rival's books (he'll know)",
        "  [H] Visit Jimmy Swaggerstick   the trappings of holy success",
        "  [I] Visit the Whorehouse       " + ("booze, broads and hired help" if a
                                            else "a bar, lost souls and hired help"),
        "  [J] Go to Church               services, the choir and odd jobs",
        "  [X] Quit Game                  save and go back to the BBS",
        "",
        " When you quit, the radio and TV time you bought pays off, and the news",
        " waits for you as messages at your next visit.",
    ])

    out.append([
        " CHURCHES",
        " --------",
        " A church on street N costs N x N x $100: $100 on street 1, $10,000 on",
        " street 10 and $980,100 for the cathedral on street 99.  It seats 10 x N",
        " people, members and choir together, so a higher street means a bigger",
        " flock -- and a heavier plate.",
        "",
        " * Buying a church takes 50 minutes and raises your righteousness by the",
        "   street number.  You name it yourself: 60 letters of holy branding.",
        " * You own one church at a time.  Buy another and you give up the old",
        "   one; your members and choir follow you to the new address.",
        " * Nobody trades down: once you own a church, the ones on lower streets",
        "   look like " + ("the scum holes they are." if a else "scum holes to you."),
        " * [J] takes you to your church from anywhere in town, once it has at",
        "   least one member.",
        "",
        " RIGHTEOUSNESS runs from -1000 (a crook) to 1000 (a saint).  Don't fret",
        " about being good: " + ("in this town the crooks get paid, the saints get "
                                 "screwed." if a else
                                 "in this town the crooks get paid better."),
    ])

    out.append([
        " SERVICES",
        " --------",
        " In your church choose [B] Hold a service.  The clock starts, and every",
        " trick you pull costs minutes and warms the crowd up (its mood runs from",
        " 0 up to 15; the hotter the crowd, the fatter the plate):",
        "",
        "  [A] Faith Healing    10 min.  Cures a few psychosomatic ailments -- if",
        "                       you're a crook.  Try it with a righteousness above",
        "                       zero and a third of the flock walks out.",
        "  [B] Preach Sermon    30 min.  Needs your Ordination Certificate.  Crooks",
        "                       do best with the later topics, saints with the",
        "                       first ones.  Never preach " + ("sloshed" if a else "after a drink") + ", never",
        "                       over a singing choir, and a second sermon before",
        "                       you leave the church bores the flock out the door.",
        "  [C] Bible Reading    Needs a Holy Bible.  A saint gets a few " + ("suckers" if a else "folks"),
        "                       following along and a warmer crowd; a crook just",
        "                       bores some of them out the door.",
        "  [D] Have the Choir Sing   5 min.  Pick one of four hymns, or tell them",
        "                       to shut up.  The choir sings until you change it.",
    ])

    out.append([
        "  [E] Alter Call       Free, once a service, and only while the choir",
        "                       sings.  What happens depends on the hymn:",
        "                         Jesus Loves Me   the kiddies come (no money)",
        "                         Just as I am     new members -- if you have",
        "                                          free seats for all of them",
        "                         Just as I Give   cash, more on a higher street",
        "                         Happy Trails     a square dance.  Really.",
        "  [F] Beg Forgiveness  10 min.  Knocks scandals off.  Which excuse works",
        "                       depends on your righteousness: saints do best to",
        "                       own up or blame a rival; crooks, to blame the",
        "                       Devil or call it a mistake.",
        "                       \"I dunno, it just sorta happened\" always gets one.",
        "  [G] Cry              With the Handkerchief with onion: 30 minutes and",
        "                       3 to " + ("17" if a else "12") + " scandals " + (
            "blubbered away." if a else "wept away."),
        "                       Without it, 2 minutes of sniffling for nothing.",
        "",
        "  [X] Pass the Offerin' Plate ends the service AND YOUR DAY: every",
        "      minute you have left goes into the plate.  Do your other chores",
        "      first!  If the clock drops below 15 minutes before you pass it,",
        "      the service fizzles out and nobody gives a dime.",
    ])

    out.append([
        " THE PLATE",
        " ---------",
        " What lands in the plate grows with:",
        "   * the members in the pews,",
        "   * the crowd's mood (a cold crowd gives next to nothing),",
        "   * a little luck, and",
        "   * your best item from Swaggerstick: the plate is multiplied by its",
        "     number, so a preacher in a Cadillac takes ten times what a man",
        "     with a mere certificate takes.",
        "",
        " Scandals divide the take: two scandals halve it, four quarter it.",
        " " + ("Even the stingiest bunch of tightwads coughs up $150." if a
               else "Even the stingiest flock coughs up $50."),
        "",
        " THE CHOIR",
        " ---------",
        " In church, [A] Recruit Choir asks some Brother from town to sing for",
        " you.  It takes 20 minutes, and " + (
            "most of them tell you where to stick it." if a
            else "more often than not he says yes."),
        " A recruit who joins may drag his friends along: the bigger your flock,",
        " the more of them.  Singers take seats too.  God wants a choir of 99.",
    ])

    out.append([
        " * Nobody sings for a preacher with a scandal to his name.",
        " * The loft of a church on street N holds about N singers; once it is",
        "   full the Brothers politely decline.",
        " * A singing choir makes the altar call work and drowns out your sermons.",
        "",
        " AFTER HOURS IN THE CHURCH",
        " -------------------------",
        "  [C] " + ("Chase your secretary around the desk" if a
                    else "Make a pass at your secretary"),
        "      Once a visit, 35 minutes.  Ms. Galore might make your day" + (
            "," if a else ","),
        "      " + ("or leave you broke, or just leave." if a
                    else "or cost you everything in your pockets."),
        "  [D] " + ("Whack a bratty choirboy" if a else "Smack a choirboy")
        + "   \"Spare the rod\", they say.  " + ("It" if a else "Get"),
        ("      always costs you righteousness, and if anybody sees it (one time"
         if a else
         "      caught and it's a scandal (and you may try your luck again); get"),
        ("      in five) you've got a scandal on your hands too." if a else
         "      away with it and it costs you righteousness instead."),
        "  [E] Dust the pews   An honest hour's work: +25 righteousness, once a visit.",
    ])

    out.append([
        " RADIO, TV AND TRACTS",
        " --------------------",
        " All three need a church.  [D] Pass out Literature spends 90 minutes on",
        " the sidewalk and wins 2 to 9 members on the spot, as long as your",
        " church has at least 3 empty seats.",
        " [E] Buy Radio Time: $2,000 an hour, up to 20 hours a purchase and 15",
        "     minutes a purchase.  Each hour brings 10 to 39 listeners into the",
        "     pews when you quit the street menu -- up to the church's seats.",
        " [F] Buy TV Time: $10,000 an hour, up to 20 hours a purchase and 15",
        "     minutes a purchase.  Each hour brings in $3,000 to " + (
            "$87,000" if a else "$27,000"),
        "     from viewers with credit cards, paid when you quit the street menu.",
        " You read the results in your messages at your next visit.  A church",
        " that is already full gains nothing from the radio: buy a bigger one.",
    ])

    out.append([
        " REVEREND JIMMY SWAGGERSTICK'S SHOP",
        " ----------------------------------",
        " Jimmy sells the trappings of success one at a time, always in this",
        " order, 15 minutes a purchase.  You keep everything you bought before,",
        " and the offering plate is multiplied by the number of your best item.",
        "",
        "    1  Ordained Minister's Certificate      $99   lets you preach sermons",
        "    2  Holy Bible                        $3,099   lets you read scripture",
        "    3  Handkerchief with onion           $8,099   lets you cry on cue",
        "    4  Brown Suit                       $15,099",
        "    5  Black Suit                       $24,099",
        "    6  Conservative Tie                 $35,099",
        "    7  Bouffant Wig                     $48,099",
        "    8  Gold Tooth                       $63,099",
        "    9  Gold Cross                       $80,099   God wants the bling...",
        "   10  Cadillac                         $99,099   ...and the wheels",
        "",
        " " + ("Looking like a million bucks is how you make a million bucks." if a
               else "Dress for the job you want: the flock gives to a man who looks rich."),
    ])

    out.append([
        " THE HEAVENLY HOSTESS HOUSE OF ILL REPUTE",
        " ----------------------------------------",
        " " + ("Every town has a cathouse, and yours is on Shaz Blvd.  Inside:" if a
               else "Every town has one, and yours is on Shaz Blvd. too.  Inside:"),
        "  [A] Convert Whores  Preach at the girls of the Bashful Bandit, right",
        "      under the nose of Guido their pimp, who keeps a violin case handy.",
        "      Win, and ten new souls join you (room permitting) along with a",
        "      fat helping of righteousness" + (
            " -- or, if you're a crook, crookedness." if a else "."),
        "      Lose, and you run for it -- or you wake up dead and start over with",
        "      a $1500 loan, no church, no belongings and no time left today.",
        "  [B] Sabotage another evangelist: see SPYING AND SABOTAGE.",
        "  [C] Buy a drink at the Grin -n- Bare it Bar:",
        "      Water ($5): bless it and you may feel the call to preach" + (
            "; the" if a else "."),
        ("      blessing takes 100 minutes, though." if a else
         "      Liquor ($10 to $45): 25 minutes a round, costs righteousness, and"),
        ("      Liquor ($10 to $45): 25 minutes a round, costs righteousness, and"
         if a else "      every glass goes on your drinks tally."),
        ("      every glass goes on your drinks tally." if a else
         "      Coffee ($50): sobers you up a little."),
        "      Coffee ($50): sobers you up a little." if a else "",
        " More than 3 drinks on the tally and you wake up with a hangover; your",
        " sermons go flat, and God will smell it on your breath.  The tally drops",
        " by 10 when you quit the street menu and clears every night.",
    ])

    out.append([
        " SPYING AND SABOTAGE",
        " -------------------",
        " [G] on the street lists your rivals.  Pick one to see his church, cash,",
        " " + ("sex " if a else "") + "scandals, righteousness and flock.  "
        + ("It takes 12 minutes, and" if a else "12 minutes, and he'll find"),
        (" he'll find a note that you spied on him." if a
         else " a note that you spied on him."),
        "",
        " At the whorehouse, [B] hires one of ten working girls to catch a rival",
        " in a hotel room.  Candi costs $1,500 and hardly ever delivers; Diva",
        " costs $10,500 and hardly ever misses.  It takes 15 minutes, and you pay",
        " win or lose.  When it works the victim loses members and cash, gains",
        " " + ("sex scandals, and his righteousness goes down the toilet." if a else
               "scandals, and his righteousness gets a good shaking."),
        " He also gets a message naming you, so watch your back.",
        "",
        " MESSAGES",
        " --------",
        " News waits for you at your next visit: radio and TV results, hangovers,",
        " who spied on you, who set you up, and who has been talking to God.",
        " After a few days away you'll also see how long you were gone.  Each",
        " message shows once and is then thrown away.",
    ])

    out.append([
        " GOD AND WINNING",
        " ---------------",
        " Own a church on street 99 and God drops in every time you log on.  He",
        " looks you over, and tells you the first thing He doesn't like:",
        "",
        "    1. a choir of fewer than 99 singers",
        "    2. a wardrobe without the Gold Cross",
        "    3. no Cadillac",
        "    4. any " + ("sex " if a else "") + "scandal at all",
        "    5. any drinks on your tally",
        "    6. less than $1,000,000 in cash",
        "",
        " Pass all six and God makes you the new owner of the Heresy House Temple",
        " of Worship and hands you the Duvara Rozid Ediduv ed Udozivu.  You win,",
        " and the game is over for everybody until the sysop starts a new one.",
        " God doesn't take the money; you just have to show it to Him.",
        "",
        " Whenever God speaks to you, every rival with a church above street 5",
        " hears that you talked to God.  Let them sweat.",
    ])

    out.append([
        " THE NIGHTLY RECKONING",
        " ---------------------",
        " Once a day the sysop's maintenance run sweeps the town:",
        "   * everybody gets 1000 minutes back and the drinks tally goes to 0;",
        "   * righteousness is held between -1000 and 1000;",
        "   * a church packed past its seats loses the extra members;",
        "   * the player bulletin lists every preacher, highest street first;",
        "   * a preacher who has stayed away too many days (the sysop decides how",
        "     many) is deleted: church, flock, money and all.  Whenever anybody",
        "     is deleted, the whole message board is wiped too.",
        " So drop by now and then, even if it's only to count your money.",
        "",
        " WORDS OF WISDOM",
        " ---------------",
        "  * Buy the Certificate first: the best $99 you will ever spend.",
        "  * Fill the pews, work the crowd, and pass the plate LAST in your day.",
        "  * Keep your scandals at zero, or cry them away with an onion.",
        "  * Don't get " + ("hammered" if a else "drunk") + " before a sermon.  Or before God.",
        "  * " + ("Now get out there and fleece 'em.  The Lord hates a slacker."
                  if a else "Go forth and multiply... your income!"),
    ])
    return out


def render(adult):
    lines = []
    for number, page in enumerate(pages(adult), 1):
        if len(page) > PAGE_LINES:
            raise ValueError(f"page {number} has {len(page)} lines")
        for line in page:
            if len(line) > WIDTH:
                raise ValueError(f"page {number}: {len(line)} characters: {line!r}")
        lines += page + [""] * (PAGE_LINES - len(page))
    while lines and lines[-1] == "":
        lines.pop()
    return "".join(line.rstrip() + "\r\n" for line in lines).encode("ascii")


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data")
    os.makedirs(out, exist_ok=True)
    for name, adult in (("cplayer.doc", False), ("Player.doc", True)):
        with open(os.path.join(out, name), "wb") as f:
            f.write(render(adult))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
