// The packet decoder and every record decoder on arbitrary bytes: what a
// stranger can put in a board's inbound. fuzz/corpus/packet_fuzzer holds
// real packets of every record type.
#include <cstddef>
#include <cstdint>
#include <span>

#include "league/packet.h"
#include "league/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const pewq::league::DecodedPacket decoded = pewq::league::DecodePacket(bytes);
  if (decoded.packet) {
    for (const pewq::league::Record& record : decoded.packet->records) {
      (void)pewq::league::DecodeStandings(record.body);
      (void)pewq::league::DecodeNews(record.body);
      (void)pewq::league::DecodeNodeList(record.body);
      (void)pewq::league::DecodeSettings(record.body);
      (void)pewq::league::DecodeWelcome(record.body);
    }
  }
  // What show prints of it, signature checked against a fixed key.
  (void)pewq::league::ShowPacket(bytes, pewq::league::PublicKey{});
  return 0;
}
