#include "core/model/forward.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::model {

// Internal, so that no other test's printer of the same name clashes with it.
static void PrintTo(const Forward& forward, std::ostream* out) {
  *out << DescribeForward(forward);
}

namespace {

using enum ForwardKind;

Forward local(std::string bind, int port, std::string host, int hostPort) {
  return {Local, std::move(bind), port, std::move(host), hostPort};
}
Forward remote(std::string bind, int port, std::string host, int hostPort) {
  return {Remote, std::move(bind), port, std::move(host), hostPort};
}
Forward dynamic(std::string bind, int port) {
  return {Dynamic, std::move(bind), port, "", 0};
}

struct Case {
  ForwardKind kind;
  std::string_view text;
  std::optional<Forward> want;
  std::string_view written = {};  // ForwardSpec of the result, when it differs from the text
};

const Case kCases[] = {
    {Local, "8080:localhost:80", local("", 8080, "localhost", 80)},
    {Local, "127.0.0.1:8080:db:5432", local("127.0.0.1", 8080, "db", 5432)},
    {Local, "[::1]:8080:[fe80::1%eth0]:80", local("::1", 8080, "fe80::1%eth0", 80)},
    {Local, "[localhost]:8080:db:80", local("localhost", 8080, "db", 80), "localhost:8080:db:80"},
    {Local, "*:8080:db:80", local("*", 8080, "db", 80)},
    // An empty address listens on every address, as '*' does.
    {Local, ":8080:db:80", local("*", 8080, "db", 80), "*:8080:db:80"},
    {Local, "  8080:db:80\t", local("", 8080, "db", 80), "8080:db:80"},
    {Local, "0:db:80", std::nullopt},
    {Local, "8080:db:0", std::nullopt},
    {Local, "65536:db:80", std::nullopt},
    {Local, "8080:db:65536", std::nullopt},
    {Local, "-1:db:80", std::nullopt},
    {Local, "8080:db:http", std::nullopt},
    {Local, "8080:db", std::nullopt},
    {Local, "8080", std::nullopt},
    {Local, "8080::80", std::nullopt},
    {Local, "a:b:8080:db:80", std::nullopt},
    {Local, "8080:[::1:80", std::nullopt},
    {Local, "[::1]8080:db:80", std::nullopt},
    {Local, "[]:8080:db:80", std::nullopt},
    {Local, "8080:my db:80", std::nullopt},
    {Local, "8080:db\nx:80", std::nullopt},
    {Local, "", std::nullopt},
    {Local, "这不是端口", std::nullopt},
    {Remote, "9000:localhost:3000", remote("", 9000, "localhost", 3000)},
    {Remote, "*:9000:[::1]:3000", remote("*", 9000, "::1", 3000)},
    {Remote, "0:localhost:3000", std::nullopt},
    {Remote, "1080", std::nullopt},
    {Dynamic, "1080", dynamic("", 1080)},
    {Dynamic, "localhost:1080", dynamic("localhost", 1080)},
    {Dynamic, "[::1]:1080", dynamic("::1", 1080)},
    {Dynamic, ":1080", dynamic("*", 1080), "*:1080"},
    {Dynamic, "0", std::nullopt},
    {Dynamic, "::1:1080", std::nullopt},
    {Dynamic, "1080:db:80", std::nullopt},
    {Dynamic, "[::1]", std::nullopt},
};

TEST(ParseForward, ReadsEachKindOrRefusesIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(ForwardOption(c.kind)) + " '" + std::string(c.text) + "'");
    const util::Result<Forward> read = ParseForward(c.kind, c.text);
    ASSERT_EQ(read.has_value(), c.want.has_value());
    if (read) {
      EXPECT_EQ(*read, *c.want);
    } else {
      EXPECT_TRUE(read.error().Message().starts_with("端口转发格式不正确："))
          << read.error().Message();
    }
  }
}

TEST(ParseForward, WritesBackWhatReadsAsTheSameForward) {
  for (const Case& c : kCases) {
    if (!c.want) {
      continue;
    }
    SCOPED_TRACE(c.text);
    const std::string written = ForwardSpec(*c.want);
    EXPECT_EQ(written, c.written.empty() ? c.text : c.written);
    EXPECT_EQ(ParseForward(c.kind, written), *c.want);
  }
}

TEST(ParseForward, NamesTheTextItCouldNotRead) {
  EXPECT_EQ(ParseForward(Local, " 8080:db ").error().Message(), "端口转发格式不正确：8080:db");
}

TEST(DescribeForward, PutsTheOptionBeforeItsArgument) {
  EXPECT_EQ(DescribeForward(local("", 8080, "localhost", 80)), "-L 8080:localhost:80");
  EXPECT_EQ(DescribeForward(remote("*", 9000, "::1", 3000)), "-R *:9000:[::1]:3000");
  EXPECT_EQ(DescribeForward(dynamic("", 1080)), "-D 1080");
}

TEST(EncodeForwards, WritesOneLinePerForwardThatDecodesToTheSameList) {
  const std::vector<Forward> forwards = {
      local("::1", 8080, "db", 5432), remote("", 9000, "localhost", 3000), dynamic("", 1080),
      local("", 8080, "db", 5432),  // the same port twice is kept: the list is as the user made it
  };
  const std::string text = EncodeForwards(forwards);
  EXPECT_EQ(text, "-L [::1]:8080:db:5432\n-R 9000:localhost:3000\n-D 1080\n-L 8080:db:5432\n");
  EXPECT_EQ(DecodeForwards(text), forwards);
  EXPECT_EQ(EncodeForwards({}), "");
  EXPECT_TRUE(DecodeForwards("").empty());
}

TEST(DecodeForwards, SkipsLinesThatDoNotReadAndKeepsTheOthersInOrder) {
  const std::string text =
      "\n"
      "  -D   1080  \r\n"
      "-L 8080:db\n"
      "-X 1:2:3\n"
      "-L\n"
      "L 8080:db:80\n"
      "-L8080:db:80\n"
      "   \t\n"
      "-R 9000:localhost:3000";
  EXPECT_EQ(DecodeForwards(text),
            (std::vector<Forward>{dynamic("", 1080), local("", 8080, "db", 80),
                                  remote("", 9000, "localhost", 3000)}));
}

TEST(ParseForwardLine, TakesTheOptionWithOrWithoutBlanksBeforeItsArgument) {
  EXPECT_EQ(ParseForwardLine("-L 8080:db:80"), local("", 8080, "db", 80));
  EXPECT_EQ(ParseForwardLine("  -R\t9000:localhost:3000 "), remote("", 9000, "localhost", 3000));
  EXPECT_EQ(ParseForwardLine("-D1080"), dynamic("", 1080));
  EXPECT_FALSE(ParseForwardLine("-l 8080:db:80"));
  EXPECT_FALSE(ParseForwardLine("8080:db:80"));
  EXPECT_FALSE(ParseForwardLine("-D 1080 -L 8080:db:80"));
}

}  // namespace
}  // namespace corvane::model
