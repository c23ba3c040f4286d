#pragma once

#include <cstdint>

#include "TagEntry.h"

// One row of a maker's tag table. Only the tag, the names, the value list and
// the renderer are ever set; a row given no description is labelled with its
// name.
inline TTagEntry MakerRow(std::uint16_t tag, const char* name, const char* description = "",
                          const char* decodeList = "", TRenderer renderer = nullptr) {
  TTagEntry row;
  row.Tag = tag;
  row.Name = name;
  row.Description = *description ? description : name;
  row.DecodeList = decodeList;
  row.Renderer = renderer;
  return row;
}
