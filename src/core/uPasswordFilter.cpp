/*
 * Masks passwords in text in two stages: labelled values and address passwords are rewritten
 * first, then each given secret is replaced where it stands as a whole word, longest first.
 * RememberSecret adds to a process-wide list of at most MaxKept secrets guarded by a mutex;
 * HideKnownSecrets copies that list under the lock and filters outside it. HidePasswordFields
 * works line by line on name=value lines.
 */
#include "core/uPasswordFilter.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <mutex>

namespace {
constexpr std::string_view ConnectPasswordLabel = "PWD = ";
constexpr std::string_view PasswordName = "password";

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
// Letters and digits, the bytes of non-ASCII letters included.
bool IsWordChar(char c) {
  // Bytes of 0x80 and above count as word characters, so the bytes of a UTF-8 letter never make a
  // word boundary.
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || std::isalnum(u) != 0;
}
bool IsNameChar(char c) {
  return IsWordChar(c) || c == '_' || c == '-';
}
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
  // Only the text is lowercased, so Prefix must be lowercase; callers keep At within the text.
  if (text.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
  return true;
}
size_t LineEndFrom(std::string_view text, size_t at) {
  while (at < text.size() && !IsLineEnd(text[at])) ++at;
  return at;
}

// The end of a quoted value that starts after the quote at Open: the quote that closes it
// is the last one before the next ", " separator or the end of the line.
size_t QuotedValueEnd(std::string_view text, size_t open) {
  const size_t lineEnd = LineEndFrom(text, open + 1);
  // The first quote followed by ',' or the line end closes: in password="x"y", user=z the value is
  // x"y. Without one the rest of the line is hidden.
  for (size_t k = open + 1; k < lineEnd; ++k)
    if (text[k] == '"' && (k + 1 == lineEnd || text[k + 1] == ',')) return k;
  return lineEnd;
}

// "PWD = " lines and name=value pairs whose name ends in "password".
std::string HideLabelledPasswords(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // The match is exact and case-sensitive; the rest of the line is dropped and its line end is
    // copied on the next pass.
    if (text.compare(i, ConnectPasswordLabel.size(), ConnectPasswordLabel) == 0) {
      out += ConnectPasswordLabel;
      out += FilteredMark;
      i = LineEndFrom(text, i + ConnectPasswordLabel.size());
      continue;
    }
    // "password" may end a longer name (userpassword=) but must not be followed by a name
    // character.
    if (StartsWithNoCase(text, i, PasswordName) &&
        (i + PasswordName.size() == text.size() || !IsNameChar(text[i + PasswordName.size()]))) {
      size_t j = i + PasswordName.size();
      while (j < text.size() && IsBlank(text[j])) ++j;
      if (j < text.size() && text[j] == '=') {
        ++j;
        while (j < text.size() && IsBlank(text[j])) ++j;
        // The name, '=' and blanks are copied as they stand.
        out.append(text.substr(i, j - i));
        if (j < text.size() && text[j] == '"') {
          const size_t close = QuotedValueEnd(text, j);
          out += '"';
          out += FilteredMark;
          i = close;  // the closing quote, if any, is copied as it stands
          continue;
        }
        size_t end = j;
        // A bare value ends at a blank, line end, '&', ',' or ';': password=abc&x=1 becomes
        // password=[FILTERED]&x=1.
        while (end < text.size() && !IsLineEnd(text[end]) && !IsBlank(text[end]) &&
               text[end] != '&' && text[end] != ',' && text[end] != ';')
          ++end;
        // An empty value, as in password=&x=1, is left empty.
        if (end > j) out += FilteredMark;
        i = end;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// The password of user:password@host, where the address starts a word or follows "//".
std::string HideAddressPasswords(std::string text) {
  size_t at = text.find('@');
  while (at != std::string::npos) {
    size_t start = at;
    // Walks back to the start of the address at the first delimiter.
    while (start > 0) {
      const char c = text[start - 1];
      if (IsBlank(c) || IsLineEnd(c) || c == '/' || c == '"' || c == '\'' || c == '<' || c == '(' ||
          c == '[' || c == '=' || c == ',')
        break;
      --start;
    }
    const bool startsWord =
        start == 0 || text[start - 1] != '/' || (start >= 2 && text[start - 2] == '/');
    const size_t colon = text.find(':', start);
    const bool hostFollows =
        at + 1 < text.size() && (IsWordChar(text[at + 1]) || text[at + 1] == '[');
    // A colon past the '@', or none (npos), fails colon + 1 < at, as does an empty password.
    if (startsWord && hostFollows && colon > start && colon + 1 < at) {
      const std::string_view password(text.data() + colon + 1, at - colon - 1);
      // A password already masked by the first stage is left, and the search moves past the
      // inserted mark.
      if (password != FilteredMark) {
        text.replace(colon + 1, password.size(), FilteredMark);
        at = colon + 1 + FilteredMark.size();
      }
    }
    at = text.find('@', at + 1);
  }
  return text;
}

std::string HideWholeWords(std::string text, const std::string& secret) {
  size_t at = text.find(secret);
  while (at != std::string::npos) {
    const size_t end = at + secret.size();
    // The boundary test applies only where the secret's own edge is a word character: the secret
    // "p@ss!" is hidden even in "p@ss!x".
    const bool alone = (at == 0 || !IsWordChar(text[at - 1]) || !IsWordChar(secret.front())) &&
                       (end == text.size() || !IsWordChar(text[end]) || !IsWordChar(secret.back()));
    if (alone) {
      text.replace(at, secret.size(), FilteredMark);
      // Searching resumes after the mark, so the mark itself is never scanned.
      at = text.find(secret, at + FilteredMark.size());
    } else {
      at = text.find(secret, at + 1);
    }
  }
  return text;
}
}  // namespace

std::string HidePasswords(std::string_view text, const std::vector<std::string>& secrets) {
  std::string result = HideAddressPasswords(HideLabelledPasswords(text));
  // Longer secrets first, so that one that contains another is hidden whole.
  std::vector<std::string> ordered;
  for (const std::string& secret : secrets)
    if (!secret.empty()) ordered.push_back(secret);
  std::sort(ordered.begin(), ordered.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& secret : ordered) result = HideWholeWords(std::move(result), secret);
  return result;
}

namespace {
struct TSecrets {
  static constexpr size_t MaxKept = 4096;
  std::mutex Lock;
  std::deque<std::string> Kept;  // oldest first
};
TSecrets& Secrets() {
  static auto* secrets = new TSecrets();  // never destroyed: any thread may still use it
  return *secrets;
}
}  // namespace

void RememberSecret(std::string_view secret) {
  if (secret.empty()) return;
  TSecrets& secrets = Secrets();
  std::lock_guard lock(secrets.Lock);
  // A repeat keeps its old place, so it still leaves first when the list overflows.
  if (std::find(secrets.Kept.begin(), secrets.Kept.end(), secret) != secrets.Kept.end()) return;
  secrets.Kept.emplace_back(secret);
  // Past 4096 secrets the oldest is dropped.
  if (secrets.Kept.size() > TSecrets::MaxKept) secrets.Kept.pop_front();
}

std::string HideKnownSecrets(std::string_view text, const std::vector<std::string>& extra) {
  std::vector<std::string> all = extra;
  {
    TSecrets& secrets = Secrets();
    std::lock_guard lock(secrets.Lock);
    // Only the copy happens under the lock; the filtering runs after it is released.
    all.insert(all.end(), secrets.Kept.begin(), secrets.Kept.end());
  }
  return HidePasswords(text, all);
}

std::vector<std::string> HidePasswordFields(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    const size_t eq = line.find('=');
    // Skips lines without '=', with a name shorter than "password", or with an empty value such as
    // "Password=".
    if (eq == std::string::npos || eq < PasswordName.size() || eq + 1 == line.size()) continue;
    // Only the characters just before '=' are compared, so "password =x", with a blank before '=',
    // is not masked.
    if (StartsWithNoCase(line, eq - PasswordName.size(), PasswordName))
      line.replace(eq + 1, std::string::npos, FilteredMark);
  }
  return lines;
}
