#pragma once
// Volume serial numbers from the boot-sector dumps of a partition-diagnostic event 1006.
#include <array>
#include <string>
#include <string_view>

#include "general/json.h"

// One slot per dump Vbr0 to Vbr3: eight hexadecimal characters, "n/a" when no serial number could
// be taken, or "" when the dump is not a text or too short to hold a boot-sector name.
using VolumeSerials = std::array<std::string, 4>;

// The serials of a record's ExtraFieldInfo; only MBR disks (PartitionStyle 0) are examined.
// ExtraFieldInfo absent raises "key not found" [KeyError], not an object "not an object" [JsonKindError].
VolumeSerials extractVsn(JsonNode record);

// The serial number of one dump, from its FAT32, exFAT or NTFS layout, recognised by the
// boot sector's OEM name; "" for a dump of 17 characters or fewer, "n/a" for any other layout or a
// dump too short for its layout. The characters are only cut and compared, never decoded.
std::string volumeSerial(std::string_view dump);

// The text with its two-character groups in reverse order; an odd last character is dropped.
std::string changeByteOrder(std::string_view hex);
