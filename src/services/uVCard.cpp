#include "services/uVCard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uStreams.h"
#include "core/uUnicode.h"
#include "core/uUtils.h"

namespace {

std::string_view TrimBlanks(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// Splits Text at each Separator that is outside double quotes (Quoted) or not escaped by
// a backslash (otherwise).
std::vector<std::string_view> SplitOutside(std::string_view text, char separator, bool quoted) {
  std::vector<std::string_view> parts;
  bool inQuotes = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted && c == '"') {
      inQuotes = !inQuotes;
    } else if (!quoted && c == '\\') {
      ++i;  // the escaped character is never a separator
    } else if (c == separator && !inQuotes) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

// One content line: "group.NAME;PARAM=value;...:value".
struct TProperty {
  std::string Name;                                         // upper case, without its group
  std::vector<std::pair<std::string, std::string>> Params;  // upper-case names
  std::string Value;                                        // as it stands in the file

  // The values of every parameter Name, comma-separated lists split up.
  [[nodiscard]] std::vector<std::string> ParamValues(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [n, v] : Params)
      if (n == name)
        for (std::string_view one : SplitOutside(v, ',', true))
          values.emplace_back(TrimBlanks(one));
    return values;
  }
  [[nodiscard]] bool HasParamValue(std::string_view name, std::string_view value) const {
    const auto values = ParamValues(name);
    return std::any_of(values.begin(), values.end(),
                       [&](const std::string& v) { return SameText(v, value); });
  }
  [[nodiscard]] bool QuotedPrintable() const {
    return HasParamValue("ENCODING", "QUOTED-PRINTABLE");
  }
  // 1 is the most preferred; a value without preference comes after every one with it.
  [[nodiscard]] int Preference() const {
    for (const std::string& v : ParamValues("PREF")) {
      int64_t n = 0;
      if (TryStrToInt64(v, n) && n >= 1 && n <= 100) return int(n);
    }
    return HasParamValue("TYPE", "PREF") ? 1 : INT_MAX;
  }
};

// The head of a line (name and parameters) ends at the first colon outside quotes.
size_t HeadEnd(std::string_view line) {
  bool inQuotes = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') inQuotes = !inQuotes;
    if (line[i] == ':' && !inQuotes) return i;
  }
  return std::string_view::npos;
}

bool ParseProperty(std::string_view line, TProperty& property) {
  const size_t colon = HeadEnd(line);
  if (colon == std::string_view::npos) return false;
  const auto head = SplitOutside(line.substr(0, colon), ';', true);
  std::string_view name = TrimBlanks(head[0]);
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos)
    name.remove_prefix(dot + 1);
  if (name.empty()) return false;
  property.Name = Upper(name);
  property.Params.clear();
  for (size_t i = 1; i < head.size(); ++i) {
    const std::string_view param = TrimBlanks(head[i]);
    const size_t eq = param.find('=');
    if (eq == std::string_view::npos) {
      // Version 2.1 names bare values: "EMAIL;INTERNET;PREF:", "FN;QUOTED-PRINTABLE:".
      const std::string value = Upper(param);
      const bool encoding = value == "QUOTED-PRINTABLE" || value == "BASE64" || value == "8BIT" ||
                            value == "7BIT" || value == "B";
      property.Params.emplace_back(encoding ? "ENCODING" : "TYPE", value);
      continue;
    }
    std::string_view value = TrimBlanks(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    property.Params.emplace_back(Upper(TrimBlanks(param.substr(0, eq))), std::string(value));
  }
  property.Value = std::string(line.substr(colon + 1));
  return true;
}

// A logical line that holds a quoted-printable value and ends with "=" goes on in the
// next physical line, without the folding blank.
bool EndsWithSoftBreak(std::string_view line) {
  if (line.empty() || line.back() != '=') return false;
  const size_t colon = HeadEnd(line);
  return colon != std::string_view::npos &&
         Upper(line.substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
}

// Physical lines joined into logical ones: a line that starts with a blank continues
// the one before it without that blank.
std::vector<std::string> Unfold(std::string_view text) {
  std::vector<std::string> logical;
  bool softBreak = false;
  for (const std::string& line : SplitLines(text)) {
    if (!logical.empty() && softBreak) {
      logical.back().pop_back();  // the "=" of the soft line break
      logical.back() += line;
    } else if (!logical.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      logical.back().append(line, 1);
    } else {
      logical.push_back(line);
    }
    softBreak = EndsWithSoftBreak(logical.back());
  }
  return logical;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string DecodeQuotedPrintable(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '=' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 &&
        HexDigit(value[i + 2]) >= 0) {
      out += char(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
      i += 2;
    } else {
      out += value[i];  // a lone "=" is kept as it stands
    }
  }
  return out;
}

// The bytes of a value as UTF-8 text: quoted-printable decoded, ISO-8859-1 converted;
// bytes that are not UTF-8 in a card that names no character set are taken as
// ISO-8859-1, which older programs wrote without saying so.
std::string DecodeBytes(const TProperty& property) {
  std::string bytes =
      property.QuotedPrintable() ? DecodeQuotedPrintable(property.Value) : property.Value;
  const auto charsets = property.ParamValues("CHARSET");
  const bool latin1 = !charsets.empty() &&
                      (SameText(charsets[0], "ISO-8859-1") ||
                       SameText(charsets[0], "WINDOWS-1252") || SameText(charsets[0], "LATIN1"));
  if (latin1 || !IsValidUtf8(bytes)) return Latin1ToUtf8(bytes);
  return bytes;
}

// Backslash escapes of a text value. Version 2.1 escapes only the semicolon.
std::string Unescape(std::string_view value, bool version21) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c != '\\' || i + 1 == value.size()) {
      out += c;
      continue;
    }
    const char next = value[i + 1];
    if (next == ';' || (!version21 && (next == ',' || next == '\\' || next == ':'))) {
      out += next;
      ++i;
    } else if (!version21 && (next == 'n' || next == 'N')) {
      out += '\n';
      ++i;
    } else {
      out += c;  // not an escape: the backslash is text
    }
  }
  return out;
}

// A name on one line: line breaks and tabs become blanks, blanks at the ends go.
std::string OneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return std::string(TrimBlanks(text));
}

struct TCard {
  std::string Version;
  std::vector<TProperty> Properties;

  [[nodiscard]] TVCardContact Contact() const {
    const bool version21 = TrimBlanks(Version) == "2.1";
    const TProperty* fn = Best("FN");
    const TProperty* email = Best("EMAIL");
    TVCardContact contact;
    if (email) contact.Email = OneLine(Unescape(DecodeBytes(*email), version21));
    if (fn) contact.FullName = OneLine(Unescape(DecodeBytes(*fn), version21));
    if (contact.FullName.empty()) contact.FullName = NameFromParts(version21);
    if (contact.FullName.empty()) contact.FullName = contact.Email;
    return contact;
  }

 private:
  // The most preferred property of that name with a value; the first among equals.
  [[nodiscard]] const TProperty* Best(std::string_view name) const {
    const TProperty* best = nullptr;
    for (const TProperty& p : Properties)
      if (p.Name == name && !TrimBlanks(p.Value).empty() &&
          (!best || p.Preference() < best->Preference()))
        best = &p;
    return best;
  }
  // "Prefix Given Additional Family Suffix" from N = Family;Given;Additional;Prefix;Suffix.
  [[nodiscard]] std::string NameFromParts(bool version21) const {
    const TProperty* n = Best("N");
    if (!n) return {};
    const std::string bytes = DecodeBytes(*n);
    const auto parts = SplitOutside(bytes, ';', false);
    std::string name;
    for (size_t index : {3, 1, 2, 0, 4}) {
      if (index >= parts.size()) continue;
      // A part may list several values separated by commas.
      for (std::string_view value : SplitOutside(parts[index], ',', false)) {
        const std::string text = OneLine(Unescape(value, version21));
        if (text.empty()) continue;
        if (!name.empty()) name += ' ';
        name += text;
      }
    }
    return name;
  }
};

// A text in UTF-16 as UTF-8, when it starts with its byte order mark (little- or
// big-endian); an odd last byte is dropped.
std::optional<std::string> Utf16Text(std::string_view bytes) {
  const bool little = bytes.substr(0, 2) == "\xFF\xFE";
  const bool big = bytes.substr(0, 2) == "\xFE\xFF";
  if (!little && !big) return std::nullopt;
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(little ? first | second << 8 : first << 8 | second);
  }
  return Utf16ToUtf8(units);
}

std::string RefusalOfKind(const std::string& fileName) {
  return Format("Contacts cannot be imported from \"%s\": it is not a regular file", fileName);
}

std::string RefusalOfSize(const std::string& fileName) {
  return Format("Contacts cannot be imported from \"%s\": it is larger than %s", fileName,
                FormatSize(MaxVCardFileSize));
}

}  // namespace

std::vector<TVCardContact> ParseVCards(std::string_view text) {
  if (const std::optional<std::string> utf8 = Utf16Text(text)) return ParseVCards(*utf8);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<TVCardContact> contacts;
  TCard card;
  int depth = 0;  // cards may nest (an AGENT's card): only the outer one's lines count
  TProperty property;
  for (const std::string& line : Unfold(text)) {
    if (!ParseProperty(line, property)) continue;
    const bool cardMark = SameText(TrimBlanks(property.Value), "VCARD");
    if (property.Name == "BEGIN" && cardMark) {
      if (++depth == 1) card = TCard();
    } else if (property.Name == "END" && cardMark) {
      if (depth == 1) {
        const TVCardContact contact = card.Contact();
        if (!contact.FullName.empty()) contacts.push_back(contact);
      }
      if (depth > 0) --depth;
    } else if (depth == 1) {
      if (property.Name == "VERSION")
        card.Version = property.Value;
      else if (property.Name == "FN" || property.Name == "N" || property.Name == "EMAIL")
        card.Properties.push_back(property);
    }
  }
  if (depth > 0) {
    const TVCardContact contact = card.Contact();
    if (!contact.FullName.empty()) contacts.push_back(contact);
  }
  return contacts;
}

void CheckVCardFile(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;  // the open says why
  if (!S_ISREG(st.st_mode)) throw EUserError(RefusalOfKind(fileName));
  if (st.st_size > MaxVCardFileSize) throw EUserError(RefusalOfSize(fileName));
}

std::vector<TVCardContact> ReadVCardFile(const std::string& fileName,
                                         const std::atomic<bool>* abort) {
  auto openError = [&](int error) {
    return EFOpenError(Format("Cannot open file \"%s\". %s", fileName, SysErrorMessage(error)));
  };
  // Without O_NONBLOCK, opening a pipe would wait for a writer, for ever.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw openError(errno);
  TFileStream file(fd, fileName);  // closes it
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw openError(errno);
  if (S_ISDIR(st.st_mode)) throw openError(EISDIR);
  if (!S_ISREG(st.st_mode)) throw EUserError(RefusalOfKind(fileName));
  if (st.st_size > MaxVCardFileSize) throw EUserError(RefusalOfSize(fileName));
  // A file may grow while it is read, and some (in /proc) say they are empty: never more
  // than the limit is read.
  std::string text;
  char buffer[65536];
  for (;;) {
    if (abort && *abort) throw EAbort();
    int64_t count = 0;
    try {
      count = file.Read(buffer, sizeof buffer);
    } catch (const EReadError& e) {
      throw EReadError(Format("Cannot read file \"%s\". %s", fileName, e.Message()));
    }
    if (count == 0) break;
    if (int64_t(text.size()) + count > MaxVCardFileSize) throw EUserError(RefusalOfSize(fileName));
    text.append(buffer, size_t(count));
  }
  return ParseVCards(text);
}
