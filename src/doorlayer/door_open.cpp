// Starting the door: pewq.cfg, the command line, the drop file or a local
// logon, the caller's line.
#include <algorithm>
#include <array>
#include <fstream>
#include <istream>
#include <iterator>

#include "doorlayer/door.h"
#include "doorlayer/dropfiles.h"
#include "doorlayer/links.h"
#include "doorlayer/local_screen.h"

namespace pewq {

namespace {

constexpr std::size_t kWordLimit = 80;

struct ConfigLine {
  std::array<std::string, 3> words;  // upper-cased
  std::string rest;                  // case kept
};

std::optional<ConfigLine> SplitConfigLine(const std::string& line) {
  if (line.empty() || line[0] == ';' || (line.size() > 1 && line[1] == ';')) return std::nullopt;
  ConfigLine out;
  std::size_t pos = 0;
  for (std::string& word : out.words) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    std::size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    word = UpperAscii(std::string_view(line).substr(pos, std::min(end - pos, kWordLimit)));
    pos = end;
  }
  if (out.words[0].empty()) return std::nullopt;
  std::size_t start = line.find_first_not_of(' ');
  std::size_t after_word = line.find(' ', start);
  if (after_word != std::string::npos) {
    std::size_t rest_start = line.find_first_not_of(' ', after_word);
    std::size_t rest_end = line.find_last_not_of(' ');
    if (rest_start != std::string::npos) {
      out.rest = line.substr(rest_start, std::min(rest_end + 1 - rest_start, kWordLimit));
    }
  }
  return out;
}

std::optional<BbsType> BbsTypeByName(const std::string& value) {
  static const std::pair<const char*, BbsType> kNames[] = {
      {"LOCAL", BbsType::kLocal},     {"SYSOP", BbsType::kSysop},    {"PCB14", BbsType::kPcb14},
      {"PCB12", BbsType::kPcb12},     {"WWIV", BbsType::kWwiv},      {"QUICK", BbsType::kRbbs},
      {"RBBS", BbsType::kRbbs},       {"PHOENIX", BbsType::kPhoenix}, {"WILDCAT", BbsType::kWildcat},
      {"DOORSYS", BbsType::kDoorSys}, {"SPITFIRE", BbsType::kSpitfire}, {"2AM", BbsType::kTwoAm},
      {"DOOR32", BbsType::kDoor32},
  };
  for (const auto& [name, type] : kNames) {
    if (value == name) return type;
  }
  return std::nullopt;
}

// The values a keyword with a fixed set of values takes, for the sysop.
const char* ValuesOf(const std::string& keyword) {
  if (keyword == "BBSTYPE") {
    return "LOCAL, SYSOP, DOORSYS, DOOR32, QUICK, RBBS, PCB12, PCB14, WWIV, PHOENIX, WILDCAT, SPITFIRE or 2AM";
  }
  if (keyword == "STATUS" || keyword == "TELNET") return "ON or OFF";
  if (keyword == "LINK") return "SERIAL, STDIO or SOCKET";
  if (keyword == "CHARSET") return "CP437, UTF8 or AUTO";
  if (keyword == "CLEARSCREEN") return "ANSI or FF";
  return "";
}

template <typename T>
T Number(const std::string& text) {
  return static_cast<T>(ParseDoorNumber(text));
}

}  // namespace

void SplitName(std::string_view name, std::string& first, std::string& last) {
  first.clear();
  last.clear();
  std::size_t space = name.find(' ');
  first = name.substr(0, space);
  if (space == std::string_view::npos) return;
  for (char c : name.substr(space + 1)) {
    if (c != ' ') last += c;
  }
}

BbsTypeInfo BbsTypeTable(BbsType type) {
  switch (type) {
    case BbsType::kMaint: return {"Maint", "n/a"};
    case BbsType::kLocal: return {"Local", "n/a"};
    case BbsType::kSysop: return {"Sysop", "n/a"};
    case BbsType::kQbbs: return {"QBBS", "DORINFOx.DEF"};
    case BbsType::kPcb12: return {"PCBoard 12", "PCBOARD.SYS"};
    case BbsType::kWwiv: return {"WWIV", "CHAIN.TXT"};
    case BbsType::kNone6: return {"n/a", ""};
    case BbsType::kRbbs: return {"RBBS 16+", "DORINFOx.DEF"};
    case BbsType::kPhoenix: return {"Phoenix", "INFO.BBS"};
    case BbsType::kWildcat: return {"Wildcat", "CALLINFO.BBS"};
    case BbsType::kPcb14: return {"PCBoard 14", "PCBOARD.SYS"};
    case BbsType::kDoorSys: return {"DOORSYS", "DOOR.SYS"};
    case BbsType::kSpitfire: return {"Spitfire", "SFDOORS.DAT"};
    case BbsType::kTwoAm: return {"2am-bbs", "JUMPER.DAT"};
    case BbsType::kDoor32: return {"DOOR32", "DOOR32.SYS"};
  }
  return {"n/a", ""};
}

std::optional<DoorConfigProblem> ApplyDoorConfig(DoorConfig& s, std::istream& lines) {
  std::string content{std::istreambuf_iterator<char>(lines), std::istreambuf_iterator<char>()};
  // A Windows editor saves UTF-8 with a byte-order mark; the names callers
  // see are then brought into the door's code page 437. Paths stay bytes.
  const bool utf8 = content.starts_with("\xEF\xBB\xBF");
  if (utf8) content.erase(0, 3);
  auto text = [utf8](const std::string& rest) { return utf8 ? Utf8ToCp437(rest) : rest; };
  std::optional<DoorConfigProblem> problem;
  int keyword_lines = 0;
  int number = 0;
  for (const std::string& raw : DosTextLines(content)) {
    ++number;
    std::optional<ConfigLine> line = SplitConfigLine(raw);
    if (!line) continue;
    ++keyword_lines;
    const std::string& key = line->words[0];
    const std::string& value = line->words[1];
    // The first bad value is the one reported; later lines still count, so
    // a LOGFILE below it can take the report.
    auto invalid = [&] {
      if (problem) return;
      problem = DoorConfigProblem{DoorConfigProblem::Kind::kInvalidParameter, number, raw};
    };
    if (key == "NODIRECT") {
      s.noDirect = true;
    } else if (key == "QUIET") {
      s.quietMode = true;
    } else if (key == "FORCECOM" || key == "COMPORT") {
      s.comPort = Number<uint8_t>(value);
    } else if (key == "COLOR") {
      s.localColor = true;
    } else if (key == "MONO") {
      s.localColor = false;
    } else if (key == "SYSOPFIRST") {
      s.sysopFirstName = text(line->rest);
    } else if (key == "SYSOPLAST") {
      s.sysopLastName = text(line->rest);
    } else if (key == "BBSNAME") {
      s.bbsName = text(line->rest);
    } else if (key == "BBSTYPE") {
      std::optional<BbsType> type = BbsTypeByName(value);
      if (type) {
        s.bbsType = *type;
      } else {
        invalid();
      }
    } else if (key == "STATUS") {
      if (value == "OFF") {
        s.statusOn = false;
      } else if (value == "ON") {
        s.statusOn = true;
      } else {
        invalid();
      }
    } else if (key == "MAXTIME") {
      s.maxTime = Number<uint16_t>(value);
    } else if (key == "INTERNAL") {
      s.useFossil = false;
    } else if (key == "STATFORE") {
      s.statusFore = Number<uint8_t>(value);
    } else if (key == "STATBACK") {
      s.statusBack = Number<uint8_t>(value);
    } else if (key == "COLOR1") {
      s.color1Mode = true;
    } else if (key == "43LINE") {
      s.tallScreen = true;
    } else if (key == "SOUNDBLASTER") {
      s.soundBlaster = true;
    } else if (key == "SBINT") {
      s.sbIrq = Number<uint16_t>(value);
    } else if (key == "SBADDR") {
      s.sbPort = Number<uint16_t>(value);
    } else if (key == "LOCKBAUD") {
      s.lockedBaud = Number<uint32_t>(value);
    } else if (key == "LINK") {
      if (value == "SERIAL") {
        s.linkKind = LinkKind::kSerial;
      } else if (value == "STDIO") {
        s.linkKind = LinkKind::kStdio;
      } else if (value == "SOCKET") {
        s.linkKind = LinkKind::kSocket;
      } else {
        invalid();
      }
    } else if (key == "COMDEVICE") {
      s.comDevice = line->rest;
    } else if (key == "TELNET") {
      if (value == "ON") {
        s.telnetMode = 1;
      } else if (value == "OFF") {
        s.telnetMode = 0;
      } else {
        invalid();
      }
    } else if (key == "INACTIVITY") {
      s.inactivityMinutes = std::max(0, ParseDoorNumber(value));
    } else if (key == "LOGFILE") {
      s.logFile = line->rest;
    } else if (key == "CHARSET") {
      if (std::optional<Charset> charset = CharsetByName(value)) {
        s.charset = *charset;
      } else {
        invalid();
      }
    } else if (key == "CLEARSCREEN") {
      if (value == "ANSI") {
        s.clearScreen = ClearScreenMode::kAnsi;
      } else if (value == "FF") {
        s.clearScreen = ClearScreenMode::kFormFeed;
      } else {
        invalid();
      }
    }
  }
  if (!problem && keyword_lines == 0) problem = DoorConfigProblem{DoorConfigProblem::Kind::kEmpty, 0, {}};
  return problem;
}

RunMode ParseDoorCommandLine(DoorConfig& s, const std::vector<std::string>& args, std::string* badSwitch) {
  s.dropPath.clear();
  RunMode mode = RunMode::kNone;
  for (const std::string& arg : args) {
    if (arg.size() < 2 || arg[0] != '/') continue;
    const std::string value = arg.substr(2);
    switch (arg[1]) {
      case 'B': case 'b':
        s.lockedBaud = Number<uint32_t>(value);
        break;
      case 'C': case 'c':
        // One door entry per character set: /CUTF8, /CCP437, /CAUTO.
        if (std::optional<Charset> charset = CharsetByName(UpperAscii(value))) {
          s.charset = *charset;
        } else if (badSwitch != nullptr && badSwitch->empty()) {
          *badSwitch = arg;
        }
        break;
      case 'H': case 'h':
        s.socketHandle = ParseDoorNumber(value);
        break;
      case 'L': case 'l':
        mode = RunMode::kLocal;
        break;
      case 'M': case 'm':
        mode = RunMode::kMaint;
        break;
      case 'N': case 'n':
        s.nodeNumber = Number<uint8_t>(value);
        break;
      case 'P': case 'p':
        // An empty /P keeps the working folder rather than the root.
        // A DOS-style path gets a backslash, any other a slash.
        s.dropPath = value;
        if (!value.empty() && value.back() != '/' && value.back() != '\\') {
          s.dropPath += value.find('\\') != std::string::npos && value.find('/') == std::string::npos
                            ? '\\'
                            : '/';
        }
        break;
      case 'S': case 's':
        mode = RunMode::kSysop;
        break;
      default:
        break;
    }
  }
  return mode;
}

DoorConfigRead ReadDoorConfig(const std::string& configFileName, const std::vector<std::string>& args) {
  DoorConfigRead read;
  auto fail = [&read](DoorEndReason reason, int exitCode, std::string text, std::string detail) {
    read.failure = DoorStartFailure{reason, exitCode, std::move(text), std::move(detail)};
    return std::move(read);
  };
  std::ifstream in;
  if (std::optional<std::filesystem::path> path = FindDosFile(configFileName)) in.open(*path);
  if (!in.is_open()) {
    std::error_code ec;
    return fail(DoorEndReason::kConfigMissing, kExitConfigMissing,
                "Configuration file, " + configFileName + ", is missing!",
                "no " + configFileName + " in " + std::filesystem::current_path(ec).string());
  }
  if (std::optional<DoorConfigProblem> problem = ApplyDoorConfig(read.config, in)) {
    if (problem->kind == DoorConfigProblem::Kind::kEmpty) {
      return fail(DoorEndReason::kFatal, kExitConfig, "Configuration file, " + configFileName + ", is empty!",
                  configFileName + " has no settings");
    }
    std::string detail = configFileName + " line " + std::to_string(problem->line) + ": \"" + problem->text +
                         "\": invalid value";
    std::optional<ConfigLine> line = SplitConfigLine(problem->text);
    if (line && *ValuesOf(line->words[0]) != '\0') {
      detail += "; " + line->words[0] + " takes " + ValuesOf(line->words[0]);
    }
    return fail(DoorEndReason::kFatal, kExitConfig, "Invalid parameter", detail);
  }
  std::string bad_switch;
  const RunMode mode = ParseDoorCommandLine(read.config, args, &bad_switch);
  if (!bad_switch.empty()) {
    return fail(DoorEndReason::kFatal, kExitConfig, "Invalid parameter",
                "switch " + bad_switch + ": the character set is CP437, UTF8 or AUTO");
  }
  switch (mode) {
    case RunMode::kMaint:
      read.config.bbsType = BbsType::kMaint;
      break;
    case RunMode::kLocal:
      read.config.bbsType = BbsType::kLocal;
      break;
    case RunMode::kSysop:
      read.config.bbsType = BbsType::kSysop;
      break;
    case RunMode::kNone:
      break;
  }
  return read;
}

void Door::ReadDropFile() {
  caller_ = {};
  config_.comPort = 0;
  switch (config_.bbsType) {
    case BbsType::kMaint:
      MaintLogon();
      break;
    case BbsType::kLocal:
      LocalLogon();
      break;
    case BbsType::kSysop:
      SysopFastLogon();
      break;
    case BbsType::kNone6:
      break;
    default: {
      DropFileOutcome outcome =
          ReadBbsDropFile(config_, caller_, [this](std::string_view text) { LocalWriteLn(text); });
      if (outcome.kind == DropFileOutcome::Kind::kFatal) {
        DoorFatal(outcome.message, kExitDropFile, outcome.message + ": " + outcome.detail);
      }
      if (outcome.kind == DropFileOutcome::Kind::kExit) {
        LocalWriteLn(outcome.message);
        End(DoorEndReason::kFatal, outcome.exitCode, outcome.message);
      }
      break;
    }
  }
  caller_.userFirstName = UpperAscii(caller_.userFirstName);
  caller_.userLastName = UpperAscii(caller_.userLastName);
  if (config_.nodeNumber == 0) config_.nodeNumber = 1;
  caller_.ansiColor = caller_.graphicsLevel >= 3;
  if (caller_.timeLimit > static_cast<int>(config_.maxTime)) {
    caller_.timeLimit = static_cast<int16_t>(config_.maxTime);
  }
}

void Door::LocalLogon() {
  if (!args_.empty() && ParseDoorNumber(args_[0]) > 0) {
    config_.nodeNumber = static_cast<uint8_t>(ParseDoorNumber(args_[0]));
  }
  caller_.localMode = true;
  LocalWriteLn();
  local_.Write(LocalBox("          Local Logon          "), false);
  LocalWriteLn();
  LocalWriteLn("Please enter your name below (or leave blank for " + config_.sysopFirstName + " " +
               config_.sysopLastName + "):");
  local_.Write(">", false);
  std::string answer = LocalReadLine();
  if (answer.empty()) {
    caller_.userFirstName = UpperAscii(config_.sysopFirstName);
    caller_.userLastName = UpperAscii(config_.sysopLastName);
  } else {
    SplitName(UpperAscii(answer), caller_.userFirstName, caller_.userLastName);
    if (caller_.userLastName.empty()) {
      LocalWriteLn("Please enter your last name:");
      local_.Write(">", false);
      caller_.userLastName = UpperAscii(LocalReadLine());
    }
  }
  caller_.graphicsLevel = 3;
  caller_.timeLimit = 120;
  caller_.securityLevel = 255;
}

void Door::SysopFastLogon() {
  caller_.userFirstName = UpperAscii(config_.sysopFirstName);
  caller_.userLastName = UpperAscii(config_.sysopLastName);
  caller_.localMode = true;
  LocalWriteLn();
  local_.Write(LocalBox("        Sysop Fast Logon       "), false);
  LocalWriteLn();
  LocalWriteLn("Assuming user name of : " + caller_.userFirstName + " " + caller_.userLastName);
  caller_.graphicsLevel = 3;
  caller_.timeLimit = 120;
  caller_.securityLevel = 255;
}

void Door::MaintLogon() {
  caller_.localMode = true;
  caller_.userFirstName = "SYSTEM";
  caller_.userLastName = "MAINT";
  caller_.timeLimit = 120;
  caller_.graphicsLevel = 3;
}

void Door::DoorOpen(const std::string& configFileName, const std::vector<std::string>& args) {
  DoorOpen(ReadDoorConfig(configFileName, args), args);
}

void Door::DoorOpen(DoorConfigRead read, const std::vector<std::string>& args) {
  // Step 1: a clean local screen with rows 1..24 as the window.
  args_ = args;
  console_.stackBuffer.clear();
  local_.ClearWindow();
  console_.statusDirty = true;

  // Step 2: pewq.cfg and the command line, read before the door was made.
  config_ = std::move(read.config);
  if (read.failure) {
    DoorError(read.failure->text);
    End(read.failure->reason, read.failure->exitCode, read.failure->detail);
  }

  // The local terminal keeps its own size; 43/50-line mode is not switched.
  local_.ClearWindow();
  local_.SetColor(kDefaultFore, 0);

  if (!args.empty() && (args[0] == "?" || args[0] == "/?")) {
    ShowHotKeyHelp();
    End(DoorEndReason::kHelp, 0);
  }

  console_.startTime = clock_.Now();
  console_.startTime.hundredths = 0;
  ReadDropFile();
  ShowSystemInfo();

  if (!caller_.localMode && !link_) {
    // Without its line the door cannot serve the caller at all.
    LinkOpenResult opened = OpenCallerLink(config_, caller_);
    if (!opened.link) DoorFatal(opened.error, kExitLine);
    link_ = std::move(opened.link);
    if (!opened.note.empty()) {
      LocalWriteLn(opened.note);
      LogRunEvent(config_, caller_, "note: " + opened.note);
    }
  }
  if (!caller_.localMode && link_ && config_.charset != Charset::kCp437) {
    const Cp437& table = Cp437::Get();
    if (!table.Ok()) DoorFatal("No code page 437 conversion for a UTF-8 caller", kExitCharset, table.Error());
    auto line = std::make_unique<CharsetLink>(std::move(link_), config_.charset == Charset::kUtf8);
    // Only a terminal that speaks ANSI can answer the question.
    if (config_.charset == Charset::kAuto && caller_.ansiColor) line->ProbeUtf8(clock_);
    caller_.utf8Caller = line->Utf8();
    link_ = std::move(line);
  }

  DoorSetColor(kDefaultFore);
  SendToCaller("\x1b[40m");
  console_.pagingOn = true;
  console_.lineCount = 1;
  console_.timeAdjust = 0;

  DoorWriteLn("");
  DoorWriteLn("PewDoor 1.1, the pewquest door layer");
  DoorWriteLn("for serial, telnet and stdio callers on Linux");
  DoorWriteLn("");

  caller_.userFirstName = UpperAscii(caller_.userFirstName).substr(0, 30);
  caller_.userLastName = UpperAscii(caller_.userLastName).substr(0, 30);
  if (config_.nodeNumber == 0) config_.nodeNumber = 1;
}

}  // namespace pewq
