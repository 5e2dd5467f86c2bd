/*
 * Gives the link addresses fixed at build time by the ZORVANE_ macros, each with a default when
 * the build defines none. The site and credits addresses fall back to the service's own address.
 */
#include "services/uLinks.h"

#include "webservice/uWebService.h"

#ifndef ZORVANE_SITE_URL
#define ZORVANE_SITE_URL ""
#endif
#ifndef ZORVANE_SITE_NAME
#define ZORVANE_SITE_NAME "Zorvane"
#endif
#ifndef ZORVANE_BUY_CREDITS_URL
#define ZORVANE_BUY_CREDITS_URL ""
#endif
#ifndef ZORVANE_GPU_DRIVERS_URL
#define ZORVANE_GPU_DRIVERS_URL "https://www.nvidia.com/Download/index.aspx"
#endif
#ifndef ZORVANE_MAKER_EMAIL
#define ZORVANE_MAKER_EMAIL "hello@zorvane.example"
#endif
#ifndef ZORVANE_MAKER_PAGE_URL
#define ZORVANE_MAKER_PAGE_URL "https://social.example/@zorvane"
#endif

std::string SiteURL() {
  std::string url = ZORVANE_SITE_URL;
  // An empty build value means no site of its own: ServiceBaseURL is returned as it comes, without
  // the trimming below.
  if (url.empty()) return ServiceBaseURL();
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string SiteName() {
  return ZORVANE_SITE_NAME;
}

std::string BuyCreditsURL() {
  const std::string url = ZORVANE_BUY_CREDITS_URL;
  return url.empty() ? SiteURL() + "/credits/" : url;
}

std::string GpuDriversURL() {
  return ZORVANE_GPU_DRIVERS_URL;
}

std::string MakerEMail() {
  return ZORVANE_MAKER_EMAIL;
}

std::string MakerPageURL() {
  return ZORVANE_MAKER_PAGE_URL;
}
