#include "FileKinds.h"

#include <algorithm>
#include <iterator>

namespace {

struct TRoutedEnding {
  std::string_view Ending;
  TReadRoute Route;
  bool CameraRaw;
};

// Raw files of Canon (CR2), Nikon (NEF, NRW), Sony (ARW, SR2, SRF), Adobe
// (DNG), Pentax (PEF), Samsung (SRW), Phase One (IIQ), Hasselblad (3FR),
// Epson (ERF), Olympus (ORF) and Panasonic (RW2) are TIFF files, some with
// a header magic of their own; CR3 is built of ISO base media boxes;
// Fujifilm's RAF and Minolta's MRW wrap a JPEG or a TIFF file.
constexpr TRoutedEnding Endings[] = {
    {".jpg", TReadRoute::Jpeg, false},   {".jpeg", TReadRoute::Jpeg, false},
    {".jpe", TReadRoute::Jpeg, false},   {".tif", TReadRoute::Tiff, false},
    {".tiff", TReadRoute::Tiff, false},  {".nef", TReadRoute::Tiff, true},
    {".nrw", TReadRoute::Tiff, true},    {".cr2", TReadRoute::Tiff, true},
    {".arw", TReadRoute::Tiff, true},    {".sr2", TReadRoute::Tiff, true},
    {".srf", TReadRoute::Tiff, true},    {".dng", TReadRoute::Tiff, true},
    {".pef", TReadRoute::Tiff, true},    {".srw", TReadRoute::Tiff, true},
    {".iiq", TReadRoute::Tiff, true},    {".3fr", TReadRoute::Tiff, true},
    {".erf", TReadRoute::Tiff, true},    {".orf", TReadRoute::Tiff, true},
    {".rw2", TReadRoute::Tiff, true},    {".heic", TReadRoute::Boxes, false},
    {".heif", TReadRoute::Boxes, false}, {".hif", TReadRoute::Boxes, false},
    {".cr3", TReadRoute::Boxes, true},   {".raf", TReadRoute::Fujifilm, true},
    {".mrw", TReadRoute::Minolta, true},
};

const TRoutedEnding* Find(std::string_view extension) {
  const auto* found = std::find_if(std::begin(Endings), std::end(Endings),
                                   [&](const TRoutedEnding& e) { return e.Ending == extension; });
  return found == std::end(Endings) ? nullptr : found;
}

}  // namespace

TReadRoute ReadRouteOf(std::string_view extension) {
  const TRoutedEnding* e = Find(extension);
  return e ? e->Route : TReadRoute::None;
}

bool IsCameraRawExtension(std::string_view extension) {
  const TRoutedEnding* e = Find(extension);
  return e && e->CameraRaw;
}
