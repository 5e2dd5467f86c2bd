// Addresses as the program logs, shows and judges them.
#include "core/uCurl.h"

#include <gtest/gtest.h>

namespace {

// A user name and password written into an address never reach a log line or a message.
TEST(CurlTest, UrlWithoutCredentials) {
  struct {
    const char* Url;
    const char* Shown;
  } cases[] = {
      {"http://user:Se-cret9@files.example.com:8080/ftpusers/upload.php",
       "http://files.example.com:8080/ftpusers/upload.php"},
      {"https://user@files.example.com/", "https://files.example.com/"},
      {"https://:pw@[::1]:8443/tickets.xml", "https://[::1]:8443/tickets.xml"},
      {"user:pw@files.example.com/path", "http://files.example.com/path"},
      // Without credentials an address stays as it was written.
      {"http://127.0.0.1:8080/ftpusers/user_information.php",
       "http://127.0.0.1:8080/ftpusers/user_information.php"},
      {"HTTP://Files.Example.com", "HTTP://Files.Example.com"},
      // What is no address still hides what looks like a password.
      {"http://user:pw@exa mple.com/", "http://user:[FILTERED]@exa mple.com/"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlWithoutCredentials(c.Url), c.Shown) << c.Url;
}

// Plain http to another host lets others read what goes to it; this host's own loopback
// addresses and https do not.
TEST(CurlTest, TravelsInClear) {
  struct {
    const char* Url;
    bool Clear;
  } cases[] = {
      {"http://files.zorvane.example/", true},
      {"http://files.zorvane.example:8080", true},
      {"http://192.0.2.10/", true},
      {"http://[2001:db8::1]:80/", true},
      {"http://user:pw@files.zorvane.example", true},
      {"files.zorvane.example", true},  // no scheme: curl takes it as http
      {"http://128.0.0.1/", true},
      {"http://localhost.example.com/", true},
      {"https://files.zorvane.example/", false},
      {"HTTPS://files.zorvane.example/", false},
      {"http://127.0.0.1:8080/", false},
      {"http://127.8.9.10/", false},
      {"http://localhost:8080", false},
      {"http://LOCALHOST/", false},
      {"http://service.localhost/", false},
      {"http://[::1]:8080/", false},
      {"http://[::ffff:127.0.0.1]/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TravelsInClear(c.Url), c.Clear) << c.Url;
}

}  // namespace
