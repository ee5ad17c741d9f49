"""Boards of a league for end-to-end runs: a game folder, the mailer's
folders and a binkd daemon on a loopback port for each, pewleague run on
them, and the league packet format written a second time from
doc/packet-format.md (to craft the packets a fault test needs, and to check
that the document is enough to speak the protocol).
"""

import hashlib
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import time
from pathlib import Path

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

from e2e_common import GameFolder, program, test_env

BINKD = "/usr/sbin/binkd"
DOMAIN = "pewnet"
ZONE = 77


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(what, condition, timeout=15.0, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(step)
    raise AssertionError(f"timed out after {timeout} s waiting for {what}")


class Board:
    """One BBS of the league: its game, its mailer's folders, its binkd."""

    def __init__(self, name, node, bbs):
        self.name = name
        self.node = node
        self.bbs = bbs
        self.address = f"{ZONE}:1/{node}@{DOMAIN}"
        self.game = GameFolder()
        self.root = self.game.path / "mail"
        self.outbound = self.root / "outbound"
        self.inbound = self.root / "inbound"
        for folder in (self.outbound, self.inbound, self.root / "insecure", self.root / "tmp"):
            folder.mkdir(parents=True)
        self.port = free_port()
        self.config = self.root / "binkd.cfg"
        self.daemon = None
        self.public_key = None

    def write_config(self, peers):
        lines = [
            f"domain {DOMAIN} {self.outbound} {ZONE}",
            f"address {self.address}",
            f'sysname "{self.bbs}"',
            'sysop "Test Sysop"',
            'location "Loopback"',
            "nodeinfo 115200,TCP,BINKP",
            f"iport {self.port}",
            f"listen 127.0.0.1:{self.port}",
            f"inbound {self.inbound}",
            f"inbound-nonsecure {self.root / 'insecure'}",
            f"temp-inbound {self.root / 'tmp'}",
            f"pid-file {self.root / 'binkd.pid'}",
            f"log {self.root / 'binkd.log'}",
            "rescan-delay 1",
            "call-delay 1",
            "send-if-pwd",
        ]
        for peer in peers:
            lines.append(f"node {peer.address} -md 127.0.0.1:{peer.port} pw{min(self.node, peer.node)}"
                         f"x{max(self.node, peer.node)} -")
        self.config.write_text("\n".join(lines) + "\n")

    def start(self):
        self.daemon = subprocess.Popen([BINKD, "-s", str(self.config)], start_new_session=True,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(f"{self.name}'s binkd to listen", self._listening, timeout=10)

    def _listening(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                return True
        except OSError:
            return False

    def stop(self):
        """Stops the daemon and every session child of it, by process group."""
        if self.daemon is None:
            return
        group = self.daemon.pid
        try:
            os.killpg(group, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.daemon.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(group, signal.SIGKILL)
            self.daemon.wait(timeout=5)
        self.daemon = None
        # Session children outlive the manager for a moment; an unreaped
        # zombie still answers, so the wait is bounded either way.
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline + 2:
            try:
                os.killpg(group, signal.SIGKILL if time.monotonic() > deadline else 0)
            except ProcessLookupError:
                break
            time.sleep(0.05)
        # A session killed mid-way leaves its .bsy: this daemon's own, gone with it.
        for busy in self.outbound.rglob("*.bsy"):
            busy.unlink()

    def poll(self):
        """binkd -p: calls every node with mail queued, and returns when done."""
        result = subprocess.run([BINKD, "-p", str(self.config)], capture_output=True, text=True,
                                timeout=60, start_new_session=True)
        assert result.returncode == 0, f"{self.name}: binkd -p: {result.stdout}{result.stderr}"

    def flows(self):
        return sorted(p.name for p in self.outbound.rglob("*.?lo"))

    def league(self, *args, check=True):
        result = subprocess.run([program("pewleague"), "--game", str(self.game.path), *args],
                                capture_output=True, text=True, env=test_env(), timeout=60)
        if check:
            assert result.returncode == 0, (f"{self.name}: pewleague {' '.join(args)}: "
                                            f"exit {result.returncode}: {result.stderr}")
        return result

    def json(self, *args):
        return json.loads(self.league(*args).stdout)

    def secret_key(self):
        return (self.game.path / "pewleague.key").read_bytes()

    def close(self):
        self.stop()
        self.game.close()


def exchange(boards, rounds=2):
    """The mail moves: every board scans, its mailer calls out, and once
    every outbound is empty every board tosses; twice by default, so that
    what the hub relays reaches the members."""
    for _ in range(rounds):
        for b in boards:
            b.league("scan")
        for b in boards:
            b.poll()
        for b in boards:
            wait_until(f"{b.name}'s outbound to empty", lambda b=b: not b.flows())
        for b in boards:
            b.league("toss")


def carry(boards):
    """The mail moves without a mailer, as binkd would move it: every packet
    a flow file names goes to the inbound of the board the flow file is for,
    and the copy in the spool (a ^ line) is deleted once sent."""
    by_node = {b.node: b for b in boards}
    for b in boards:
        for flow in sorted(b.outbound.rglob("*.flo")):
            to = by_node[int(flow.stem[4:], 16)]
            for line in flow.read_text().splitlines():
                if not line:
                    continue
                path = Path(line.lstrip("^#~"))
                shutil.copy(path, to.inbound / path.name)
                if line.startswith("^"):
                    path.unlink()
            flow.unlink()


def exchange_by_hand(boards, rounds=2):
    """exchange() without the mailer: scan, carry, toss."""
    for _ in range(rounds):
        for b in boards:
            b.league("scan")
        carry(boards)
        for b in boards:
            b.league("toss")


# ---- The packet format, as doc/packet-format.md gives it

MAGIC = b"PEWQLEAG"


def settings_hash(edition="general", rules=1):
    text = f"pewleague settings\nedition={edition}\nrules={rules}\n".encode()
    return hashlib.blake2b(text, digest_size=16).digest()


def sign(secret_key_file_bytes, data):
    # The key file holds libsodium's form: the 32-byte seed, then the public key.
    key = Ed25519PrivateKey.from_private_bytes(secret_key_file_bytes[:32])
    return key.sign(data)


def encode(secret, league, game_id, origin, sequence, records=(), destination=0, day=1,
           acks=(), edition="general"):
    out = bytearray(MAGIC)
    out += struct.pack("<HHIQHHQI", 1, 0, league, game_id, origin, destination, sequence, day)
    out += settings_hash(edition)
    out += struct.pack("<H", len(acks))
    for node, seq in acks:
        out += struct.pack("<HQ", node, seq)
    out += struct.pack("<H", len(records))
    for rtype, body in records:
        out += struct.pack("<HHI", rtype, 1, len(body)) + body
    return bytes(out) + sign(secret, bytes(out))


def standings_record(players):
    """players: dicts with slot, handle, street, cash (the rest 0)."""
    body = bytearray([len(players)])
    for p in players:
        handle = p["handle"].encode("cp437")
        church = p.get("churchName", "").encode("cp437")
        body += bytes([p["slot"], len(handle)]) + handle + bytes([len(church)]) + church
        body += struct.pack("<hhhhdhhhB", p["street"], p.get("churchStreet", 0),
                            p.get("members", 0), p.get("choir", 0), p["cash"],
                            p.get("righteousness", 0), p.get("scandals", 0),
                            p.get("bestItem", 0), 1 if p.get("winner") else 0)
    return (1, bytes(body))


def decode_header(data):
    """The header's fields of a packet, read as the document says."""
    assert data[:8] == MAGIC
    version, flags, league, game_id, origin, destination, sequence, day = struct.unpack_from(
        "<HHIQHHQI", data, 8)
    settings = data[40:56]
    (count,) = struct.unpack_from("<H", data, 56)
    acks = [struct.unpack_from("<HQ", data, 58 + 10 * i) for i in range(count)]
    at = 58 + 10 * count
    (count,) = struct.unpack_from("<H", data, at)
    at += 2
    records = []
    for _ in range(count):
        rtype, rversion, length = struct.unpack_from("<HHI", data, at)
        records.append((rtype, rversion, data[at + 8:at + 8 + length]))
        at += 8 + length
    assert at == len(data) - 64, "the signature is the last 64 bytes"
    return {"version": version, "flags": flags, "league": league, "gameId": game_id,
            "origin": origin, "destination": destination, "sequence": sequence, "day": day,
            "settings": settings, "acks": acks, "records": records, "signed": data[:at],
            "signature": data[at:]}


def decode_standings(body):
    players = []
    at = 1
    for _ in range(body[0]):
        slot = body[at]
        handle = body[at + 2:at + 2 + body[at + 1]].decode("cp437")
        at += 2 + body[at + 1]
        church = body[at + 1:at + 1 + body[at]].decode("cp437")
        at += 1 + body[at]
        fields = struct.unpack_from("<hhhhdhhhB", body, at)
        at += struct.calcsize("<hhhhdhhhB")
        players.append({"slot": slot, "handle": handle, "churchName": church,
                        "street": fields[0], "churchStreet": fields[1], "members": fields[2],
                        "choir": fields[3], "cash": fields[4], "righteousness": fields[5],
                        "scandals": fields[6], "bestItem": fields[7], "winner": fields[8] == 1})
    assert at == len(body)
    return players


def _str8(body, at):
    return body[at + 1:at + 1 + body[at]].decode("cp437"), at + 1 + body[at]


def decode_order(body):
    (order_id, kind, from_slot) = struct.unpack_from("<QBB", body, 0)
    from_handle, at = _str8(body, 10)
    to_slot = body[at]
    to_handle, at = _str8(body, at + 1)
    whore = body[at]
    text, at = _str8(body, at + 1)
    assert at == len(body)
    return {"id": order_id, "kind": kind, "fromSlot": from_slot, "fromHandle": from_handle,
            "toSlot": to_slot, "toHandle": to_handle, "whore": whore, "text": text}


def records_in(folder, rtype):
    """The bodies of every record of rtype in the packets in folder."""
    found = []
    for packet in sorted(folder.glob("*.pwl")):
        for t, _, body in decode_header(packet.read_bytes())["records"]:
            if t == rtype:
                found.append(body)
    return found
