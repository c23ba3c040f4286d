// The main window's event of several recordings: opened together, a split
// take offered whole, one added or moved, the timeline drawing each at its
// place with its gaps, a key to the next one.
#include <QFileInfo>

#include "Form1.h"
#include "MediaPlayer.h"
#include "RecordingTimeline.h"
#include "Timeline.h"
#include "WaveformCache.h"

// Needs at least one path, since the first one names the fresh recording. The session does the
// opening, and the window is refreshed only once that has succeeded.
void TForm1::OpenRecordings(const QStringList& paths, bool askForPhotos) {
  const bool wasOpen = Player().isOpen();
  try {
    m_session->OpenRecordings(paths);
  } catch (...) {
    // The event open before stays as it was; one that closed looks closed.
    if (wasOpen && !Player().isOpen()) ShowNothingOpen();
    // Thrown on so that the caller can report it; nothing below runs for a set that did not open.
    throw;
  }
  ShowRecordingOpened();
  ShowFreshRecording(paths.front(), askForPhotos);
}

// True means the whole take was opened here. False means that fewer than two files were found or
// the user declined, and nothing was opened. A failure to open the joined parts comes out as an
// exception.
bool TForm1::OfferRestOfTake(const QString& path, bool askForPhotos) {
  // The recording's folder may hold thousands of photos: listed aside.
  TTakeParts take;
  // The work fills a local by reference, which holds only because this call waits for it to end.
  TBackgroundTask::RunAndWait({[&] { take = FindTakeParts(path.toStdString()); }});
  if (take.Files.size() < 2) return false;
  QString text = QStringLiteral(
                     "\"%1\" is one of %2 files of a take split by the recorder. Open "
                     "the whole take, joined?")
                     .arg(QFileInfo(path).fileName())
                     .arg(take.Files.size());
  if (!take.Missing.empty())
    text += QStringLiteral("\n\n%1 of the take is missing.")
                .arg(QFileInfo(QString::fromStdString(take.Missing.front())).fileName());
  if (!m_dialogs->AskYesNo(QStringLiteral("Split take"), text)) return false;
  QStringList parts;
  for (const std::string& file : take.Files) parts << QString::fromStdString(file);
  OpenRecordings(parts, askForPhotos);
  return true;
}

void TForm1::AddRecordingFromDialog() {
  Guarded([&] {
    if (!Player().isOpen()) {
      ReportError(QStringLiteral("Open a recording before adding another"));
      return;
    }
    AddRecordingDialog.Title = QStringLiteral("Add recording");
    AddRecordingDialog.Filter = OpenDialog1.Filter;
    if (AddRecordingDialog.FileName.isEmpty()) AddRecordingDialog.FileName = Player().fileName();
    if (!m_dialogs->ExecuteOpen(AddRecordingDialog)) return;
    AddRecording(AddRecordingDialog.FileName);
  });
}

void TForm1::AddRecording(const QString& path) {
  m_session->AddRecording(path);
  ShowRecordingsMoved();
}

void TForm1::MoveRecordingTo(std::size_t recording, qint64 startMs) {
  Guarded([&] {
    m_session->MoveRecording(recording, startMs);
    ShowRecordingsMoved();
  });
}

// The position is read before the window is refreshed and sought again after it, so that adding or
// moving a recording leaves the user at the same moment of the timeline.
void TForm1::ShowRecordingsMoved() {
  const std::int32_t position = Player().position();
  ShowRecordingOpened();
  SeekKeepingPlay(position);
  UpdateTimeLabels();
}

// A single recording is drawn from the player's own file over the full length. With two or more
// places, each file becomes a source of the waveform, and the files of one take share one span.
void TForm1::ShowRecordingsOnTimeline(std::int32_t lengthMs) {
  const auto& places = m_session->RecordingPlaces();
  if (places.size() < 2) {
    Timeline1->setRecording(Player().fileName(), lengthMs, WaveformCache::Folder());
    return;
  }
  std::vector<TTimelineSource> sources;
  for (const TSession::TRecordingPlace& place : places)
    sources.push_back({place.File, place.StartMs, place.LengthMs});
  Timeline1->setRecordings(std::move(sources), lengthMs, WaveformCache::Folder());
  std::vector<TTimelineSpan> spans;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const TSession::TRecordingPlace& place = places[i];
    // A take's later parts lengthen its span.
    if (i > 0 && place.Recording == places[i - 1].Recording) {
      // Parts must stand next to each other in the list to be joined. A part at 200 for 1000 ms,
      // followed by one at 1200 for 500 ms, gives 1200 + 500 - 200 = 1500 ms, so a gap between
      // parts counts towards the span.
      spans.back().LengthMs = place.StartMs + place.LengthMs - spans.back().StartMs;
      continue;
    }
    spans.push_back(
        {place.StartMs, place.LengthMs, QFileInfo(place.File).fileName(), place.Recording});
  }
  Timeline1->setSpans(std::move(spans));
}
