#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <cstddef>
#include <string>
#include <vector>

// The demo event that ships with the program: a short recording in which a
// voice says "photo one", "photo two", ... at the moment each photo was
// taken, and the photos, whose EXIF capture times fall at those moments.
// The photos are made here; scripts/make-demo.sh speaks the cues.

struct TDemoPhoto {
  const char* FileName;
  int AtMs;  // moment in the recording, whole seconds
  QRgb Colour;
  const char* Cue;  // what the voice says at that moment
};

inline constexpr int DemoLengthMs = 25000;

inline constexpr TDemoPhoto DemoPhotos[] = {
    {"DSC_0101.JPG", 3000, 0xFFC62828, "photo one"},
    {"DSC_0102.JPG", 7000, 0xFFEF6C00, "photo two"},
    {"DSC_0103.JPG", 10000, 0xFFF9A825, "photo three"},
    {"DSC_0104.JPG", 14000, 0xFF2E7D32, "photo four"},
    {"DSC_0105.JPG", 17000, 0xFF1565C0, "photo five"},
    {"DSC_0106.JPG", 21000, 0xFF6A1B9A, "photo six"},
};

// A second camera, a phone whose clock runs 83 s ahead of the first
// camera's and which writes the sub-seconds of each shot; two of its shots
// are 300 ms apart. Its photos carry the phone's wrong time; AtMs is where
// they belong in the recording, and where its shutter sounds. Enough shots
// for its shutters alone to pin its clock; none within the 600 ms before a
// first camera's photo, where the recording stays quiet.
inline constexpr int DemoPhoneAheadMs = 83000;

inline constexpr TDemoPhoto DemoPhonePhotos[] = {
    {"PXL_0001.JPG", 5000, 0xFF00838F, "phone one"},
    {"PXL_0002.JPG", 8600, 0xFF558B2F, ""},
    {"PXL_0003.JPG", 12300, 0xFFAD1457, "phone two"},
    {"PXL_0004.JPG", 12600, 0xFF4E342E, ""},  // 300 ms later: no cue of its own
    {"PXL_0005.JPG", 18700, 0xFF37474F, ""},
    {"PXL_0006.JPG", 23400, 0xFFFF8F00, ""},
};

// A spoken line of the recording.
struct TDemoCue {
  int AtMs;
  std::string Text;
};

// Every line the voice says: an introduction, then the photos' cues.
std::vector<TDemoCue> DemoCues();

// Where the shutter of DemoPhotos[index] is heard, ms into the recording:
// within the second its time names, at a different fraction of it for each
// photo, so that the whole-second times still pin the recording's offset
// closely ("Synchronise by shutter sounds").
int DemoShutterMs(std::size_t index);
// Where the phone's shutter of DemoPhonePhotos[index] is heard: at its
// moment, which its sub-seconds name to the millisecond.
int DemoPhoneShutterMs(std::size_t index);
// Every shutter of the recording, both cameras', in time order.
std::vector<int> DemoShutterMoments();

// The demo's recording without its voice: silence with a shutter click at
// each photo's moment, both cameras', as 16 kHz mono 16-bit WAV bytes. scripts/make-demo.sh
// makes the same clicks with sox and adds the voice.
QByteArray DemoShutterWav();

// The EXIF date/time of the moment `atMs` into the recording, which
// starts at 2024-06-15 14:30:00.
std::string DemoExifTime(int atMs);

// The JPEG file of DemoPhotos[index]: its picture (its colour, its number
// and its time written on it) and an EXIF segment with camera, date/time
// and the original date/time. Needs a QGuiApplication for the lettering.
QByteArray DemoPhotoFile(std::size_t index);

// Writes the photos into `folder`; throws std::runtime_error on failure.
void WriteDemoPhotos(const QString& folder);

// The phone's photos: the phone's time with its milliseconds, on its clock.
std::string DemoPhoneExifTime(int atMs);
QByteArray DemoPhonePhotoFile(std::size_t index);
void WriteDemoPhonePhotos(const QString& folder);
