"""A church service in the real door, in both editions: a preacher with a
church and a congregation goes to church, preaches a sermon that stirs the
crowd, passes the plate and is sent home for the day. player.dat then holds
the offering, the spent day and the service's mood."""

import struct
import unittest

from e2e_common import PLAYER_SIZE, GameFolder, decode_player, encode_real48, finish, log_on

EDITIONS = ("pewquest", "pewquest-adult")


def enrol(game, edition, name, handle):
    child = game.spawn(edition, ["/L"])
    log_on(child, name)
    child.expect("Please enter a handle(: | > )")
    child.send(handle + "\r")
    child.expect_exact("All messages have been seen. Press any key...")
    child.send(" ")
    child.expect_exact("Quit Game")
    child.send("x")
    child.expect_exact("Press any key to return to BBS.....")
    child.send(" ")
    assert finish(child) == 0


def step_up_to_the_pulpit(child):
    """Leaves the opening screen. The screen file reads keys while it is
    shown; its last line is the prompt, so once that is seen all of it is out
    and the key goes to the prompt."""
    child.expect_exact("Press any key to step up to the pulpit...")
    child.send(" ")


def give_church(game, slot=0):
    """Gives the player in slot a church on 5th street with a congregation,
    a minister's certificate and a crooked soul, by editing player.dat."""
    path = game.path / "player.dat"
    data = bytearray(path.read_bytes())
    base = PLAYER_SIZE * slot
    # reserved, street, churchStreet, members, radio, tv, bestItem, scandals, choir
    struct.pack_into("<9h", data, base + 62, 0, 5, 5, 40, 0, 0, 1, 0, 0)
    data[base + 80:base + 86] = encode_real48(100)
    name = b"First Church of the Wallet"
    data[base + 86] = len(name)
    data[base + 87:base + 87 + len(name)] = name
    # righteousness, dailyTime, serviceMood, drinks
    struct.pack_into("<4h", data, base + 147, -1000, 1000, 0, 0)
    path.write_bytes(bytes(data))
    return bytes(data)


class ServiceToThePlate(unittest.TestCase):
    def test_sermon_then_plate(self):
        for edition in EDITIONS:
            with self.subTest(edition=edition), GameFolder() as game:
                enrol(game, edition, "Carl Collection", "Rev Carl")
                before = give_church(game)

                child = game.spawn(edition, ["/L"])
                log_on(child, "Carl Collection")
                child.expect_exact("All messages have been seen. Press any key...")
                child.send(" ")
                child.expect_exact("You are at 5th and Shaz Blvd. You can:")
                child.expect_exact("Quit Game")

                child.send("j")
                child.expect_exact(" You have 1000 minutes left.")
                child.expect_exact("Exit church")
                child.send("b")
                step_up_to_the_pulpit(child)
                child.expect_exact("* CHURCH SERVICE IN PROGRESS - 1000 minutes remaining *")
                child.expect_exact("Pass the Offerin' Plate")

                child.send("b")
                child.expect_exact("What topic would you like to preach about?")
                child.expect_exact("How Much Should I Give-vuh?")
                child.send("5\r")
                child.expect_exact("The congregation was really impressed")
                child.expect_exact("Press any key...")
                child.send(" ")
                child.expect_exact('6 people shout "AMEN!"')
                child.expect_exact("* CHURCH SERVICE IN PROGRESS - 970 minutes remaining *")
                child.expect_exact("Pass the Offerin' Plate")

                child.send("x")
                child.expect(r"This service has netted you (?:\x1b\[[0-9;]*m)*\$(\d+)")
                offering = int(child.match.group(1))
                child.expect_exact("Press any key...")
                child.send(" ")
                # The plate ends the day: church and street menus close at once.
                child.expect_exact("Press any key to return to BBS.....")
                child.send(" ")
                self.assertEqual(finish(child), 0)

                # 40 members, mood 6, a multiplier of 2..11 times item 1.
                self.assertEqual(offering % 240, 0, offering)
                self.assertTrue(480 <= offering <= 2640, offering)

                data = game.read("player.dat")
                record = data[:PLAYER_SIZE]
                player = decode_player(record)
                self.assertEqual(record[80:86], encode_real48(100 + offering))
                self.assertEqual(player["dailyTime"], 0)
                self.assertEqual(player["serviceMood"], 6)
                self.assertEqual(player["righteousness"], -1000)
                self.assertEqual((player["members"], player["choir"], player["scandals"]),
                                 (40, 0, 0))
                self.assertEqual(player["churchName"], "First Church of the Wallet")
                # Nothing else in the record or the roster moved.
                self.assertEqual(record[:80], before[:80])
                self.assertEqual(record[86:147], before[86:147])
                self.assertEqual(data[PLAYER_SIZE:], before[PLAYER_SIZE:])


class OutOfTime(unittest.TestCase):
    def test_a_service_with_too_little_time_earns_nothing(self):
        with GameFolder() as game:
            enrol(game, "pewquest", "Tess Tardy", "Sister Tess")
            give_church(game)
            path = game.path / "player.dat"
            data = bytearray(path.read_bytes())
            struct.pack_into("<h", data, 149, 20)  # 20 minutes left
            path.write_bytes(bytes(data))

            child = game.spawn("pewquest", ["/L"])
            log_on(child, "Tess Tardy")
            child.expect_exact("All messages have been seen. Press any key...")
            child.send(" ")
            child.expect_exact("Quit Game")
            child.send("j")
            child.expect_exact(" You have 20 minutes left.")
            child.expect_exact("Exit church")
            child.send("b")
            step_up_to_the_pulpit(child)
            child.expect_exact("* CHURCH SERVICE IN PROGRESS - 20 minutes remaining *")
            child.expect_exact("Pass the Offerin' Plate")
            child.send("a")  # faith healing: 10 minutes, which leaves too few
            child.expect_exact("Press any key...")
            child.send(" ")
            child.expect_exact("Sorry, you're out of time for this service.")
            child.expect_exact("Press any key...")
            child.send(" ")
            child.expect_exact(" You have 10 minutes left.")
            child.expect_exact("Exit church")
            child.send("x")
            child.expect_exact("Quit Game")
            child.send("x")
            child.expect_exact("Press any key to return to BBS.....")
            child.send(" ")
            self.assertEqual(finish(child), 0)

            player = decode_player(game.read("player.dat")[:PLAYER_SIZE])
            self.assertEqual(player["cash"], 100)
            self.assertEqual(player["serviceMood"], 0)
            self.assertEqual(player["dailyTime"], 10)


if __name__ == "__main__":
    unittest.main(verbosity=2)
