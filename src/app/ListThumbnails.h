#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <functional>

class QTableWidget;
class QThread;
class TThumbnailWorker;

// The small pictures beside the photos in the list. Only rows in view are
// asked for, lazily, from a worker thread (the camera's own thumbnail where
// the photo has one, else a scaled decode); each picture is made once and
// kept for as long as the photo is listed.
class TListThumbnails : public QObject {
  Q_OBJECT

 public:
  // `pathOfRow` names the photo of a row of `list`; its pictures go on the
  // row's first cell.
  TListThumbnails(QTableWidget* list, std::function<QString(int row)> pathOfRow,
                  QObject* parent = nullptr);
  ~TListThumbnails() override;

  // The list was filled again: pictures of photos it still holds are put
  // back on their rows, and the rows in view are asked for.
  void Refill();
  // Asks for the pictures of the rows in view that have none yet.
  void RequestVisible();

  // Rows of the list in view, as shown from the top.
  QList<int> VisibleRows() const;
  int Pending() const { return int(m_asked.size()); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onReady(const QString& path, const QImage& thumbnail);
  void Decorate(int row, const QImage& thumbnail);

  QTableWidget* m_list;
  std::function<QString(int)> m_pathOfRow;
  QThread* m_thread;
  TThumbnailWorker* m_worker;
  QHash<QString, QImage> m_made;  // null for a photo that gave no picture
  QSet<QString> m_asked;
};
