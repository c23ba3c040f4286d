// The demo event in a folder of its own, for the export's tests that run
// the whole export or the tool over it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ExifBuilder.h"
#include "Export.h"
#include "ExportFixtures.h"
#include "ExportJobFromEvent.h"

namespace exporttest {

constexpr std::size_t PhotoCount = std::size(DemoPhotos);

// An APP13 segment with an IPTC caption (2:120), signed "Photoshop 3.0".
inline std::string CaptionSegment(const std::string& caption) {
  std::string datasets = "\x1C\x02\x78";
  datasets += char(caption.size() >> 8);
  datasets += char(caption.size());
  datasets += caption;
  std::string payload("Photoshop 3.0\0", 14);
  payload += "8BIM";
  payload += std::string("\x04\x04\x00\x00", 4);
  const std::size_t n = datasets.size();
  payload += {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  payload += datasets;
  if (n % 2) payload += '\0';
  const std::size_t length = payload.size() + 2;
  return std::string{char(0xFF), char(0xED), char(length >> 8), char(length)} + payload;
}

// The demo event in a folder of its own: its photos (photo two with a
// caption), a recording of its length, and a folder for the outputs.
class DemoExport : public testing::Test {
 protected:
  void SetUp() override {
    photos = WriteDemo(in);
    std::string second = ReadFile(photos[1].FileName);
    second.insert(2, CaptionSegment("Caf\xC3\xA9 on stage"));
    in.Write(DemoPhotos[1].FileName, second);
    recording = in.Write("event.wav", WavFile(DemoLengthMs));
    job = JobFromEvent(DemoEventOver(recording, photos));
  }
  std::string Out(const std::string& name) const { return (out.Path / name).string(); }

  exiftest::TempDir in, out;
  std::vector<tpic> photos;
  std::string recording;
  TExportJob job;
};

}  // namespace exporttest
