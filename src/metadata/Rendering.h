#pragma once

// How values are shown: the plain text of a value, and the renderers of the
// EXIF and GPS tags whose numbers mean more than they show. The formatter
// and the text parsing they use come with them.

#include <cstddef>
#include <string>
#include <string_view>

#include "Format.h"
#include "TextParsing.h"

struct TReadContext;

// Between the components of a value of several numbers.
inline constexpr std::string_view ValueSeparator = ", ";

// At most this many characters, control characters shown as ".".
inline constexpr std::size_t PrintableLimit = 50;
std::string PrintableText(const std::string& text);
// PrintableText of a text, in its own buffer.
void MakePrintable(std::string& text);
// The first 16 bytes in hexadecimal, "..." after them when there are more.
std::string HexDump(std::string_view bytes);

std::string RenderComponents(TReadContext& context, const std::string& text);
std::string RenderGpsCoordinate(TReadContext& context, const std::string& text);
std::string RenderGpsTime(TReadContext& context, const std::string& text);
std::string RenderFlash(TReadContext& context, const std::string& text);
std::string RenderShutterSpeed(TReadContext& context, const std::string& text);
std::string RenderWideText(TReadContext& context, const std::string& text);
