#include "assets/gunzip.h"

#include <zlib.h>

#include <algorithm>

namespace corvane::assets {
namespace {

constexpr int kGzipOnly = 16 + MAX_WBITS;
constexpr size_t kMostDeflateRatio = 1032;  // no deflate stream expands beyond this

// gzip's trailer ends with the content's size modulo 2^32: enough to size the buffer once. A
// damaged trailer must not make us allocate gigabytes, so the hint is bounded by what the
// compressed size allows.
size_t expectedSize(Bytes gz) {
  if (gz.size() < 18) {
    return 0;
  }
  const std::uint8_t* t = gz.data() + gz.size() - 4;
  size_t hint = size_t{t[0]} | size_t{t[1]} << 8 | size_t{t[2]} << 16 | size_t{t[3]} << 24;
  return std::min(hint, gz.size() * kMostDeflateRatio);
}

}  // namespace

util::Result<std::string> Gunzip(Bytes gz) {
  z_stream z{};
  if (inflateInit2(&z, kGzipOnly) != Z_OK) {
    return util::Fail("cannot start zlib");
  }
  std::string out;
  out.resize(std::max<size_t>(expectedSize(gz), 1));
  z.next_in = const_cast<Bytef*>(gz.data());
  z.avail_in = static_cast<uInt>(gz.size());
  int status = Z_OK;
  while (status == Z_OK) {
    if (z.total_out == out.size()) {
      out.resize(out.size() * 2);
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data() + z.total_out);
    z.avail_out = static_cast<uInt>(out.size() - z.total_out);
    status = inflate(&z, Z_NO_FLUSH);
  }
  // With room left to write, a buffer error means the input ended before the stream did.
  std::string reason = z.msg != nullptr ? z.msg : "unexpected end of data";
  out.resize(z.total_out);
  inflateEnd(&z);
  if (status != Z_STREAM_END) {
    return util::Fail(reason);
  }
  return out;
}

}  // namespace corvane::assets
