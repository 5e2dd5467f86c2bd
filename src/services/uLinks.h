#pragma once
// The addresses behind the links of the settings window and the first-run wizard, fixed
// when the program is built, beside the service's own address. Free of Qt.

#include <string>

// The service's web site, without a trailing "/": the build's site address, or, when the
// build names none, the service's address (so a local service is its own site).
[[nodiscard]] std::string SiteURL();
// The site's name in the wizard's captions ("I have an account on ...").
[[nodiscard]] std::string SiteName();
// The site's page for buying credits.
[[nodiscard]] std::string BuyCreditsURL();
// The GPU vendor's driver downloads.
[[nodiscard]] std::string GpuDriversURL();
// The maker's e-mail address, and its page on a social network.
[[nodiscard]] std::string MakerEMail();
[[nodiscard]] std::string MakerPageURL();
