#pragma once

#include <cstddef>
#include <vector>

struct tpic;

// A camera that writes a raw file and a JPEG of each shot names them alike
// (IMG_0001.CR3 and IMG_0001.JPG): the two are one photo, shown from the
// JPEG, which names its raw file (tpic::RawFile).

// Whether `raw` is the camera raw file of the shot `jpeg` shows: a raw
// kind and a JPEG in one folder, of one base name in any case, taken at one
// time (to the millisecond where both files hold sub-seconds, else to the
// second). Photos without a time are never one shot.
bool IsRawOfJpeg(const tpic& jpeg, const tpic& raw);

// Joins each raw file of `photos` to the JPEG of its shot, one raw to one
// JPEG, in list order. The photos from `firstNew` on are the ones just
// added: a photo before it never leaves its place (a raw listed before its
// JPEG came is replaced there by the JPEG), and two photos before it are
// left as they are. Returns, for each old index, the photo's new index; a
// joined file's is its pair's.
std::vector<std::size_t> JoinRawPairs(std::vector<tpic>& photos, std::size_t firstNew = 0);

// Parts every pair: each raw file comes back as a photo of its own, after
// the photos listed, with its file name only (its facts are to be read).
// Returns the number of photos added.
std::size_t SplitRawPairs(std::vector<tpic>& photos);
