#pragma once
// The user's own contacts, a name and one e-mail address each, kept with the settings.

#include <string>
#include <string_view>
#include <vector>

// The setting (section "Zorvane") that names the vCard file whose contacts the address
// book shows beside the user's own; empty when the user chose none.
inline constexpr std::string_view ContactsFileKey = "ContactsFile";

class IAddressBook {
 public:
  virtual ~IAddressBook() = default;
  // Replaces ContactsList with the names of all contacts, in stored order.
  virtual void GetContacts(std::vector<std::string>& ContactsList) = 0;
  // Stores a contact; one of that name already stored gets the new address.
  virtual void AddContact(const std::string& Name, const std::string& Email) = 0;
  // Forgets the contact; nothing happens when there is none of that name.
  virtual void RemoveContact(const std::string& Name) = 0;
  // Moves the address of OldName (empty when missing) to NewName, replacing a contact
  // stored under NewName.
  virtual void RenameContact(const std::string& OldName, const std::string& NewName) = 0;
  // The address of Name; empty when there is no such contact.
  [[nodiscard]] virtual std::string GetEmail(const std::string& Name) = 0;
  virtual void SetEmail(const std::string& Name, const std::string& Email) = 0;
};
