#include "FileKinds.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

struct TRoutedEnding {
  std::string_view Ending;
  TReadRoute Route;
  bool CameraRaw;
  // A raw file of this kind carries a JPEG preview that RawPreviews
  // finds, so that it can be shown.
  bool Preview;
};

// Raw files of Canon (CR2), Nikon (NEF, NRW), Sony (ARW, SR2, SRF), Adobe
// (DNG), Pentax (PEF), Samsung (SRW), Phase One (IIQ), Hasselblad (3FR),
// Epson (ERF), Olympus (ORF) and Panasonic (RW2) are TIFF files, some with
// a header magic of their own; CR3 is built of ISO base media boxes;
// Fujifilm's RAF and Minolta's MRW wrap a JPEG or a TIFF file; Canon's
// older CRW is a CIFF heap.
constexpr TRoutedEnding Endings[] = {
    {".jpg", TReadRoute::Jpeg, false, false},   {".jpeg", TReadRoute::Jpeg, false, false},
    {".jpe", TReadRoute::Jpeg, false, false},   {".tif", TReadRoute::Tiff, false, false},
    {".tiff", TReadRoute::Tiff, false, false},  {".nef", TReadRoute::Tiff, true, true},
    {".nrw", TReadRoute::Tiff, true, true},     {".cr2", TReadRoute::Tiff, true, true},
    {".arw", TReadRoute::Tiff, true, true},     {".sr2", TReadRoute::Tiff, true, true},
    {".srf", TReadRoute::Tiff, true, true},     {".dng", TReadRoute::Tiff, true, true},
    {".pef", TReadRoute::Tiff, true, true},     {".srw", TReadRoute::Tiff, true, true},
    {".iiq", TReadRoute::Tiff, true, true},     {".3fr", TReadRoute::Tiff, true, true},
    {".erf", TReadRoute::Tiff, true, true},     {".orf", TReadRoute::Tiff, true, true},
    {".rw2", TReadRoute::Tiff, true, true},     {".heic", TReadRoute::Boxes, false, false},
    {".heif", TReadRoute::Boxes, false, false}, {".hif", TReadRoute::Boxes, false, false},
    {".cr3", TReadRoute::Boxes, true, true},    {".raf", TReadRoute::Fujifilm, true, true},
    {".mrw", TReadRoute::Minolta, true, true},  {".crw", TReadRoute::Ciff, true, true},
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

std::vector<std::string_view> ShownCameraRawEndings() {
  std::vector<std::string_view> endings;
  for (const TRoutedEnding& e : Endings)
    if (e.Preview) endings.push_back(e.Ending);
  return endings;
}

bool IsCameraRawExtension(std::string_view extension) {
  const TRoutedEnding* e = Find(extension);
  return e && e->CameraRaw;
}
