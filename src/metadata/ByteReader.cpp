// tEndInd: the one reader of a block's bytes.
#include <algorithm>

#include "Errors.h"
#include "ImgData.h"

void tEndInd::RefuseRead(std::int64_t p, std::int64_t n) {
  throw ReadError(p, n);
}

std::string_view tEndInd::CutBytesAt(std::int64_t p, std::int64_t n) const {
  const auto size = static_cast<std::int64_t>(Block.size());
  if (p < 1) p = 1;
  if (n <= 0 || p - 1 >= size) return {};
  return Block.substr(static_cast<std::size_t>(p - 1),
                      static_cast<std::size_t>(std::min(n, size - (p - 1))));
}

std::string_view tEndInd::BytesAt(std::int64_t p, std::int64_t n) const {
  const auto size = static_cast<std::int64_t>(Block.size());
  if (p < 1 || p > size || n <= 0) return {};
  return Block.substr(static_cast<std::size_t>(p - 1),
                      static_cast<std::size_t>(std::min(n, size - (p - 1))));
}

std::int64_t tEndInd::FindBytes(std::string_view bytes) const {
  const std::size_t at = Block.find(bytes);
  return at == std::string_view::npos ? 0 : std::int64_t(at) + 1;
}
