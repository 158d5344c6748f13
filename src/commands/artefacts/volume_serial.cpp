#include "commands/artefacts/volume_serial.h"

namespace {

// A boot-sector layout: the OEM name as dump text (bytes 3 to 8) and where the four serial-number
// bytes start in the dump (in characters, two per byte); a shorter dump that ends before them
// does not fit the layout.
struct BootSectorLayout {
  std::string_view oemName;
  size_t serialStart;
};
constexpr BootSectorLayout layouts[] = {
    {"4D53444F5335", 134},  // FAT32, "MSDOS5": bytes 0x43 to 0x46
    {"455846415420", 200},  // exFAT, "EXFAT ": bytes 0x64 to 0x67
    {"4E5446532020", 144},  // NTFS, "NTFS  ": bytes 0x48 to 0x4B, the low half of its 8-byte serial
};
constexpr size_t oemStart = 6;
constexpr size_t oemLength = 12;
constexpr size_t serialLength = 8;

constexpr std::string_view vbrNames[] = {"Vbr0", "Vbr1", "Vbr2", "Vbr3"};

}  // namespace

std::string changeByteOrder(std::string_view hex) {
  std::string reversed;
  reversed.reserve(hex.size());
  for (size_t pairs = hex.size() / 2; pairs > 0; --pairs) reversed.append(hex.substr((pairs - 1) * 2, 2));
  return reversed;
}

std::string volumeSerial(std::string_view dump) {
  if (dump.size() < oemStart + oemLength) return "";
  std::string_view oemName = dump.substr(oemStart, oemLength);
  for (const BootSectorLayout& layout : layouts) {
    if (oemName == layout.oemName && dump.size() >= layout.serialStart + serialLength) {
      return changeByteOrder(dump.substr(layout.serialStart, serialLength));
    }
  }
  return "n/a";
}

VolumeSerials extractVsn(JsonNode record) {
  VolumeSerials slots{"n/a", "n/a", "n/a", "n/a"};
  JsonNode extra = requireMember(record, "ExtraFieldInfo");
  std::optional<JsonNode> style = optionalMember(extra, "PartitionStyle");
  // 0 is MBR; GPT (1), RAW (2) and anything else keep their slots "n/a".
  if (!style || intOr(*style) != 0) return slots;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (std::optional<JsonNode> dump = optionalMember(extra, vbrNames[i])) slots[i] = volumeSerial(textOr(*dump));
  }
  return slots;
}
