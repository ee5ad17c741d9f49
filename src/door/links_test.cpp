/*
 * Plays the caller against the door's links: a test writes raw bytes to the far end of a socket
 * pair, pipe or pseudo-terminal and checks what the link decodes, or sends through the link and
 * checks the bytes that come out. A telnet link writes its option offers as soon as it is made, so
 * tests that compare later output read those first. Hang-ups come from closing the far end,
 * stalling it or raising SIGHUP, the last in a child process. The remaining tests cover how the
 * line is chosen from the configuration and what the run log records about it.
 */
#include "door/links.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace pewq {
namespace {

using namespace std::string_literals;

// Both ends of a connected Unix socket; the test plays the caller on peer.
struct SocketPair {
  // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor cannot
  // use it. Tests declare the pair before the link, so the link is destroyed first, while both
  // descriptors are still open.
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~SocketPair() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  int door() const { return fds[0]; }
  int peer() const { return fds[1]; }
  void ClosePeer() {
    close(fds[1]);
    // Marks the end as closed, so the destructor does not close a number that may by then belong
    // to another descriptor.
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

// Expects one write to take everything. The ASSERT only leaves this helper, so the calling test
// runs on after a failure.
void WriteAll(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// What the peer can read within a short wait (the link writes before Send
// returns, so nothing is in flight).
std::string ReadAvailable(int fd) {
  std::string out;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  // Each round allows 50 ms of silence, so the usual exit is a timeout after the last byte, and an
  // empty result means nothing was sent.
  while (poll(&p, 1, 50) > 0) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // A closed far end keeps poll ready for ever with read giving 0; without this break the loop
    // would not end.
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// Everything the link has decoded, waiting for input for up to a second.
std::string ReceiveAll(CallerLink& link) {
  std::string out;
  // WaitReadable also moves bytes from the line into the link's buffer. ByteAvailable looks only
  // at that buffer, so without this call the loop would find nothing.
  link.WaitReadable(1000);
  while (link.ByteAvailable()) {
    out.push_back(static_cast<char>(link.Receive()));
    // When the buffer runs dry, 50 ms more are allowed for input that arrives in a later read; a
    // longer gap ends the result.
    if (!link.ByteAvailable()) link.WaitReadable(50);
  }
  return out;
}

// The s suffix covers the joined literals and keeps their NUL bytes: all 15 are compared, where a
// plain C string would end after 11, at the first \x00.
const std::string kDoorNegotiation =
    "\xff\xfb\x01"    // WILL ECHO
    "\xff\xfb\x03"    // WILL SGA
    "\xff\xfd\x03"    // DO SGA
    "\xff\xfb\x00"    // WILL BINARY
    "\xff\xfd\x00"s;  // DO BINARY

TEST(TelnetLink, OffersTheOptionsADoorNeeds) {
  SocketPair pair;
  auto link = MakeStreamLink(pair.door(), pair.door(), true);
  EXPECT_EQ(ReadAvailable(pair.peer()), kDoorNegotiation);
}

// The expected text follows the input piece by piece: A and B survive while the command and the
// sub-negotiation around them vanish, CR NUL and CR LF each become one CR, the doubled 0xFF
// becomes a single data byte, and NOP leaves no trace before z.
TEST(TelnetLink, InputLosesTelnetCommandsAndLineEndPadding) {
  SocketPair pair;
  auto link = MakeStreamLink(pair.door(), pair.door(), true);
  ReadAvailable(pair.peer());
  const std::string from_caller = "A\xff\xfd\x01"s  // DO ECHO: the answer we asked for
                                  + "B\xff\xfa\x18\x00xterm\xff\xf0"s  // a stray sub-negotiation
                                  + "\r\0"s                            // CR NUL
                                  + "x\r\n"                            // CR LF
                                  + "\xff\xff"                         // a 0xFF data byte
                                  + "\xff\xf1"                         // NOP
                                  + "z";
  WriteAll(pair.peer(), from_caller);
  EXPECT_EQ(ReceiveAll(*link), "AB\rx\r\xffz");
  EXPECT_TRUE(link->Carrier());
}

// A refusal mirrors the request: WILL is answered with DONT, DO with WONT. DO ECHO only confirms
// the link's own offer and gets no reply; if confirmations were answered, two ends could go on
// answering each other without end.
TEST(TelnetLink, RefusesOptionsItDoesNotKnowAndAcceptsItsOwn) {
  SocketPair pair;
  auto link = MakeStreamLink(pair.door(), pair.door(), true);
  // Takes the opening offers off the socket, so the comparison at the end sees only the replies.
  ReadAvailable(pair.peer());
  WriteAll(pair.peer(),
           "\xff\xfb\x18"    // WILL TTYPE
           "\xff\xfd\x1f"    // DO NAWS
           "\xff\xfd\x01"    // DO ECHO (agreed already)
           "\xff\xfb\x00");  // WILL BINARY (agreed already)
  // Run for its side effect: reading the input is what makes the link answer it. The commands
  // yield no keys, so the result is ignored.
  ReceiveAll(*link);
  EXPECT_EQ(ReadAvailable(pair.peer()), "\xff\xfe\x18\xff\xfc\x1f");  // DONT TTYPE, WONT NAWS
}

TEST(TelnetLink, SubnegotiationsOfOptionsNotAgreedAndOverlongOnesAreDropped) {
  struct Case {
    const char* name;
    std::string from_caller;
    std::string keys;
  };
  const std::string compress2 =
      "\xff\xfa\x56\xff\xf0"s;  // IAC SB COMPRESS2 IAC SE: compress from here
  // With its framing this is 20,006 bytes, so it has to be skipped over many bytes of input
  // without losing the "b" that follows.
  const std::string overlong = "\xff\xfa\x18\x00"s + std::string(20000, 'k') + "\xff\xf0";
  const Case cases[] = {
      {"compression never offered", "\xff\xfb\x56" + compress2 + "abc\r", "abc\r"},
      {"compression, split across reads",
       "\xff\xfa\x56\xff"
       "\xf0xyz",
       "xyz"},
      {"longer than any the door wants", "a" + overlong + "b", "ab"},
      {"a doubled IAC inside", "\xff\xfa\x18\x00x\xff\xffy\xff\xf0q"s, "q"},
      {"ended by another command", "\xff\xfa\x18\x00xterm\xff\xf1z"s, "z"},
      {"option 255 in a negotiation",
       "\xff\xfb\xff"
       "m",
       "m"},
  };
  for (const Case& c : cases) {
    SocketPair pair;
    auto link = MakeStreamLink(pair.door(), pair.door(), true);
    ReadAvailable(pair.peer());
    if (std::string(c.name) == "compression, split across reads") {
      // The cut falls between IAC and SE: ff fa 56 ff goes first, then f0 and "xyz". The decoder
      // has to remember both that it is inside a sub-negotiation and that an IAC is pending, or f0
      // would come out as a key.
      WriteAll(pair.peer(), c.from_caller.substr(0, 4));
      EXPECT_FALSE(link->WaitReadable(200));  // the first part is read and held back
      EXPECT_FALSE(link->ByteAvailable());
      WriteAll(pair.peer(), c.from_caller.substr(4));
    } else {
      // Written from a second thread, because a long case may not fit in the socket at once: the
      // write would then block until the link reads, which happens in the loop below.
      std::thread writer([&] { WriteAll(pair.peer(), c.from_caller); });
      std::string keys;
      for (;;) {
        while (link->ByteAvailable()) keys.push_back(static_cast<char>(link->Receive()));
        // Stops once enough keys have come, the carrier is lost, or five seconds bring nothing, so
        // a decoder that swallows too much fails the comparison instead of hanging the test.
        if (keys.size() >= c.keys.size() || !link->Carrier() || !link->WaitReadable(5000)) break;
      }
      writer.join();
      EXPECT_EQ(keys, c.keys) << c.name;
      EXPECT_TRUE(link->Carrier()) << c.name;
      continue;
    }
    EXPECT_EQ(ReceiveAll(*link), c.keys) << c.name;
    EXPECT_TRUE(link->Carrier()) << c.name;
  }
  // The offer itself is refused.
  SocketPair pair;
  auto link = MakeStreamLink(pair.door(), pair.door(), true);
  ReadAvailable(pair.peer());
  WriteAll(pair.peer(), "\xff\xfd\x56");  // DO COMPRESS2
  // The command is read and answered during this wait, yet the wait reports false, because a
  // command alone gives the door no key to read.
  EXPECT_FALSE(link->WaitReadable(200));
  EXPECT_FALSE(link->ByteAvailable());
  EXPECT_EQ(ReadAvailable(pair.peer()), "\xff\xfc\x56");  // WONT COMPRESS2
}

// The CR is delivered at once, without waiting to see what follows it. The link therefore has to
// remember across reads that a CR came last, so that the NUL opening the next read is dropped and
// only "b" arrives.
TEST(TelnetLink, CrAndNulSplitAcrossReadsStillMakeOneEnter) {
  SocketPair pair;
  auto link = MakeStreamLink(pair.door(), pair.door(), true);
  WriteAll(pair.peer(), "a\r");
  EXPECT_EQ(ReceiveAll(*link), "a\r");
  WriteAll(pair.peer(), "\0b"s);
  EXPECT_EQ(ReceiveAll(*link), "b");
}

// Only 0xFF is doubled; the escape sequence, the 0xDB byte and the CR LF go out unchanged.
TEST(TelnetLink, OutputDoublesIac) {
  SocketPair pair;
  auto link = MakeStreamLink(pair.door(), pair.door(), true);
  ReadAvailable(pair.peer());
  link->Send("\x1b[1;31m\xff\xdb\r\n");
  EXPECT_EQ(ReadAvailable(pair.peer()), "\x1b[1;31m\xff\xff\xdb\r\n");
}

TEST(RawLink, PassesEveryByteBothWays) {
  SocketPair pair;
  auto link = MakeStreamLink(pair.door(), pair.door(), false);
  EXPECT_EQ(ReadAvailable(pair.peer()), "");  // no negotiation
  std::string all_bytes;
  // Covers the values a telnet link would treat specially, among them NUL, CR, LF and 0xFF.
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  link->Send(all_bytes);
  EXPECT_EQ(ReadAvailable(pair.peer()), all_bytes);
  WriteAll(pair.peer(), all_bytes);
  EXPECT_EQ(ReceiveAll(*link), all_bytes);
}

TEST(RawLink, ReadsTheLineOnlyWhenAskedAndNamesItForTheDoorsPoll) {
  SocketPair pair;
  auto link = MakeStreamLink(pair.door(), pair.door(), false);
  EXPECT_EQ(link->WaitHandle(), pair.door());
  EXPECT_EQ(link->CarrierPollMs(), -1);  // a hang-up wakes a poll by itself
  WriteAll(pair.peer(), "ab");
  EXPECT_FALSE(link->ByteAvailable());  // still in the socket: looking costs nothing
  link->ReadAvailable();
  ASSERT_TRUE(link->ByteAvailable());
  EXPECT_EQ(link->Receive(), 'a');
  EXPECT_EQ(link->Receive(), 'b');
  pair.ClosePeer();
  // This read meets the end of input, and that is when the link learns the caller has gone. The
  // handle then becomes -1, since a poll on a descriptor at end of input would return at once
  // every time and keep the door spinning.
  link->ReadAvailable();
  EXPECT_FALSE(link->Carrier());
  EXPECT_EQ(link->WaitHandle(), -1);  // nothing left to watch
}

TEST(RawLink, LargeOutputArrivesWholeWhileTheCallerReadsSlowly) {
  SocketPair pair;
  auto link = MakeStreamLink(pair.door(), pair.door(), false);
  std::string screen;
  // The letters repeat every 26 bytes, so swapped blocks of 1000 show up: 1000 leaves a remainder
  // of 12, which shifts the pattern.
  for (int i = 0; i < 200000; ++i) screen.push_back(static_cast<char>('a' + i % 26));
  std::string received;
  // The reader needs its own thread because Send waits while the socket is full. The join comes
  // before the comparison, as both threads use the received string.
  std::thread caller([&] {
    char buffer[1000];
    while (received.size() < screen.size()) {
      ssize_t n = read(pair.peer(), buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  });
  link->Send(screen);
  caller.join();
  EXPECT_TRUE(link->Carrier());
  EXPECT_EQ(received, screen);
}

TEST(CallerGone, EndOfInputDropsCarrierAndWakesTheWait) {
  for (bool telnet : {false, true}) {
    SocketPair pair;
    auto link = MakeStreamLink(pair.door(), pair.door(), telnet);
    EXPECT_TRUE(link->Carrier());
    // With the caller present and silent, a zero timeout must give false; this shows that the true
    // result after the close comes from the hang-up.
    EXPECT_FALSE(link->WaitReadable(0));
    pair.ClosePeer();
    EXPECT_TRUE(link->WaitReadable(60'000));  // returns at once, or the test times out
    EXPECT_FALSE(link->ByteAvailable());
    EXPECT_FALSE(link->Carrier()) << "telnet " << telnet;
  }
}

TEST(CallerGone, SendingToAClosedSocketDropsCarrierWithoutSigpipe) {
  SocketPair pair;
  auto link = MakeStreamLink(pair.door(), pair.door(), false);
  pair.ClosePeer();
  // A SIGPIPE left at its default action would kill the whole test program, so reaching the final
  // check is part of the test. The second Send shows that a link already without a caller just
  // drops its bytes.
  link->Send("hello");
  link->Send("again");
  EXPECT_FALSE(link->Carrier());
}

TEST(CallerGone, PipesEndLikeSockets) {
  // Index 0 of a pipe is its read end and index 1 its write end: the link reads to_door[0] and
  // writes from_door[1], while the test holds the other two.
  int to_door[2];
  int from_door[2];
  ASSERT_EQ(pipe(to_door), 0);
  ASSERT_EQ(pipe(from_door), 0);
  {
    auto link = MakeStreamLink(to_door[0], from_door[1], false);
    WriteAll(to_door[1], "key");
    EXPECT_EQ(ReceiveAll(*link), "key");
    link->Send("screen");
    EXPECT_EQ(ReadAvailable(from_door[0]), "screen");
    // Only the input side ends here. That alone has to drop the carrier, though the output pipe
    // could still take bytes.
    close(to_door[1]);
    EXPECT_TRUE(link->WaitReadable(60'000));
    EXPECT_FALSE(link->Carrier());
    link->Close();
  }
  // The link reads through its own descriptions: the ones it was given stay
  // open and blocking for whoever owns them.
  EXPECT_EQ(fcntl(to_door[0], F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(fcntl(from_door[1], F_GETFL) & O_NONBLOCK, 0);
  for (int fd : {to_door[0], from_door[0], from_door[1]}) close(fd);
}

TEST(CallerGone, CallerWhoStopsReadingIsLostWhenTheSendStalls) {
  SocketPair pair;
  auto link = MakeStreamLink(pair.door(), pair.door(), false, 50);  // the real limit is a minute
  // 4 << 20 is 4,194,304 bytes. Send has to give up after the 50 ms limit set above, and the lost
  // caller then counts as a pending hang-up, so the long wait below returns true.
  link->Send(std::string(4 << 20, 'x'));  // far more than the socket holds; nobody reads
  EXPECT_FALSE(link->Carrier());
  EXPECT_TRUE(link->WaitReadable(60'000));
}

// The SIGHUP reaches the whole process, and the flag OnHangup sets is never cleared, so
// EXPECT_EXIT runs this in a child and the other tests keep their state. Exit code 0 means the
// carrier was dropped.
TEST(CallerGone, HangupEndsASendThatWaits) {
  // A hang-up while output waits: the send gives up at once.
  EXPECT_EXIT(
      {
        SocketPair pair;
        auto link = MakeStreamLink(pair.door(), pair.door(), false);
        std::thread hangup([] {
          // Gives the main thread time to fill the socket and be waiting inside Send when the
          // signal comes.
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          // Aimed at the process, not at a thread, so the handler may run on this helper thread.
          // The waiting thread then gets no EINTR and has to be woken some other way, such as by
          // the byte OnHangup writes to its pipe.
          kill(getpid(), SIGHUP);
        });
        link->Send(std::string(4 << 20, 'x'));  // far more than the socket holds
        hangup.join();
        std::exit(link->Carrier() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The child's exit code tells the outcomes apart: 2 when there was no carrier to begin with, 1
// when the wait timed out or the carrier stayed up, 0 when the signal did both jobs.
TEST(CallerGone, SighupDropsCarrierAndWakesTheWait) {
  EXPECT_EXIT(
      {
        SocketPair pair;
        auto link = MakeStreamLink(pair.door(), pair.door(), false);
        if (!link->Carrier()) std::exit(2);
        std::thread hangup([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          kill(getpid(), SIGHUP);
        });
        const bool woke = link->WaitReadable(600'000);
        hangup.join();
        std::exit(woke && !link->Carrier() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A pseudo-terminal pair standing in for a modem line.
struct PtyPair {
  PtyPair() {
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal. The slave can be
    // opened only after unlockpt.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    // ptsname may return a static buffer that the next call overwrites, so the name is copied into
    // a string.
    slave = ptsname(master);
  }
  ~PtyPair() {
    if (master >= 0) close(master);
  }
  int master = -1;
  std::string slave;
};

TEST(SerialLink, OpensTheDeviceRawAt8N1) {
  PtyPair pty;
  DoorConfig config;
  DoorCaller caller;
  config.linkKind = LinkKind::kSerial;
  config.comDevice = pty.slave;
  caller.baudRate = 2400;
  LinkOpenResult opened = OpenCallerLink(config, caller);
  ASSERT_NE(opened.link, nullptr) << opened.error;
  CallerLink& link = *opened.link;

  // Terminal settings belong to the device, not to a descriptor, so a second open of the slave
  // shows what the link has set.
  int probe = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
  termios mode{};
  ASSERT_EQ(tcgetattr(probe, &mode), 0);
  close(probe);
  EXPECT_EQ(mode.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // PARENB clear means no parity and CSTOPB clear one stop bit. With HUPCL clear, the last close
  // does not drop the modem control lines, so the call can outlive the door.
  EXPECT_EQ(mode.c_cflag & (PARENB | CSTOPB | HUPCL), 0u);
  EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(cfgetospeed(&mode), static_cast<speed_t>(B2400));

  WriteAll(pty.master, "\r\x1b[A");
  EXPECT_EQ(ReceiveAll(link), "\r\x1b[A");  // no CR-to-LF or other cooking
  link.Send("\r\nHi\xff");
  EXPECT_EQ(ReadAvailable(pty.master), "\r\nHi\xff");  // no telnet on a modem line

  // No DCD on a pseudo-terminal: its hang-up wakes the door's poll, so
  // nothing needs looking at on a timer.
  EXPECT_EQ(link.CarrierPollMs(), -1);
  close(pty.master);
  // Keeps the destructor from closing the same number again.
  pty.master = -1;
  EXPECT_TRUE(link.WaitReadable(60'000));
  EXPECT_FALSE(link.Carrier());
}

// A locked speed other than 0 wins over the caller's: 2400 locked at 38400 opens at 38400. A speed
// without a constant goes down to the next one, 14400 to 9600, but 10 lies below the lowest and
// goes up to 50. Only such a replacement leaves a note.
TEST(SerialLink, SpeedIsTheOneAskedForOrTheNearestBelowWithANote) {
  struct Case {
    uint32_t baud;
    uint32_t locked;
    speed_t expected;
    const char* note;  // part of the note, or "" for none
  };
  const Case cases[] = {
      {2400, 0, B2400, ""},
      {2400, 38400, B38400, ""},
      {115200, 0, B115200, ""},  // every DOOR32.SYS of a telnet BBS
      {38400, 115200, B115200, ""},
      {0, 230400, B230400, ""},
      {921600, 0, B921600, ""},
      {14400, 0, B9600, "Linux has no speed 14400; set to 9600."},
      {10, 0, B50, "Linux has no speed 10; set to 50."},
      {5000000, 0, B4000000, "Linux has no speed 5000000; set to 4000000."},
  };
  for (const Case& c : cases) {
    PtyPair pty;
    DoorConfig config;
    DoorCaller caller;
    // The link kind stays at its default; naming a device is enough to get the serial line.
    config.comDevice = pty.slave;
    caller.baudRate = c.baud;
    config.lockedBaud = c.locked;
    LinkOpenResult opened = OpenCallerLink(config, caller);
    ASSERT_NE(opened.link, nullptr) << opened.error;
    int probe = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    termios mode{};
    tcgetattr(probe, &mode);
    close(probe);
    EXPECT_EQ(cfgetospeed(&mode), c.expected) << c.baud << " locked " << c.locked;
    if (*c.note == '\0') {
      EXPECT_EQ(opened.note, "") << c.baud;
    } else {
      EXPECT_EQ(opened.note, pty.slave + ": " + c.note);
    }
  }
}

// One configuration is changed step by step, so each check depends on the settings the earlier
// ones left behind; keep the order when adding a case.
TEST(OpenCallerLink, ChoosesTheLine) {
  SocketPair pair;
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);

  DoorConfig config;
  DoorCaller caller;
  config.linkKind = LinkKind::kSerial;
  config.socketHandle = pair.door();  // an open socket wins, telnet on by default
  LinkOpenResult opened = OpenCallerLink(config, caller);
  ASSERT_NE(opened.link, nullptr) << opened.error;
  EXPECT_EQ(ReadAvailable(pair.peer()), kDoorNegotiation);
  opened.link->Close();
  EXPECT_TRUE(IsOpenSocket(pair.door()));  // the BBS's socket stays open

  config.telnetMode = 0;
  opened = OpenCallerLink(config, caller);
  ASSERT_NE(opened.link, nullptr);
  EXPECT_EQ(ReadAvailable(pair.peer()), "");

  // LINK STDIO keeps to standard input and output even when the drop file
  // names a socket the door inherited: the BBS bridges that socket itself.
  config.linkKind = LinkKind::kStdio;
  // With telnet on, the link writes its offers while opening, which shows at once which descriptor
  // it uses.
  config.telnetMode = 1;
  int out_pipe[2];
  ASSERT_EQ(pipe(out_pipe), 0);
  const int saved_stdout = dup(STDOUT_FILENO);
  dup2(out_pipe[1], STDOUT_FILENO);
  opened = OpenCallerLink(config, caller);
  // Standard output is put back before any check runs, so that test messages do not end up in the
  // pipe. The offers are already in it by then.
  dup2(saved_stdout, STDOUT_FILENO);
  close(saved_stdout);
  ASSERT_NE(opened.link, nullptr) << opened.error;
  opened.link->Close();
  close(out_pipe[1]);
  EXPECT_EQ(ReadAvailable(out_pipe[0]), kDoorNegotiation);  // on standard output
  EXPECT_EQ(ReadAvailable(pair.peer()), "");                // not on the socket
  close(out_pipe[0]);
  config.telnetMode = 0;

  config.linkKind = LinkKind::kSocket;
  config.socketHandle = -1;
  EXPECT_EQ(OpenCallerLink(config, caller).link, nullptr);
  // The descriptor is open but is a pipe, so a check that it is merely open would not be enough.
  config.socketHandle = pipe_fds[0];  // not a socket
  opened = OpenCallerLink(config, caller);
  EXPECT_EQ(opened.link, nullptr);
  EXPECT_NE(opened.error.find("not an open socket"), std::string::npos) << opened.error;

  config.linkKind = LinkKind::kSerial;
  config.socketHandle = -1;
  // With neither a port number nor a device name there is nothing to open; the next step adds a
  // name, and its failure has to quote the path.
  config.comPort = 0;
  EXPECT_EQ(OpenCallerLink(config, caller).link, nullptr);
  config.comDevice = "/nonexistent/ttyS9";
  opened = OpenCallerLink(config, caller);
  EXPECT_EQ(opened.link, nullptr);
  EXPECT_NE(opened.error.find("/nonexistent/ttyS9"), std::string::npos);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST(RunLog, OneLinePerEventWithNodeCallerLinkAndReason) {
  const std::filesystem::path log =
      std::filesystem::temp_directory_path() / ("pewq_runlog_" + std::to_string(getpid()) + ".log");
  // Events are appended to the file, so one left by an earlier run would spoil the line count.
  std::filesystem::remove(log);
  DoorConfig config;
  DoorCaller caller;
  LogRunEvent(config, caller, "start");  // no LOGFILE: nothing written
  EXPECT_FALSE(std::filesystem::exists(log));

  config.logFile = log.string();
  config.nodeNumber = 3;
  caller.userFirstName = "JOHN";
  caller.userLastName = "Q\r\nPUBLIC";  // cannot start a line of its own
  config.linkKind = LinkKind::kStdio;
  LogRunEvent(config, caller, "start");
  LogRunEvent(config, caller,
              "end: " + std::string(DescribeEndReason(DoorEndReason::kCarrierLost)));
  std::ifstream in(log);
  std::string first;
  std::string second;
  std::string third;
  std::getline(in, first);
  std::getline(in, second);
  // A third line would mean that the line break in the name got through.
  EXPECT_FALSE(std::getline(in, third));
  for (const std::string& line : {first, second}) {
    EXPECT_NE(line.find("node 3"), std::string::npos) << line;
    EXPECT_NE(line.find("\"JOHN Q??PUBLIC\""), std::string::npos) << line;
    EXPECT_NE(line.find("link stdio"), std::string::npos) << line;
  }
  EXPECT_NE(first.find(": start"), std::string::npos);
  EXPECT_NE(second.find(": end: carrier lost"), std::string::npos);
  std::filesystem::remove(log);
}

// The reasons are listed by hand, so a new one has to be added here to be checked. Inserting a
// name already in the set returns false, which catches two reasons sharing a text.
TEST(RunLog, EveryEndHasItsOwnName) {
  std::set<std::string_view> names;
  for (DoorEndReason reason :
       {DoorEndReason::kClosed, DoorEndReason::kCarrierLost, DoorEndReason::kTimeLimit,
        DoorEndReason::kInactivity, DoorEndReason::kFatal, DoorEndReason::kHelp,
        DoorEndReason::kConfigMissing}) {
    const std::string_view name = DescribeEndReason(reason);
    EXPECT_NE(name, "unknown");
    EXPECT_TRUE(names.insert(name).second) << name;
  }
}

TEST(RunLog, SocketCallerIsNamedByItsHandle) {
  SocketPair pair;
  const std::filesystem::path log = std::filesystem::temp_directory_path() /
                                    ("pewq_runlog_socket_" + std::to_string(getpid()) + ".log");
  std::filesystem::remove(log);
  DoorConfig config;
  DoorCaller caller;
  config.logFile = log.string();
  config.socketHandle = pair.door();
  LogRunEvent(config, caller, "start");
  // The socket handle stays set, so the second line shows that local mode takes precedence over it
  // in the log.
  caller.localMode = true;
  LogRunEvent(config, caller, "start");
  std::ifstream in(log);
  std::string socket_line;
  std::string local_line;
  std::getline(in, socket_line);
  std::getline(in, local_line);
  EXPECT_NE(socket_line.find("link socket " + std::to_string(pair.door()) + ":"), std::string::npos)
      << socket_line;
  EXPECT_NE(local_line.find("link local:"), std::string::npos) << local_line;
  std::filesystem::remove(log);
}

}  // namespace
}  // namespace pewq
