/*
 * Keeps the address book in the settings file's "AddressBook" section, each call reading or
 * writing that file through TIniFile. AddContact is SetEmail under another name, and RenameContact
 * is built from GetEmail, RemoveContact and SetEmail.
 */
#include "services/uIniAddressBook.h"

#include "core/uReg.h"

namespace {
constexpr const char* Section = "AddressBook";
}

TIniAddressBook::TIniAddressBook(std::string IniFileName) : FIniFile(std::move(IniFileName)) {}

void TIniAddressBook::GetContacts(std::vector<std::string>& ContactsList) {
  ContactsList = FIniFile.ReadSection(Section);
}

void TIniAddressBook::AddContact(const std::string& Name, const std::string& Email) {
  SetEmail(Name, Email);
}

void TIniAddressBook::RemoveContact(const std::string& Name) {
  FIniFile.DeleteKey(Section, Name);
}

void TIniAddressBook::RenameContact(const std::string& OldName, const std::string& NewName) {
  // Read before the old key is deleted; a missing OldName gives an empty address, so NewName is
  // then stored with none.
  const std::string email = GetEmail(OldName);
  RemoveContact(OldName);
  SetEmail(NewName, email);
}

std::string TIniAddressBook::GetEmail(const std::string& Name) {
  return FIniFile.ReadString(Section, Name, "");
}

void TIniAddressBook::SetEmail(const std::string& Name, const std::string& Email) {
  FIniFile.WriteString(Section, Name, Email);
}

void RegisterAddressBook() {
  AddressBook = std::make_shared<TIniAddressBook>(SettingsFileName());
}
