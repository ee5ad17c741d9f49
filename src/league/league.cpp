/*
 * Carries out the pewleague commands: starting or joining a league, keeping the node list, trading
 * packets by FTN mail, and reporting. The commands that change an existing league database first
 * take the run lock, then open the Board. Scan settles the game's waiting work, lets Board choose
 * the packets, hands them to Attach peer by peer and records what went. Toss runs the other way:
 * inbound files go to Board in batches, are then removed or set aside, and the game is settled
 * last. Status, ShowStandings and Show take no run lock. Errors go through Fail, which prints the
 * message and gives back the exit code.
 */
#include "league/league.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <ostream>
#include <thread>

#include "core/cp437.h"
#include "league/bso.h"
#include "league/keys.h"
#include "league/play.h"
#include "league/report.h"
#include "league/table.h"
#include "state/rules.h"

namespace pewq::league {

namespace {

// UTF-8 typed by the sysop, stored as code page 437: a character code page
// 437 lacks, or a control character, is refused rather than replaced.
bool ToCp437(const std::string& utf8, std::size_t max_length, const std::string& what,
             std::string& cp437, std::string& error) {
  // Control characters are looked for in the raw UTF-8 bytes. This is sound because the bytes of a
  // multi-byte character are all 0x80 or higher, so none of them can look like a control
  // character.
  for (char c : utf8) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) {
      error = what + " holds a control character";
      return false;
    }
  }
  // Zero stands for a character with no code page 437 equivalent. The loop above has already
  // refused a typed zero byte, so a zero found in the result can only be that mark.
  cp437 = Utf8ToCp437(utf8, '\0');
  if (cp437.find('\0') != std::string::npos) {
    error = what + " holds a character code page 437 does not have";
    return false;
  }
  // The length is checked after conversion, when each character is one byte. A name of five
  // letters with one accented letter is six bytes in UTF-8 but counts as 5 here. On a refusal at
  // this point cp437 already holds the converted text, so callers must go by the return value.
  if (cp437.empty() || cp437.size() > max_length) {
    error = what + " must be 1 to " + std::to_string(max_length) + " characters";
    return false;
  }
  return true;
}

// Uses stat, which follows symlinks, so a mail folder reached through a link is accepted. The
// checks on this program's own files and folders use lstat instead.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// BBSNAME from pewq.cfg, for the hub's own entry in the node list.
std::string ConfiguredBbsName(const std::filesystem::path& dir) {
  // A missing or unreadable pewq.cfg gives an empty name, not an error; Create then falls back to
  // a fixed name.
  const int fd = open((dir / "pewq.cfg").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  // The size test stops the loop once about 64 KB is held, so a huge file cannot fill memory. A
  // read error ends the loop like the end of the file, and what was read so far is still searched.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  std::size_t start = 0;
  while (start < text.size()) {
    // Either line ending character ends a line. With CR LF the piece between the two is an empty
    // line, which the length test below drops.
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Seven letters and one separator make 8 characters, so this test also guards the access to
    // line[7] further down.
    if (line.size() < 8) continue;
    std::string word = line.substr(0, 7);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 0x7F can be where char is signed.
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The word must be followed by a blank or a tab, so a longer keyword that merely begins with
    // these seven letters does not match. The first line that matches decides.
    if (word != "BBSNAME" || (line[7] != ' ' && line[7] != '\t')) continue;
    std::string value = line.substr(8);
    // When the value is all blanks, find_first_not_of gives npos and erase removes the whole
    // string, which leaves it empty.
    value.erase(0, value.find_first_not_of(" \t"));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    return TravelText(value, kMaxBbsNameLength);
  }
  return {};
}

// For text stored as blobs in the database: the bytes are code page 437, and callers convert the
// result to UTF-8 before showing it.
std::string AsString(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Local time as eight digits, a hyphen and six digits: 15 characters and the closing zero, well
// within the 32 bytes.
std::string Stamp(int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
  return text;
}

}  // namespace

// Owns the descriptor on which TakeRunLock got its flock. Closing it releases the lock, so the
// lock lasts as long as this object and is also dropped by the system when the process dies.
// Copying is forbidden because two owners would close the same descriptor twice.
class League::RunLock {
 public:
  explicit RunLock(int fd) : fd_(fd) {}
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock() { close(fd_); }

 private:
  int fd_;
};

// The two streams are not copied, since an ostream cannot be; they must outlive this object. The
// folder is not checked here: each command does that for itself.
League::League(std::filesystem::path dir, std::ostream& out, std::ostream& err,
               LeagueOptions options)
    : dir_(std::move(dir)), out_(out), err_(err), options_(std::move(options)) {}

// Gives the code back unchanged so that a caller can report and leave in one statement.
int League::Fail(int code, const std::string& message) {
  err_ << "pewleague: " << message << "\n";
  return code;
}

// The seconds and the local date come from one reading of the clock, so they cannot fall on
// different sides of midnight. Commands take one Moment and pass it along for the same reason. A
// clock given in the options replaces both values.
Moment League::Now() const {
  if (options_.clock) return options_.clock();
  Moment moment;
  moment.now = static_cast<int64_t>(std::time(nullptr));
  const auto t = static_cast<std::time_t>(moment.now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  moment.today = text;
  return moment;
}

// Logging is best effort: a failed rename, open or write is passed over, so a full disk or a
// missing permission does not stop the command being logged.
void League::Log(const std::string& line) {
  if (options_.verbose) out_ << line << "\n";
  // Kept to about two megabytes: the older half goes to pewleague.log.1.
  constexpr off_t kMaxLogSize = 1 << 20;
  struct stat st {};
  // The size is tested before the new line is added, so the file passes the limit by a line before
  // it is moved. The rename replaces an earlier pewleague.log.1. A log that is not a regular file
  // is left where it is.
  if (lstat((dir_ / kLogFile).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size > kMaxLogSize) {
    (void)!rename((dir_ / kLogFile).c_str(), (dir_ / (std::string(kLogFile) + ".1")).c_str());
  }
  const int fd =
      open((dir_ / kLogFile).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const auto t = static_cast<std::time_t>(Now().now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &tm);
  // The stamp, the text and the newline go out in one write on an O_APPEND descriptor. Commands
  // that hold no run lock, such as Keygen, may log at the same time as a scan, and this keeps
  // their lines whole.
  const std::string text = stamp + line + "\n";
  (void)!write(fd, text.data(), text.size());
  close(fd);
}

// Proves that dir_ holds a readable game by reading its state. A busy lock has its own exit code,
// so that a caller can tell a reason to try again from a wrong folder. The state is handed out
// only after a good read, and a caller that wants just the check passes none.
int League::CheckGame(std::optional<GameState>* state) {
  GameStore store(dir_, options_.store);
  GameState read;
  const StateStatus status = store.Read(read);
  if (status.lockBusy) return Fail(kExitBusy, status.Describe());
  if (!status.ok) {
    return Fail(kExitNoLeague, dir_.string() + " is not a game folder: " + status.Describe());
  }
  if (state != nullptr) *state = read;
  return kExitOk;
}

// Unlike CheckGame this prints nothing: it returns nullopt and leaves the reason in error if the
// caller gave a string. A scan can therefore carry on with its mail when the game cannot be read.
std::optional<Standings> League::OwnStandings(std::string* error) {
  GameState state;
  const StateStatus status = GameStore(dir_, options_.store).Read(state);
  if (!status.ok) {
    if (error != nullptr) *error = status.Describe();
    return std::nullopt;
  }
  return StandingsOf(state);
}

// Looks for the database file before building a Board, so that a folder without a league gets the
// hint about create and join instead of a database error. On a failure to open, board still holds
// the unusable object; callers leave at once on any code but kExitOk.
int League::OpenBoard(std::unique_ptr<Board>& board) {
  struct stat st {};
  const std::filesystem::path path = dir_ / kDatabaseFile;
  if (lstat(path.c_str(), &st) != 0) {
    return Fail(kExitNoLeague, "no league in " + dir_.string() +
                                   " (pewleague create starts one, pewleague join joins one)");
  }
  board = std::make_unique<Board>(path);
  if (!board->ok()) return Fail(board->busy() ? kExitBusy : kExitNoLeague, board->error());
  return kExitOk;
}

// Checks for a league first, so that no lock file is left in a folder that has none. The lock is
// on a file of its own that stays in place after use; its existence means nothing, only the flock
// on it does.
int League::TakeRunLock(std::unique_ptr<RunLock>& lock) {
  struct stat st {};
  if (lstat((dir_ / kDatabaseFile).c_str(), &st) != 0) {
    return Fail(kExitNoLeague, "no league in " + dir_.string() +
                                   " (pewleague create starts one, pewleague join joins one)");
  }
  const std::filesystem::path path = dir_ / kRunLockFile;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(kExitIo, path.string() + ": " + std::strerror(errno));
  // The steady clock keeps the wait right when the system time is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + options_.runLockWait;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // The deadline is tested after a failed try, so even a wait of zero makes one attempt. The
    // message divides the milliseconds by 1000: a wait of 30000 is told as 30 s, and anything
    // below 1000 as 0 s.
    if (std::chrono::steady_clock::now() >= deadline) {
      close(fd);
      return Fail(kExitBusy, "another pewleague scan or toss held the league for " +
                                 std::to_string(options_.runLockWait.count() / 1000) +
                                 " s; nothing was done");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // From here the RunLock owns fd. Before this point each way out has to close it by hand.
  lock = std::make_unique<RunLock>(fd);
  return kExitOk;
}

// A missing file gets its own message, because the cure is keygen; for other failures the text
// from ReadKeyFile is passed on. The caller's key is written only on success.
int League::ReadKey(SecretKey& key) {
  const KeyResult result = ReadKeyFile(dir_ / kKeyFile);
  if (!result.key) {
    if (result.errorNumber == ENOENT) {
      return Fail(kExitNoLeague, (dir_ / kKeyFile).string() +
                                     " is missing: this board has no key (pewleague keygen)");
    }
    return Fail(kExitNoLeague, result.error);
  }
  key = *result.key;
  return kExitOk;
}

int League::MakeFolders() {
  // mkdir makes one level at a time and the list is worked through in order, so a folder must
  // stand after its parent.
  for (const char* folder : {"league", kSpoolFolder, kAsideFolder}) {
    const std::filesystem::path path = dir_ / folder;
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
      return Fail(kExitIo, path.string() + " cannot be created: " + std::strerror(errno));
    }
    // EEXIST says only that something has this name. lstat does not follow links, so a file or a
    // symlink is refused here even if the link leads to a folder.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return Fail(kExitIo, path.string() + " is not a folder");
    }
  }
  return kExitOk;
}

// ---- Joining and the node list

int League::Create(const CreateArgs& args) {
  // The arguments are all checked before anything is written. The key, the folders and the
  // database follow in that order, so a refused argument leaves the game folder as it was.
  if (int code = CheckGame(); code != kExitOk) return code;
  struct stat st {};
  // lstat also succeeds on a dangling symlink, so anything at all under the database's name counts
  // as a league already there.
  if (lstat((dir_ / kDatabaseFile).c_str(), &st) == 0) {
    return Fail(kExitRefused,
                (dir_ / kDatabaseFile).string() + " exists: this game is in a league already");
  }
  LeagueSetup setup;
  std::string error;
  if (args.league < 1) return Fail(kExitRefused, "the league number must be 1 or more");
  setup.league = args.league;
  if (!ToCp437(args.name, kMaxLeagueNameLength, "the league's name", setup.name, error)) {
    return Fail(kExitRefused, error);
  }
  const std::optional<FtnAddress> address = ParseFtnAddress(args.address);
  if (!address)
    return Fail(kExitRefused,
                "\"" + args.address + "\" is not an FTN address (zone:net/node@domain)");
  if (!IsFolder(args.outbound))
    return Fail(kExitRefused, "the outbound " + args.outbound + " is not a folder");
  if (!IsFolder(args.inbound))
    return Fail(kExitRefused, "the inbound " + args.inbound + " is not a folder");
  if (args.edition != "general" && args.edition != "adult") {
    return Fail(kExitRefused, "the edition is general or adult");
  }
  if (args.resendAfter < 1 || args.resendAfter > 1000) {
    return Fail(kExitRefused, "--resend-after takes 1 to 1000 scans");
  }
  std::string bbs = args.bbs;
  // An empty --bbs takes the name from pewq.cfg, and failing that the word Hub, so the hub's entry
  // in the node list has a name either way. A name given by hand must pass the same test as the
  // league's name.
  if (bbs.empty()) {
    setup.bbs = ConfiguredBbsName(dir_);
    if (setup.bbs.empty()) setup.bbs = "Hub";
  } else if (!ToCp437(bbs, kMaxBbsNameLength, "the board's name", setup.bbs, error)) {
    return Fail(kExitRefused, error);
  }
  KeyResult key;
  // An existing key is kept unless its replacement was asked for. If a later step of Create fails,
  // the next try therefore finds and reuses the key made by this one.
  if (lstat((dir_ / kKeyFile).c_str(), &st) == 0 && !args.replaceKey) {
    key = ReadKeyFile(dir_ / kKeyFile);
  } else {
    key = CreateKeyFile(dir_ / kKeyFile, args.replaceKey);
  }
  // An errorNumber of 0 means that no file operation failed and the key file itself was refused,
  // which gets kExitNoLeague; a failed operation gets kExitIo.
  if (!key.key) return Fail(key.errorNumber == 0 ? kExitNoLeague : kExitIo, key.error);
  if (int code = MakeFolders(); code != kExitOk) return code;
  setup.selfNode = kHubNode;
  setup.selfAddress = FormatFtnAddress(*address);
  // The hub is its own hub: both addresses and both keys are the same, so code that asks for the
  // hub's address or key needs no special case here.
  setup.hubAddress = setup.selfAddress;
  setup.selfKey = PublicKeyOf(*key.key);
  setup.hubKey = setup.selfKey;
  // Stored as absolute paths, since later scans and tosses may be started from another working
  // directory. For example, ../out given in /bbs/game is kept as /bbs/out.
  setup.outbound = std::filesystem::absolute(args.outbound).lexically_normal().string();
  setup.inbound = std::filesystem::absolute(args.inbound).lexically_normal().string();
  setup.edition = args.edition;
  setup.resendAfter = args.resendAfter;
  setup.gameId = NewGameId();
  if (std::string failed = Board::Create(dir_ / kDatabaseFile, setup, Now()); !failed.empty()) {
    // A half-made database would make the next Create or Join say that the game is in a league
    // already, so it is removed before leaving.
    unlink((dir_ / kDatabaseFile).c_str());
    return Fail(kExitIo, failed);
  }
  Log("create: league " + std::to_string(setup.league) + ", this board its hub (node 1, " +
      setup.selfAddress + ")");
  out_ << "League " << setup.league << " (" << Cp437GlyphsToUtf8(setup.name)
       << ") created; this board is its hub, node 1 at " << setup.selfAddress << ".\n"
       << "Add each member with pewleague node add. This board's public key:\n"
       << KeyText(setup.selfKey) << "\n";
  return kExitOk;
}

// Changes the key file alone. The public key recorded in a league database stays as it is, and
// Status compares the two and reports a difference.
int League::Keygen(bool replace) {
  if (int code = CheckGame(); code != kExitOk) return code;
  struct stat st {};
  if (!replace && lstat((dir_ / kKeyFile).c_str(), &st) == 0) {
    // An existing key is read so that the refusal can show its public half, which helps a sysop
    // who has lost it. If the file cannot be read, the refusal goes out without it.
    const KeyResult existing = ReadKeyFile(dir_ / kKeyFile);
    std::string message = (dir_ / kKeyFile).string() + " exists: this board has a key";
    if (existing.key) message += " (its public key is " + KeyText(PublicKeyOf(*existing.key)) + ")";
    return Fail(kExitRefused,
                message + "; --replace-key makes a new one, which the hub must then be given");
  }
  const KeyResult key = CreateKeyFile(dir_ / kKeyFile, replace);
  if (!key.key) return Fail(kExitIo, key.error);
  Log(std::string("keygen: ") + (replace ? "a new key replaced the old" : "a new key"));
  out_ << "This board's public key (send it to the hub's sysop):\n"
       << KeyText(PublicKeyOf(*key.key)) << "\n";
  return kExitOk;
}

// Sets up a member board without contacting the hub. The league's name, the game id and this
// board's name are not set here, as they are the hub's to send. As in Create, the arguments are
// checked before anything is written, so a refusal leaves no files behind.
int League::Join(const JoinArgs& args) {
  if (int code = CheckGame(); code != kExitOk) return code;
  struct stat st {};
  if (lstat((dir_ / kDatabaseFile).c_str(), &st) == 0) {
    return Fail(kExitRefused,
                (dir_ / kDatabaseFile).string() + " exists: this game is in a league already");
  }
  if (args.league < 1) return Fail(kExitRefused, "the league number must be 1 or more");
  // Node 1 is the hub's own number in each league, so members start at 2.
  if (args.node < 2 || args.node > kMaxNode) {
    return Fail(kExitRefused,
                "a member's node is 2 to " + std::to_string(kMaxNode) + " (the hub is 1)");
  }
  const std::optional<FtnAddress> address = ParseFtnAddress(args.address);
  if (!address)
    return Fail(kExitRefused,
                "\"" + args.address + "\" is not an FTN address (zone:net/node@domain)");
  const std::optional<FtnAddress> hub = ParseFtnAddress(args.hub);
  if (!hub)
    return Fail(kExitRefused, "\"" + args.hub + "\" is not an FTN address (zone:net/node@domain)");
  const std::optional<PublicKey> hub_key = ParseKeyText(args.hubKey);
  if (!hub_key)
    return Fail(kExitRefused, "the hub's key must be the 64 hex digits its sysop was shown");
  if (!IsFolder(args.outbound))
    return Fail(kExitRefused, "the outbound " + args.outbound + " is not a folder");
  if (!IsFolder(args.inbound))
    return Fail(kExitRefused, "the inbound " + args.inbound + " is not a folder");
  if (args.edition != "general" && args.edition != "adult") {
    return Fail(kExitRefused, "the edition is general or adult");
  }
  if (args.resendAfter < 1 || args.resendAfter > 1000) {
    return Fail(kExitRefused, "--resend-after takes 1 to 1000 scans");
  }
  KeyResult key;
  const bool had_key = lstat((dir_ / kKeyFile).c_str(), &st) == 0;
  // A key made earlier with keygen is kept, because the hub's sysop may already have its public
  // half. Without one a new key is made; replace is false, so this command cannot overwrite a key.
  key = had_key ? ReadKeyFile(dir_ / kKeyFile) : CreateKeyFile(dir_ / kKeyFile, false);
  if (!key.key) return Fail(key.errorNumber == 0 ? kExitNoLeague : kExitIo, key.error);
  if (int code = MakeFolders(); code != kExitOk) return code;
  LeagueSetup setup;
  setup.league = args.league;
  setup.selfNode = args.node;
  setup.selfAddress = FormatFtnAddress(*address);
  setup.hubAddress = FormatFtnAddress(*hub);
  setup.hubKey = *hub_key;
  setup.selfKey = PublicKeyOf(*key.key);
  setup.outbound = std::filesystem::absolute(args.outbound).lexically_normal().string();
  setup.inbound = std::filesystem::absolute(args.inbound).lexically_normal().string();
  setup.edition = args.edition;
  setup.resendAfter = args.resendAfter;
  if (std::string failed = Board::Create(dir_ / kDatabaseFile, setup, Now()); !failed.empty()) {
    // As in Create, a half-made file must go, or the next attempt would be refused. The key stays
    // and is used again.
    unlink((dir_ / kDatabaseFile).c_str());
    return Fail(kExitIo, failed);
  }
  Log("join: league " + std::to_string(setup.league) + " as node " + std::to_string(args.node) +
      " (" + setup.selfAddress + "), hub " + setup.hubAddress);
  out_ << "This board joins league " << setup.league << " as node " << args.node << " at "
       << setup.selfAddress << "; the hub is " << setup.hubAddress << ".\n"
       << "The hub's welcome, node list and settings arrive by mail once its sysop has run\n"
       << "pewleague node add " << args.node << " --address " << setup.selfAddress
       << " --bbs NAME --key KEY with this board's public key:\n"
       << KeyText(setup.selfKey) << "\n";
  return kExitOk;
}

int League::NodeAdd(uint16_t node, const std::string& address, const std::string& bbs,
                    const std::string& key_text) {
  // The lock is declared before the board on purpose: locals are destroyed in reverse order, so
  // the database is closed before the lock is let go. The other commands that take the lock keep
  // this order too.
  std::unique_ptr<RunLock> lock;
  if (int code = TakeRunLock(lock); code != kExitOk) return code;
  std::unique_ptr<Board> board;
  if (int code = OpenBoard(board); code != kExitOk) return code;
  // Tested before the arguments, so a member's sysop learns that this is the wrong board and not
  // that some argument is wrong.
  if (!board->Info().hub) return Fail(kExitRefused, "only the hub keeps the node list");
  if (node < 2 || node > kMaxNode) {
    return Fail(kExitRefused,
                "a member's node is 2 to " + std::to_string(kMaxNode) + " (the hub is 1)");
  }
  NodeInfo info;
  info.node = node;
  const std::optional<FtnAddress> parsed = ParseFtnAddress(address);
  if (!parsed)
    return Fail(kExitRefused, "\"" + address + "\" is not an FTN address (zone:net/node@domain)");
  info.address = FormatFtnAddress(*parsed);
  std::string error;
  if (!ToCp437(bbs, kMaxBbsNameLength, "the board's name", info.bbs, error)) {
    return Fail(kExitRefused, error);
  }
  const std::optional<PublicKey> key = ParseKeyText(key_text);
  if (!key)
    return Fail(kExitRefused, "the key must be the 64 hex digits the member's sysop was shown");
  info.key = *key;
  SecretKey secret{};
  if (int code = ReadKey(secret); code != kExitOk) return code;
  // An empty string means success. A busy database has its own exit code because the same command
  // can simply be run again; other failures count as a refusal.
  if (std::string failed = board->AddNode(info, secret, Now()); !failed.empty()) {
    return Fail(board->busy() ? kExitBusy : kExitRefused, failed);
  }
  Log("node add: node " + std::to_string(node) + " (" + info.address + ")");
  out_ << "Node " << node << " (" << Cp437GlyphsToUtf8(info.bbs) << ", " << info.address
       << ") is in the league; its welcome and the new node list go with the next scan.\n";
  return kExitOk;
}

int League::NodeRemove(uint16_t node) {
  std::unique_ptr<RunLock> lock;
  if (int code = TakeRunLock(lock); code != kExitOk) return code;
  std::unique_ptr<Board> board;
  if (int code = OpenBoard(board); code != kExitOk) return code;
  SecretKey secret{};
  if (int code = ReadKey(secret); code != kExitOk) return code;
  // Board needs the secret key as well as the node number, so a removal fails on a board whose key
  // cannot be read, even though nothing is mailed until the next scan.
  if (std::string failed = board->RemoveNode(node, secret, Now()); !failed.empty()) {
    return Fail(board->busy() ? kExitBusy : kExitRefused, failed);
  }
  Log("node remove: node " + std::to_string(node));
  out_ << "Node " << node << " left the league; the new node list goes with the next scan.\n";
  return kExitOk;
}

// ---- Mail

void League::WriteBulletin() {
  // A failure here does not change the caller's exit code, since by now the mail is done and the
  // bulletin can be built again. The standings are read afresh, so changes made to the game by
  // settling earlier in the run are included.
  LeagueTable table;
  std::string error;
  if (ReadLeagueTable(dir_, OwnStandings(), table, error) != TableRead::kRead) {
    Log("bulletin: not written: " + error);
    return;
  }
  const std::string text = BuildLeagueBulletin(table);
  if (!WriteFileAtomically(dir_ / kLeagueBulletinFile, {text.begin(), text.end()}, error)) {
    Log("bulletin: " + error);
    err_ << "pewleague: " << error << "\n";
  }
}

// The order matters: the game is settled first so that its waiting entries go with this scan, the
// standings are read after that, and Board then makes and picks the packets. Failure at one peer
// does not hold up the others.
int League::Scan() {
  std::unique_ptr<RunLock> lock;
  if (int code = TakeRunLock(lock); code != kExitOk) return code;
  std::unique_ptr<Board> board;
  if (int code = OpenBoard(board); code != kExitOk) return code;
  SecretKey key{};
  if (int code = ReadKey(key); code != kExitOk) return code;
  const Moment moment = Now();
  // What the game's programs left for the league goes with this scan.
  const int settled = SettleGame(*board, moment);
  // Read before the board's own scan, which may begin a new league day. The settings used below do
  // not depend on that, but the log line about the day asks for Info again.
  const LeagueInfo info = board->Info();
  std::string game_error;
  // An unreadable game leaves this empty and does not stop the scan: acknowledgements and resends
  // still go, and the error is reported at the very end.
  const std::optional<Standings> own = OwnStandings(&game_error);
  ScanReport report = board->Scan(own, key, moment);
  if (!report.ok) return Fail(report.busy ? kExitBusy : kExitIo, report.error);
  if (report.newDay) Log("scan: league day " + std::to_string(board->Info().leagueDay) + " begins");
  if (report.madeSequence != 0) {
    Log("scan: made packet " + std::to_string(report.madeSequence) + " of this board");
  }
  if (!report.welcomed) Log("scan: waiting for the hub's welcome; nothing to send yet");

  std::map<uint16_t, std::string> addresses;
  for (const NodeInfo& n : board->Nodes()) addresses[n.node] = n.address;
  // Set after the node list, so the hub's address from the setup wins over a listed one. It is
  // also there for a member that has no node list yet.
  addresses[kHubNode] = info.hubAddress;
  const std::optional<FtnAddress> self = ParseFtnAddress(info.selfAddress);
  OutboundOptions outbound;
  outbound.outbound = info.outbound;
  // Zone 0 is used when this board's own address cannot be parsed.
  outbound.defaultZone = self ? self->zone : 0;
  outbound.spool = dir_ / kSpoolFolder;
  outbound.busyWait = options_.busyWait;

  int status = kExitOk;
  // Grouped so that each peer gets one call to Attach with all its packets. The pointers lead into
  // report.outgoing, which must not grow or be moved before the packets have been recorded below.
  std::map<uint16_t, std::vector<const Outgoing*>> by_peer;
  for (const Outgoing& o : report.outgoing) by_peer[o.peer].push_back(&o);
  // What went is recorded in one transaction after all the peers.
  std::vector<std::pair<const Outgoing*, std::string>> written;
  for (const auto& [peer, packets] : by_peer) {
    const std::optional<FtnAddress> to = ParseFtnAddress(addresses[peer]);
    if (!to) {
      Log("scan: node " + std::to_string(peer) + " has no usable address");
      // The exit code tells of the last peer that failed: a busy peer followed by one with no
      // usable address ends as kExitIo. The packets for a skipped peer are not recorded as sent,
      // so they stay due.
      status = kExitIo;
      continue;
    }
    std::vector<Attachment> attachments;
    for (const Outgoing* o : packets) {
      // attachments is filled in the order of packets, so index i means the same packet in both.
      // The loop after Attach relies on this to pair each packet with its file name.
      attachments.push_back({o->bytes, o->freshName, o->previousName, {}});
    }
    const AttachResult attached = Attach(outbound, *to, attachments);
    if (!attached.ok) {
      Log("scan: to node " + std::to_string(peer) + ": " + attached.error +
          "; tried again at the next scan");
      err_ << "pewleague: " << attached.error << "\n";
      status = attached.busy ? kExitBusy : kExitIo;
      continue;
    }
    int sequenced = 0;
    int resent = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
      written.emplace_back(packets[i], attachments[i].name);
      // Sequence 0 marks an acknowledgement, which is not numbered. With sequences 5, 6 and 0,
      // where 5 goes out again, the log says 2 packets (1 sent again), 1 acknowledgement.
      if (packets[i]->sequence != 0) ++sequenced;
      if (packets[i]->resend) ++resent;
    }
    Log("scan: to node " + std::to_string(peer) + " (" + addresses[peer] + "): " +
        std::to_string(sequenced) + " packets (" + std::to_string(resent) + " sent again), " +
        std::to_string(packets.size() - static_cast<std::size_t>(sequenced)) + " acknowledgement");
  }
  if (!written.empty()) {
    board->db().Begin();
    for (const auto& [packet, name] : written) (void)board->Sent(*packet, name, moment);
    if (!board->db().Commit()) {
      // The copies went; unrecorded, they go again at the next scan.
      err_ << "pewleague: " << board->db().error() << "\n";
      status = kExitIo;
    }
  }
  // The bulletin is rebuilt when the standings or the league day have changed, and left alone
  // otherwise.
  if (report.standingsChanged || report.newDay) WriteBulletin();
  // A mail failure takes precedence; trouble with the game's files shows in the exit code only
  // when the mail went well.
  if (status == kExitOk) status = settled;
  if (!own) {
    Log("scan: the game could not be read: " + game_error);
    return Fail(kExitNoLeague, "the game could not be read (" + game_error +
                                   "); acknowledgements and resends went, the standings did not");
  }
  return status;
}

// Needs no secret key. Board judges a batch and stores the outcome first; the files are touched
// after that, so a failed batch leaves its packets in the inbound for the next toss.
int League::Toss() {
  std::unique_ptr<RunLock> lock;
  if (int code = TakeRunLock(lock); code != kExitOk) return code;
  std::unique_ptr<Board> board;
  if (int code = OpenBoard(board); code != kExitOk) return code;
  const LeagueInfo info = board->Info();
  const std::filesystem::path inbound = info.inbound;
  if (!IsFolder(inbound.string())) {
    return Fail(kExitIo, "the inbound " + inbound.string() + " cannot be read");
  }
  const Moment moment = Now();
  // One stamp serves the whole run, so the files it sets aside can be told apart from those of
  // other runs.
  const std::string stamp = Stamp(moment.now);
  const std::filesystem::path aside = dir_ / kAsideFolder;
  int status = kExitOk;
  // A bounded batch per transaction; a long backlog takes several.
  constexpr std::size_t kBatch = 2000;
  // The folder is listed once. Mail that comes in during the run waits for the next toss.
  std::vector<std::string> names = ListInbound(inbound);
  bool standings_changed = false;
  // With 4500 files the batches start at 0, 2000 and 4000, and the last holds 500. An empty
  // inbound skips the loop, but the game is still settled below.
  for (std::size_t first = 0; first < names.size(); first += kBatch) {
    std::vector<Arrival> arrivals;
    for (std::size_t i = first; i < names.size() && i < first + kBatch; ++i) {
      const std::filesystem::path path = inbound / names[i];
      InboundRead read = ReadInboundFile(path, kMaxPacketSize);
      // Another program may take a file between the listing and the read; that is no error.
      // Skipped files mean that arrivals can be shorter than the batch, so the results below are
      // matched to arrivals and not to names.
      if (read.vanished) continue;
      if (!read.bytes) {
        std::string error;
        // The file could not be read, so there are no bytes to hand over. An empty name in return
        // means that the move failed and the file is still in the inbound; the reason is then in
        // error.
        const std::string kept = MoveAside(path, aside, stamp, std::nullopt, error);
        board->RecordAside(names[i], kept, read.problem, moment);
        Log("toss: " + names[i] + ": set aside: " + read.problem +
            (kept.empty() ? "; left in the inbound: " + error : ""));
        continue;
      }
      arrivals.push_back({names[i], std::move(*read.bytes)});
    }
    const TossReport report = board->Toss(arrivals, moment);
    if (!report.ok) {
      return Fail(report.busy ? kExitBusy : kExitIo, report.error + "; the inbound is untouched");
    }
    standings_changed = standings_changed || report.standingsChanged;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
      // Board gives one result for each arrival, in the same order.
      const TossResult& r = report.results[i];
      const std::filesystem::path path = inbound / arrivals[i].name;
      const std::string what =
          arrivals[i].name + (r.origin != 0 ? " (node " + std::to_string(r.origin) + ", sequence " +
                                                  std::to_string(r.sequence) + ")"
                                            : "");
      if (r.fate == Fate::kAside) {
        std::string error;
        // Here the bytes that were judged go along with the path. Board has already recorded the
        // file as set aside, so only the name it was kept under is added afterwards.
        const std::string kept = MoveAside(path, aside, stamp, arrivals[i].bytes, error);
        if (!kept.empty()) board->NoteKeptAs(arrivals[i].name, kept);
        Log("toss: " + what + ": set aside: " + r.reason +
            (kept.empty() ? "; left in the inbound: " + error : ""));
        if (kept.empty()) status = kExitIo;
        continue;
      }
      // ENOENT is accepted because the aim is that the file be gone. Other failures leave it in
      // the inbound, where the next toss meets it again.
      if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        Log("toss: " + what + " cannot be removed: " + std::strerror(errno));
        status = kExitIo;
      }
      if (r.fate == Fate::kApplied) {
        std::string applied;
        // One arrival can apply several packets, since filling a gap frees those held behind it.
        // If sequence 7 of node 3 arrives while 8 is held, the log says applied 3/7, 3/8.
        for (const Applied& a : r.applied) {
          applied += (applied.empty() ? "" : ", ") + std::to_string(a.origin) + "/" +
                     std::to_string(a.sequence);
        }
        Log("toss: " + what + ": applied " + applied);
      } else if (r.fate == Fate::kHeld) {
        Log("toss: " + what + ": held, " + r.reason);
      } else {
        Log("toss: " + what + ": acknowledgements taken");
      }
    }
  }
  // What arrived for the game's files is applied now.
  const int settled = SettleGame(*board, moment);
  if (status == kExitOk) status = settled;
  if (standings_changed) WriteBulletin();
  return status;
}

// Expects a Board opened for writing under the run lock, as Scan, Toss and Reset have it. What was
// done is logged before the outcome is looked at, so work finished before a failure is still on
// record. A game that waits for its players to leave is not a failure.
int League::SettleGame(Board& board, const Moment& moment) {
  GameStore store(dir_, options_.store);
  Dice dice(options_.seed);
  const SettleReport report = Settle(board, store, dice, moment, options_.step);
  for (const std::string& line : report.log) Log("game: " + line);
  if (!report.resetWaitsFor.empty()) {
    std::string who;
    for (const std::string& visit : report.resetWaitsFor) who += (who.empty() ? "" : ", ") + visit;
    Log("game: the league's new game waits until nobody plays (now: " + who + ")");
  }
  if (report.ok) return kExitOk;
  Log("game: " + report.error + "; tried again at the next run");
  err_ << "pewleague: the game's files: " << report.error << "\n";
  return report.busy ? kExitBusy : kExitIo;
}

// Records a new league game on the hub and tries at once to start this board's own game anew. The
// other boards hear of it with the next scan.
int League::Reset() {
  std::unique_ptr<RunLock> lock;
  if (int code = TakeRunLock(lock); code != kExitOk) return code;
  std::unique_ptr<Board> board;
  if (int code = OpenBoard(board); code != kExitOk) return code;
  if (!board->Info().hub) return Fail(kExitRefused, "only the hub starts a new league game");
  SecretKey key{};
  if (int code = ReadKey(key); code != kExitOk) return code;
  const Moment moment = Now();
  std::string error;
  // Game id 0 is the sign of failure, so it cannot be the id of a real game.
  const uint64_t game = board->StartNewGame(key, moment, error);
  if (game == 0) return Fail(board->busy() ? kExitBusy : kExitIo, error);
  char id[24];
  std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(game));
  Log(std::string("reset: the league's new game ") + id + " begins");
  const int settled = SettleGame(*board, moment);
  // Asked after settling: a reset that is still due means that the game's files could not be
  // started anew yet, and the message to the sysop depends on it.
  const bool waits = board->Info().resetDue != 0;
  WriteBulletin();
  out_ << "The league's new game " << id << " goes to every board with the next scan; each starts "
       << "its game anew\nas soon as nobody plays there. This board's game "
       << (waits ? "starts anew once the callers playing now have left (at a scan or toss).\n"
                 : "has started anew.\n");
  return settled;
}

// ---- Looking

int League::Status(bool json) {
  // No run lock is taken and the database is opened read-only, so the status can be looked at
  // while a scan or toss is at work. Text and JSON are built side by side from the same rows, and
  // the choice between them is made at the end. Problems are gathered on the way and printed last.
  struct stat st {};
  if (lstat((dir_ / kDatabaseFile).c_str(), &st) != 0) {
    return Fail(kExitNoLeague, "no league in " + dir_.string() +
                                   " (pewleague create starts one, pewleague join joins one)");
  }
  Board board(dir_ / kDatabaseFile, /*read_only=*/true);
  if (!board.ok()) return Fail(board.busy() ? kExitBusy : kExitNoLeague, board.error());
  Sqlite& db = board.db();
  const LeagueInfo info = board.Info();
  const std::vector<NodeInfo> nodes = board.Nodes();
  const Moment moment = Now();

  std::vector<std::string> problems;
  const KeyResult key = ReadKeyFile(dir_ / kKeyFile);
  // An unusable key is listed as a problem and does not end the command, since the rest of the
  // status helps to find the cause.
  if (!key.key) {
    problems.push_back("this board's key cannot be used: " + key.error);
  } else if (PublicKeyOf(*key.key) != info.selfKey) {
    problems.emplace_back("pewleague.key is not the key this board joined with");
  }
  // A board not yet welcomed is not looked up in the node list, because the list comes from the
  // hub only after the welcome. The hub itself is not looked up either.
  if (!info.welcomed()) {
    problems.push_back("not yet welcomed: the hub's sysop must run pewleague node add " +
                       std::to_string(info.selfNode) + " with this board's public key " +
                       KeyText(info.selfKey) + "; the welcome then arrives by mail");
  } else if (!info.hub) {
    bool listed = false;
    for (const NodeInfo& n : nodes) {
      if (n.node != info.selfNode) continue;
      listed = true;
      if (n.key != info.selfKey) {
        problems.push_back(
            "the league's node list has another public key for this board: "
            "the others set its packets aside; give the hub's sysop " +
            KeyText(info.selfKey));
      }
    }
    if (!listed)
      problems.emplace_back("this board is not in the league's node list (removed by the hub?)");
  }

  nlohmann::json jnodes = nlohmann::json::array();
  std::ostringstream text;
  text << "League " << info.league << " (" << Cp437GlyphsToUtf8(info.name) << "), league day "
       << info.leagueDay << ", game " << std::hex << info.gameId << std::dec << "\n";
  text << "This board: node " << info.selfNode << " at " << info.selfAddress << ", "
       << (info.hub ? "the hub" : "a member; the hub is " + info.hubAddress) << "\n";
  text << "Outbound " << info.outbound << ", inbound " << info.inbound << "; a packet is sent "
       << "again after " << info.resendAfter << " scans without an acknowledgement ("
       << info.scanCount << " scans so far)\n\n";
  text << "Node  Board                 Address                Last packet seen\n";
  for (const NodeInfo& n : nodes) {
    // Names are turned into UTF-8 before they go into the JSON, because dump throws on a string
    // that is not valid UTF-8.
    nlohmann::json jn = {{"node", n.node},
                         {"bbs", Cp437GlyphsToUtf8(n.bbs)},
                         {"address", n.address},
                         {"self", n.node == info.selfNode}};
    std::string seen = n.node == info.selfNode ? "(this board)" : "never";
    Statement q(db, "SELECT last_at, last_day, last_sequence, packets FROM seen WHERE node = ?");
    q.Bind(n.node);
    // No row means that nothing has been seen from this node: the text keeps its default and
    // lastSeen becomes null. The other three fields are then left out.
    if (q.Step()) {
      seen = LocalTime(q.Int(0)) + ", league day " + std::to_string(q.Int(1));
      jn["lastSeen"] = q.Int(0);
      jn["lastSeenLeagueDay"] = q.Int(1);
      jn["lastSequence"] = q.Int(2);
      jn["packetsSeen"] = q.Int(3);
    } else {
      jn["lastSeen"] = nullptr;
    }
    Statement r(db, "SELECT sequence FROM received WHERE origin = ?");
    r.Bind(n.node);
    jn["received"] = r.Step() ? r.Int(0) : 0;
    std::string name = Cp437GlyphsToUtf8(n.bbs);
    // The subtraction is unsigned and would wrap to a huge count for a number of five digits, so
    // padding is added only below 1000. Node 7 gets three blanks, node 1000 none.
    text << (n.node < 1000 ? std::string(4 - std::to_string(n.node).size(), ' ') : "") << n.node
         << "  " << name << std::string(name.size() < 20 ? 20 - name.size() : 0, ' ') << "  "
         << n.address << std::string(n.address.size() < 21 ? 21 - n.address.size() : 0, ' ') << "  "
         << seen << "\n";
    jnodes.push_back(std::move(jn));
  }

  nlohmann::json waiting = nlohmann::json::array();
  {
    text << "\nWaiting for an acknowledgement:";
    // One row for each peer. max(last_sent_at) is NULL only when none of its packets has been
    // sent, and the last column adds up a 1 for each packet that no scan has written out yet.
    Statement q(db,
                "SELECT peer, count(*), min(sequence), max(sequence), min(queued_at), "
                "max(sends), max(last_sent_at), sum(last_sent_scan IS NULL) FROM outbox "
                "GROUP BY peer ORDER BY peer");
    bool any = false;
    while (q.Step()) {
      any = true;
      const int64_t peer = q.Int(0);
      text << "\n  to node " << peer << ": " << q.Int(1) << " packets since " << LocalTime(q.Int(4))
           << ", sent up to " << q.Int(5) << " times"
           << (q.IsNull(6) ? "" : ", last " + LocalTime(q.Int(6)));
      if (q.Int(7) > 0) text << " (" << q.Int(7) << " not yet written to the outbound)";
      waiting.push_back(
          {{"peer", peer},
           {"packets", q.Int(1)},
           {"oldestQueued", q.Int(4)},
           {"mostSends", q.Int(5)},
           {"lastSent", q.IsNull(6) ? nlohmann::json(nullptr) : nlohmann::json(q.Int(6))},
           {"unsent", q.Int(7)}});
      // Both conditions must hold: some packet went at least twice and the oldest has waited more
      // than 86400 seconds, which is a day. A packet sent once and waiting three days raises
      // nothing; one queued 25 hours ago and sent twice does.
      if (q.Int(5) >= 2 && moment.now - q.Int(4) > 86400) {
        problems.push_back("node " + std::to_string(peer) + " has acknowledged nothing since " +
                           LocalTime(q.Int(4)) + ": is it down, or does its mailer not poll?");
      }
    }
    text << (any ? "\n" : " nothing\n");
  }

  nlohmann::json held = nlohmann::json::array();
  {
    // received holds the last sequence taken in order, so the missing packet is the one after it.
    // With 7 received and 9 and 10 held, the line says 2 packets from sequence 9 on, waiting for
    // 8. A node without a received row counts as 0 and waits for 1.
    Statement q(db,
                "SELECT h.origin, count(*), min(h.sequence), coalesce(r.sequence, 0), "
                "min(h.arrived_at) FROM held h LEFT JOIN received r ON r.origin = h.origin "
                "GROUP BY h.origin ORDER BY h.origin");
    bool any = false;
    while (q.Step()) {
      if (!any) text << "Held until a gap fills:\n";
      any = true;
      text << "  from node " << q.Int(0) << ": " << q.Int(1) << " packets from sequence "
           << q.Int(2) << " on, waiting for " << q.Int(3) + 1 << " (since " << LocalTime(q.Int(4))
           << ")\n";
      held.push_back({{"origin", q.Int(0)},
                      {"packets", q.Int(1)},
                      {"first", q.Int(2)},
                      {"waitingFor", q.Int(3) + 1},
                      {"since", q.Int(4)}});
    }
  }

  nlohmann::json aside = nlohmann::json::array();
  int64_t aside_count = 0;
  {
    // Counted separately because the list below stops at the newest 20, while the heading and
    // asideCount give the full number.
    Statement c(db, "SELECT count(*) FROM aside");
    if (c.Step()) aside_count = c.Int(0);
    Statement q(db,
                "SELECT at, file, kept_as, reason, origin, sequence FROM aside "
                "ORDER BY id DESC LIMIT 20");
    if (aside_count > 0) {
      text << "Set aside (" << aside_count << (aside_count > 20 ? ", the last 20" : "")
           << ", kept in " << (dir_ / kAsideFolder).string() << "):\n";
    }
    while (q.Step()) {
      text << "  " << LocalTime(q.Int(0)) << "  " << q.Text(1);
      // Origin and sequence are NULL when the file did not tell them, and the text then leaves
      // them out.
      if (!q.IsNull(4)) text << " (node " << q.Int(4) << ", sequence " << q.Int(5) << ")";
      text << ": " << q.Text(3) << (q.IsNull(2) ? "" : " [" + q.Text(2) + "]") << "\n";
      aside.push_back(
          {{"at", q.Int(0)},
           {"file", q.Text(1)},
           {"keptAs", q.IsNull(2) ? nlohmann::json(nullptr) : nlohmann::json(q.Text(2))},
           {"reason", q.Text(3)},
           {"origin", q.IsNull(4) ? nlohmann::json(nullptr) : nlohmann::json(q.Int(4))},
           {"sequence", q.IsNull(5) ? nlohmann::json(nullptr) : nlohmann::json(q.Int(5))}});
    }
  }
  // Play between boards: the league's game, the orders, fair play.
  nlohmann::json play;
  {
    char game[24];
    if (info.resetDue != 0) {
      std::snprintf(game, sizeof game, "%016llx", static_cast<unsigned long long>(info.resetDue));
      text << "The league's new game " << game << " waits for this board's files: they start "
           << "anew at the first scan or toss\nthat finds nobody playing; callers are told to call "
           << "back meanwhile.\n";
    }
    play["resetDue"] = info.resetDue != 0;
    play["winner"] = nullptr;
    if (const std::optional<LeagueWinner> w = board.CurrentWinner()) {
      text << "The league's winner: " << Cp437GlyphsToUtf8(w->winner.handle) << " of "
           << Cp437GlyphsToUtf8(w->winner.bbs) << " (node " << w->winner.node
           << "), claimed on league day " << w->winner.claimDay << "\n";
      play["winner"] = {{"node", w->winner.node},
                        {"slot", w->winner.slot},
                        {"handle", Cp437GlyphsToUtf8(w->winner.handle)},
                        {"board", Cp437GlyphsToUtf8(w->winner.bbs)},
                        {"claimDay", w->winner.claimDay},
                        {"at", w->at}};
    }
    nlohmann::json claims = nlohmann::json::array();
    // An earlier league day wins, and among claims of the same day the lower id.
    Statement q(db,
                "SELECT node, slot, handle, league_day, at FROM claims ORDER BY league_day, id");
    bool any = false;
    while (q.Step()) {
      if (!any) text << "Claims of the win, in the order they count:\n";
      any = true;
      const std::string handle = Cp437GlyphsToUtf8(AsString(q.Blob(2)));
      // Claims from the running league day are still open, because another may yet arrive for it.
      // On league day 12 a claim of day 12 gets the remark and one of day 11 does not.
      text << "  node " << q.Int(0) << ": " << handle << ", league day " << q.Int(3) << ", arrived "
           << LocalTime(q.Int(4))
           << (q.Int(3) >= info.leagueDay ? " (decided once the day is over)" : "") << "\n";
      claims.push_back({{"node", q.Int(0)},
                        {"slot", q.Int(1)},
                        {"handle", handle},
                        {"leagueDay", q.Int(3)},
                        {"arrived", q.Int(4)}});
    }
    play["claims"] = claims;
    int64_t waiting_results = 0, oldest = 0, effects = 0;
    {
      Statement w(db,
                  "SELECT count(*), min(made_at) FROM orders WHERE kind = 1 AND outcome IS NULL");
      if (w.Step()) {
        waiting_results = w.Int(0);
        // min() over no rows is NULL, which becomes 0; the text then leaves the whole line out, so
        // the 0 is not shown as a date.
        oldest = w.IsNull(1) ? 0 : w.Int(1);
      }
      Statement e(db, "SELECT count(*) FROM effects WHERE settled_at IS NULL");
      if (e.Step()) effects = e.Int(0);
    }
    const std::optional<Box> box = PeekBox(dir_);
    // What the game's programs left for the league; the marks of what was
    // applied go by themselves at the next settling.
    const auto in_box =
        box ? std::count_if(box->entries.begin(), box->entries.end(),
                            [](const BoxEntry& e) { return e.kind == BoxEntry::Kind::kOutgoing; })
            : 0;
    if (waiting_results > 0) {
      text << "Sabotage sent by this board's callers waiting for its result: " << waiting_results
           << ", the oldest since " << LocalTime(oldest) << "\n";
    }
    if (effects > 0) text << "Arrived for this board's game, not yet applied: " << effects << "\n";
    if (in_box > 0)
      text << "Entries in the league box (pewq.lbx) for the next scan: " << in_box << "\n";
    play["awaitingResult"] = waiting_results;
    play["notYetApplied"] = effects;
    play["inBox"] = in_box;

    nlohmann::json marks = nlohmann::json::array();
    const std::vector<FairPlayMark> found = board.Marks(20);
    // Counts all the marks without a reported edit, not just the 20 fetched above. With 25 of them
    // the list shows 20 and the problem line says 25.
    int64_t unexplained = 0;
    {
      Statement c(db, "SELECT count(*) FROM marks WHERE edited = 0");
      if (c.Step()) unexplained = c.Int(0);
    }
    if (!found.empty())
      text << "Fair play: jumps beyond what a league day can bring (the last 20):\n";
    for (const FairPlayMark& m : found) {
      const std::string handle = Cp437GlyphsToUtf8(m.handle);
      // int{} makes the slot print as a number; a stream would write a one-byte integer as a
      // character.
      text << "  day " << m.leagueDay << ", node " << m.node << " slot " << int{m.slot} << " "
           << handle << ": " << m.field << " " << WholeDollars(m.before) << " -> "
           << WholeDollars(m.after) << " in " << m.days << " league days (at most "
           << WholeDollars(m.bound) << ")" << (m.edited ? "; its sysop reported an edit" : "")
           << "\n";
      marks.push_back({{"node", m.node},
                       {"slot", m.slot},
                       {"handle", handle},
                       {"field", m.field},
                       {"before", m.before},
                       {"after", m.after},
                       {"days", m.days},
                       {"bound", m.bound},
                       {"leagueDay", m.leagueDay},
                       {"at", m.at},
                       {"edited", m.edited}});
    }
    play["marks"] = marks;
    if (unexplained > 0) {
      problems.push_back(std::to_string(unexplained) +
                         " jumps in the standings beyond what a league day can bring, without a "
                         "sysop's edit reported (see Fair play)");
    }
    nlohmann::json edits = nlohmann::json::array();
    Statement e(db,
                "SELECT node, slot, handle, change, league_day, at FROM edits "
                "ORDER BY id DESC LIMIT 10");
    // The flag was used for the claims above and must be cleared, or the heading would be missing
    // whenever there were claims.
    any = false;
    while (e.Step()) {
      if (!any) text << "Sysops' edits of players reported (the last 10):\n";
      any = true;
      const std::string handle = Cp437GlyphsToUtf8(AsString(e.Blob(2)));
      const std::string change = Cp437GlyphsToUtf8(AsString(e.Blob(3)));
      text << "  day " << e.Int(4) << ", node " << e.Int(0) << " slot " << e.Int(1) << " " << handle
           << ": " << change << "\n";
      edits.push_back({{"node", e.Int(0)},
                       {"slot", e.Int(1)},
                       {"handle", handle},
                       {"change", change},
                       {"leagueDay", e.Int(4)},
                       {"at", e.Int(5)}});
    }
    play["edits"] = edits;
  }
  if (!problems.empty()) {
    text << "Problems:\n";
    for (const std::string& p : problems) text << "  - " << p << "\n";
  } else {
    text << "No problems seen.\n";
  }
  // The queries above treat a failed step like the end of the rows, so a database error is caught
  // here once, before anything is printed. A partial status therefore does not go out.
  if (!db.ok()) return Fail(kExitNoLeague, db.error());

  if (json) {
    char game[24];
    // The id is a string of 16 hex digits, so 42 becomes 000000000000002a. As a JSON number it
    // could lose digits, since many readers hold numbers as doubles, which are exact only up to
    // 2^53.
    std::snprintf(game, sizeof game, "%016llx", static_cast<unsigned long long>(info.gameId));
    const nlohmann::json doc = {{"league", info.league},
                                {"name", Cp437GlyphsToUtf8(info.name)},
                                {"gameId", game},
                                {"leagueDay", info.leagueDay},
                                {"node", info.selfNode},
                                {"hub", info.hub},
                                {"address", info.selfAddress},
                                {"hubAddress", info.hubAddress},
                                {"welcomed", info.welcomed()},
                                {"publicKey", KeyText(info.selfKey)},
                                {"outbound", info.outbound},
                                {"inbound", info.inbound},
                                {"resendAfter", info.resendAfter},
                                {"scans", info.scanCount},
                                {"nodes", jnodes},
                                {"waiting", waiting},
                                {"held", held},
                                {"asideCount", aside_count},
                                {"aside", aside},
                                {"play", play},
                                {"problems", problems}};
    out_ << doc.dump(2) << "\n";
  } else {
    out_ << text.str();
  }
  return kExitOk;
}

// Builds one table and renders it in the format asked for, so the three formats show the same
// standings. A game that cannot be read does not stop it here; the table is then asked for without
// this board's own fresh standings.
int League::ShowStandings(StandingsFormat format) {
  LeagueTable table;
  std::string error;
  const TableRead read = ReadLeagueTable(dir_, OwnStandings(), table, error);
  // Both failures give the same exit code, but a missing league gets the hint on how to start one
  // and a failed read gets the reason.
  if (read == TableRead::kNoLeague) {
    return Fail(kExitNoLeague, "no league in " + dir_.string() +
                                   " (pewleague create starts one, pewleague join joins one)");
  }
  if (read == TableRead::kFailed) return Fail(kExitNoLeague, error);
  switch (format) {
    case StandingsFormat::kText:
      out_ << StandingsText(table);
      break;
    case StandingsFormat::kJson:
      out_ << StandingsJson(table).dump(2) << "\n";
      break;
    case StandingsFormat::kHtml:
      out_ << StandingsHtml(table);
      break;
  }
  return kExitOk;
}

int League::Show(const std::filesystem::path& file, bool json) {
  // Not ours to trust: read as the inbound is read.
  InboundRead read = ReadInboundFile(file, kMaxPacketSize);
  if (!read.bytes) {
    return Fail(kExitIo, file.string() + ": " + (read.vanished ? "no such file" : read.problem));
  }
  std::optional<PublicKey> key;
  // Decoded here just to learn the origin, which decides whose public key the signature is checked
  // with. ShowPacket then works on the raw bytes again with that key.
  const DecodedPacket decoded = DecodePacket(*read.bytes);
  // Outside a league, or when the database cannot be opened, key stays empty and the packet is
  // shown all the same.
  if (decoded.packet && HasLeague(dir_)) {
    Board board(dir_ / kDatabaseFile, /*read_only=*/true);
    if (board.ok()) {
      for (const NodeInfo& n : board.Nodes()) {
        if (n.node == decoded.packet->header.origin) key = n.key;
      }
      // Comes after the node list, so for this board's own packets the key it joined with is used,
      // even if the list has another or does not name this board.
      if (board.Info().selfNode == decoded.packet->header.origin) key = board.Info().selfKey;
    }
  }
  const ShownPacket shown = ShowPacket(*read.bytes, key);
  if (json) {
    out_ << shown.json << "\n";
  } else {
    out_ << shown.text;
  }
  // Tested after the output, so a packet that is damaged or wrongly signed is still shown and a
  // script can tell from the exit code.
  if (!shown.decoded || shown.signatureHolds == false) return kExitBadPacket;
  return kExitOk;
}

}  // namespace pewq::league
