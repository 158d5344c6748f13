/*
 * Pins down how DNS names are classified and shortened. isIpAddress looks for a dotted quad within
 * a name, extractDomain reduces a name to its registered domain, and isWorkstationQuery picks out
 * names that are local, malformed or addresses. The tables hold mostly edge cases, since these
 * functions work on the text as it stands.
 */
#include "commands/indicators/domain_names.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using namespace std::string_literals;

TEST(IsIpAddress, FindsDottedQuadsAtAWordBoundary) {
  // In "a-1.2.3.4.b" the hyphen is the boundary. The last literal is split in two because "\xA9"
  // followed directly by 1 would be read as one longer escape.
  for (const std::string& name : std::initializer_list<std::string>{"10.0.0.1", "1.2.3.4.", "1.2.3.4.5", "01.002.3.4", "1.2.3.4.a.b",
                                 "4.3.2.1.in-addr.arpa", "a-1.2.3.4.b", "255.255.255.255", "1.2.3.4\n",
                                 "\xC3\xA9" "1.2.3.4"}) {
    EXPECT_TRUE(isIpAddress(name)) << name;
  }
  // An underscore counts as a word character, so it gives no boundary. The s suffix keeps the text
  // after the embedded NUL.
  for (const std::string& name : std::initializer_list<std::string>{"a.b.c", "1.2.3", "256.1.1.1", "999.1.1.1", "1.1.1.256", "1.2.3.4x", "x1.2.3.4",
                                 "a_1.2.3.4", "h10.0.0.1.a", "", "1.2.3.4\n\n", "1.2.3.4\r", "1.2.3.\n4",
                                 "1.2.3\0.4"s, "1234.1.1.1"}) {
    EXPECT_FALSE(isIpAddress(name)) << name;
  }
}

TEST(ExtractDomain, KeepsTheRegisteredDomain) {
  struct Case {
    std::string name, expected;
  };
  // Two labels are kept, or three when the last two form a known suffix: "a.b.co.uk" gives
  // "b.co.uk". A final dot adds an empty label, so "a.co.uk." no longer ends in that suffix and
  // gives "uk.".
  const Case cases[] = {
      {"a.b.c", "b.c"},         {"a.b.c.d.e", "d.e"},         {"a.b.co.uk", "b.co.uk"},
      {"a.b.com.au", "b.com.au"}, {"a.co.uk", "a.co.uk"},     {"a.b.local", "b.local"},
      {"x.y.gov.uk", "y.gov.uk"}, {"x.y.net.in", "y.net.in"}, {"x.y.ac.nz", "y.ac.nz"},
      // Not in the suffix table, and no case folding.
      {"a.b.ac.jp", "ac.jp"},   {"a.b.org.uk", "org.uk"},     {"A.B.CO.UK", "CO.UK"},
      // Fewer than three labels.
      {"a.b", "a.b"},           {"co.uk", "co.uk"},           {"a", "a"},
      {".b", ".b"},             {".", "."},                   {"", ""},
      // Empty labels count as labels.
      {"a.b.c.", "c."},         {"a.co.uk.", "uk."},          {"a..b", ".b"},
      {"..", "."},              {".co.uk", ".co.uk"},         {"x..co.uk", ".co.uk"},
  };
  for (const Case& c : cases) EXPECT_EQ(extractDomain(c.name), c.expected) << c.name;
}

TEST(IsWorkstationQuery, DropsLocalAddressAndMalformedNames) {
  for (const std::string& name : std::initializer_list<std::string>{"pc1", "", ".", "a.b.", "pc1.lan", "pc1.LAN", "pc1.corp.local", "10.0.0.1",
                                 "4.3.2.1.in-addr.arpa"}) {
    EXPECT_TRUE(isWorkstationQuery(name)) << name;
  }
  // The lan ending is accepted in all lower or all upper case, but local in lower case alone.
  for (const std::string& name : std::initializer_list<std::string>{"pc1.Lan", "x.pc1.LOCAL", "pc1.Local", "example.com", "a.b.lan.x"}) {
    EXPECT_FALSE(isWorkstationQuery(name)) << name;
  }
}

}  // namespace
