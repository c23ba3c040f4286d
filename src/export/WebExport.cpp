/*
 * Builds a web page in a hidden folder beside its target and puts it in place by renaming.
 * TWebFolder's constructor decides whether the target may be replaced and makes the temporary
 * folder, WriteWebPage fills it, and Commit swaps it in, so the calls must come in that order.
 * Until Commit succeeds the destructor removes the temporary folder with whatever it holds. The
 * marker text links one export to the next: WriteWebPage stores it in the page, and a later
 * constructor compares it before accepting a folder that is not empty.
 */
#include "WebExport.h"

#include <stdlib.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>

#include "JpegEncoder.h"
#include "PhotoDecoder.h"
#include "PictureError.h"
#include "TargetFile.h"
#include "WebPageFiles.h"
#include "WebSound.h"

namespace fs = std::filesystem;

namespace {

QString PathText(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// A file that cannot be opened reads as empty text, so a folder without a marker never matches
// m_marker, which is not empty.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), std::streamsize(text.size()));
  // Closing flushes the buffer, so a disk that fills up at the end still shows in the stream's
  // state below.
  out.close();
  if (!out) throw TExportError("Cannot write " + path.string() + ".");
}

// The absolute form of a path, links resolved as far as it exists.
fs::path Resolved(const std::string& path) {
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  // A path that cannot be resolved is only normalised as text and may stay relative.
  return error ? fs::path(path).lexically_normal() : resolved;
}

// Compares whole components: "/a/web2/x" is not inside "/a/web", though its text starts the same.
// A path counts as inside itself.
bool Inside(const fs::path& path, const fs::path& dir) {
  auto d = dir.begin();
  auto p = path.begin();
  for (; d != dir.end(); ++d, ++p)
    if (p == path.end() || *p != *d) return false;
  return true;
}

// A folder beside `target` under a hidden name of its own.
std::string HiddenBeside(const fs::path& target, const char* what) {
  // Appended piece by piece: GCC 12 warns falsely on the chain of `+`.
  std::string name = ".";
  name += target.filename().string();
  name += '.';
  name += what;
  name += "-XXXXXX";
  // The shared parent lets Commit move the folder by a rename instead of a copy. mkdtemp then
  // replaces the X's in this very buffer, so the pattern becomes the real name.
  std::string pattern = (target.parent_path() / name).string();
  if (!mkdtemp(pattern.data()))
    throw TExportError(FileError("Cannot write beside the folder", target.string(), errno));
  return pattern;
}

}  // namespace

TWebFolder::TWebFolder(const std::string& dir, const std::string& recording,
                       const std::vector<std::string>& inputs)
    : m_target(dir), m_marker("Chronolux web page of " + Resolved(recording).string() + "\n") {
  fs::path target = Resolved(dir);
  // A trailing slash leaves an empty last component: "/srv/page/" becomes "/srv/page". Otherwise
  // the parent would be the folder itself and Inside would compare against an empty part.
  if (target.filename().empty()) target = target.parent_path();
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  if (fs::exists(status) && !fs::is_directory(status))
    throw TExportError("The web page's folder " + dir + " is not a folder.");
  if (!fs::exists(status) && !fs::is_directory(target.parent_path(), error))
    throw TExportError("The folder " + target.parent_path().string() + " for the web page " +
                       "is missing.");
  // The marker must match byte for byte and holds the recording's resolved path, so a page made
  // before the recording was moved is refused too.
  if (fs::is_directory(status) && !fs::is_empty(target, error) &&
      ReadText(target / WebMarkerName) != m_marker)
    throw TExportError("The folder " + dir +
                       " is not empty and holds no earlier web page of this recording; choose an "
                       "empty or new folder.");
  for (const std::string& input : inputs)
    if (!input.empty() && Inside(Resolved(input), target))
      throw TExportError("The web page's folder " + dir + " holds " + input + ".");
  // From here on the resolved path counts: Commit replaces the folder a link leads to, not the
  // link.
  m_target = target.string();
  // Made after every refusal, because the destructor does not run when the constructor throws and
  // the folder would stay behind.
  m_temporary = HiddenBeside(target, "new");
}

TWebFolder::~TWebFolder() {
  std::error_code error;
  if (!m_committed) fs::remove_all(m_temporary, error);
}

void TWebFolder::Commit() {
  std::error_code error;
  const fs::path target(m_target);
  // An earlier page goes aside first and as a whole; an empty folder is
  // taken over by the rename itself.
  std::string earlier;
  if (fs::is_directory(target, error) && !fs::is_empty(target, error)) {
    earlier = HiddenBeside(target, "old");
    // The new hidden folder is empty, so the rename may take its place.
    fs::rename(target, earlier, error);
    if (error) {
      fs::remove(earlier, error);
      throw TExportError("Cannot replace the folder " + m_target + ": " + error.message() + ".");
    }
  }
  fs::rename(m_temporary, target, error);
  if (error) {
    // Kept before the rename back, which overwrites the error.
    const std::string reason = error.message();
    if (!earlier.empty()) fs::rename(earlier, target, error);
    throw TExportError("Cannot write the folder " + m_target + ": " + reason + ".");
  }
  // Set before the earlier page is deleted: the new one already stands, and a failure to delete
  // the old one is ignored.
  m_committed = true;
  if (!earlier.empty()) fs::remove_all(earlier, error);
}

void WriteWebPage(const TWebFolder& folder, const std::string& recording,
                  const std::vector<TExportPhoto>& photos, const std::vector<TMark>& marks,
                  const std::vector<std::string>& titles, std::int64_t durationMs,
                  TProgress& progress, double from, double to, std::vector<std::string>& problems) {
  const fs::path dir(folder.TemporaryPath());
  // Photos take the first 70% of the range and the sound the rest: from 0.5 to 1.0, the photos end
  // at 0.85.
  const double photosEnd = from + (to - from) * 0.7;
  fs::create_directory(dir / "photos");

  TPhotoDecoder decoder;
  QJsonArray pagePhotos;
  // Goes by mark, not by photo: a photo with two marks is written twice. Each mark's index must be
  // valid in both `photos` and `titles`.
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (progress.Cancelled()) throw TExportCancelled();
    progress.Report(from + (photosEnd - from) * double(i) / double(marks.size()), "page");
    const TExportPhoto& photo = photos[marks[i].Photo];
    const std::string name = FileNameOf(photo.Path);
    std::optional<TPhotoDecoder::TFitted> fitted;
    std::string problem;
    try {
      fitted = decoder.LoadFitted(PathText(photo.Path), QSize(WebPhotoSide, WebPhotoSide));
      if (!fitted || fitted->Picture.isNull()) problem = "cannot be decoded";
    } catch (const TPictureError& error) {
      problem = error.Kind() == TPictureError::TKind::TooLarge ? std::string(error.what())
                                                               : "cannot be decoded";
    }
    if (!problem.empty()) {
      problems.push_back(name + ": " + problem + "; left out of the web page.");
      continue;
    }
    QImage picture = fitted->Picture;
    // Never beyond the long side, never beyond the photo itself.
    const QSize most = fitted->FullSize.scaled(
        QSize(WebPhotoSide, WebPhotoSide).boundedTo(fitted->FullSize), Qt::KeepAspectRatio);
    // For a 6000x4000 photo `most` is 2560x1706, for an 800x600 one it is 800x600. A smaller
    // decoded picture is not enlarged.
    if (picture.width() > most.width() || picture.height() > most.height())
      picture = picture.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (picture.format() != QImage::Format_Grayscale8 && picture.format() != QImage::Format_RGB32)
      picture = picture.convertToFormat(QImage::Format_RGB32);
    char file[32];
    // The number is the mark's, so a photo left out leaves a gap: 001, 003. The buffer just holds
    // the longest 64-bit number: 7 + 20 + 4 characters and the final zero.
    std::snprintf(file, sizeof file, "photos/%03zu.jpg", i + 1);
    const QByteArray jpeg = CompressJpeg(picture, 88);
    WriteText(dir / file, std::string_view(jpeg.constData(), std::size_t(jpeg.size())));
    QJsonObject entry;
    entry["file"] = file;
    entry["name"] = QString::fromStdString(name);
    entry["title"] = QString::fromStdString(titles[marks[i].Photo]);
    entry["camera"] = QString::fromStdString(photo.Camera);
    entry["ms"] = qint64(marks[i].StartMs);
    // The size of the JPEG as written, not of the original photo.
    entry["width"] = picture.width();
    entry["height"] = picture.height();
    pagePhotos.append(entry);
  }

  const TWebSound sound = WebSoundOf(recording);
  WriteWebSound(recording, sound, (dir / sound.FileName).string(), progress, photosEnd, to);

  QJsonObject event;
  event["title"] = QString::fromStdString(FileNameOf(recording));
  event["sound"] = QString::fromStdString(sound.FileName);
  // On 64-bit Linux std::int64_t is long while qint64 is long long; without the cast the choice of
  // QJsonValue constructor would be ambiguous.
  event["durationMs"] = qint64(durationMs);
  event["photos"] = pagePhotos;
  const QByteArray data = QJsonDocument(event).toJson(QJsonDocument::Compact);
  WriteText(dir / "data.js", "window.CHRONOLUX_EVENT = " + data.toStdString() + ";\n");
  for (const auto& [name, text] : WebPageFiles) WriteText(dir / name, text);
  // Without this file the next export would refuse the folder as not its own.
  WriteText(dir / WebMarkerName, folder.MarkerText());
  // mkdtemp made it for the owner only; a page is for a web server to read.
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
}
