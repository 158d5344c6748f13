// The boot-sector reader of timeline-partition-diagnostic: the input is one Vbr dump. The serial
// slot must be "" for a dump too short to hold the OEM name, otherwise "n/a" or the eight
// characters at one of the three layouts' places with their pairs reversed; reversing the pairs
// of an even-length text twice must give it back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/artefacts/volume_serial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view dump(reinterpret_cast<const char*>(data), size);
  const std::string serial = volumeSerial(dump);
  if (dump.size() < 18) {
    if (!serial.empty()) std::abort();
  } else if (serial != "n/a") {
    bool found = false;
    for (size_t start : {134u, 200u, 144u}) {
      if (dump.size() >= start + 8 && changeByteOrder(dump.substr(start, 8)) == serial) found = true;
    }
    if (!found) std::abort();
  }
  const std::string reversed = changeByteOrder(dump);
  if (reversed.size() != size / 2 * 2) std::abort();
  if (size % 2 == 0 && changeByteOrder(reversed) != dump) std::abort();
  return 0;
}
