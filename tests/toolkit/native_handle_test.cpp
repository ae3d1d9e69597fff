#include "toolkit/native_handle.h"

#include <gtest/gtest.h>

// After the test headers: the X11 headers it pulls in define macros such as None.
#include <SDL_syswm.h>

namespace corvane::toolkit {
namespace {

// A press is counted by when the X server saw it: a busy machine may read two quick presses
// frames apart.
TEST(SystemPressTime, IsTheServersTimeOfAButtonGoingDownAndNothingElse) {
  struct Case {
    int type;
    unsigned button;
    std::optional<double> expected;
  } cases[] = {
      {ButtonPress, Button1, 1234.567}, {ButtonPress, Button3, 1234.567},
      {ButtonPress, 8, 1234.567},       {ButtonPress, Button4, std::nullopt},
      {ButtonPress, 7, std::nullopt},   {ButtonRelease, Button1, std::nullopt},
      {MotionNotify, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SDL_SysWMmsg msg{};
    msg.subsystem = SDL_SYSWM_X11;
    msg.msg.x11.event.type = c.type;
    msg.msg.x11.event.xbutton.button = c.button;
    msg.msg.x11.event.xbutton.time = 1234567;
    SDL_SysWMEvent event{.type = SDL_SYSWMEVENT, .timestamp = 99, .msg = &msg};
    EXPECT_EQ(SystemPressTime(event), c.expected) << c.type << " " << c.button;
  }
}

}  // namespace
}  // namespace corvane::toolkit
