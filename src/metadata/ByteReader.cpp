// tEndInd: the one reader of a block's bytes.
#include "Errors.h"
#include "ImgData.h"

void tEndInd::RefuseRead(std::int64_t p, std::int64_t n) {
  throw ReadError(p, n);
}

std::int64_t tEndInd::FindBytes(std::string_view bytes) const {
  const std::size_t at = Block.find(bytes);
  return at == std::string_view::npos ? 0 : std::int64_t(at) + 1;
}
