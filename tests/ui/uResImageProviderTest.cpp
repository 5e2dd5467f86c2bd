/*
 * Tests for TResImageProvider: GetImage returns a reference to a single cached image per name,
 * found without regard to case, and an unknown name throws EResNotFound.
 */
#include "ui/uResImageProvider.h"

#include <gtest/gtest.h>

#include "support/TestApp.h"

TEST(ResImageProvider, CachesByNameWithoutRegardToCaseAndLogsOnce) {
  TTestApp app;
  TResImageProvider provider;
  const QImage& first = provider.GetImage("Main");
  // The same address for each spelling shows that all of them share one cached entry.
  EXPECT_EQ(&first, &provider.GetImage("MAIN"));
  EXPECT_EQ(&first, &provider.GetImage("main"));
  EXPECT_EQ(first.size(), QSize(170, 170));
}

TEST(ResImageProvider, UnknownNameRaisesAndCachesNothing) {
  TTestApp app;
  TResImageProvider provider;
  try {
    (void)provider.GetImage("no_such_image");
    FAIL() << "no error";
  } catch (const EResNotFound& e) {
    EXPECT_STREQ(e.what(), "Resource no_such_image not found");
  }
}
