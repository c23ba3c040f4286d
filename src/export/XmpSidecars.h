#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ExportJob.h"
#include "XmpSidecar.h"

// Corrected capture times carried back to the user's library as XMP
// sidecars, where editors read them: a new sidecar is made, an existing one
// (of either name) is updated with every other property kept, and the photo
// itself is never touched.

// The sidecar one placed photo's time goes to.
struct TSidecarTarget {
  std::size_t Photo = 0;  // index in the photos given
  std::string Path;
  bool Exists = false;  // an existing sidecar is updated
};

// The sidecars of the placed photos: an existing one of either name (the
// lookup's order), else a new one in `naming`. A photo whose sidecar names
// are refused (a folder, a link outside its folder) or whose sidecar is
// already another photo's gets none, and `problems` (when given) says why.
std::vector<TSidecarTarget> SidecarTargets(const std::vector<TExportPhoto>& photos,
                                           TSidecarNaming naming,
                                           std::vector<std::string>* problems = nullptr);

// The photo's corrected capture time as an XMP date, "YYYY-MM-DDThh:mm:ss"
// and, when the photo wrote its sub-seconds, ".mmm"; without them, to the
// nearest second, as the corrected copies take it. No zone: the recording's
// clock has none. Empty when the photo is not placed.
std::string CorrectedXmpDate(const TExportPhoto& photo);

// The bytes of a sidecar holding exif:DateTimeOriginal = date: `existing`
// (empty for a new sidecar) with that one property set and every other
// kept. False, with the reason, when `existing` is not XMP the reader
// accepts (not XML, entity declarations, too large, no rdf:RDF) or the XMP
// library cannot parse it: such a sidecar is left as it is.
bool SidecarWithDate(std::string_view existing, const std::string& date, std::string& bytes,
                     std::string& problem);

// A sidecar to write, whole.
struct TSidecarFile {
  std::string Path;
  std::string Bytes;
};

// The sidecars of the placed photos with their corrected times; a sidecar
// that cannot be read or parsed is left out and named in `problems`.
std::vector<TSidecarFile> SidecarFiles(const std::vector<TExportPhoto>& photos,
                                       TSidecarNaming naming, std::vector<std::string>& problems);
