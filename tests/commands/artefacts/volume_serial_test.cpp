#include "commands/artefacts/volume_serial.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "general/errors.h"

namespace {

// A dump of `length` characters: jump code, OEM name, zeros, and `serial` at `serialStart`.
std::string dump(const std::string& oem, size_t serialStart, const std::string& serial, size_t length) {
  std::string text = "EB5290" + oem;
  // The name starts after six characters of jump code, so a twelve-digit name ends at 18. For
  // FAT32 this then adds 116 zeros to reach 134.
  text.resize(serialStart, '0');
  text += serial;
  // This cuts as well as pads: a length of 17 removes the last digit of a twelve-digit name along
  // with everything after it.
  text.resize(length, '0');
  return text;
}

TEST(VolumeSerial, LayoutsPositionsAndMalformedDumps) {
  struct Layout {
    const char* name;
    std::string oem;
    size_t serialStart;
  };
  // Positions count characters, two to a byte, so 134 stands for byte 67 of the sector.
  const Layout layouts[] = {{"FAT32", "4D53444F5335", 134}, {"exFAT", "455846415420", 200}, {"NTFS", "4E5446532020", 144}};
  struct Case {
    std::string label;
    std::string dump;
    std::string serial;
  };
  std::vector<Case> cases;
  for (const Layout& l : layouts) {
    const size_t minimum = l.serialStart + 8;
    auto label = [&](const char* what) { return std::string(l.name) + ": " + what; };
    cases.push_back({label("shortest dump that holds the serial"), dump(l.oem, l.serialStart, "0D0C0B0A", minimum), "0A0B0C0D"});
    cases.push_back({label("a whole sector"), dump(l.oem, l.serialStart, "11223344", 1024), "44332211"});
    cases.push_back({label("odd length"), dump(l.oem, l.serialStart, "11223344", minimum + 1), "44332211"});
    // For FAT32 this is 141 characters, which leaves seven of the serial's eight. A partial serial
    // must not be returned.
    cases.push_back({label("one character short"), dump(l.oem, l.serialStart, "0D0C0B0A", minimum - 1), "n/a"});
    // One character more completes the name, and the result changes from empty to "n/a", as the
    // 18-character case below shows.
    cases.push_back({label("cut inside the OEM name"), dump(l.oem, l.serialStart, "", 17), ""});
    std::string lowerOem = l.oem;
    for (char& c : lowerOem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The exFAT name has no hexadecimal letters, so lower-casing leaves it as it was and the
    // serial would still be found. Without this check the "n/a" expectation would fail for it.
    if (lowerOem != l.oem) {
      cases.push_back({label("lower-case name"), dump(lowerOem, l.serialStart, "11223344", 1024), "n/a"});
    }
    // Nothing decodes the characters: a lower-case or non-hexadecimal serial is only reordered.
    cases.push_back({label("lower-case serial"), dump(l.oem, l.serialStart, "0d0c0b0a", minimum), "0a0b0c0d"});
    cases.push_back({label("non-hexadecimal serial"), dump(l.oem, l.serialStart, "GHIJKLMN", minimum), "MNKLIJGH"});
  }
  const Case generic[] = {
      {"empty", "", ""},
      {"18 characters holding the NTFS name", "EB52904E5446532020", "n/a"},
      {"unknown name", dump("4D5357494E34", 144, "11223344", 1024), "n/a"},
      {"name as ASCII, not hexadecimal", "EB5290NTFS  " + std::string(200, '0'), "n/a"},
      // The FAT32 name selects the FAT32 place, whatever the rest of the sector holds.
      {"FAT32 name in an NTFS-sized dump", dump("4D53444F5335", 134, "A1B2C3D4", 152), "D4C3B2A1"},
      {"bytes beyond ASCII", "EB5290\xe6\x97\xa5\xe6\x9c\xac" + std::string(6, '\xff'), "n/a"},
  };
  cases.insert(cases.end(), std::begin(generic), std::end(generic));
  for (const Case& c : cases) EXPECT_EQ(volumeSerial(c.dump), c.serial) << c.label;
}

TEST(VolumeSerial, ChangeByteOrderReversesPairs) {
  EXPECT_EQ(changeByteOrder("A1B2C3D4"), "D4C3B2A1");
  EXPECT_EQ(changeByteOrder(""), "");
  // A last character without a partner is dropped, not moved to the front.
  EXPECT_EQ(changeByteOrder("ABC"), "AB");
  EXPECT_EQ(changeByteOrder("a1b2"), "b2a1");
}

std::string serialsOf(const std::string& extraFieldInfo) {
  JsonLineParser parser;
  // The argument goes in as raw JSON, so a caller can pass an array as well as an object.
  VolumeSerials slots = extractVsn(parseJsonText(parser, R"({"ExtraFieldInfo":)" + extraFieldInfo + "}"));
  return slots[0] + "|" + slots[1] + "|" + slots[2] + "|" + slots[3];
}

TEST(ExtractVsn, PartitionStyleAndMembers) {
  const std::string ntfs = std::string("\"").append(dump("4E5446532020", 144, "0D0C0B0A", 152)).append("\"");
  struct Case {
    std::string extra;
    std::string slots;
  } cases[] = {
      {R"({"Vbr0":)" + ntfs + "}", "n/a|n/a|n/a|n/a"},  // no PartitionStyle
      {R"({"PartitionStyle":1,"Vbr0":)" + ntfs + "}", "n/a|n/a|n/a|n/a"},
      {R"({"PartitionStyle":2,"Vbr0":)" + ntfs + "}", "n/a|n/a|n/a|n/a"},
      {R"({"PartitionStyle":"1","Vbr0":)" + ntfs + "}", "0A0B0C0D|n/a|n/a|n/a"},  // a text reads as 0
      {R"({"PartitionStyle":0,"Vbr2":)" + ntfs + "}", "n/a|n/a|0A0B0C0D|n/a"},
      {R"({"PartitionStyle":0,"Vbr0":5,"Vbr1":"","Vbr2":null,"Vbr3":)" + ntfs + "}", "|||0A0B0C0D"},
      {R"({"PartitionStyle":0,"vbr0":)" + ntfs + "}", "n/a|n/a|n/a|n/a"},  // names are case-sensitive
  };
  for (const auto& c : cases) EXPECT_EQ(serialsOf(c.extra), c.slots) << c.extra;
}

TEST(ExtractVsn, ExtraFieldInfoMustBeAnObject) {
  EXPECT_THROW(serialsOf("[]"), UnhandledError);
  JsonLineParser parser;
  EXPECT_THROW(extractVsn(parseJsonText(parser, "{}")), UnhandledError);
}

}  // namespace
