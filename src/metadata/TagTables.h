#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "TagEntry.h"

// The EXIF and GPS tag dictionary. Rows 0..249 of ExifTagTable are in
// ascending tag order, rows 250..266 (the EXIF 2.31/2.32 additions) too;
// row 267 is DefaultTagEntry. Every row has its
// description: its own, or one derived from its name.
// The kinds of directory, by the table that names their tags.
enum : std::int32_t { ExifDirectoryKind = 1, GpsDirectoryKind = 2 };

inline constexpr int ExifTagRows = 268;
inline constexpr int GpsTagRows = 31;
extern const TTagEntry ExifTagTable[ExifTagRows];
extern const TTagEntry GpsTagTable[GpsTagRows];
extern const TTagEntry& DefaultTagEntry;

TTagEntry FindTagEntry(std::uint16_t tag, std::int32_t kind);
// The row FindTagEntry copies, without the copy: valid for the whole run.
const TTagEntry& FindTagRow(std::uint16_t tag, std::int32_t kind);
std::int32_t FindExifTagIndex(const std::string& name);
std::int32_t TagIndex(std::uint16_t tag, std::span<const TTagEntry> rows);
std::string TagDecodeList(std::uint16_t tag, std::span<const TTagEntry> rows);
std::string DeriveDescription(const std::string& name);
