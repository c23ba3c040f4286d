// libexif through its public API: load the file's EXIF data, take
// DateTimeOriginal, else DateTime, as libexif renders the value.

#include <libexif/exif-data.h>

#include "PeerMain.h"

int main(int argc, char** argv) {
  return peers::PeerMain(argc, argv, [](const std::string& path) {
    std::string text;
    ExifData* data = exif_data_new_from_file(path.c_str());
    if (!data) return text;
    ExifEntry* entry = exif_data_get_entry(data, EXIF_TAG_DATE_TIME_ORIGINAL);
    if (!entry) entry = exif_data_get_entry(data, EXIF_TAG_DATE_TIME);
    if (entry) {
      char value[64];
      text = exif_entry_get_value(entry, value, sizeof value);
    }
    exif_data_unref(data);
    return text;
  });
}
