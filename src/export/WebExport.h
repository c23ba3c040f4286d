#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ExportJob.h"
#include "Marks.h"
#include "Progress.h"

// The folder of an event's web page, written under a hidden temporary name
// beside it and put in its place only by Commit(): a cancelled or failed
// export leaves nothing. The folder given must be missing, empty, or an
// earlier web page of the same recording (its marker file says so); it then
// makes way for the new one as a whole.
class TWebFolder {
 public:
  // Refuses, with TExportError, a folder that is a file, a folder holding
  // anything but an earlier page of `recording`, a missing folder whose
  // parent is missing, and a folder that holds one of `inputs` (the
  // recording, the photos, the other outputs: an earlier page is removed
  // as a whole).
  TWebFolder(const std::string& dir, const std::string& recording,
             const std::vector<std::string>& inputs);
  ~TWebFolder();
  TWebFolder(const TWebFolder&) = delete;
  TWebFolder& operator=(const TWebFolder&) = delete;

  const std::string& Target() const { return m_target; }
  const std::string& TemporaryPath() const { return m_temporary; }
  // The marker's text: it names the recording the page is of.
  const std::string& MarkerText() const { return m_marker; }

  // Puts the page in its folder's place; throws TExportError.
  void Commit();

 private:
  std::string m_target;
  std::string m_temporary;
  std::string m_marker;
  bool m_committed = false;
};

// The marker file an export leaves in the page's folder.
inline constexpr const char* WebMarkerName = ".chronolux-web";
// The most pixels a page's photo has on its long side.
inline constexpr int WebPhotoSide = 2560;

// Writes the page into `folder`'s temporary folder: index.html, page.js,
// page.css, data.js (the moments of `marks`, the photos' names, titles and
// cameras), the sound, and one upright JPEG per mark, no larger than the
// photo nor WebPhotoSide. A photo that cannot be decoded is left out and
// named in `problems`. Progress goes from `from` to `to`.
void WriteWebPage(const TWebFolder& folder, const std::string& recording,
                  const std::vector<TExportPhoto>& photos, const std::vector<TMark>& marks,
                  const std::vector<std::string>& titles, std::int64_t durationMs,
                  TProgress& progress, double from, double to, std::vector<std::string>& problems);
