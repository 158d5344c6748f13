/*
 * Fixes which address texts count as private, multicast or loopback, and which ones reach the
 * address list. The three predicates match patterns on the text and do not parse addresses, so odd
 * spellings can match and valid ones can fail. isListedIpAddress combines these tests with the
 * placeholders "Unknown" and "-", and its second argument lets private addresses through.
 */
#include "commands/indicators/ip_addresses.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using namespace std::string_literals;

// The three tests side by side: P = private, M = multicast, L = loopback.
struct Case {
  std::string ip;
  bool isPrivate, multicast, loopback;
};

TEST(IpAddressPredicates, FollowTheirPatternsExactly) {
  const Case cases[] = {
      {"127.0.0.1", true, false, true},
      {"127.0.0.2", true, false, false},
      {"::ffff:127.0.0.1", true, false, false},
      {"::FFFF:10.0.0.1", false, false, false},
      {"10.0.0.1", true, false, false},
      {"10.999.999.999", true, false, false},
      {" 10.0.0.1", false, false, false},
      {"10.0.0.1 ", false, false, false},
      {"10.0.0.1\n", true, false, false},
      {"10.0.0.1\n\n", false, false, false},
      {"10.0.0.1\r", false, false, false},
      {"10.0.0.1\0"s, false, false, false},
      {"172.15.0.1", false, false, false},
      {"172.32.0.1", false, false, false},
      {"172.16.0.1", true, false, false},
      {"172.31.255.255", true, false, false},
      {"192.168.1.1", true, false, false},
      {"192.168.1.1.5", false, false, false},
      {"::ffff:192.168.0.1", true, false, false},
      {"fe80::1", true, false, false},
      {"fd12:3456::1", true, false, false},
      {"FE80::1", false, false, false},
      {"FD12::1", false, false, false},
      {"fd1::1", false, false, false},
      {"fc00::1", false, false, false},
      {"224.0.0.0", false, true, false},
      {"224.0.0.05", false, true, false},
      {"225.1.2.3", false, true, false},
      {"239.255.255.250", false, true, false},
      {"224.0.0.1", false, false, false},
      {"224.0.0.251", false, false, false},
      {"224.1.2.3", false, false, false},
      {"240.0.0.1", false, false, false},
      {"x224.0.0.0", false, false, false},
      {"\n224.0.0.0", false, false, false},
      {"ff02::1", false, true, false},
      {"FF02::1", false, true, false},
      {"fF0e:1::", false, true, false},
      {"ff2::1", false, false, false},
      {"::1", false, false, true},
      {":1", false, false, true},
      {"0:1", false, false, true},
      {"0:0:0:0:0:0:0:1", false, false, true},
      {"0000:0000:0000:0000:0000:0000:0000:0001", false, false, true},
      {"1", false, false, true},
      {"01", false, false, true},
      {"::1\n", false, false, true},
      {"::2", false, false, false},
      {"1:1", false, false, false},
      {"127.0.0.1:80", false, false, false},
      {"", false, false, false},
      {"-", false, false, false},
      {"Unknown", false, false, false},
      {"host.example.com", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isPrivateIp(c.ip), c.isPrivate) << "private " << c.ip;
    EXPECT_EQ(isMulticast(c.ip), c.multicast) << "multicast " << c.ip;
    EXPECT_EQ(isLoopback(c.ip), c.loopback) << "loopback " << c.ip;
  }
}

TEST(IsListedIpAddress, DropsPlaceholdersAndFilteredRanges) {
  // The text "1" is dropped because it matches the loopback pattern.
  for (const std::string ip : {"Unknown", "-", "224.0.0.0", "ff02::1", "127.0.0.1", "::1", "1", "10.1.2.3"}) {
    EXPECT_FALSE(isListedIpAddress(ip, false)) << ip;
  }
  for (const std::string ip : {"8.8.8.8", "FE80::1", "224.0.0.251", "0", "", "unknown"}) {
    EXPECT_TRUE(isListedIpAddress(ip, false)) << ip;
  }
  // With private addresses asked for, only the private test is lifted: loopback still drops.
  for (const std::string ip : {"10.1.2.3", "192.168.0.5", "172.20.0.1", "fe80::1", "127.0.0.2"}) {
    EXPECT_TRUE(isListedIpAddress(ip, true)) << ip;
  }
  for (const std::string ip : {"127.0.0.1", "::1", "0:0:0:0:0:0:0:1", "Unknown", "-"}) {
    EXPECT_FALSE(isListedIpAddress(ip, true)) << ip;
  }
}

}  // namespace
