/*
 * Turns the records of play between boards, and the league box that holds them, into bytes and
 * back. Encoders write fields in the order their decoders read them and check nothing; the rules
 * on ranges and on fields that belong together are enforced when decoding. OutgoingOrder wraps an
 * encoded order as a box entry, and AddToBox reads the box, appends entries and puts the whole box
 * back through the same transaction. PeekBox and BoxMayHoldEntries look at the folder directly,
 * without a transaction.
 */
#include "league/play.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "core/system_random.h"
#include "state/checksum.h"
#include "state/file_set.h"
#include "state/folder.h"

namespace pewq::league {

namespace {

// Slots run from 1 to 50, so 0 and 51 are both refused.
constexpr std::size_t kMaxSlots = 50;
constexpr std::array<uint8_t, 8> kBoxMagic = {'P', 'E', 'W', 'Q', 'L', 'B', 'O', 'X'};
constexpr uint16_t kBoxVersion = 1;
// Magic 8, version 2, flags 2, game id 8 and entry count 4. With the checksum, an empty box takes
// 32 bytes.
constexpr std::size_t kBoxHeaderSize = 24;
constexpr std::size_t kBoxChecksumSize = 8;

// The range is judged only while the reader is still good, so a body that ends too early is not
// reported as a bad slot. what begins the message, as in "a sender in slot 0".
void ReadSlot(WireReader& in, uint8_t& slot, const char* what) {
  slot = in.U8();
  if (in.ok() && (slot < 1 || slot > kMaxSlots)) {
    in.Fail(std::string(what) + " in slot " + std::to_string(slot));
  }
}

// ReadTravelText lets an empty text through, which other fields rely on, so the rule that a handle
// has at least one byte is added here.
std::string ReadHandle(WireReader& in, const char* what) {
  std::string handle = ReadTravelText(in, kMaxHandleLength, what);
  if (in.ok() && handle.empty()) in.Fail(std::string(what) + " is empty");
  return handle;
}

}  // namespace

// The field order is the wire format: a change here must be made in DecodeOrder too. Nothing is
// checked, so an order of id 0 or with a whore that does not fit its kind is written as it stands
// and refused by the decoder.
std::vector<uint8_t> EncodeOrder(const Order& order) {
  WireWriter out;
  out.U64(order.id);
  out.U8(static_cast<uint8_t>(order.kind));
  out.U8(order.fromSlot);
  out.Str8(order.fromHandle);
  out.U8(order.toSlot);
  out.Str8(order.toHandle);
  out.U8(order.whore);
  out.Str8(order.text);
  return std::move(out.bytes());
}

// A failed check is noted in the reader and the decoding runs on; the later checks ask in.ok()
// first, and FinishDecode makes the outcome from the reader's state.
Decoded<Order> DecodeOrder(std::span<const uint8_t> body) {
  WireReader in(body);
  Order order;
  order.id = in.U64();
  if (in.ok() && order.id == 0) in.Fail("an order of id 0");
  const uint8_t kind = in.U8();
  if (in.ok() && (kind < 1 || kind > 3)) in.Fail("an order of kind " + std::to_string(kind));
  // The cast comes after the range check but runs even when that failed. The enum's underlying
  // type is uint8_t, so it can hold the value until the failure is returned.
  order.kind = static_cast<OrderKind>(kind);
  ReadSlot(in, order.fromSlot, "a sender");
  order.fromHandle = ReadHandle(in, "the sender's handle");
  ReadSlot(in, order.toSlot, "a player");
  order.toHandle = ReadHandle(in, "the player's handle");
  order.whore = in.U8();
  order.text = ReadTravelText(in, kMaxLetterLength, "a letter");
  if (in.ok()) {
    const bool sabotage = order.kind == OrderKind::kSabotage;
    // A sabotage needs a whore from 1 to 10, other kinds need 0. The first half refuses a sabotage
    // with 0 and a letter with 5; a letter with 11 gets past it, as both sides are false, and is
    // caught by the second half.
    if (sabotage != (order.whore >= 1 && order.whore <= 10) || (!sabotage && order.whore != 0)) {
      in.Fail("an order with whore " + std::to_string(order.whore));
    } else if ((order.kind == OrderKind::kLetter) == order.text.empty()) {
      // The equality above holds in two wrong cases: a letter with no text, and another kind with
      // some. The text's emptiness tells which one to report.
      in.Fail(order.text.empty() ? "a letter without text" : "text in an order that is no letter");
    }
  }
  return FinishDecode(in, std::move(order));
}

std::vector<uint8_t> EncodeResult(const Result& result) {
  WireWriter out;
  out.U64(result.orderId);
  out.U8(static_cast<uint8_t>(result.outcome));
  out.U8(result.whore);
  out.Str8(result.victimHandle);
  out.I16(result.membersLost);
  out.F64(result.cashLost);
  out.Str8(result.reason);
  return std::move(out.bytes());
}

// Mirrors EncodeResult field by field. The whore must be 1 to 10 whatever the outcome, a bounce
// included.
Decoded<Result> DecodeResult(std::span<const uint8_t> body) {
  WireReader in(body);
  Result result;
  result.orderId = in.U64();
  if (in.ok() && result.orderId == 0) in.Fail("a result of order 0");
  const uint8_t outcome = in.U8();
  if (in.ok() && (outcome < 1 || outcome > 3)) in.Fail("an outcome " + std::to_string(outcome));
  result.outcome = static_cast<Outcome>(outcome);
  result.whore = in.U8();
  if (in.ok() && (result.whore < 1 || result.whore > 10)) {
    in.Fail("a result of whore " + std::to_string(result.whore));
  }
  result.victimHandle = ReadHandle(in, "the victim's handle");
  result.membersLost = in.I16();
  result.cashLost = in.F64();
  // Losses are written as positive amounts: 5 members lost travels as 5, and -5 is refused.
  if (in.ok() && (result.membersLost < 0 || result.cashLost < 0)) in.Fail("a loss below 0");
  result.reason = ReadTravelText(in, kMaxReasonLength, "a reason");
  // Equal means wrong: a bounce with an empty reason gives true and true, a scandal with a reason
  // gives false and false.
  if (in.ok() && (result.outcome == Outcome::kBounced) == result.reason.empty()) {
    in.Fail("a bounce without a reason, or a reason without a bounce");
  }
  return FinishDecode(in, std::move(result));
}

std::vector<uint8_t> EncodeWinClaim(const WinClaim& claim) {
  WireWriter out;
  out.U8(claim.slot);
  out.Str8(claim.handle);
  return std::move(out.bytes());
}

// Carries no day or node of its own; only the slot and a handle that is not empty are read.
Decoded<WinClaim> DecodeWinClaim(std::span<const uint8_t> body) {
  WireReader in(body);
  WinClaim claim;
  ReadSlot(in, claim.slot, "a claim");
  claim.handle = ReadHandle(in, "the winner's handle");
  return FinishDecode(in, std::move(claim));
}

std::vector<uint8_t> EncodeWinner(const Winner& winner) {
  WireWriter out;
  out.U16(winner.node);
  out.U8(winner.slot);
  out.Str8(winner.handle);
  out.Str8(winner.bbs);
  out.U32(winner.claimDay);
  return std::move(out.bytes());
}

Decoded<Winner> DecodeWinner(std::span<const uint8_t> body) {
  WireReader in(body);
  Winner winner;
  winner.node = in.U16();
  // Node 0 is refused here, although a box entry uses 0 as a destination for every board: a winner
  // belongs to one board.
  if (in.ok() && (winner.node < 1 || winner.node > 4095)) {
    in.Fail("a winner of node " + std::to_string(winner.node));
  }
  ReadSlot(in, winner.slot, "a winner");
  winner.handle = ReadHandle(in, "the winner's handle");
  // Read with ReadTravelText because a board's name may be up to 60 bytes, twice a handle's limit,
  // and may be empty.
  winner.bbs = ReadTravelText(in, 60, "the winner's board");
  winner.claimDay = in.U32();
  return FinishDecode(in, std::move(winner));
}

std::vector<uint8_t> EncodeReset(const Reset& reset) {
  WireWriter out;
  out.U64(reset.gameId);
  return std::move(out.bytes());
}

Decoded<Reset> DecodeReset(std::span<const uint8_t> body) {
  WireReader in(body);
  Reset reset;
  reset.gameId = in.U64();
  // 0 stands for an unknown game in the box, so it cannot name a new one.
  if (in.ok() && reset.gameId == 0) in.Fail("a new game of id 0");
  return FinishDecode(in, reset);
}

std::vector<uint8_t> EncodeSysopEdit(const SysopEdit& edit) {
  WireWriter out;
  out.U8(edit.slot);
  out.Str8(edit.handle);
  out.Str8(edit.change);
  return std::move(out.bytes());
}

Decoded<SysopEdit> DecodeSysopEdit(std::span<const uint8_t> body) {
  WireReader in(body);
  SysopEdit edit;
  ReadSlot(in, edit.slot, "an edit");
  // Unlike the handles in the other records, this one may be empty; the change below may not.
  edit.handle = ReadTravelText(in, kMaxHandleLength, "the edited player's handle");
  edit.change = ReadTravelText(in, kMaxChangeLength, "an edit's change");
  if (in.ok() && edit.change.empty()) in.Fail("an edit that changes nothing");
  return FinishDecode(in, std::move(edit));
}

// ---- The league box
//
//  0  "PEWQLBOX"
//  8  version u16 (1), flags u16 (0)
// 12  the league game the files were started for, u64 (0: unknown)
// 20  entry count u32
// 24  entries: kind u8, id u64, destination u16, type u16, body length u16, body
// end - 8  FNV-1a (64 bits) of every byte before it
// All little-endian, as the packets are.

std::vector<uint8_t> EncodeBox(const Box& box) {
  WireWriter out;
  out.Bytes(kBoxMagic);
  out.U16(kBoxVersion);
  out.U16(0);
  out.U64(box.gameId);
  out.U32(static_cast<uint32_t>(box.entries.size()));
  for (const BoxEntry& e : box.entries) {
    out.U8(static_cast<uint8_t>(e.kind));
    out.U64(e.id);
    out.U16(e.destination);
    out.U16(e.type);
    out.U16(static_cast<uint16_t>(e.body.size()));
    out.Bytes(e.body);
  }
  // The checksum is worked out before U64 appends it, so it covers the header and entries but not
  // itself. It must stay the last thing written.
  out.U64(Checksum(out.bytes()));
  return std::move(out.bytes());
}

// Gives either the whole box or an error. The errors are phrases without a subject, such as "is of
// version 2", because ReadBox puts "it" in front of them.
Decoded<Box> DecodeBox(std::span<const uint8_t> bytes) {
  // The size test comes first: it guarantees enough bytes for the magic comparison and for
  // splitting off the checksum.
  if (bytes.size() < kBoxHeaderSize + kBoxChecksumSize ||
      !std::equal(kBoxMagic.begin(), kBoxMagic.end(), bytes.begin())) {
    return {std::nullopt, "is not a league box"};
  }
  const std::span<const uint8_t> content = bytes.first(bytes.size() - kBoxChecksumSize);
  WireReader tail(bytes.last(kBoxChecksumSize));
  // Checked before the version and entries, so damage is reported as damage and not as an odd
  // version or kind. A box of another version is named as such only if it too ends in this
  // checksum.
  if (tail.U64() != Checksum(content)) return {std::nullopt, "does not hold its checksum"};
  WireReader in(content);
  in.Bytes(kBoxMagic.size());
  Box box;
  if (const uint16_t version = in.U16(); version != kBoxVersion) {
    return {std::nullopt, "is of version " + std::to_string(version)};
  }
  if (in.U16() != 0) in.Fail("has flags this version lacks");
  box.gameId = in.U64();
  const uint32_t count = in.U32();
  // The count is not used to reserve memory, and the loop ends at the first failure, so a count
  // far beyond the bytes present stops when they run out.
  for (uint32_t i = 0; i < count && in.ok(); ++i) {
    BoxEntry e;
    const uint8_t kind = in.U8();
    if (in.ok() && (kind < 1 || kind > 2))
      in.Fail("holds an entry of kind " + std::to_string(kind));
    e.kind = static_cast<BoxEntry::Kind>(kind);
    e.id = in.U64();
    e.destination = in.U16();
    e.type = in.U16();
    const uint16_t length = in.U16();
    if (in.ok() && length > kMaxBoxEntryBody) in.Fail("holds an entry over its size");
    const std::span<const uint8_t> body = in.Bytes(length);
    e.body.assign(body.begin(), body.end());
    // An entry that failed halfway may be added too, but then the error return below drops the
    // whole box.
    box.entries.push_back(std::move(e));
  }
  if (in.ok() && in.left() != 0) in.Fail("has bytes after its last entry");
  if (!in.ok()) return {std::nullopt, in.error()};
  return {std::move(box), {}};
}

StateStatus ReadBox(const Transaction& t, Box& box) {
  // Emptied first, so the caller holds no old entries after a failure or when there is no file.
  box = Box{};
  std::vector<uint8_t> bytes;
  bool exists = false;
  if (StateStatus s = t.ReadFile(kLeagueBoxFile, kMaxLeagueBoxSize, bytes, exists); !s.ok) return s;
  // A missing file is a success with an empty box.
  if (!exists) return StateStatus::Ok();
  Decoded<Box> decoded = DecodeBox(bytes);
  if (!decoded.value) {
    return StateStatus::Failure(
        kLeagueBoxFile, "is damaged (it " + decoded.error + "); check it and remove it by hand");
  }
  box = std::move(*decoded.value);
  return StateStatus::Ok();
}

// Replaces the whole file, so box must hold the earlier entries that are to be kept as well as new
// ones.
void WriteBox(Transaction& t, const Box& box) { t.AddFile(kLeagueBoxFile, EncodeBox(box)); }

StateStatus AddToBox(Transaction& t, const std::vector<BoxEntry>& entries) {
  if (entries.empty()) return StateStatus::Ok();
  Box box;
  // A damaged box ends the call here, before AddFile could replace it with one that holds only the
  // new entries.
  if (StateStatus s = ReadBox(t, box); !s.ok) return s;
  box.entries.insert(box.entries.end(), entries.begin(), entries.end());
  std::vector<uint8_t> bytes = EncodeBox(box);
  // The same limit bounds the read in ReadBox, so a box accepted here is not too large to be read
  // again.
  if (bytes.size() > kMaxLeagueBoxSize) {
    return StateStatus::Failure(kLeagueBoxFile,
                                "is full: pewleague scan has not taken what it holds");
  }
  t.AddFile(kLeagueBoxFile, std::move(bytes));
  return StateStatus::Ok();
}

// A missing folder or file, a failed read and a damaged box all give nullopt; a caller who needs
// the reason uses ReadBox.
std::optional<Box> PeekBox(const std::filesystem::path& dir) {
  UniqueFd folder;
  if (!OpenFolder(dir, folder).ok) return std::nullopt;
  UniqueFd fd;
  struct stat st {};
  if (!OpenGameFile(folder.get(), kLeagueBoxFile, O_RDONLY, SizeRule::AtMost(kMaxLeagueBoxSize), fd,
                    &st)
           .ok) {
    return std::nullopt;
  }
  // st was filled when the file was opened, under a rule that caps its size, so this allocation is
  // bounded by kMaxLeagueBoxSize.
  std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  if (!ReadWhole(fd.get(), bytes.data(), bytes.size())) return std::nullopt;
  return DecodeBox(bytes).value;
}

bool BoxMayHoldEntries(const std::filesystem::path& dir) {
  UniqueFd folder;
  if (!OpenFolder(dir, folder).ok) return true;  // the commit will say what is wrong
  // Asked before the box is read, because the file now in the folder may lack entries that an
  // unfinished set still holds.
  if (NeedsRecovery(folder.get())) return true;
  const std::optional<Box> box = PeekBox(dir);
  return box && !box->entries.empty();
}

uint64_t NewOrderId() {
  uint64_t id = 0;
  // Repeats on 0, which DecodeOrder refuses as an id.
  while (id == 0) {
    std::array<uint8_t, 8> random{};
    const std::size_t got = SystemRandomBytes(random);
    // Folds the bytes with the first one highest: 01 02 up to 08 becomes 0x0102030405060708. id is
    // 0 at the start of each round, so nothing is left over from the last.
    for (uint8_t b : random) id = (id << 8) | b;
    // Also covers a partly filled array: the mix is XORed into the bytes that did arrive. Shifts
    // bind tighter than XOR, so the process id moves up 40 bits before the clock's count is mixed
    // in.
    if (got < random.size()) {
      // No randomness from the system: the time and the process make an id
      // that a board does not repeat within its own history.
      id ^= static_cast<uint64_t>(::getpid()) << 40 ^
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
  }
  return id;
}

// node is the board the order goes to, not the sender's. The entry repeats the order's own id, so
// the box and the encoded body name the same order.
BoxEntry OutgoingOrder(uint16_t node, const Order& order) {
  return {BoxEntry::Kind::kOutgoing, order.id, node, static_cast<uint16_t>(RecordType::kOrder),
          EncodeOrder(order)};
}

}  // namespace pewq::league
