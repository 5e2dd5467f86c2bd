#include "core/uEmailAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(EmailAddress, AnAddressIsALocalPartAnAtSignAndADomainWithADot) {
  struct {
    const char* Address;
    bool Valid;
  } cases[] = {
      {"ann@example.com", true},
      {"ann.lee+files@mail.example.co.uk", true},
      {"o'neil@example.ie", true},
      {"x@y.z", true},
      {"1234@123.45", true},
      {"\xC3\xA9mile@\xC3\xA9t\xC3\xA9.fr", true},  // UTF-8 on both sides
      {"bob", false},
      {"bob@", false},
      {"@", false},
      {"@example.com", false},
      {"bob@localhost", false},
      {"bob@example.", false},
      {"bob@.example.com", false},
      {"bob@example..com", false},
      {"bob@-example.com", false},
      {"bob@example-.com", false},
      {"bob@exa_mple.com", false},
      {"bob@@example.com", false},
      {"bob@ann@example.com", false},
      {"bob smith@example.com", false},
      {"bob@example .com", false},
      {".bob@example.com", false},
      {"bob.@example.com", false},
      {"bo..b@example.com", false},
      {"<bob@example.com>", false},
      {"\"bob\"@example.com", false},
      {"bob,ann@example.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsEmailAddress(c.Address), c.Valid) << c.Address;
}

TEST(EmailAddress, ListsAreSplitAtCommasSemicolonsAndLineBreaks) {
  struct {
    const char* Text;
    std::vector<std::string> Addresses;
    const char* FirstBad;
    size_t FirstBadOffset;
  } cases[] = {
      {"", {}, "", 0},
      {" \r\n ;, \n", {}, "", 0},
      {"ann@example.com", {"ann@example.com"}, "", 0},
      {"ann@example.com, bob@example.org;carl@example.net\r\n\r\n  dee@example.com  \n",
       {"ann@example.com", "bob@example.org", "carl@example.net", "dee@example.com"},
       "",
       0},
      {"ann@example.com\n\tBob Smith \nbob@",
       {"ann@example.com", "Bob Smith", "bob@"},
       "Bob Smith",
       17},
      {"ann@example.com;;x;y@", {"ann@example.com", "x", "y@"}, "x", 17},
      {"\rann@example.com\r", {"ann@example.com"}, "", 0},
  };
  for (const auto& c : cases) {
    const TAddressList list = SplitAddresses(c.Text);
    EXPECT_EQ(list.Addresses, c.Addresses) << c.Text;
    EXPECT_EQ(list.FirstBad, c.FirstBad) << c.Text;
    EXPECT_EQ(list.FirstBadOffset, c.FirstBadOffset) << c.Text;
  }
}

}  // namespace
