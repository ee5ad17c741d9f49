#include "door/dropfiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "door/links.h"

namespace pewq {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPcBoardRecord = 128;

using Notice = std::function<void(std::string_view)>;

// The drop path as the command line gives it (upper-cased, a DOS backslash
// appended) resolved one folder at a time.
std::optional<fs::path> ResolveFolder(std::string dropPath) {
  std::replace(dropPath.begin(), dropPath.end(), '\\', '/');
  while (dropPath.size() > 1 && dropPath.back() == '/') dropPath.pop_back();
  if (dropPath.empty()) return fs::path(".");
  fs::path wanted(dropPath);
  std::error_code ec;
  if (fs::is_directory(wanted, ec)) return wanted;
  fs::path at = wanted.is_absolute() ? wanted.root_path() : fs::path();
  for (const fs::path& part : wanted.relative_path()) {
    const std::string name = part.string();
    if (name.empty()) continue;
    if (name == "." || name == "..") {
      at /= part;
      continue;
    }
    std::optional<fs::path> next = FindDosEntry(at, name, DosEntry::kFolder);
    if (!next) return std::nullopt;
    at = *next;
  }
  return at;
}

std::optional<fs::path> FindDropFile(const DoorConfig& config, std::string_view name) {
  std::optional<fs::path> folder = ResolveFolder(config.dropPath);
  if (!folder) return std::nullopt;
  return FindDosEntry(*folder, name, DosEntry::kFile);
}

std::optional<std::string> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A drop file's text lines (DosTextLines), 1-based; lines past the end read
// as empty.
class DropLines {
 public:
  explicit DropLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  const std::string& operator[](int number) const {
    static const std::string kEmpty;
    return number >= 1 && static_cast<std::size_t>(number) <= lines_.size() ? lines_[number - 1]
                                                                            : kEmpty;
  }

 private:
  std::vector<std::string> lines_;
};

int32_t Number(std::string_view text) { return ParseDoorNumber(text); }
// Speeds are kept in 32 bits: telnet BBSes write 115200 and more.
uint32_t Speed(std::string_view text) { return static_cast<uint32_t>(Number(text)); }
int16_t Int(std::string_view text) { return static_cast<int16_t>(Number(text)); }
uint8_t Byte(std::string_view text) { return static_cast<uint8_t>(Number(text)); }

std::string CharAt(std::string_view text, std::size_t index) {
  return index < text.size() ? std::string(1, text[index]) : std::string();
}

// One leading space and every trailing space go before DORINFO's numbers.
std::string TrimForNumber(std::string text) {
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string DropFolderName(const DoorConfig& config) {
  return config.dropPath.empty() ? std::string("the working folder") : config.dropPath;
}

// Why a drop file could not be read, for the sysop: the folder or the file.
std::string WhyUnreadable(const DoorConfig& config, std::string_view name) {
  const std::string folder = DropFolderName(config);
  std::optional<fs::path> resolved = ResolveFolder(config.dropPath);
  if (!resolved) return "the drop-file folder " + folder + " does not exist";
  std::optional<fs::path> path = FindDropFile(config, name);
  if (!path) return "no " + std::string(name) + " in " + folder;
  return path->string() + " cannot be read";
}

DropFileOutcome Fatal(const DoorConfig& config, std::string_view name, std::string message) {
  return {DropFileOutcome::Kind::kFatal, std::move(message), 0, WhyUnreadable(config, name)};
}

// Opens a text drop file; nullopt when it cannot be read.
std::optional<DropLines> OpenText(const DoorConfig& config, std::string_view name) {
  std::optional<fs::path> path = FindDropFile(config, name);
  if (!path) return std::nullopt;
  std::optional<std::vector<std::string>> lines = ReadDosTextFile(*path);
  if (!lines) return std::nullopt;
  return DropLines(std::move(*lines));
}

// The names BBSes give a node's DORINFOx.DEF: its digit up to node 9; for
// nodes 10 to 35 a letter, A for 10 (RBBS, QuickBBS and their kin), or
// ENiGMA's 0 for node 10 and a for 11 onwards; and the node's number.
// ENiGMA's letter for a node is the usual name of the node before it, so it
// counts only in a folder that holds no other DORINFO file, as ENiGMA's
// folder of one node does: in a folder nodes share, a caller must never be
// handed the file of another.
struct DorinfoName {
  std::string name;
  bool aloneOnly = false;
};

std::vector<DorinfoName> DorinfoNames(int node) {
  auto named = [](const std::string& x) { return "DORINFO" + x + ".DEF"; };
  if (node <= 9) return {{named(std::to_string(node))}};
  std::vector<DorinfoName> names;
  if (node <= 35) names.push_back({named(std::string(1, static_cast<char>('A' + node - 10)))});
  if (node == 10) names.push_back({named("0")});
  names.push_back({named(std::to_string(node))});
  if (node >= 11 && node <= 36)
    names.push_back({named(std::string(1, static_cast<char>('A' + node - 11))), true});
  return names;
}

bool OnlyDorinfoIn(const fs::path& folder) {
  int found = 0;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = UpperAscii(entry.path().filename().string());
    if (name.rfind("DORINFO", 0) == 0 && name.ends_with(".DEF")) ++found;
  }
  return found == 1;
}

// The node's DORINFO file by the first of its names that is there.
std::optional<std::string> FindDorinfo(const DoorConfig& config) {
  for (const DorinfoName& candidate : DorinfoNames(config.nodeNumber)) {
    std::optional<fs::path> path = FindDropFile(config, candidate.name);
    if (path && (!candidate.aloneOnly || OnlyDorinfoIn(path->parent_path()))) return candidate.name;
  }
  return std::nullopt;
}

DropFileOutcome ReadDorinfo(DoorConfig& config, DoorCaller& caller) {
  const std::vector<DorinfoName> names = DorinfoNames(config.nodeNumber);
  const std::optional<std::string> found = FindDorinfo(config);
  const std::string name = found ? *found : names.front().name;
  std::optional<DropLines> file = OpenText(config, name);
  if (!file) {
    DropFileOutcome outcome = Fatal(config, name, "Can't open " + name);
    // A node past 9 has several names: the sysop is told each looked for.
    if (!found && names.size() > 1 && ResolveFolder(config.dropPath)) {
      std::string tried;
      for (std::size_t k = 0; k < names.size(); ++k) {
        tried += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k].name;
      }
      outcome.detail = "no " + tried + " in " + DropFolderName(config);
    }
    return outcome;
  }
  const DropLines& l = *file;
  caller.localMode = false;

  config.comPort = Byte(CharAt(l[4], 3));
  if (config.comPort == 0) caller.localMode = true;

  // "2400 BAUD,N,8,1": the speed is the text up to the character before
  // BAUD. A line without BAUD (LOCAL, or a bare speed) gives no speed.
  const std::string speedLine = UpperAscii(l[5]);
  const std::size_t baud = speedLine.find("BAUD");
  std::string speed =
      baud == std::string::npos || baud < 1 ? std::string() : speedLine.substr(0, baud - 1);
  if (!speed.empty() && speed.front() == ' ') speed.erase(0, 1);
  caller.baudRate = Speed(speed);
  if (speed == "LOCA" || speed == "LOCAL" || caller.baudRate == 0) caller.localMode = true;

  caller.userFirstName = l[7];
  caller.userLastName = l[8];
  // Byte arithmetic: the largest number wraps instead of overflowing.
  caller.graphicsLevel = static_cast<uint8_t>(static_cast<uint32_t>(Number(TrimForNumber(l[10]))) +
                                              1u + (config.color1Mode ? 1u : 0u));
  caller.securityLevel = Int(TrimForNumber(l[11]));
  caller.timeLimit = Int(TrimForNumber(l[12]));
  return {};
}

// Microsoft Binary Format single: byte 3 the exponent (bias 128, 0 means
// zero), byte 2 the sign bit and the top of the mantissa, whose leading 1
// is implied.
double MbfSingle(const unsigned char* p) {
  if (p[3] == 0) return 0.0;
  const uint32_t mantissa =
      (static_cast<uint32_t>(p[2] | 0x80) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
  const double value = std::ldexp(static_cast<double>(mantissa), static_cast<int>(p[3]) - 128 - 24);
  return (p[2] & 0x80) ? -value : value;
}

// Minutes from PCBoard 12's seconds, rounded half away from zero and at
// most 255. Nonsense times (an MBF single reaches 1.7e38) give the int16
// floor rather than a wrapped or undefined value: the caller is timed out
// at once instead of being granted hours.
int16_t PcBoardMinutes(double seconds) {
  const double minutes = seconds / 60.0;
  if (minutes > 255.0) return 255;
  const double rounded = minutes < 0 ? std::ceil(minutes - 0.5) : std::floor(minutes + 0.5);
  if (rounded < static_cast<double>(INT16_MIN)) return INT16_MIN;
  return static_cast<int16_t>(rounded);
}

// Reads the first 128 bytes of PCBOARD.SYS; sets outcome when it cannot.
std::optional<std::string> ReadPcBoardRecord(const DoorConfig& config, std::string_view openError,
                                             DropFileOutcome& outcome) {
  std::optional<fs::path> path = FindDropFile(config, "PCBOARD.SYS");
  std::optional<std::string> bytes = path ? ReadBytes(*path) : std::nullopt;
  if (!bytes) {
    outcome = Fatal(config, "PCBOARD.SYS", std::string(openError));
    return std::nullopt;
  }
  if (bytes->size() < kPcBoardRecord) {
    outcome = {DropFileOutcome::Kind::kExit,
               "PCBOARD.SYS is " + std::to_string(bytes->size()) +
                   " bytes long; a PCBoard drop file holds at least " +
                   std::to_string(kPcBoardRecord) + ".",
               kExitShortPcBoard,
               {}};
    return std::nullopt;
  }
  bytes->resize(kPcBoardRecord);
  return bytes;
}

DropFileOutcome ReadPcBoard12(DoorConfig& config, DoorCaller& caller) {
  DropFileOutcome outcome;
  std::optional<std::string> record =
      ReadPcBoardRecord(config, "Can't read system file PCBOARD.SYS", outcome);
  if (!record) return outcome;
  const std::string& r = *record;
  caller.securityLevel = 0;
  caller.localMode = false;

  // Bytes 14..38: the name, split at the first space or zero byte.
  caller.userFirstName.clear();
  caller.userLastName.clear();
  std::size_t i = 14;
  for (; i <= 38 && r[i] != ' ' && r[i] != '\0'; ++i) caller.userFirstName.push_back(r[i]);
  for (++i; i <= 38; ++i) {
    if (r[i] != ' ' && r[i] != '\0') caller.userLastName.push_back(r[i]);
  }

  const char s0 = r[10];
  const char s1 = r[11];
  if (s0 == '1' && s1 == '2') {
    caller.baudRate = 1200;
  } else if (s0 == '1' && s1 == '9') {
    caller.baudRate = 19200;
  } else if (s0 == '2') {
    caller.baudRate = 2400;
  } else if (s0 == '4') {
    caller.baudRate = 4800;
  } else if (s0 == '9') {
    caller.baudRate = 9600;
  } else {
    caller.baudRate = 300;
  }
  if (s0 == 'L') caller.localMode = true;

  caller.graphicsLevel = r[57] == '0' ? 1 : 3;

  const auto* bytes = reinterpret_cast<const unsigned char*>(r.data());
  const double logon = MbfSingle(bytes + 72);
  const double allowed = MbfSingle(bytes + 76);
  const double now = MbfSingle(bytes + 80);
  caller.timeLimit = PcBoardMinutes(allowed - (now - logon));
  return {};
}

// Leading and trailing spaces and zero bytes go, but one character stays.
std::string TrimPcbField(std::string text) {
  auto blank = [](char c) { return c == ' ' || c == '\0'; };
  while (text.size() > 1 && blank(text.back())) text.pop_back();
  while (text.size() > 1 && blank(text.front())) text.erase(0, 1);
  return UpperAscii(text);
}

DropFileOutcome ReadPcBoard14(DoorConfig& config, DoorCaller& caller) {
  DropFileOutcome outcome;
  std::optional<std::string> record =
      ReadPcBoardRecord(config, "... Unable to open pcboard.sys file...", outcome);
  if (!record) return outcome;
  const std::string& r = *record;

  caller.userFirstName = TrimPcbField(r.substr(25, 15));
  const std::string fullName = r.substr(84, 25);
  const std::size_t space = fullName.find(' ');
  caller.userLastName =
      TrimPcbField(space == std::string::npos ? fullName : fullName.substr(space + 1));

  config.comPort = Byte(r.substr(125, 1));
  std::string speed = r.substr(13, 5);
  while (!speed.empty() && speed.back() == ' ') speed.pop_back();
  caller.baudRate = Speed(speed);
  if (caller.baudRate == 0) config.comPort = 0;

  // Y is ANSI; N and 7 are plain. Anything else is taken as plain too.
  caller.graphicsLevel = r[11] == 'Y' ? 3 : 1;

  const auto* bytes = reinterpret_cast<const unsigned char*>(r.data());
  caller.timeLimit = static_cast<int16_t>(bytes[109] | (bytes[110] << 8));
  caller.securityLevel = 50;
  caller.localMode = caller.baudRate == 0 || config.comPort == 0;
  return {};
}

DropFileOutcome ReadChainTxt(DoorConfig& config, DoorCaller& caller, const Notice& notice) {
  notice("Opening file \"Chain.txt\"");
  std::optional<DropLines> file = OpenText(config, "chain.txt");
  if (!file) return Fatal(config, "chain.txt", "Error in opening \"Chain.txt\"");
  const DropLines& l = *file;
  SplitName(l[2], caller.userFirstName, caller.userLastName);
  caller.securityLevel = Int(l[11]);
  caller.graphicsLevel = l[14] == "0" ? 1 : 3;
  caller.localMode = l[15] == "0";
  // Seconds left, written by WWIV as "    2700.00".
  std::string seconds = l[16];
  seconds.erase(0, std::min(seconds.find_first_not_of(' '), seconds.size()));
  seconds = seconds.substr(0, seconds.find('.'));
  caller.timeLimit = static_cast<int16_t>(static_cast<uint16_t>(Number(seconds)) / 60);
  caller.baudRate = Speed(l[20]);
  config.comPort = Byte(l[21]);
  config.bbsName = l[22];
  SplitName(l[23], config.sysopFirstName, config.sysopLastName);
  return {};
}

DropFileOutcome ReadInfoBbs(DoorConfig& config, DoorCaller& caller, const Notice& notice) {
  notice("Opening file \"info.bbs\"");
  std::optional<DropLines> file = OpenText(config, "info.bbs");
  if (!file) return Fatal(config, "info.bbs", "Error in opening \"info.bbs\"");
  const DropLines& l = *file;
  SplitName(l[1], caller.userFirstName, caller.userLastName);
  caller.baudRate = Speed(l[2]);
  config.comPort = Byte(l[3]);
  caller.securityLevel = Int(l[4]);
  caller.localMode = UpperAscii(l[5]) == "TRUE";
  caller.timeLimit = Int(l[7]);
  caller.graphicsLevel = l[8] == "TRUE" ? 3 : 1;
  return {};
}

DropFileOutcome ReadCallinfo(DoorConfig& config, DoorCaller& caller, const Notice& notice) {
  notice("Opening file \"Callinfo.bbs\".");
  std::optional<DropLines> file = OpenText(config, "callinfo.bbs");
  if (!file) return Fatal(config, "callinfo.bbs", "Error in opening \"Callinfo.bbs\"");
  const DropLines& l = *file;
  SplitName(l[1], caller.userFirstName, caller.userLastName);
  caller.securityLevel = Int(l[4]);
  caller.timeLimit = Int(l[5]);
  caller.graphicsLevel = UpperAscii(l[6]) == "COLOR" ? 3 : 1;
  caller.localMode = UpperAscii(l[28]) != "REMOTE";
  config.comPort = Byte(CharAt(l[29], 3));
  caller.baudRate = Speed(l[31]);
  return {};
}

DropFileOutcome ReadDoorSys(DoorConfig& config, DoorCaller& caller, const Notice& notice) {
  notice("Opening \"DOOR.SYS\".");
  std::optional<DropLines> file = OpenText(config, "DOOR.SYS");
  if (!file) return Fatal(config, "DOOR.SYS", "Cannot load DOOR.SYS");
  const DropLines& l = *file;
  // "COM1:": drop "COM", then the colon after the digit.
  std::string port = l[1].size() > 3 ? l[1].substr(3) : std::string();
  if (port.size() > 1) port.erase(1, 1);
  config.comPort = Byte(port);
  caller.localMode = config.comPort == 0;
  caller.baudRate = Speed(l[5]);
  SplitName(UpperAscii(l[10]), caller.userFirstName, caller.userLastName);
  caller.securityLevel = Int(l[15]);
  caller.timeLimit = Int(l[19]);
  caller.graphicsLevel = l[20] == "GR" ? 3 : 1;
  return {};
}

DropFileOutcome ReadSfDoors(DoorConfig& config, DoorCaller& caller, const Notice& notice) {
  notice("Opening \"SFDOORS.DAT\".");
  std::optional<DropLines> file = OpenText(config, "SFDOORS.DAT");
  if (!file) return Fatal(config, "SFDOORS.DAT", "Cannot load SFDOORS.DAT");
  const DropLines& l = *file;
  SplitName(UpperAscii(l[2]), caller.userFirstName, caller.userLastName);
  caller.baudRate = Speed(l[5]);
  caller.localMode = caller.baudRate == 0;
  config.comPort = Byte(l[6]);
  caller.localMode = config.comPort == 0;
  caller.timeLimit = Int(l[7]);
  caller.graphicsLevel = UpperAscii(l[10]) == "TRUE" ? 3 : 1;
  caller.securityLevel = Int(l[11]);
  return {};
}

DropFileOutcome ReadJumper(DoorConfig& config, DoorCaller& caller, const Notice& notice) {
  caller.localMode = false;
  caller.securityLevel = 0;
  notice("Opening JUMPER.DAT");
  std::optional<DropLines> file = OpenText(config, "JUMPER.DAT");
  if (!file) return Fatal(config, "JUMPER.DAT", "Cannot open JUMPER.DAT");
  const DropLines& l = *file;
  caller.userFirstName = l[5];
  caller.userLastName = l[6];
  caller.timeLimit = Int(l[8]);
  config.comPort = Byte(l[9]);
  if (config.comPort == 0) caller.localMode = true;
  caller.baudRate = Speed(l[10]);
  if (caller.baudRate == 0) caller.localMode = true;
  caller.graphicsLevel = 1;
  if (l[15] == "TRUE" && l[16] == "FALSE") caller.graphicsLevel = 2;
  if (l[16] == "TRUE") caller.graphicsLevel = 3;
  return {};
}

// DOOR32.SYS, the drop file of today's BBSes: line 1 comm type (0 local,
// 1 serial, 2 socket), line 2 the handle, line 3 speed, line 6 real name,
// line 8 security, line 9 minutes left, line 10 emulation (0 ASCII, 1 ANSI,
// 2 Avatar, 3 RIP, 4 max graphics), line 11 node.
DropFileOutcome ReadDoor32(DoorConfig& config, DoorCaller& caller, const Notice& notice) {
  notice("Opening \"DOOR32.SYS\".");
  std::optional<DropLines> file = OpenText(config, "DOOR32.SYS");
  if (!file) return Fatal(config, "DOOR32.SYS", "Cannot load DOOR32.SYS");
  const DropLines& l = *file;
  const int32_t commType = Number(l[1]);
  // An open socket given with /H is the caller, whatever line 1 says: WWIV
  // on Linux writes comm type 0 (local) for every caller it hands over.
  caller.localMode = commType == 0 && !HandedSocket(config);
  // A handle from /H on the command line stays.
  if (commType == 2 && config.socketHandle < 0) config.socketHandle = Number(l[2]);
  caller.baudRate = Speed(l[3]);
  SplitName(l[6], caller.userFirstName, caller.userLastName);
  caller.securityLevel = Int(l[8]);
  caller.timeLimit = Int(l[9]);
  const int32_t emulation = Number(l[10]);
  caller.graphicsLevel = emulation >= 1 && emulation <= 4 ? 3 : 1;
  const int32_t node = Number(l[11]);
  if (node > 0 && node <= 255) config.nodeNumber = static_cast<uint8_t>(node);
  return {};
}

}  // namespace

DropFileOutcome ReadBbsDropFile(DoorConfig& config, DoorCaller& caller,
                                const std::function<void(std::string_view)>& localNotice) {
  const Notice notice = localNotice ? localNotice : [](std::string_view) {};
  DropFileOutcome outcome;
  switch (config.bbsType) {
    case BbsType::kQbbs:
    case BbsType::kRbbs:
      outcome = ReadDorinfo(config, caller);
      break;
    case BbsType::kPcb12:
      outcome = ReadPcBoard12(config, caller);
      break;
    case BbsType::kWwiv:
      outcome = ReadChainTxt(config, caller, notice);
      break;
    case BbsType::kPhoenix:
      outcome = ReadInfoBbs(config, caller, notice);
      break;
    case BbsType::kWildcat:
      outcome = ReadCallinfo(config, caller, notice);
      break;
    case BbsType::kPcb14:
      outcome = ReadPcBoard14(config, caller);
      break;
    case BbsType::kDoorSys:
      outcome = ReadDoorSys(config, caller, notice);
      break;
    case BbsType::kSpitfire:
      outcome = ReadSfDoors(config, caller, notice);
      break;
    case BbsType::kTwoAm:
      outcome = ReadJumper(config, caller, notice);
      break;
    case BbsType::kDoor32:
      outcome = ReadDoor32(config, caller, notice);
      break;
    default:  // the logons and type 6 have no drop file
      break;
  }
  // A caller on standard input and output is remote whatever the drop file
  // says: ENiGMA writes DORINFO line 5 as a bare speed, which reads as local.
  if (outcome.kind == DropFileOutcome::Kind::kOk && config.linkKind == LinkKind::kStdio)
    caller.localMode = false;
  return outcome;
}

}  // namespace pewq
