#pragma once

// The toolkit's bookkeeping behind a Frame. Only the toolkit's own sources include this.

#include <imgui.h>

#include <any>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/box_glyphs.h"
#include "toolkit/frame.h"
#include "toolkit/frame_waker.h"
#include "toolkit/glyph_atlas.h"
#include "toolkit/input.h"
#include "toolkit/layout.h"

namespace corvane::toolkit {

class Image;

// Turns images into textures of the renderer; headless frames have none.
class TextureSource {
 public:
  virtual ~TextureSource() = default;
  virtual ImTextureID Texture(const Image& image, int pixelWidth, int pixelHeight) = 0;
};

// What a container learnt about its children in one pass.
struct ContainerStats {
  float sumNatural = 0;  // along the axis, fixed sizes included
  float sumGrow = 0;
  float sumShrink = 0;  // natural sizes of the children that may shrink
  float maxCross = 0;
  int count = 0;

  bool SameAs(const ContainerStats& o) const;
};

struct Container {
  ElementId id = 0;
  bool horizontal = false;
  Rect inner;  // pixels
  float gap = 0;
  Align align = Align::Start;
  Justify justify = Justify::Start;
  bool unbounded = false;  // scroll content: the axis has no end
  ContainerStats last;     // from the previous pass, to place children before they are built
  ContainerStats now;
  float cursor = 0;
  int autoId = 0;
};

// What the toolkit remembers about an element between frames.
struct ElementMemo {
  Vec2 natural;  // pixels
  ContainerStats stats;
  Rect rect;  // pixels, as last placed
  double hoverSince = -1;
  Rect transitionFrom;
  Rect transitionTo;
  double transitionStart = 0;
  bool transitionPlaced = false;      // shown at least once with a transition
  std::uint64_t transitionFrame = 0;  // the frame that last showed it with a transition
  float animFrom = 0;
  float animTo = 0;
  double animStart = -1;
  bool animStarted = false;
  std::uint64_t seen = 0;
};

struct DragState {
  ElementId source = 0;
  std::any payload;
  bool active = false;
  Vec2 start;  // pixels
};

// A spring move worked out in the current pass, shown only if the pass is the frame's last.
struct PendingMove {
  Rect from;
  Rect to;
  double start = 0;
};

// Elements and texts of the last frame, kept for the headless driver.
struct Recorded {
  std::string label;
  Rect bounds;           // units
  bool complete = true;  // every character had a glyph of its own
};

struct FrameState {
  Theme theme;
  float scale = 1;
  double now = 0;
  std::uint64_t frameNumber = 0;
  GlyphAtlas* atlas = nullptr;
  BoxGlyphs boxGlyphs;  // what the atlas cannot hold: colour emoji, characters past U+FFFF
  TextureSource* textures = nullptr;
  std::unordered_map<ElementId, ElementMemo> memos;
  std::vector<Container> stack;
  bool unstable = false;  // the layout changed under this pass: build it again before showing
  bool frameRequested = false;
  double wakeAt = std::numeric_limits<double>::infinity();
  DragState drag;
  std::unordered_map<ElementMemo*, PendingMove> springMoves;
  std::optional<Rect> textInput;  // pixels: the text input being typed into, for input methods
  // The terminal that took the keyboard last; only compared, never followed, since the view
  // may be gone. Other terminals give the keyboard up when they see it is not theirs.
  const void* keyboardTerminal = nullptr;
  std::uint64_t keyboardTerminalFrame = 0;  // the last frame that drew it with the keyboard
  // A terminal or an editor's text read the keys in this frame. Tab in the next frame is then
  // theirs, and Dear ImGui's own field tabbing must not see it.
  bool keysToContent = false;
  // This frame's keys and text in the order they came; kept through every pass of the frame,
  // so a stroke one pass acted on is not acted on again.
  std::vector<KeyStroke> strokes;
  // When this frame's mouse button press happened, in seconds on the input's own clock;
  // negative without one. Clicks are counted by it: when frames are slow, the frames of two
  // quick clicks lie far apart.
  double pressedAt = -1;
  std::optional<DroppedFiles> dropped;  // this frame's drop until an area takes it
  // The desktop's primary selection, when the window reaches one; headless frames keep their
  // own in `ownPrimary`.
  std::function<void(const std::string&)> setPrimary;
  std::function<std::string()> getPrimary;
  std::string ownPrimary;
  // Marks the window for the user's attention (the urgency hint) while it is not focused; headless
  // frames count the requests.
  std::function<void()> requestAttention;
  int attentionRequests = 0;
  std::shared_ptr<FrameWaker> waker = std::make_shared<FrameWaker>();
  bool recording = false;
  std::vector<Recorded> keyed;
  std::vector<Recorded> texts;
  std::vector<Recorded> named;  // controls by their accessible names

  ElementMemo& Memo(ElementId id);
  // A key names the element; without one its position among its siblings does.
  ElementId NextId(std::string_view key);
  float Px(float units) const { return units * scale; }
  Rect ToUnits(Rect px) const;
  void Record(std::vector<Recorded>& into, std::string_view label, Rect px, bool complete = true);
};

}  // namespace corvane::toolkit
