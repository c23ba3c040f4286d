/*
 * Builds a small sync state for tests: five photos, four of them from two keyed cameras, then
 * grouped under display names.
 */
#pragma once

#include <string>

#include "Cameras.h"
#include "SyncState.h"
#include "TestTimes.h"

inline const std::string CanonKey = CameraKey("Canon", "Canon EOS R6", "0123");
inline const std::string PhoneKey = CameraKey("Apple", "iPhone 12", "");

// Two cameras at one event; the phone's clock is 83 s ahead of the Canon's.
inline TSyncState TwoCameras() {
  TSyncState state;
  const double t = At(2024, 6, 15, 14, 0, 0);
  // Seconds are divided by 86400 because times count days. Less the 83 s, the phone shots fall at
  // 20.644 and 20.944 s, between the Canon's 10 and 70; the scan's 0 means no capture time.
  state.Photos = {
      {"/e/canon-1.jpg", t + 10 / 86400.0, CanonKey},
      {"/e/canon-2.jpg", t + 70 / 86400.0, CanonKey},
      {"/e/phone-1.jpg", t + (20 + 83) / 86400.0 + 0.644 / 86400.0, PhoneKey},
      {"/e/phone-2.jpg", t + (20 + 83) / 86400.0 + 0.944 / 86400.0, PhoneKey},
      {"/e/scan.jpg", 0},
  };
  state.GroupCameras({{CanonKey, "Canon EOS R6 #0123"}, {PhoneKey, "Apple iPhone 12"}});
  return state;
}
