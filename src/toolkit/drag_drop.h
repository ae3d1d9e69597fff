#pragma once

#include <any>
#include <optional>

#include "toolkit/frame.h"
#include "toolkit/layout.h"

namespace corvane::toolkit {

// Drag and drop within the window, with payloads typed by their C++ type: a target only sees a
// payload of the type it asks for.

namespace detail {
void DragSource(Frame& f, const Element& source, std::any payload, Body preview);
const std::any* Dragged(Frame& f);
bool DroppedOn(Frame& f, const Element& target);
}  // namespace detail

// Once the (clickable) element is pressed and the pointer moves past the drag threshold, drags
// `payload`; the preview is drawn under the pointer while dragging.
template <class T>
void DragSource(Frame& f, const Element& source, T payload, Body preview) {
  detail::DragSource(f, source, std::any(std::move(payload)), preview);
}

// The payload being dragged, if it is a T.
template <class T>
const T* DraggedPayload(Frame& f) {
  const std::any* p = detail::Dragged(f);
  return p != nullptr ? std::any_cast<T>(p) : nullptr;
}

// True while a T is dragged over the element.
template <class T>
bool DragOver(Frame& f, const Element& target) {
  return DraggedPayload<T>(f) != nullptr && target.Hovered;
}

// The T dropped on the element in this frame.
template <class T>
std::optional<T> DropTarget(Frame& f, const Element& target) {
  const T* payload = DraggedPayload<T>(f);
  if (payload == nullptr || !detail::DroppedOn(f, target)) {
    return std::nullopt;
  }
  return *payload;
}

}  // namespace corvane::toolkit
