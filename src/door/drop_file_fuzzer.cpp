// libFuzzer target for the drop-file readers: the first byte picks the BBS
// type (and two settings the readers look at), the rest is written as that
// type's drop file in a private folder and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "door/door.h"
#include "door/dropfiles.h"
#include "tests/support/fuzz_dir.h"

namespace {

using pewq::testing::FuzzDir;

struct Reader {
  pewq::BbsType type;
  const char* file;
};

// Node 1 throughout, so DORINFO is DORINFO1.DEF.
constexpr Reader kReaders[] = {
    {pewq::BbsType::kQbbs, "DORINFO1.DEF"},    {pewq::BbsType::kPcb12, "PCBOARD.SYS"},
    {pewq::BbsType::kWwiv, "chain.txt"},       {pewq::BbsType::kRbbs, "DORINFO1.DEF"},
    {pewq::BbsType::kPhoenix, "info.bbs"},     {pewq::BbsType::kWildcat, "callinfo.bbs"},
    {pewq::BbsType::kPcb14, "PCBOARD.SYS"},    {pewq::BbsType::kDoorSys, "DOOR.SYS"},
    {pewq::BbsType::kSpitfire, "SFDOORS.DAT"}, {pewq::BbsType::kTwoAm, "JUMPER.DAT"},
    {pewq::BbsType::kDoor32, "DOOR32.SYS"},
};
constexpr std::size_t kReaderCount = sizeof kReaders / sizeof kReaders[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace pewq;
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  const Reader& reader = kReaders[(pick & 0x3F) % kReaderCount];
  {
    std::ofstream out(FuzzDir() / reader.file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }

  DoorConfig config;
  DoorCaller caller;
  config.bbsType = reader.type;
  config.dropPath = FuzzDir().string() + "/";
  config.color1Mode = (pick & 0x40) != 0;
  config.linkKind = (pick & 0x80) != 0 ? LinkKind::kStdio : LinkKind::kSerial;
  const DropFileOutcome outcome = ReadBbsDropFile(config, caller, [](std::string_view) {});

  const bool pcboard = reader.type == BbsType::kPcb12 || reader.type == BbsType::kPcb14;
  if (pcboard && size - 1 < 128) {
    if (outcome.kind != DropFileOutcome::Kind::kExit || outcome.exitCode != 100) std::abort();
    return 0;
  }
  // The file is there, so every reader takes it.
  if (outcome.kind != DropFileOutcome::Kind::kOk) std::abort();
  // Names come from one line (at most 255 characters) or a field of the
  // binary PCBoard record, which may hold any byte.
  for (const std::string* name : {&caller.userFirstName, &caller.userLastName,
                                  &config.sysopFirstName, &config.sysopLastName, &config.bbsName}) {
    if (name->size() > 255 || (!pcboard && name->find('\n') != std::string::npos)) std::abort();
  }
  if (config.linkKind == LinkKind::kStdio && caller.localMode) std::abort();
  return 0;
}
