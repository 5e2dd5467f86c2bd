/*
 * Tests reading contacts from vCard text: ParseVCards returns one (full name, e-mail) pair per
 * card, in file order, and the Cases table drives one test through its parser. ReadVCardFile reads
 * a file through the same parser after removing a UTF-16 byte order mark and decoding. Before
 * reading, it applies the checks of CheckVCardFile: a regular file of at most MaxVCardFileSize
 * bytes. It can be stopped through an atomic flag, and its errors name the file.
 */
#include "services/uVCard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/uExceptions.h"
#include "core/uUnicode.h"
#include "support/TestApp.h"

// How a failed comparison shows a contact.
std::ostream& operator<<(std::ostream& out, const TVCardContact& c) {
  // Google Test prints contacts through this when a comparison of contact lists fails.
  return out << "{\"" << c.FullName << "\", \"" << c.Email << "\"}";
}

namespace {

// One parser case: Name tags the failure, Text is the input and Expected the contacts in order,
// empty when no card counts.
struct TCase {
  const char* Name;
  std::string Text;
  std::vector<TVCardContact> Expected;
};

// Cards as Thunderbird, Evolution, GNOME Contacts, Apple and phones write them, and
// the ways they go wrong.
const TCase Cases[] = {
    {"version 3 with CR LF",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Smith\r\nN:Smith;Ann;;;\r\n"
     "EMAIL;TYPE=INTERNET:ann@example.com\r\nEND:VCARD\r\n",
     {{"Ann Smith", "ann@example.com"}}},
    {"version 4 with LF only, several cards in file order",
     "BEGIN:VCARD\nVERSION:4.0\nFN:Zed\nEMAIL:zed@example.com\nEND:VCARD\n"
     "BEGIN:VCARD\nVERSION:4.0\nFN:Bob\nEMAIL:bob@example.com\nEND:VCARD\n",
     {{"Zed", "zed@example.com"}, {"Bob", "bob@example.com"}}},
    {"lines ended by CR alone",
     "BEGIN:VCARD\rVERSION:3.0\rFN:Cy\rEMAIL:cy@example.com\rEND:VCARD\r",
     {{"Cy", "cy@example.com"}}},
    {"version 4 PREF parameter chooses the address",
     "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Dee\r\nEMAIL;TYPE=home;PREF=2:home@example.com\r\n"
     "EMAIL;TYPE=work;PREF=1:work@example.com\r\nEMAIL:other@example.com\r\nEND:VCARD\r\n",
     {{"Dee", "work@example.com"}}},
    {"version 3 TYPE=pref in a list, quoted",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Eve\r\nEMAIL;TYPE=INTERNET:first@example.com\r\n"
     "EMAIL;TYPE=\"INTERNET,pref\":second@example.com\r\nEND:VCARD\r\n",
     {{"Eve", "second@example.com"}}},
    {"without preference the first address",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Fay\r\nEMAIL:one@example.com\r\nEMAIL:two@example.com\r\n"
     "END:VCARD\r\n",
     {{"Fay", "one@example.com"}}},
    {"an empty address is passed over",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Gus\r\nEMAIL;TYPE=PREF:\r\nEMAIL:gus@example.com\r\n"
     "END:VCARD\r\n",
     {{"Gus", "gus@example.com"}}},
    {"version 2.1 bare parameters",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Hall;Hal\r\nFN:Hal Hall\r\nEMAIL;INTERNET:a@example.com\r\n"
     "EMAIL;INTERNET;PREF:b@example.com\r\nEND:VCARD\r\n",
     {{"Hal Hall", "b@example.com"}}},
    {"folded lines, by a blank and by a tab",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ingrid Long\r\n  name\r\nEMAIL:ingrid@exa\r\n\tmple.com\r\n"
     "END:VCARD\r\n",
     {{"Ingrid Long name", "ingrid@example.com"}}},
    {"folded inside a multi-byte character",
     "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:J\xC3\r\n \xB6rg\r\nEMAIL:j@example.com\r\nEND:VCARD\r\n",
     {{"J\xC3\xB6rg", "j@example.com"}}},
    {"escapes of versions 3 and 4",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Smith\\, Kim\\; Jr. \\\\o/\\nSecond line\r\n"
     "EMAIL:kim@example.com\r\nEND:VCARD\r\n",
     {{"Smith, Kim; Jr. \\o/ Second line", "kim@example.com"}}},
    {"version 2.1 escapes only the semicolon",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Lee\\; C:\\new\r\nEMAIL:lee@example.com\r\nEND:VCARD\r\n",
     {{"Lee; C:\\new", "lee@example.com"}}},
    {"quoted-printable UTF-8 with a soft line break",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller M=\r\n"
     "=C3=A4rta\r\nEMAIL;INTERNET:m@example.com\r\nEND:VCARD\r\n",
     {{"M\xC3\xBCller M\xC3\xA4rta", "m@example.com"}}},
    {"quoted-printable as a bare parameter, ISO-8859-1",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:N=F6el =3D x\r\n"
     "EMAIL:noel@example.com\r\nEND:VCARD\r\n",
     {{"N\xC3\xB6"
       "el = x",
       "noel@example.com"}}},
    {"a lone equals sign in quoted-printable stays",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE:O=ZZ\r\nEMAIL:o@example.com\r\n"
     "END:VCARD\r\n",
     {{"O=ZZ", "o@example.com"}}},
    {"bytes that are not UTF-8 are taken as ISO-8859-1",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ren\xE9\r\nEMAIL:rene@example.com\r\nEND:VCARD\r\n",
     {{"Ren\xC3\xA9", "rene@example.com"}}},
    {"grouped properties, letters in any case",
     "begin:vcard\r\nversion:3.0\r\nitem1.fn:Pia\r\nitem1.Email;type=INTERNET:pia@example.com\r\n"
     "item1.X-ABLabel:_$!<Other>!$_\r\nend:vcard\r\n",
     {{"Pia", "pia@example.com"}}},
    {"a parameter value that holds a colon",
     "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Quinn\r\nEMAIL;X-NOTE=\"a:b\";PREF=1:quinn@example.com\r\n"
     "END:VCARD\r\n",
     {{"Quinn", "quinn@example.com"}}},
    {"without FN the name comes from N",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;John;Paul;Dr.;Jr.\r\nEMAIL:john@example.com\r\nEND:"
     "VCARD\r\n",
     {{"Dr. John Paul Doe Jr.", "john@example.com"}}},
    {"an empty FN also falls back to N",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\nN:Roe;Rita;;;\r\nEMAIL:rita@example.com\r\nEND:"
     "VCARD\r\n",
     {{"Rita Roe", "rita@example.com"}}},
    {"without FN and N the address names the contact",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nEMAIL:solo@example.com\r\nEND:VCARD\r\n",
     {{"solo@example.com", "solo@example.com"}}},
    {"a card without an address still counts, with an empty one",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Tom\r\nTEL:123\r\nEND:VCARD\r\n",
     {{"Tom", ""}}},
    {"a card with neither name nor address is skipped",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:123\r\nEND:VCARD\r\n",
     {}},
    {"a byte order mark and blank lines",
     "\xEF\xBB\xBF\r\nBEGIN:VCARD\r\nVERSION:3.0\r\n\r\nFN:Uma\r\nEMAIL:uma@example.com\r\nEND:"
     "VCARD\r\n",
     {{"Uma", "uma@example.com"}}},
    {"an agent's card inside a card does not count",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Val\r\nAGENT:\r\nBEGIN:VCARD\r\nFN:Agent\r\n"
     "EMAIL:agent@example.com\r\nEND:VCARD\r\nEMAIL:val@example.com\r\nEND:VCARD\r\n",
     {{"Val", "val@example.com"}}},
    {"a file cut short keeps its last card",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Wes\r\nEMAIL:wes@example.com\r\n",
     {{"Wes", "wes@example.com"}}},
    {"a folded photo does not disturb the card",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Xia\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQ\r\n"
     " AAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8M\r\n"
     "EMAIL:xia@example.com\r\nEND:VCARD\r\n",
     {{"Xia", "xia@example.com"}}},
    {"blanks around values go, line breaks in a name become blanks",
     "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:  Yann\\n Y  \r\nEMAIL:  yann@example.com \r\nEND:VCARD\r\n",
     {{"Yann  Y", "yann@example.com"}}},
    {"lines outside cards and lines without a colon are skipped",
     "Exported contacts\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nnonsense line\r\nFN:Zoe\r\n"
     "EMAIL:zoe@example.com\r\nEND:VCARD\r\nEND:VCARD\r\ntrailing\r\n",
     {{"Zoe", "zoe@example.com"}}},
    {"text that holds no card", "Name,E-mail\r\nAnn,ann@example.com\r\n", {}},
    {"binary garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe:::;;==\r\n\t\t", 30), {}},
    {"empty text", "", {}},
};

// The table shows the rules. A lower PREF number, or a TYPE or bare parameter naming pref, chooses
// among addresses; otherwise the first non-empty address wins. The name falls back from FN to N
// (prefix, given, additional, family, suffix) and then to the address. Folded lines are joined,
// even inside a multi-byte character. Quoted-printable and ISO-8859-1 are decoded, escaping
// depends on the version, and nested agent cards, text outside cards and garbage are ignored.
TEST(VCard, ReadsNamesAndAddressesOfEveryKindOfCard) {
  // The whole list is compared at once, so a missing, extra or reordered contact fails the case
  // named by c.Name.
  for (const TCase& c : Cases) EXPECT_EQ(ParseVCards(c.Text), c.Expected) << c.Name;
}

// The bytes of UTF-8 Text in UTF-16 with its byte order mark.
std::string Utf16Bytes(const std::string& text, bool bigEndian) {
  // FE FF marks big-endian and FF FE little-endian.
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  // Characters outside the basic plane come out of Utf8ToUtf16 as two units, and each unit is
  // written as two bytes.
  for (const char16_t unit : Utf8ToUtf16(text)) {
    // For example, the unit 0x00C9 gives low 0xC9 and high 0x00.
    const char low = char(unit & 0xFF), high = char(unit >> 8);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// Files that address books on other systems write in UTF-16 read as any other.
TEST(VCard, ReadsUtf16WithAByteOrderMark) {
  // The second card holds a four-byte UTF-8 character, which UTF-16 stores as a surrogate pair, so
  // the reader must join pairs back into one character.
  const std::string cards =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xC3\x89mile "
      "Zola\r\nEMAIL:emile@example.fr\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xE6\x9D\x8E \xF0\x9F\x98\x80\r\n"
      "EMAIL:li@example.cn\r\nEND:VCARD\r\n";
  const std::vector<TVCardContact> expected{{"\xC3\x89mile Zola", "emile@example.fr"},
                                            {"\xE6\x9D\x8E \xF0\x9F\x98\x80", "li@example.cn"}};
  EXPECT_EQ(ParseVCards(Utf16Bytes(cards, false)), expected) << "little-endian";
  EXPECT_EQ(ParseVCards(Utf16Bytes(cards, true)), expected) << "big-endian";
  // A last byte without its partner is dropped.
  EXPECT_EQ(ParseVCards(Utf16Bytes(cards, false) + "x"), expected);

  TTempFolder folder;
  // A file goes through the same decoding as text.
  WriteFileText(folder.Path("phone.vcf"), Utf16Bytes(cards, false));
  EXPECT_EQ(ReadVCardFile(folder.Path("phone.vcf")), expected);
}

// A pipe, a device or a file larger than 16 MB is refused before anything is read, and at
// once: opening a pipe that nobody writes would wait for ever.
TEST(VCard, RefusesWhatIsNotARegularFileOrTooLarge) {
  TTempFolder folder;
  const std::string pipe = folder.Path("contacts.vcf");
  // A pipe with a .vcf name shows that the name alone does not decide.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string huge = folder.Path("huge.vcf");
  // One byte over the limit.
  WriteFileText(huge, std::string(MaxVCardFileSize + 1, 'x'));
  const std::string largest = folder.Path("largest.vcf");
  const std::string card = "BEGIN:VCARD\r\nFN:Ann\r\nEMAIL:ann@example.com\r\nEND:VCARD\r\n";
  // Exactly MaxVCardFileSize bytes: a card padded with newlines, which must still be accepted and
  // read.
  WriteFileText(largest, card + std::string(MaxVCardFileSize - card.size(), '\n'));

  struct {
    std::string FileName;
    std::string Message;
  } refusals[] = {
      {pipe, "Contacts cannot be imported from \"" + pipe + "\": it is not a regular file"},
      {"/dev/zero", "Contacts cannot be imported from \"/dev/zero\": it is not a regular file"},
      {huge, "Contacts cannot be imported from \"" + huge + "\": it is larger than 16 MB"},
  };
  for (const auto& r : refusals) {
    // The check alone and a full read must both refuse, with the same message.
    for (const bool reading : {false, true}) {
      try {
        if (reading)
          (void)ReadVCardFile(r.FileName);
        else
          CheckVCardFile(r.FileName);
        ADD_FAILURE() << "no refusal of " << r.FileName;
      } catch (const EUserError& e) {
        // The refusal is an EUserError carrying the exact message.
        EXPECT_EQ(e.Message(), r.Message);
      }
    }
  }
  EXPECT_NO_THROW(CheckVCardFile(largest));
  EXPECT_NO_THROW(CheckVCardFile(folder.Path("missing.vcf")));  // the open says why
  // The padding after the card adds no contact.
  EXPECT_EQ(ReadVCardFile(largest), (std::vector<TVCardContact>{{"Ann", "ann@example.com"}}));
}

// Reading stops when asked, between two blocks of the file.
TEST(VCard, ReadingStopsWhenAborted) {
  TTempFolder folder;
  WriteFileText(folder.Path("contacts.vcf"), Cases[0].Text);
  // The flag is already set before the call, so the first check between blocks stops the read; the
  // file itself is valid, so only the flag explains the EAbort.
  const std::atomic<bool> abort{true};
  EXPECT_THROW((void)ReadVCardFile(folder.Path("contacts.vcf"), &abort), EAbort);
}

TEST(VCard, ReadsAFileAndNamesTheFileThatCannotBeRead) {
  TTempFolder folder;
  // The first case's one contact and the second case's two give three, with Bob last.
  WriteFileText(folder.Path("contacts.vcf"), Cases[0].Text + Cases[1].Text);
  const auto contacts = ReadVCardFile(folder.Path("contacts.vcf"));
  ASSERT_EQ(contacts.size(), 3u);
  EXPECT_EQ(contacts[2].FullName, "Bob");

  struct {
    std::string FileName;
    std::string Message;
  } failures[] = {
      {folder.Path("missing.vcf"),
       "Cannot open file \"" + folder.Path("missing.vcf") + "\". No such file or directory"},
      {folder.Path(), "Cannot open file \"" + folder.Path() + "\". Is a directory"},
  };
  for (const auto& f : failures) {
    try {
      (void)ReadVCardFile(f.FileName);
      ADD_FAILURE() << "no error for " << f.FileName;
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), f.Message);
    }
  }
}

}  // namespace
