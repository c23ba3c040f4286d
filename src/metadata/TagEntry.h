#pragma once

#include <cstdint>
#include <span>
#include <string>

struct TReadContext;

// A renderer turns the text rendered so far into the text shown; it may
// reply through the read's context (entries of their own, listing lines).
using TRenderer = std::string (*)(TReadContext&, const std::string&);

// One tag: a row of a constant tag table, or a parsed entry of one file (a
// copy of its row filled with the value found). Value semantics throughout.
struct TTagEntry {
  std::int32_t Kind = 0;
  std::uint16_t ValueType = 0;
  std::uint16_t RecordNumber = 0;
  std::uint16_t Tag = 0;
  std::string Name;
  std::string Description;
  std::string DecodeList;
  std::string DisplayText;
  std::string RawValue;  // bytes, not text
  std::int32_t RawOffset = 0;
  std::string FormatText;
  std::int32_t Size = 0;
  TRenderer Renderer = nullptr;
};

// Bytes per value of each TIFF field type (TIFF 6.0, section 2); a code above
// 12 counts as size 0.
inline constexpr int ValueTypeSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

constexpr int ValueTypeSize(unsigned type) {
  return type <= 12 ? ValueTypeSizes[type] : 0;
}

// Every number 0, every text empty, no renderer.
extern const TTagEntry EmptyTagEntry;
