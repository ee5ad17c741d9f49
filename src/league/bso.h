// The mailer's folders, BinkleyTerm style: packets go out as copies in our
// spool folder, named in the flow file of the next hop's address under the
// .bsy lock the mailer honours; packets come in from the secure inbound,
// where only our own files are ours to touch. Names are only a filter:
// what a file is, is decided from its content.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pewq::league {

// zone:net/node[.point][@domain]
struct FtnAddress {
  int zone = 0;
  int net = 0;
  int node = 0;
  int point = 0;
  std::string domain;
};
std::optional<FtnAddress> ParseFtnAddress(std::string_view text);
std::string FormatFtnAddress(const FtnAddress& address);

inline constexpr const char* kPacketExtension = "pwl";

struct OutboundOptions {
  std::filesystem::path outbound;  // the default zone's folder
  int defaultZone = 0;             // this board's zone
  std::filesystem::path spool;     // our copies, named in the flow files
  std::chrono::milliseconds busyWait{10000};
  std::chrono::seconds staleBusy{3600};
};

// A copy to attach: its bytes and the names it may have.
struct Attachment {
  std::vector<uint8_t> bytes;
  std::string freshName;
  std::string previousName;  // a copy still in the spool under this name is reused
  std::string name;          // out: the name attached
};

struct AttachResult {
  bool ok = false;
  bool busy = false;  // another program held the .bsy for the whole wait
  std::string error;
};

// The folder, flow file and lock of an address, as the mailer names them.
struct FlowPaths {
  std::filesystem::path folder;
  std::filesystem::path flow;  // NNNNnnnn.flo (normal flavour)
  std::filesystem::path busy;  // NNNNnnnn.bsy
};
FlowPaths FlowPathsFor(const OutboundOptions& options, const FtnAddress& to);

// Writes each copy into the spool (a temporary file renamed into place),
// then, holding the address's .bsy, adds a "^path" line for each to the
// flow file (the mailer deletes the copy once sent).
AttachResult Attach(const OutboundOptions& options, const FtnAddress& to,
                    std::vector<Attachment>& attachments);

// Files of ours in the inbound: NAME.pwl, and NAME.pwl.N as the mailer
// renames a file whose name it already has, in any letter case.
bool IsPacketName(std::string_view name);
std::vector<std::string> ListInbound(const std::filesystem::path& inbound);

struct InboundRead {
  std::optional<std::vector<uint8_t>> bytes;
  std::string problem;    // why not: not a plain file, too big, unreadable
  bool vanished = false;  // gone meanwhile (another toss took it)
};
// Reads a file without following a link, if it is a regular file of at
// most max_size bytes.
InboundRead ReadInboundFile(const std::filesystem::path& path, std::size_t max_size);

// Moves a file into folder under a new unique name (stamp-name), copying
// bytes there when a rename cannot cross file systems. Returns the name
// kept, or an empty string with error set.
std::string MoveAside(const std::filesystem::path& file, const std::filesystem::path& folder,
                      const std::string& stamp, const std::optional<std::vector<uint8_t>>& bytes,
                      std::string& error);

// Writes bytes to path as a whole: a temporary file beside it, renamed
// over it (flushed to the disk first when durable). Never writes through a
// symlink.
[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& path,
                                       const std::vector<uint8_t>& bytes, std::string& error,
                                       bool durable = true);

}  // namespace pewq::league
