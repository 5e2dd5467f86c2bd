#pragma once
// Keeps passwords out of the log and out of the copies of it that leave the machine with a
// bug report.

#include <string>
#include <string_view>
#include <vector>

// The mark that stands where a password was.
inline constexpr std::string_view FilteredMark = "[FILTERED]";

// Text with every password that it carries in a known shape replaced by FilteredMark:
// - the rest of a line after "PWD = " (the FTP connection lines);
// - the value of a name=value pair whose name ends in "password", in any letter case,
//   quoted as in name = "value" lists or bare as in form data (password=x&...);
// - the password of a user:password@host address, with or without a scheme.
// Secrets are further texts known to be secret, such as the account's password; each is
// hidden wherever it stands as a whole word, not inside a longer word.
[[nodiscard]] std::string HidePasswords(std::string_view text,
                                        const std::vector<std::string>& secrets = {});

// Remembers Secret, a password that this run handled (an account's, a file's, an FTP
// account's), so that HideKnownSecrets hides it wherever it stands. The latest few
// thousand are kept. Any thread.
void RememberSecret(std::string_view secret);
// HidePasswords with every remembered secret and Extra as secrets: for what leaves the
// machine, such as a bug report.
[[nodiscard]] std::string HideKnownSecrets(std::string_view text,
                                           const std::vector<std::string>& extra = {});

// Name=value lines (a form, the service's answer) with the value of every line whose name
// ends in "password", in any letter case, replaced by FilteredMark. A list is masked before
// it is written into a line, so that no quote or comma inside a password can hide where it
// ends.
[[nodiscard]] std::vector<std::string> HidePasswordFields(std::vector<std::string> lines);
