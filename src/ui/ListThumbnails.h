#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <functional>

class QTableView;
class TThumbnailSource;

// The small pictures beside the photos in the list. Only rows in view are
// asked for, lazily, from the window's thumbnail source (the camera's own
// thumbnail where the photo has one, else a scaled decode), which makes
// each picture once and keeps it.
class TListThumbnails : public QObject {
  Q_OBJECT

 public:
  // `pathOfRow` names the photo of a row of `list`; its pictures go on the
  // row's first cell, as its model's decoration.
  TListThumbnails(QTableView* list, std::function<QString(int row)> pathOfRow,
                  TThumbnailSource* source, QObject* parent = nullptr);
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
  void onReady(const QString& path, QSize box, const QImage& thumbnail);
  void Decorate(int row, const QImage& thumbnail);

  QTableView* m_list;
  std::function<QString(int)> m_pathOfRow;
  TThumbnailSource* m_source;
  QSize m_size;  // of the pictures, as tall as a row
  QSet<QString> m_asked;
};
