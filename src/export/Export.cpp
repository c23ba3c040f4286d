#include "Export.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "FileBytes.h"
#include "FileKinds.h"
#include "FileReader.h"
#include "ImgData.h"
#include "Iptc.h"
#include "JoinedSound.h"
#include "Marks.h"
#include "OutputCheck.h"
#include "PhotoCopies.h"
#include "PhotoDecoder.h"
#include "TargetFile.h"
#include "VideoExport.h"
#include "WebExport.h"
#include "XmpSidecars.h"

namespace {

// A text the reader gives as single bytes: kept when it is UTF-8, else
// taken as Latin-1, as older IPTC writers stored it.
std::string Utf8Of(const std::string& text) {
  bool valid = true;
  for (std::size_t i = 0; i < text.size() && valid;) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
    if (n == 0 || i + n > text.size()) valid = false;
    for (std::size_t k = 1; k < n && valid; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) valid = false;
    i += n ? n : 1;
  }
  if (valid) return text;
  std::string utf8;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      utf8 += ch;
    } else {
      utf8 += char(0xC0 | c >> 6);
      utf8 += char(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

// What the video and the chapters take from a photo's metadata.
struct TPhotoFacts {
  int Orientation = 1;
  std::string Caption;
  std::string Camera;  // make and model
};

TPhotoFacts ReadFacts(TimgData& reader, const std::string& path) {
  TPhotoFacts facts;
  if (!reader.LoadMetadata(path)) return facts;
  if (reader.ExifInfo) {
    const std::int32_t orientation = reader.ExifInfo->IntegerByName("Orientation");
    if (orientation >= 1 && orientation <= 8) facts.Orientation = orientation;
    facts.Camera = reader.ExifInfo->CameraMake;
    if (!reader.ExifInfo->CameraModel.empty())
      facts.Camera += (facts.Camera.empty() ? "" : " ") + reader.ExifInfo->CameraModel;
  }
  // The read keeps the APP13 segment; its datasets are parsed on demand.
  if (reader.IptcInfo && reader.IptcSection) {
    reader.IptcInfo->ParseIptcData(reader.IptcSection->SegmentBytes);
    std::string caption = reader.IptcInfo->EntryTextOrDefault("ImageCaption", "");
    while (!caption.empty() && (caption.back() == '\0' || caption.back() == ' '))
      caption.pop_back();
    facts.Caption = Utf8Of(caption);
  }
  return facts;
}

void Report(TProgress& progress, double fraction, const std::string& stage) {
  if (progress.Cancelled()) throw TExportCancelled();
  progress.Report(fraction, stage);
}

// The copies folder the export made: removed again, if still empty, unless
// the export got through.
class TMadeFolder {
 public:
  TMadeFolder() = default;
  TMadeFolder(const TMadeFolder&) = delete;
  TMadeFolder& operator=(const TMadeFolder&) = delete;
  ~TMadeFolder() {
    std::error_code error;
    if (!m_path.empty() && !m_kept && std::filesystem::is_empty(m_path, error))
      std::filesystem::remove(m_path, error);
  }

  // Makes `dir` when it is missing; the check made sure its parent is there.
  void MakeIfMissing(const std::string& dir) {
    std::error_code error;
    if (std::filesystem::is_directory(dir, error)) return;
    const bool made = std::filesystem::create_directory(dir, error);
    if (error) throw TExportError("Cannot make the folder " + dir + ": " + error.message() + ".");
    if (made) m_path = dir;
  }
  void Keep() { m_kept = true; }

 private:
  std::filesystem::path m_path;
  bool m_kept = false;
};

// A path of the job, in the file system's own bytes, as Qt names files.
QString PathText(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// The picture of a slide's photo for a frame of `frame`, or why there is
// none.
TSlidePicture DecodeSlide(TPhotoDecoder& decoder, const TExportPhoto& photo,
                          const TPhotoFacts& facts, QSize frame) {
  TSlidePicture decoded;
  const std::string name = FileNameOf(photo.Path);
  const std::string stays = "; the previous picture stays in the video.";
  try {
    decoded.Picture = decoder.DecodeForFrame(PathText(photo.Path), facts.Orientation, frame);
  } catch (const TPictureError& error) {
    switch (error.Kind()) {
      case TPictureError::TKind::Unreadable:
        decoded.Problem = name + ": cannot be read" + stays;
        break;
      case TPictureError::TKind::TooLarge:
        decoded.Problem = name + ": " + error.what() + stays;
        break;
      case TPictureError::TKind::Undecodable:
        decoded.Problem =
            name + ": cannot be decoded (" + error.Detail().toStdString() + ")" + stays;
        break;
    }
  } catch (const std::exception& error) {
    decoded.Problem = name + ": cannot be decoded (" + error.what() + ")" + stays;
  }
  return decoded;
}

// The most one slide's decode holds: the largest of the files (the read
// refuses any over the cap) and a picture at the DCT scale that fills the
// frame, under twice its sides in RGB.
std::int64_t DecodeBytes(const std::vector<TExportPhoto>& photos, const std::vector<TSlide>& slides,
                         int width, int height) {
  std::int64_t largest = 0;
  for (const TSlide& slide : slides) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(photos[slide.Photo].Path, error);
    if (!error)
      largest = std::max(largest, std::int64_t(std::min<std::uintmax_t>(
                                      size, std::uintmax_t(TPhotoDecoder::MaxFileBytes))));
  }
  return largest + std::int64_t(2 * width) * (2 * height) * 3;
}

}  // namespace

TExportReport RunExport(const TExportJob& job, const TExportOptions& options) {
  TProgress unwatched;
  return RunExport(job, options, unwatched);
}

TExportReport RunExport(const TExportJob& job, const TExportOptions& options, TProgress& progress) {
  TExportReport report;
  const bool video = !options.VideoPath.empty();
  const bool web = !options.WebDir.empty();
  const bool timed = video || web || !options.LabelsPath.empty() || !options.VttPath.empty();
  if (!timed && options.CsvPath.empty() && options.PhotosDir.empty() && !options.XmpSidecars)
    throw TExportError("Nothing to export: choose at least one output.");

  std::vector<TExportPhoto> photos = job.Photos;
  // The placed photos first, in time order; the others after them.
  std::stable_sort(photos.begin(), photos.end(), [](const TExportPhoto& a, const TExportPhoto& b) {
    if (a.Placed != b.Placed) return a.Placed;
    return a.PositionMs < b.PositionMs;
  });
  CheckOutputs({job.Recording, photos, job.Timeline}, options);
  if (timed) {
    std::vector<std::string> recordings{job.Recording};
    for (const TTimelineRecording& recording : job.Timeline.Recordings)
      recordings.insert(recordings.end(), recording.Files.begin(), recording.Files.end());
    for (const std::string& recording : recordings) {
      const std::string notFile = NotRegularFileText(recording);
      if (!notFile.empty()) throw TExportError("The recording " + notFile + ".");
    }
  }
  // Anything but a regular file is no photo: reading it could block for good.
  for (auto photo = photos.begin(); photo != photos.end();) {
    const std::string notFile = NotRegularFileText(photo->Path);
    if (notFile.empty()) {
      ++photo;
      continue;
    }
    report.Problems.push_back(notFile + "; left out of the export.");
    photo = photos.erase(photo);
  }
  // The JPEG of a pair goes on without a raw file that is no file.
  for (TExportPhoto& photo : photos) {
    const std::string notFile = photo.RawPath.empty() ? "" : NotRegularFileText(photo.RawPath);
    if (notFile.empty()) continue;
    report.Problems.push_back(notFile + "; no copy of it made.");
    photo.RawPath.clear();
  }
  const auto placedEnd =
      std::find_if(photos.begin(), photos.end(), [](const TExportPhoto& p) { return !p.Placed; });
  const bool marks = timed || !options.CsvPath.empty();
  if (marks && !photos.empty() && placedEnd == photos.begin())
    throw TExportError("No photo has a place in the recording: synchronise a camera first.");
  for (auto unplaced = placedEnd; unplaced != photos.end(); ++unplaced) {
    std::string what = FileNameOf(unplaced->Path) + ": not synchronised, no place in the recording";
    if (marks) what += "; left out of the video and the marks";
    if (!options.PhotosDir.empty()) what += "; its copy keeps its dates";
    report.Problems.push_back(what + '.');
  }

  // Made only now that every check has passed.
  std::optional<TWebFolder> webFolder;
  if (web) {
    std::vector<std::string> inputs{job.Recording,   options.VideoPath, options.LabelsPath,
                                    options.VttPath, options.CsvPath,   options.PhotosDir};
    for (const TExportPhoto& photo : photos) inputs.push_back(photo.Path);
    webFolder.emplace(options.WebDir, job.Recording, inputs);
  }
  TMadeFolder madeFolder;
  if (!options.PhotosDir.empty()) madeFolder.MakeIfMissing(options.PhotosDir);

  Report(progress, 0, "recording");
  // Several recordings are joined first on the event's time; from there on
  // the export reads the joined sound as it reads one recording.
  std::optional<TJoinedSound> joined;
  if (timed && NeedsJoining(job.Timeline)) joined.emplace(job.Timeline, progress, 0, 0.04);
  const std::string& sound = joined ? joined->Path() : job.Recording;
  const std::int64_t durationMs = timed ? RecordingDurationMs(sound) : 0;
  const std::vector<TExportPhoto> placed(photos.begin(), placedEnd);
  const std::vector<TSlide> slides = SlidesOf(placed, durationMs);
  const std::vector<TMark> photoMarks = MarksOf(placed, durationMs);

  // Where the copies go; the check above kept them off the originals.
  const std::vector<std::string> copyTargets = options.PhotosDir.empty()
                                                   ? std::vector<std::string>()
                                                   : CopyTargets(photos, options.PhotosDir);

  // Every target is made first, so an unwritable one fails before any work.
  std::vector<TTargetFile> targets;
  auto target = [&targets](const std::string& path) -> TTargetFile& {
    targets.emplace_back(path);
    return targets.back();
  };
  targets.reserve(5 + copyTargets.size() + (options.XmpSidecars ? photos.size() : 0));

  // Chapter titles and what the pictures need, from each photo's metadata.
  std::vector<TPhotoFacts> facts(photos.size());
  std::vector<std::string> titles(photos.size());
  if (video || web || !options.VttPath.empty() || !options.CsvPath.empty()) {
    TimgData reader;
    for (std::size_t i = 0; i < photos.size(); ++i) {
      Report(progress, 0.05 * double(i) / double(photos.size()), "photos");
      facts[i] = ReadFacts(reader, photos[i].Path);
      titles[i] = ChapterTitle(photos[i].Path, facts[i].Caption);
      // Without a camera of its own, the photo's make and model name it.
      if (photos[i].Camera.empty()) photos[i].Camera = Utf8Of(facts[i].Camera);
    }
  }

  if (!options.LabelsPath.empty())
    target(options.LabelsPath).WriteAll(LabelTrackText(placed, photoMarks));
  const std::vector<TChapter> chapters = ChaptersOf(photoMarks, titles, job.Recording);
  if (!options.VttPath.empty()) target(options.VttPath).WriteAll(VttText(chapters));
  // After the reading above: it names the cameras not named yet.
  if (!options.CsvPath.empty())
    target(options.CsvPath).WriteAll(CsvText({photos.begin(), placedEnd}));
  // Beside the photos, which are only read.
  if (options.XmpSidecars)
    for (const TSidecarFile& sidecar : SidecarFiles(photos, options.SidecarNaming, report.Problems))
      target(sidecar.Path).WriteAll(sidecar.Bytes);

  const bool copies = !options.PhotosDir.empty();
  // Each output's share of the progress bar, in the order they are written.
  const double videoEnd = !video ? 0.05 : (web || copies) ? 0.6 : 0.99;
  const double webEnd = !web ? videoEnd : copies ? 0.85 : 0.99;
  if (video) {
    TTargetFile& file = target(options.VideoPath);
    const int height = options.VideoHeight == 720 ? 720 : 1080;
    const int width = height == 720 ? 1280 : 1920;
    // The window's decoder, its caps included; one per thread, whose
    // buffers serve picture after picture.
    auto makeDecode = [&slides, &photos, &facts, width, height]() -> TPictureDecode {
      auto decoder = std::make_shared<TPhotoDecoder>();
      return [&slides, &photos, &facts, decoder, width, height](std::size_t slide) {
        return DecodeSlide(*decoder, photos[slides[slide].Photo], facts[slides[slide].Photo],
                           QSize(width, height));
      };
    };
    TPictureSource pictures{makeDecode, options.DecodeWorkers,
                            DecodeBytes(photos, slides, width, height)};
    WriteVideo(sound, file.TemporaryPath(), height, slides, chapters, pictures, progress, 0.05,
               videoEnd, report.Problems);
  }

  if (web)
    WriteWebPage(*webFolder, sound, photos, photoMarks, titles, durationMs, progress, videoEnd,
                 webEnd, report.Problems);

  if (!options.PhotosDir.empty()) {
    const std::vector<TCopySource> sources = CopySources(photos);
    for (std::size_t c = 0; c < sources.size(); ++c) {
      Report(progress, webEnd + (0.99 - webEnd) * double(c) / double(sources.size()), "copies");
      const std::size_t i = sources[c].Photo;
      const std::string& path = sources[c].Path;
      const std::string name = FileNameOf(path);
      QByteArray read;
      try {
        read = ReadWholeFile(PathText(path));
      } catch (const TPictureError& error) {
        const bool large = error.Kind() == TPictureError::TKind::TooLarge;
        report.Problems.push_back(name +
                                  (large ? ": " + std::string(error.what()) : ": cannot be read") +
                                  "; no copy made.");
        continue;
      }
      const std::string_view bytes(read.constData(), std::size_t(read.size()));
      // An offset nothing set moves nothing.
      TMovedDates moved = MoveDates(bytes, photos[i].Placed ? photos[i].OffsetMs : 0, path,
                                    options.PhotoSubSeconds && photos[i].Placed);
      if (moved.Refused) {
        report.Problems.push_back(name + ": no copy made (" + moved.Problem + ").");
        continue;
      }
      TTargetFile& file = target(copyTargets[c]);
      file.WriteAll(moved.Bytes);
      if (moved.Problem.empty()) {
        const std::string wrong = CheckCopy(file.TemporaryPath(), moved);
        if (!wrong.empty() && IsCameraRawExtension(LowerExtension(path))) {
          // A raw copy with its old dates would be taken for a corrected one.
          targets.pop_back();
          report.Problems.push_back(name + ": no copy made (" + wrong + ").");
          continue;
        }
        if (!wrong.empty()) {
          moved.Problem = wrong;
          file.WriteAll(bytes);
        }
      }
      if (!moved.Problem.empty())
        report.Problems.push_back(name + ": copied unchanged (" + moved.Problem + ").");
      else if (!moved.Note.empty())
        report.Problems.push_back(name + ": dates corrected to the second only (" + moved.Note +
                                  ").");
    }
  }

  Report(progress, 0.99, "finishing");
  for (TTargetFile& file : targets) {
    file.Commit();
    report.Written.push_back(file.Target());
  }
  if (webFolder) {
    webFolder->Commit();
    report.Written.push_back(webFolder->Target());
  }
  madeFolder.Keep();
  progress.Report(1.0, "done");
  return report;
}
