#pragma once

#include <string_view>
#include <vector>

// The files the reader takes, told by their extension (lower case, dot
// included): how it reads a file of that name unless its first bytes say
// otherwise.
enum class TReadRoute {
  None,      // not read: "Not an EXIF file"
  Jpeg,      // a JPEG stream's segments
  Tiff,      // a TIFF-structured file: TIFF itself and the camera raw files built on it
  Boxes,     // ISO base media boxes: HEIF, and Canon's CR3
  Fujifilm,  // RAF: a header, then an embedded JPEG that holds the metadata
  Minolta,   // MRW: a list of blocks, one of them a TIFF file
  Ciff       // CRW: Canon's heap of records
};

TReadRoute ReadRouteOf(std::string_view extension);

// The camera raw files among them (CR2, NEF, ARW, DNG, ORF, RW2, CR3, ...).
bool IsCameraRawExtension(std::string_view extension);

// The camera raw endings whose files carry a JPEG preview the reader finds
// (RawPreviews): the raw files that can be shown.
std::vector<std::string_view> ShownCameraRawEndings();
