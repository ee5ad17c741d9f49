// The league's files in a game folder, and the bounds every program that
// opens the league database keeps.
#pragma once

namespace pewq::league {

inline constexpr const char* kDatabaseFile = "pewleague.db";
inline constexpr const char* kKeyFile = "pewleague.key";
inline constexpr const char* kLogFile = "pewleague.log";
inline constexpr const char* kLeagueBulletinFile = "Pewl.blt";
// Packets waiting for the mailer, and those set aside, in the game folder.
inline constexpr const char* kSpoolFolder = "league/spool";
inline constexpr const char* kAsideFolder = "league/aside";
// Serialises toss and scan of one board.
inline constexpr const char* kRunLockFile = "league/pewleague.lck";
// How long a program waits for another's hold on the league database.
inline constexpr int kBusyMs = 5000;

}  // namespace pewq::league
