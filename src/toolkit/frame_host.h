#pragma once

#include <memory>

#include "toolkit/frame.h"
#include "toolkit/frame_state.h"
#include "toolkit/function_ref.h"

struct ImGuiContext;

namespace corvane::toolkit {

// The platform and renderer side of building frames: a real window or the headless driver.
class FrameBackend {
 public:
  virtual ~FrameBackend() = default;
  // Fills in Dear ImGui's display size, clock and input before a pass. Later passes of the
  // same frame see no new input.
  virtual void PrepareInput(bool firstPass) = 0;
  // The glyph atlas changed: textures made from it are stale.
  virtual void FontsRebuilt() = 0;
};

struct FrameResult {
  bool again = false;  // asked for the next frame at once (an animation is running)
  double wakeIn = 0;   // seconds until a timed frame; infinity when none
};

// Builds frames for one window: owns the Dear ImGui context, the glyph atlas and the toolkit's
// memory of elements. A frame is built in passes until its layout stops changing and every
// glyph it shows is baked; only the last pass is drawn.
class FrameHost {
 public:
  FrameHost();
  ~FrameHost();
  FrameHost(const FrameHost&) = delete;
  FrameHost& operator=(const FrameHost&) = delete;

  void MakeCurrent();
  FrameState& State() { return state; }
  GlyphAtlas& Atlas() { return *atlas; }

  FrameResult Build(FrameBackend& backend, FunctionRef<void(Frame&)> content);

 private:
  void runPass(FunctionRef<void(Frame&)> content, bool first);
  void forgetUnseen();

  ImGuiContext* context;
  std::unique_ptr<GlyphAtlas> atlas;
  FrameState state;
  ContainerStats rootStats;
};

}  // namespace corvane::toolkit
