/*
 * Exercises four small helpers: errors that carry their causes, random identifiers, timestamps
 * written and read as text, and base64. The error tests build chains by wrapping and walk them
 * back, and the timestamp tests run in a fixture that fixes the process's time zone, since the
 * written text depends on it. The readers are tried on malformed text as well as on good input.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <regex>
#include <set>

#include "core/util/base64.h"
#include "core/util/error.h"
#include "core/util/timestamp.h"
#include "core/util/uuid.h"

namespace corvane::util {
namespace {

using namespace std::chrono;

TEST(Error, WrappingBuildsTheChainAndKeepsTheCause) {
  Error inner("file is not a database");
  Error middle = Error::Wrap("failed to set pragma", inner);
  Error outer = Error::Wrap("failed to open storage", middle);

  EXPECT_EQ(outer.Message(),
            "failed to open storage: failed to set pragma: file is not a database");
  ASSERT_NE(outer.Cause(), nullptr);
  EXPECT_EQ(outer.Cause()->Message(), "failed to set pragma: file is not a database");
  ASSERT_NE(outer.Cause()->Cause(), nullptr);
  EXPECT_EQ(outer.Cause()->Cause()->Message(), "file is not a database");
  // The innermost error has no cause, so a walk down the chain ends on null.
  EXPECT_EQ(outer.Cause()->Cause()->Cause(), nullptr);
}

TEST(Error, AlreadyExistsIsFoundThroughWrapping) {
  Error exists("file exists", ErrorKind::AlreadyExists);
  Error wrapped = Error::Wrap("创建失败", exists);
  EXPECT_TRUE(wrapped.Is(ErrorKind::AlreadyExists));
  EXPECT_FALSE(Error::Wrap("x", Error("other")).Is(ErrorKind::AlreadyExists));
}

TEST(UUID, IsVersion4LowerCaseAndUnique) {
  // The fixed 4 is the version digit, and the class [89ab] holds the variant bits, whose top two
  // are always 10.
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = NewUUID();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

class Timestamp : public ::testing::Test {
 protected:
  // TZ belongs to the whole process, so the old value is kept for TearDown, and tzset makes the C
  // library take up the change.
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) {
      oldTZ = tz;
    }
    ::setenv("TZ", "CST-8", 1);  // a fixed zone without tzdata: +0800 "CST"
    ::tzset();
  }
  void TearDown() override {
    if (oldTZ.empty()) {
      ::unsetenv("TZ");
    } else {
      ::setenv("TZ", oldTZ.c_str(), 1);
    }
    ::tzset();
  }
  std::string oldTZ;
};

// Builds the expected instant from calendar fields in UTC, independent of TZ and of the code under
// test.
TimePoint utc(int y, unsigned mo, unsigned d, int h, int mi, int s, long nanos) {
  return TimePoint(
      duration_cast<TimePoint::duration>(sys_days(year(y) / month(mo) / day(d)).time_since_epoch() +
                                         hours(h) + minutes(mi) + seconds(s) + nanoseconds(nanos)));
}

TEST_F(Timestamp, WritesLocalTimeWithTrimmedFractionOffsetAndZone) {
  struct Case {
    long nanos;
    const char* text;
  } cases[] = {
      {120'000'000, "2026-12-16 09:30:05.12 +0800 CST"},
      {0, "2026-12-16 09:30:05 +0800 CST"},
      {123'456'789, "2026-12-16 09:30:05.123456789 +0800 CST"},
      {1'000, "2026-12-16 09:30:05.000001 +0800 CST"},
  };
  for (const auto& c : cases) {
    // 01:30:05 UTC is 09:30:05 at +0800. Trailing zeros of the fraction go, so 1'000 ns is written
    // .000001 and 0 drops the point too.
    TimePoint t = utc(2026, 12, 16, 1, 30, 5, c.nanos);
    EXPECT_EQ(FormatTimestamp(t), c.text);
    auto back = ParseTimestamp(c.text);
    ASSERT_TRUE(back) << back.error().Message();
    EXPECT_EQ(*back, t) << c.text;
  }
}

TEST_F(Timestamp, ReaderIgnoresClockReadingAndHonoursOtherOffsets) {
  auto withClock = ParseTimestamp("2026-01-02 03:04:05.5 -0130 XYZ m=+0.012345678");
  ASSERT_TRUE(withClock);
  // An offset of -0130 is behind UTC, so 03:04:05.5 becomes 04:34:05.5. The zone name XYZ plays no
  // part.
  EXPECT_EQ(*withClock, utc(2026, 1, 2, 4, 34, 5, 500'000'000));

  for (const char* bad : {"", "2026-01-02", "2026-13-02 03:04:05 +0000 UTC",
                          "2026-01-02 03:04:05 UTC", "2026-01-02T03:04:05Z"}) {
    EXPECT_FALSE(ParseTimestamp(bad)) << bad;
  }
}

TEST(Base64, StrictStandardAlphabetWithPadding) {
  // The bits of FB FF split into 62, 63 and, padded with two zeros, 60: the characters +, / and 8,
  // then one = to fill the group.
  EXPECT_EQ(Base64Encode("\xfb\xff"), "+/8=");
  EXPECT_EQ(Base64Decode("+/8=").value(), "\xfb\xff");
  EXPECT_EQ(Base64Decode("").value(), "");
  // Refused are missing or misplaced padding, the URL alphabet, a space, and more data after the
  // padding.
  for (const char* bad : {"abc", "ab=c", "a===", "-_8=", "ab c", "YQ==YQ=="}) {
    auto decoded = Base64Decode(bad);
    ASSERT_FALSE(decoded) << bad;
    EXPECT_TRUE(decoded.error().Message().starts_with("illegal base64 data at input byte"));
  }
}

}  // namespace
}  // namespace corvane::util
