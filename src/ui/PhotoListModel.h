#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RegionalSettings.h"
#include "SyncState.h"

// The photo list's rows over the session's photos: row r is Photos[r]. The
// texts are made when a row is first drawn or asked for, and kept, so that
// tens of thousands of photos are listed in one reset and re-sorted in one
// layout change, without a cell object per row.
class TPhotoListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumn { NameColumn, TimeColumn, CameraColumn, ColumnCount };

  // A photo's texts as the list shows them, taken again by the timeline's
  // marks: with thousands of photos the formatting is most of the work.
  struct TPhotoTexts {
    std::string FileName;  // of the photo they were made for
    double ShotTime = 0;
    std::string RawFile;
    QString Path;
    QString Name;
    QString Time;      // without the milliseconds
    QString ListTime;  // with them, where the camera wrote them
    QString RawName;   // of the camera raw file of the same shot, if any
    std::optional<std::int64_t> ShutterMs;
  };
  // After the time of a photo placed at its own shutter sound.
  static constexpr const char16_t* AtShutterMark = u" (at its shutter)";

  TPhotoListModel(const TSyncState& sync, const TRegionalSettings& regional,
                  QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Only the small picture of a name cell is set from outside.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The photos were replaced, added to or paired anew: every row again, in
  // one reset; marks and pictures go with the old rows.
  void Refill();
  // The same photos in a new order (order[new row] = old row): one layout
  // change; each row's picture, mark, selection and current cell go with
  // its photo. A different count is a refill: false then.
  bool Reorder(const std::vector<std::size_t>& order);
  // Marks a listed photo whose file is gone; the mark stays with the photo.
  void MarkMissing(std::size_t row, const QString& file);

  // What the user reads in a cell; the one place each column's text is made.
  QString CellText(int row, int column) const;
  // Of Photos[i], listed or not yet: made again where the photo changed.
  const TPhotoTexts& Texts(std::size_t i) const;

 private:
  struct TRow {
    QIcon Thumbnail;
    QString Missing;  // the file, when it is gone
  };
  TPhotoTexts MakeTexts(const tpic& photo) const;

  const TSyncState& m_sync;
  const TRegionalSettings& m_regional;
  std::vector<TRow> m_rows;  // as many as the list shows
  // By photo, made on demand; apart, so that a re-sort moves pointers.
  mutable std::vector<std::unique_ptr<TPhotoTexts>> m_texts;
};
