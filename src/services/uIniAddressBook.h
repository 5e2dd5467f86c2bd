#pragma once
// The address book stored in the section "AddressBook" of the settings file: one line
// per contact, the name as the key and the address as the value. Free of Qt.

#include <string>

#include "core/uIniFile.h"
#include "services/uAddressBook.h"

// Any thread: every call opens the file, reads or writes, and closes it. Names follow
// the settings file's key rules: compared without regard to case, blanks at their ends
// not kept.
class TIniAddressBook : public IAddressBook {
 public:
  explicit TIniAddressBook(std::string IniFileName);

  void GetContacts(std::vector<std::string>& ContactsList) override;
  void AddContact(const std::string& Name, const std::string& Email) override;
  void RemoveContact(const std::string& Name) override;
  void RenameContact(const std::string& OldName, const std::string& NewName) override;
  [[nodiscard]] std::string GetEmail(const std::string& Name) override;
  void SetEmail(const std::string& Name, const std::string& Email) override;

 private:
  TIniFile FIniFile;
};

// Fills the AddressBook slot with the book in the program's settings file. The desktop
// calls it after RegisterServices; the command line has no use for it.
void RegisterAddressBook();
