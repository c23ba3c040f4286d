#pragma once

#include <string>

class TImageInfo;

// What one read needs beyond the file's bytes: the settings its caller chose
// and the channel through which a maker-note renderer replies. A read owns
// its context; two reads never share one, so two threads need no lock.
struct TReadContext {
  // Above 0 the listings carry tag numbers, sizes and positions.
  int ListingDetail = 0;
  // Off, values are shown without their value lists and renderers.
  bool UseRenderers = true;
  // The decimal separator of every number the reader writes; the window sets
  // it from the user's locale.
  std::string DecimalSeparator = ".";

  // The reply channel of a renderer. It receives nothing but a text, so the
  // settings it packs into one entry reach the image being decoded here;
  // none outside a maker-note walk.
  TImageInfo* ReplyImage = nullptr;
  // Set by a renderer that wrote complete listing lines of its own.
  bool RendererWroteLines = false;

  // Offers one setting as a text entry of the image being decoded, if any.
  void AddReplyEntry(const std::string& name, const std::string& value) const;
};
