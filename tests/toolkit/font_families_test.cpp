/*
 * Compares two ways to get the monospace families: a direct call to the platform lookup, and
 * MonospaceFamilies, which is polled until its listing has arrived. Both have to give the same
 * list, and the lister must wake the frame loop just once. The expected names depend on the fonts
 * installed on the machine.
 */
#include "toolkit/font_families.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/font_lookup.h"
#include "support/wait.h"

namespace corvane::toolkit {
namespace {

using namespace std::chrono_literals;

TEST(MonospaceFamilies, InstalledTextFontsSortedOnceEachWithoutEmoji) {
  const std::vector<std::string> families = platform::MonospaceFamilyNames();
  EXPECT_NE(std::ranges::find(families, "JetBrains Mono"), families.end())
      << "the carried font's family is installed as a Debian package too";
  EXPECT_EQ(std::ranges::find(families, "Noto Color Emoji"), families.end());
  EXPECT_EQ(std::ranges::find(families, "DejaVu Sans"), families.end()) << "proportional";
  EXPECT_TRUE(std::ranges::is_sorted(families));
  // In a sorted list equal names are neighbours, so finding no equal pair proves there are no
  // duplicates.
  EXPECT_EQ(std::ranges::adjacent_find(families), families.end());

  MonospaceFamilies lister;
  auto waker = std::make_shared<FrameWaker>();
  std::atomic<int> wakes = 0;
  waker->Bind([&] { ++wakes; });
  std::optional<std::vector<std::string>> listed;
  ASSERT_TRUE(testing::WaitFor(
      [&] {
        listed = lister.Get(waker);
        return listed.has_value();
      },
      10s));
  EXPECT_EQ(*listed, families);
  EXPECT_EQ(wakes, 1) << "one frame asked for when the listing arrives";
}

}  // namespace
}  // namespace corvane::toolkit
