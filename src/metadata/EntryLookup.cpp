// Lookups of a file's entries by name.
#include "AsciiText.h"
#include "ImgData.h"
#include "Numbers.h"

// Looks up a file's kept entries by a linear search on the name, ignoring ASCII case, and returns
// the match's index, number, display text or a copy of it.
std::int32_t TImageInfo::FindEntryIndex(const std::string& name) const {
  return EntryIndexOf(name);
}

std::int32_t TImageInfo::EntryIndexOf(std::string_view name) const {
  // Stops at EntryCount, not the list's size: slots beyond it may still hold the previous file's
  // entries. Of duplicate names the first kept wins.
  for (std::int32_t i = 0; i < EntryCount; ++i)
    if (EqualsIgnoringAsciiCase(EntryList[static_cast<std::size_t>(i)].Name, name)) return i;
  return -1;
}

double TImageInfo::NumberNamed(std::string_view name) const {
  const std::int32_t i = EntryIndexOf(name);
  // A missing name gives 0, so callers cannot tell it from a stored 0.
  if (i < 0) return 0;
  const TTagEntry& entry = EntryList[static_cast<std::size_t>(i)];
  if (entry.Tag == 0) return 0;
  // Computed from the raw bytes, so a renderer's display text has no effect.
  return ValueAsNumber(entry.RawValue, entry.ValueType);
}

std::string TImageInfo::FindEntryText(const std::string& name) const {
  const std::int32_t i = FindEntryIndex(name);
  return i < 0 ? std::string() : EntryList[static_cast<std::size_t>(i)].DisplayText;
}

TTagEntry TImageInfo::EntryByName(const std::string& name) const {
  const std::int32_t i = FindEntryIndex(name);
  return i < 0 ? EmptyTagEntry : EntryList[static_cast<std::size_t>(i)];
}

double TImageInfo::NumberByName(const std::string& name) const {
  return NumberNamed(name);
}

std::int32_t TImageInfo::IntegerByName(const std::string& name) const {
  return RoundHalfEven(NumberByName(name));
}
