#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace corvane::ssh {

// A FIFO of bytes that appends at the back and consumes from the front without moving the rest
// on every read; the consumed prefix is dropped once it outweighs what is left.
class ByteQueue {
 public:
  size_t Size() const { return buf.size() - head; }
  bool Empty() const { return Size() == 0; }
  std::string_view Front() const { return std::string_view(buf).substr(head); }

  void Append(std::string_view bytes) { buf.append(bytes); }

  void Pop(size_t n) {
    head += std::min(n, Size());
    if (head == buf.size()) {
      buf.clear();
      head = 0;
    } else if (head > buf.size() / 2) {
      buf.erase(0, head);
      head = 0;
    }
  }

  size_t Take(char* out, size_t n) {
    size_t count = std::min(n, Size());
    std::memcpy(out, buf.data() + head, count);
    Pop(count);
    return count;
  }

 private:
  std::string buf;
  size_t head = 0;
};

}  // namespace corvane::ssh
