// The photo of the window: the one asked for or followed, decoded off the
// window's thread, its neighbours ahead, refitted when the area changes.
#include <QFileInfo>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

#include "Form1.h"
#include "MediaPlayer.h"
#include "PhotoArea.h"
#include "PollPause.h"

void TForm1::ShowListPhoto(std::int32_t index, bool reportFailure, std::function<void()> then) {
  const std::vector<tpic>& photos = m_session->Sync().Photos;
  const QString path = QString::fromStdString(photos.at(std::size_t(index)).FileName);
  // Whatever happens next, the photo area shows this photo or says why it
  // cannot: never the previous picture under this photo's row for longer
  // than the decode takes.
  m_session->SetShownIndex(index);
  // A photo the user asks for ends the hold of one asked for before, even
  // when it cannot be shown.
  if (reportFailure) m_session->ReleaseHold();
  m_reportShowFailure = reportFailure;
  m_afterShown = std::move(then);
  const QSize area = Image1->contentsRect().size();
  if (m_session->Following() || Player().state() == MediaPlayer::State::Playing) {
    QStringList ahead;
    for (const int i : PrefetchAhead(index, area))
      ahead << QString::fromStdString(photos.at(std::size_t(i)).FileName);
    m_pictureTicket = m_loader->ShowAndPrefetch(path, ahead, area);
  } else {
    m_pictureTicket = m_loader->Show(path, area);
  }
}

QList<int> TForm1::PrefetchAhead(int index, QSize area) const {
  // The photos come in time order, which is the order of Photos: those after
  // this one, as many as the cache holds beside it and the one before it
  // (a step back), then that one.
  const int count = int(m_session->Sync().Photos.size());
  QList<int> ahead;
  if (index < 0 || index >= count) return ahead;
  const qint64 picture = std::max<qint64>(1, qint64(area.width()) * area.height() * 4);
  const qint64 fits = m_loader->Budget() / picture - 2;
  const int wanted = int(std::clamp<qint64>(fits, 1, MaxPrefetchAhead));
  for (int i = index + 1; i < count && ahead.size() < wanted; ++i) ahead << i;
  if (index > 0) ahead << index - 1;
  return ahead;
}

void TForm1::OnPhotoShown(const TPhotoLoader::TOutcome& outcome) {
  // Asked for before the set it belonged to was replaced.
  if (outcome.Ticket != m_pictureTicket) return;
  if (outcome.Placeholder) {
    // The rest of a click waits for the picture itself, which may yet fail.
    if (outcome.Picture)
      Image1->SetPlaceholder(outcome.Picture->Picture, outcome.Picture->FullSize);
    return;
  }
  const std::function<void()> then = std::exchange(m_afterShown, {});
  const QString name = QFileInfo(outcome.Path).fileName();
  if (outcome.Picture) {
    Image1->SetPicture(
        outcome.Picture->Picture, outcome.Picture->FullSize,
        outcome.Picture->Warning.isEmpty() ? QString() : name + u'\n' + outcome.Picture->Warning);
  } else if (!outcome.Error.isEmpty()) {
    Image1->ShowNotice(name + u'\n' + outcome.Error);
    // A click asked for it: the error box says why, and the rest of the
    // click (the seek) is skipped. The follower never stops for a box.
    if (m_reportShowFailure) {
      ReportError(outcome.Error);
      return;
    }
  } else {
    Image1->ShowNotice(name + u'\n' +
                       (outcome.Exists ? QStringLiteral("Pictures of this kind are not shown here.")
                                       : QStringLiteral("The file is no longer there.")));
  }
  if (then) {
    // The rest of a click: the poll waits its full period after it, as it
    // does after the click itself.
    const TPollPause detach(Timer1);
    Guarded(then);
  }
}

void TForm1::RefitShownPhoto() {
  const std::int32_t shown = m_session->ShownIndex();
  const std::vector<tpic>& photos = m_session->Sync().Photos;
  if (shown < 0 || std::size_t(shown) >= photos.size()) return;
  if (Image1->Picture().isNull() || !m_loader || m_loader->Pending()) return;
  // The old picture is drawn scaled meanwhile.
  const QSize area = Image1->contentsRect().size();
  const QSize fit = FitPhoto(Image1->FullSize(), area);
  const QSize has = Image1->Picture().size();
  // Only a sharper picture is worth a decode: one already finer is drawn
  // smaller.
  if (has.width() >= std::min(fit.width(), Image1->FullSize().width()) &&
      has.height() >= std::min(fit.height(), Image1->FullSize().height()))
    return;
  // Not the user asking for the photo: a file that went bad since is a
  // notice, not a box.
  m_reportShowFailure = false;
  m_pictureTicket =
      m_loader->Show(QString::fromStdString(photos[std::size_t(shown)].FileName), area);
}

void TForm1::ClearShownPhoto() {
  m_pictureTicket = 0;
  m_afterShown = {};
  Image1->ShowNotice({});
}

void TForm1::FollowPlayback() {
  // A photo picked by hand is on its way: the seek that follows it decides.
  if (m_afterShown) return;
  const std::int32_t i = m_session->PhotoToFollow();
  if (i < 0) return;
  // Moving the row must not run the click handler, which would seek.
  const QSignalBlocker detach(ValueListEditor1);
  if (i < ValueListEditor1->RowCount())
    ValueListEditor1->SetCurrentCell(i, std::max(0, ValueListEditor1->CurrentColumn()));
  if (i != m_session->ShownIndex()) ShowListPhoto(i, false);
}
