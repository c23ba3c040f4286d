#pragma once

// A scene for the shutter tests: photos taken at chosen moments of a
// recording, the camera's clock off by a known amount, some clicks not
// heard and claps heard instead.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ShutterMatch.h"
#include "ShutterRecording.h"

namespace shuttertest {

// About 2023 in ms since 1899-12-30, where the window's times count from.
inline constexpr std::int64_t CameraEpochMs = 3'900'000'000'000;

struct TScene {
  std::vector<double> ShotsMs;   // recording positions of the photos
  std::vector<double> ClicksMs;  // the shots whose click is in the recording
  std::vector<double> ClapsMs;
};

// `photos` shots from `startMs` on, 2.5 to 7 s apart; `missing` of their
// clicks dropped and `claps` claps at other moments.
inline TScene MakeScene(int photos, double missing, int claps, unsigned seed,
                        double startMs = 1500) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> gap(2500, 7000);
  TScene scene;
  double at = startMs;
  for (int i = 0; i < photos; ++i) {
    scene.ShotsMs.push_back(at);
    at += gap(random);
  }
  std::vector<std::size_t> order(scene.ShotsMs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  const std::size_t dropped = std::size_t(std::lround(missing * photos));
  std::vector<bool> heard(order.size(), true);
  for (std::size_t i = 0; i < dropped; ++i) heard[order[i]] = false;
  for (std::size_t i = 0; i < heard.size(); ++i)
    if (heard[i]) scene.ClicksMs.push_back(scene.ShotsMs[i]);
  std::uniform_real_distribution<double> anywhere(startMs, at);
  while (int(scene.ClapsMs.size()) < claps) {
    const double clap = anywhere(random);
    bool clear = true;
    for (double shot : scene.ShotsMs) clear = clear && std::abs(shot - clap) > 300;
    if (clear) scene.ClapsMs.push_back(clap);
  }
  return scene;
}

// The times a camera writes for shots at these recording positions when its
// clock reads the recording position less `offsetMs`: truncated to
// hundredths with sub-seconds, to the second without.
inline TCameraTimes CameraTimes(const std::vector<double>& shotsMs, double offsetMs,
                                bool subSeconds) {
  TCameraTimes camera;
  camera.SubSeconds = subSeconds;
  const double unit = subSeconds ? 10 : 1000;
  for (double shot : shotsMs) {
    const double clock = double(CameraEpochMs) + shot - offsetMs;
    camera.TimesMs.push_back(std::int64_t(std::floor(clock / unit) * unit));
  }
  return camera;
}

// The offset MatchShutter reports for a camera whose clock reads the
// recording position less `offsetMs`.
inline double ExpectedOffset(double offsetMs) {
  return offsetMs - double(CameraEpochMs);
}

}  // namespace shuttertest
