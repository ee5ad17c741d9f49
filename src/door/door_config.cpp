// Reading pewq.cfg and the command line.
#include "door/door_config.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <system_error>
#include <type_traits>
#include <utility>

#include "core/cp437.h"
#include "door/door.h"

namespace pewq {

namespace {

constexpr std::size_t kWordLimit = 80;

// One line of pewq.cfg that holds a keyword.
struct ConfigLine {
  std::array<std::string, 3> words;  // upper-cased, at most 80 characters each
  std::string rest;                  // after the keyword, case kept, at most 80 characters
  bool utf8 = false;                 // the file began with a UTF-8 byte-order mark
};

// Nothing for a comment (";" first or second), a blank line or a line of
// spaces.
std::optional<ConfigLine> SplitConfigLine(const std::string& line, bool utf8 = false) {
  if (line.empty() || line[0] == ';' || (line.size() > 1 && line[1] == ';')) return std::nullopt;
  ConfigLine out;
  out.utf8 = utf8;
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

// A value of a keyword or switch with a fixed set, by its upper-case name.
template <typename T>
struct Named {
  const char* name;
  T value;
  bool listed = true;  // told to the sysop among the values the keyword takes
};

constexpr Named<BbsType> kBbsTypes[] = {
    {"LOCAL", BbsType::kLocal},     {"SYSOP", BbsType::kSysop},
    {"DOORSYS", BbsType::kDoorSys}, {"DOOR32", BbsType::kDoor32},
    {"QUICK", BbsType::kRbbs},      {"RBBS", BbsType::kRbbs},
    {"PCB12", BbsType::kPcb12},     {"PCB14", BbsType::kPcb14},
    {"WWIV", BbsType::kWwiv},       {"PHOENIX", BbsType::kPhoenix},
    {"WILDCAT", BbsType::kWildcat}, {"SPITFIRE", BbsType::kSpitfire},
    {"2AM", BbsType::kTwoAm},
};
constexpr Named<bool> kOnOff[] = {{"ON", true}, {"OFF", false}};
constexpr Named<int> kTelnetModes[] = {{"ON", 1}, {"OFF", 0}};
constexpr Named<LinkKind> kLinkKinds[] = {
    {"SERIAL", LinkKind::kSerial}, {"STDIO", LinkKind::kStdio}, {"SOCKET", LinkKind::kSocket}};
constexpr Named<Charset> kCharsets[] = {{"CP437", Charset::kCp437},
                                        {"UTF8", Charset::kUtf8},
                                        {"UTF-8", Charset::kUtf8, false},
                                        {"AUTO", Charset::kAuto}};
constexpr Named<ClearScreenMode> kClearScreenModes[] = {{"ANSI", ClearScreenMode::kAnsi},
                                                        {"FF", ClearScreenMode::kFormFeed}};

template <typename T, std::size_t N>
std::optional<T> ByName(const Named<T> (&names)[N], std::string_view name) {
  for (const Named<T>& named : names) {
    if (name == named.name) return named.value;
  }
  return std::nullopt;
}

// "A, B or C": the listed names.
template <typename T, std::size_t N>
std::string ListNames(const Named<T> (&names)[N]) {
  std::vector<std::string_view> listed;
  for (const Named<T>& named : names) {
    if (named.listed) listed.emplace_back(named.name);
  }
  std::string text;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (i > 0) text += i + 1 == listed.size() ? " or " : ", ";
    text += listed[i];
  }
  return text;
}

// How a keyword's value is read and where it goes.
struct Rule {
  // Takes the value into config; false when it is not one the keyword takes.
  bool (*apply)(DoorConfig& config, const ConfigLine& line);
  // The values it takes, for the sysop; null for a keyword that takes any.
  std::string (*values)() = nullptr;
};

// The field of DoorConfig a member pointer names.
template <auto kField>
using FieldOf = std::remove_reference_t<decltype(std::declval<DoorConfig&>().*kField)>;

// The keyword alone: the field takes kValue.
template <auto kField, auto kValue>
constexpr Rule kSet{[](DoorConfig& config, const ConfigLine&) {
  config.*kField = kValue;
  return true;
}};

// Word 2 as a number, in the field's width (a byte keeps the low eight bits).
template <auto kField>
constexpr Rule kNumber{[](DoorConfig& config, const ConfigLine& line) {
  config.*kField = static_cast<FieldOf<kField>>(ParseDoorNumber(line.words[1]));
  return true;
}};

// Word 2 as a number, none below 0.
template <auto kField>
constexpr Rule kNotBelowZero{[](DoorConfig& config, const ConfigLine& line) {
  config.*kField = std::max(0, ParseDoorNumber(line.words[1]));
  return true;
}};

// The rest of the line, a text callers see: brought into code page 437
// from a file saved as UTF-8.
template <auto kField>
constexpr Rule kText{[](DoorConfig& config, const ConfigLine& line) {
  config.*kField = line.utf8 ? Utf8ToCp437(line.rest) : line.rest;
  return true;
}};

// The rest of the line, a path: the bytes the file system knows.
template <auto kField>
constexpr Rule kPath{[](DoorConfig& config, const ConfigLine& line) {
  config.*kField = line.rest;
  return true;
}};

// Word 2, one of kNames.
template <auto kField, const auto& kNames>
constexpr Rule kOneOf{[](DoorConfig& config, const ConfigLine& line) {
                        const auto value = ByName(kNames, line.words[1]);
                        if (value) config.*kField = *value;
                        return value.has_value();
                      },
                      [] { return ListNames(kNames); }};

struct Keyword {
  const char* name;
  Rule rule;
};

// The keywords of pewq.cfg; any other is ignored. A keyword may stand on
// several lines: the last one wins.
const Keyword kKeywords[] = {
    {"NODIRECT", kSet<&DoorConfig::noDirect, true>},
    {"QUIET", kSet<&DoorConfig::quietMode, true>},
    {"FORCECOM", kNumber<&DoorConfig::comPort>},
    {"COLOR", kSet<&DoorConfig::localColor, true>},
    {"MONO", kSet<&DoorConfig::localColor, false>},
    {"SYSOPFIRST", kText<&DoorConfig::sysopFirstName>},
    {"SYSOPLAST", kText<&DoorConfig::sysopLastName>},
    {"BBSNAME", kText<&DoorConfig::bbsName>},
    {"BBSTYPE", kOneOf<&DoorConfig::bbsType, kBbsTypes>},
    {"STATUS", kOneOf<&DoorConfig::statusOn, kOnOff>},
    {"MAXTIME", kNumber<&DoorConfig::maxTime>},
    {"INTERNAL", kSet<&DoorConfig::useFossil, false>},
    {"STATFORE", kNumber<&DoorConfig::statusFore>},
    {"STATBACK", kNumber<&DoorConfig::statusBack>},
    {"COLOR1", kSet<&DoorConfig::color1Mode, true>},
    {"43LINE", kSet<&DoorConfig::tallScreen, true>},
    {"COMPORT", kNumber<&DoorConfig::comPort>},
    {"SOUNDBLASTER", kSet<&DoorConfig::soundBlaster, true>},
    {"SBINT", kNumber<&DoorConfig::sbIrq>},
    {"SBADDR", kNumber<&DoorConfig::sbPort>},
    {"LOCKBAUD", kNumber<&DoorConfig::lockedBaud>},
    // Linux links.
    {"LINK", kOneOf<&DoorConfig::linkKind, kLinkKinds>},
    {"COMDEVICE", kPath<&DoorConfig::comDevice>},
    {"TELNET", kOneOf<&DoorConfig::telnetMode, kTelnetModes>},
    {"INACTIVITY", kNotBelowZero<&DoorConfig::inactivityMinutes>},
    {"LOGFILE", kPath<&DoorConfig::logFile>},
    {"CHARSET", kOneOf<&DoorConfig::charset, kCharsets>},
    {"CLEARSCREEN", kOneOf<&DoorConfig::clearScreen, kClearScreenModes>},
};

const Keyword* FindKeyword(std::string_view name) {
  for (const Keyword& keyword : kKeywords) {
    if (name == keyword.name) return &keyword;
  }
  return nullptr;
}

template <typename T>
T NumberAs(const std::string& text) {
  return static_cast<T>(ParseDoorNumber(text));
}

}  // namespace

std::optional<DoorConfigProblem> ApplyDoorConfig(DoorConfig& config, std::istream& lines) {
  std::string content{std::istreambuf_iterator<char>(lines), std::istreambuf_iterator<char>()};
  // A Windows editor saves UTF-8 with a byte-order mark; the names callers
  // see are then brought into the door's code page 437. Paths stay bytes.
  const bool utf8 = content.starts_with("\xEF\xBB\xBF");
  if (utf8) content.erase(0, 3);
  std::optional<DoorConfigProblem> problem;
  int keyword_lines = 0;
  int number = 0;
  for (const std::string& raw : DosTextLines(content)) {
    ++number;
    const std::optional<ConfigLine> line = SplitConfigLine(raw, utf8);
    if (!line) continue;
    ++keyword_lines;
    const Keyword* keyword = FindKeyword(line->words[0]);
    if (keyword == nullptr || keyword->rule.apply(config, *line)) continue;
    // The first bad value is the one reported; later lines still count, so
    // a LOGFILE below it can take the report.
    if (!problem) {
      const std::string values = keyword->rule.values != nullptr ? keyword->rule.values() : "";
      problem =
          DoorConfigProblem{DoorConfigProblem::Kind::kInvalidParameter, number, raw,
                            values.empty() ? "" : std::string(keyword->name) + " takes " + values};
    }
  }
  if (!problem && keyword_lines == 0)
    problem = DoorConfigProblem{DoorConfigProblem::Kind::kEmpty, 0, {}, {}};
  return problem;
}

RunMode ParseDoorCommandLine(DoorConfig& config, const std::vector<std::string>& args,
                             std::string* badSwitch) {
  config.dropPath.clear();
  RunMode mode = RunMode::kNone;
  for (const std::string& arg : args) {
    if (arg.size() < 2 || arg[0] != '/') continue;
    const std::string value = arg.substr(2);
    switch (arg[1]) {
      case 'B':
      case 'b':
        config.lockedBaud = NumberAs<uint32_t>(value);
        break;
      case 'C':
      case 'c':
        // One door entry per character set: /CUTF8, /CCP437, /CAUTO.
        if (std::optional<Charset> charset = ByName(kCharsets, UpperAscii(value))) {
          config.charset = *charset;
        } else if (badSwitch != nullptr && badSwitch->empty()) {
          *badSwitch = arg;
        }
        break;
      case 'H':
      case 'h':
        config.socketHandle = ParseDoorNumber(value);
        break;
      case 'L':
      case 'l':
        mode = RunMode::kLocal;
        break;
      case 'M':
      case 'm':
        mode = RunMode::kMaint;
        break;
      case 'N':
      case 'n':
        config.nodeNumber = NumberAs<uint8_t>(value);
        break;
      case 'P':
      case 'p':
        // An empty /P keeps the working folder rather than the root.
        // A DOS-style path gets a backslash, any other a slash.
        config.dropPath = value;
        if (!value.empty() && value.back() != '/' && value.back() != '\\') {
          config.dropPath +=
              value.find('\\') != std::string::npos && value.find('/') == std::string::npos ? '\\'
                                                                                            : '/';
        }
        break;
      case 'S':
      case 's':
        mode = RunMode::kSysop;
        break;
      default:
        break;
    }
  }
  return mode;
}

DoorConfigRead ReadDoorConfig(const std::string& configFileName,
                              const std::vector<std::string>& args) {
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
      return fail(DoorEndReason::kFatal, kExitConfig,
                  "Configuration file, " + configFileName + ", is empty!",
                  configFileName + " has no settings");
    }
    std::string detail = configFileName + " line " + std::to_string(problem->line) + ": \"" +
                         problem->text + "\": invalid value";
    if (!problem->hint.empty()) detail += "; " + problem->hint;
    return fail(DoorEndReason::kFatal, kExitConfig, "Invalid parameter", detail);
  }
  std::string bad_switch;
  const RunMode mode = ParseDoorCommandLine(read.config, args, &bad_switch);
  if (!bad_switch.empty()) {
    return fail(DoorEndReason::kFatal, kExitConfig, "Invalid parameter",
                "switch " + bad_switch + ": the character set is " + ListNames(kCharsets));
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

}  // namespace pewq
