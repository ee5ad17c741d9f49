// Starting the door: the drop file or a local logon, the caller's line.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "door/door.h"
#include "door/dropfiles.h"
#include "door/links.h"
#include "door/local_screen.h"

namespace pewq {

// Cuts the name at its first space and drops the spaces from the rest, so "JOHN Q PUBLIC" gives
// "JOHN" and "QPUBLIC". A name without a space leaves last empty, which LocalLogon takes as a
// reason to ask for it. Both outputs are cleared before name is read, so name must not be a view
// into either of them.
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

// The switch has no default, so a compiler with switch warnings on points here when a type is
// added. The return after it answers for a value that is no enumerator.
BbsTypeInfo BbsTypeTable(BbsType type) {
  switch (type) {
    case BbsType::kMaint:
      return {"Maint", "n/a"};
    case BbsType::kLocal:
      return {"Local", "n/a"};
    case BbsType::kSysop:
      return {"Sysop", "n/a"};
    case BbsType::kQbbs:
      return {"QBBS", "DORINFOx.DEF"};
    case BbsType::kPcb12:
      return {"PCBoard 12", "PCBOARD.SYS"};
    case BbsType::kWwiv:
      return {"WWIV", "CHAIN.TXT"};
    case BbsType::kNone6:
      return {"n/a", ""};
    case BbsType::kRbbs:
      return {"RBBS 16+", "DORINFOx.DEF"};
    case BbsType::kPhoenix:
      return {"Phoenix", "INFO.BBS"};
    case BbsType::kWildcat:
      return {"Wildcat", "CALLINFO.BBS"};
    case BbsType::kPcb14:
      return {"PCBoard 14", "PCBOARD.SYS"};
    case BbsType::kDoorSys:
      return {"DOORSYS", "DOOR.SYS"};
    case BbsType::kSpitfire:
      return {"Spitfire", "SFDOORS.DAT"};
    case BbsType::kTwoAm:
      return {"2am-bbs", "JUMPER.DAT"};
    case BbsType::kDoor32:
      return {"DOOR32", "DOOR32.SYS"};
  }
  return {"n/a", ""};
}

// Fills caller_ from scratch, by a local logon or from the BBS's drop file, then applies the rules
// common to every type below the switch. DoorOpen must have set config_ and args_ first. Type
// kNone6 reads nothing and goes on with the cleared caller.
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
      DropFileOutcome outcome = ReadBbsDropFile(
          config_, caller_, [this](std::string_view text) { output_.LocalWriteLn(text); });
      // A fatal outcome takes the exit code shared by drop-file failures and adds the detail for
      // the log. A kExit outcome carries its own exit code and shows just its message.
      if (outcome.kind == DropFileOutcome::Kind::kFatal) {
        supervisor_.DoorFatal(outcome.message, kExitDropFile,
                              outcome.message + ": " + outcome.detail);
      }
      if (outcome.kind == DropFileOutcome::Kind::kExit) {
        output_.LocalWriteLn(outcome.message);
        supervisor_.End(DoorEndReason::kFatal, outcome.exitCode, outcome.message);
      }
      break;
    }
  }
  caller_.userFirstName = UpperAscii(caller_.userFirstName);
  caller_.userLastName = UpperAscii(caller_.userLastName);
  if (config_.nodeNumber == 0) config_.nodeNumber = 1;
  // Set after the switch because each source only gives a level. The local logons set level 3 and
  // so get colour.
  caller_.ansiColor = caller_.graphicsLevel >= 3;
  // MAXTIME only lowers the limit: a local logon's 120 with MAXTIME 30 becomes 30, while a caller
  // who has 20 left keeps 20.
  if (caller_.timeLimit > static_cast<int>(config_.maxTime)) {
    caller_.timeLimit = static_cast<int16_t>(config_.maxTime);
  }
}

// Asks for the name at the local screen. A first argument that reads as a positive number is the
// node and replaces the configured one, so "3 /L" plays on node 3.
void Door::LocalLogon() {
  if (!args_.empty() && ParseDoorNumber(args_[0]) > 0) {
    config_.nodeNumber = static_cast<uint8_t>(ParseDoorNumber(args_[0]));
  }
  caller_.localMode = true;
  output_.LocalWriteLn();
  local_.Write(LocalBox("          Local Logon          "), false);
  output_.LocalWriteLn();
  output_.LocalWriteLn("Please enter your name below (or leave blank for " +
                       config_.sysopFirstName + " " + config_.sysopLastName + "):");
  local_.Write(">", false);
  std::string answer = input_.LocalReadLine();
  if (answer.empty()) {
    caller_.userFirstName = UpperAscii(config_.sysopFirstName);
    caller_.userLastName = UpperAscii(config_.sysopLastName);
  } else {
    SplitName(UpperAscii(answer), caller_.userFirstName, caller_.userLastName);
    // A one-word answer has no last name yet, so a second question follows. That reply is stored
    // whole, without SplitName, and may be empty.
    if (caller_.userLastName.empty()) {
      output_.LocalWriteLn("Please enter your last name:");
      local_.Write(">", false);
      caller_.userLastName = UpperAscii(input_.LocalReadLine());
    }
  }
  caller_.graphicsLevel = 3;
  caller_.timeLimit = 120;
  caller_.securityLevel = 255;
}

// The local logon without its question: the configured sysop name is taken as it is, with the same
// level, time and security.
void Door::SysopFastLogon() {
  caller_.userFirstName = UpperAscii(config_.sysopFirstName);
  caller_.userLastName = UpperAscii(config_.sysopLastName);
  caller_.localMode = true;
  output_.LocalWriteLn();
  local_.Write(LocalBox("        Sysop Fast Logon       "), false);
  output_.LocalWriteLn();
  output_.LocalWriteLn("Assuming user name of : " + caller_.userFirstName + " " +
                       caller_.userLastName);
  caller_.graphicsLevel = 3;
  caller_.timeLimit = 120;
  caller_.securityLevel = 255;
}

// Needs no answer and no sysop name. Security is not set here, so it stays as ReadDropFile cleared
// it.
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

// The order matters: settings, help, logon, line, character set, then the first output to the
// caller. A step that fails leaves through DoorEnded, thrown by the supervisor, so each later step
// can rely on the ones before it.
void Door::DoorOpen(DoorConfigRead read, const std::vector<std::string>& args) {
  // Step 1: a clean local screen with rows 1..24 as the window.
  args_ = args;
  console_.stackBuffer.clear();
  local_.ClearWindow();
  console_.statusDirty = true;

  // Step 2: pewq.cfg and the command line, read before the door was made.
  config_ = std::move(read.config);
  // Only the config member was moved out, so failure is still whole. config_ is set first so that
  // whoever catches DoorEnded can log with the settings that were read.
  if (read.failure) {
    supervisor_.DoorError(read.failure->text);
    supervisor_.End(read.failure->reason, read.failure->exitCode, read.failure->detail);
  }

  // The local terminal keeps its own size; 43/50-line mode is not switched.
  local_.ClearWindow();
  local_.SetColor(kDefaultFore, 0);

  // Answered before the drop file is read, so the help works from a plain shell with no BBS behind
  // it.
  if (!args.empty() && (args[0] == "?" || args[0] == "/?")) {
    supervisor_.ShowHotKeyHelp();
    supervisor_.End(DoorEndReason::kHelp, 0);
  }

  console_.startTime = clock_.Now();
  console_.startTime.hundredths = 0;
  ReadDropFile();
  supervisor_.ShowSystemInfo();

  // A link handed to the constructor is kept, and a local visit opens none.
  if (!caller_.localMode && !link_) {
    // Without its line the door cannot serve the caller at all.
    LinkOpenResult opened = OpenCallerLink(config_, caller_);
    // DoorFatal does not return, so the link moved below is never null.
    if (!opened.link) supervisor_.DoorFatal(opened.error, kExitLine);
    link_ = std::move(opened.link);
    if (!opened.note.empty()) {
      output_.LocalWriteLn(opened.note);
      LogRunEvent(config_, caller_, "note: " + opened.note);
    }
  }
  // With CP437 the link is used bare and the conversion table is not needed. For UTF8 and AUTO a
  // missing table ends the run before the caller is sent anything.
  if (!caller_.localMode && link_ && config_.charset != Charset::kCp437) {
    const Cp437& table = Cp437::Get();
    if (!table.Ok())
      supervisor_.DoorFatal("No code page 437 conversion for a UTF-8 caller", kExitCharset,
                            table.Error());
    // The wrapper takes over the link, and link_ stays empty until the wrapper is moved back, so
    // nothing in between may write through link_. AUTO starts as code page 437 and changes only if
    // the probe says so.
    auto line = std::make_unique<CharsetLink>(std::move(link_), config_.charset == Charset::kUtf8);
    // Only a terminal that speaks ANSI can answer the question.
    if (config_.charset == Charset::kAuto && caller_.ansiColor) line->ProbeUtf8(clock_);
    caller_.utf8Caller = line->Utf8();
    link_ = std::move(line);
  }

  output_.DoorSetColor(kDefaultFore);
  output_.SendToCaller("\x1b[40m");
  console_.pagingOn = true;
  // Counting starts here, so the four banner lines below leave the count at 5.
  console_.lineCount = 1;
  console_.timeAdjust = 0;

  output_.DoorWriteLn("");
  output_.DoorWriteLn("PewDoor 1.1, the pewquest door layer");
  output_.DoorWriteLn("for serial, telnet and stdio callers on Linux");
  output_.DoorWriteLn("");

  // Names are cut to 30 bytes only now, after the system box and the line's log note have used
  // them in full.
  caller_.userFirstName = UpperAscii(caller_.userFirstName).substr(0, 30);
  caller_.userLastName = UpperAscii(caller_.userLastName).substr(0, 30);
  if (config_.nodeNumber == 0) config_.nodeNumber = 1;
}

}  // namespace pewq
