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
