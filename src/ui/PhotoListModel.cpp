#include "PhotoListModel.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>

#include "Cameras.h"
#include "DateTime.h"

namespace {

QString FileNameOf(const std::string& path) {
  return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
}

}  // namespace

TPhotoListModel::TPhotoListModel(const TSyncState& sync, const TRegionalSettings& regional,
                                 QObject* parent)
    : QAbstractTableModel(parent), m_sync(sync), m_regional(regional) {}

int TPhotoListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_rows.size());
}

int TPhotoListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

TPhotoListModel::TPhotoTexts TPhotoListModel::MakeTexts(const tpic& photo) const {
  TPhotoTexts texts;
  texts.FileName = photo.FileName;
  texts.ShotTime = photo.ShotTime;
  texts.RawFile = photo.RawFile;
  texts.Path = QString::fromStdString(photo.FileName);
  texts.Name = FileNameOf(photo.FileName);
  // Time 0 is a photo without one, not a day of 1899.
  if (photo.ShotTime != 0) texts.Time = m_regional.FormatDateTime(photo.ShotTime);
  // The milliseconds where the camera wrote them: a burst within one
  // second is told apart.
  // Its own second then: rounded, 31.600 would read as 32.600.
  // A photo heard at its shutter shows the moment of its sound, to the
  // millisecond, and says so.
  texts.ShutterMs = photo.ShutterMs;
  const std::int64_t whole = photo.ShutterMs.value_or(DateTimeToMs(photo.ShotTime));
  const std::int64_t ms = (whole % 1000 + 1000) % 1000;
  texts.ListTime = ms > 0 || photo.ShutterMs ? m_regional.FormatDateTime(MsToDateTime(whole - ms)) +
                                                   QStringLiteral(".%1").arg(ms, 3, 10, QChar(u'0'))
                                             : texts.Time;
  if (photo.ShutterMs) texts.ListTime += QString::fromUtf16(AtShutterMark);
  if (!photo.RawFile.empty()) texts.RawName = FileNameOf(photo.RawFile);
  return texts;
}

const TPhotoListModel::TPhotoTexts& TPhotoListModel::Texts(std::size_t i) const {
  const tpic& photo = m_sync.Photos.at(i);
  if (m_texts.size() < m_sync.Photos.size()) m_texts.resize(m_sync.Photos.size());
  std::unique_ptr<TPhotoTexts>& texts = m_texts[i];
  // Photos may change under the list between its fills (a camera dragged
  // moves the marks, not the rows): texts of another photo are not taken.
  if (!texts || texts->FileName != photo.FileName || texts->ShotTime != photo.ShotTime ||
      texts->RawFile != photo.RawFile || texts->ShutterMs != photo.ShutterMs)
    texts = std::make_unique<TPhotoTexts>(MakeTexts(photo));
  return *texts;
}

QString TPhotoListModel::CellText(int row, int column) const {
  if (row < 0 || std::size_t(row) >= m_rows.size() || std::size_t(row) >= m_sync.Photos.size())
    return {};
  const tpic& photo = m_sync.Photos[std::size_t(row)];
  if (column == CameraColumn) return QString::fromStdString(CameraNameOfKey(photo.CameraKey));
  if (column != NameColumn && column != TimeColumn) return {};
  const TPhotoTexts& texts = Texts(std::size_t(row));
  const QString& time = texts.ListTime;
  // A key/value row "name=time" splits at its first "=": a name holding one
  // shows the rest of the name in the time column.
  const qsizetype split = texts.Name.indexOf(u'=');
  if (split < 0) return column == NameColumn ? texts.Name : time;
  return column == NameColumn ? texts.Name.left(split) : texts.Name.mid(split + 1) + u'=' + time;
}

QVariant TPhotoListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || std::size_t(index.row()) >= m_rows.size()) return {};
  const TRow& row = m_rows[std::size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return CellText(index.row(), index.column());
    case Qt::DecorationRole:
      if (index.column() == NameColumn && !row.Thumbnail.isNull()) return row.Thumbnail;
      return {};
    case Qt::ToolTipRole: {
      if (index.column() == TimeColumn && std::size_t(index.row()) < m_sync.Photos.size() &&
          m_sync.Photos[std::size_t(index.row())].ShutterMs)
        return QStringLiteral("Placed at its own shutter sound in the recording");
      if (index.column() != NameColumn) return {};
      if (!row.Missing.isEmpty()) return QStringLiteral("Missing: %1").arg(row.Missing);
      if (std::size_t(index.row()) >= m_sync.Photos.size()) return {};
      const QString raw = Texts(std::size_t(index.row())).RawName;
      if (raw.isEmpty()) return {};
      return QStringLiteral("RAW: %1").arg(raw);
    }
    case Qt::FontRole:
      if (index.column() == NameColumn && !row.Missing.isEmpty()) {
        // Only the strike is set: the rest is the list's own font.
        QFont font;
        font.setStrikeOut(true);
        return font;
      }
      return {};
    case Qt::ForegroundRole:
      if (index.column() == NameColumn && !row.Missing.isEmpty()) return QColor(Qt::darkRed);
      return {};
    default:
      return {};
  }
}

bool TPhotoListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::DecorationRole || !index.isValid() || index.column() != NameColumn ||
      std::size_t(index.row()) >= m_rows.size())
    return false;
  m_rows[std::size_t(index.row())].Thumbnail = value.value<QIcon>();
  emit dataChanged(index, index, {Qt::DecorationRole});
  return true;
}

QVariant TPhotoListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  switch (section) {
    case NameColumn:
      return QStringLiteral("fName");
    case TimeColumn:
      return QStringLiteral("ExifTime");
    case CameraColumn:
      return QStringLiteral("Camera");
    default:
      return {};
  }
}

Qt::ItemFlags TPhotoListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void TPhotoListModel::Refill() {
  beginResetModel();
  m_rows.assign(m_sync.Photos.size(), TRow());
  m_texts.clear();
  endResetModel();
}

bool TPhotoListModel::Reorder(const std::vector<std::size_t>& order) {
  if (order.size() != m_rows.size() || order.size() != m_sync.Photos.size()) {
    Refill();
    return false;
  }
  // An order that is not a permutation of the rows cannot be followed.
  std::vector<int> moved(order.size(), -1);
  for (std::size_t to = 0; to < order.size(); ++to) {
    if (order[to] >= order.size() || moved[order[to]] >= 0) {
      Refill();
      return false;
    }
    moved[order[to]] = int(to);
  }
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<TRow> rows(m_rows.size());
  std::vector<std::unique_ptr<TPhotoTexts>> texts(m_rows.size());
  if (m_texts.size() < m_rows.size()) m_texts.resize(m_rows.size());
  for (std::size_t to = 0; to < order.size(); ++to) {
    rows[to] = std::move(m_rows[order[to]]);
    texts[to] = std::move(m_texts[order[to]]);
  }
  m_rows = std::move(rows);
  m_texts = std::move(texts);
  // Only the indexes held (the current cell, the selection) are moved: a
  // few, however long the list.
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& index : from)
    to << (index.row() < int(moved.size())
               ? createIndex(moved[std::size_t(index.row())], index.column())
               : QModelIndex());
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  return true;
}

void TPhotoListModel::MarkMissing(std::size_t row, const QString& file) {
  if (row >= m_rows.size()) return;
  m_rows[row].Missing = file;
  emit dataChanged(index(int(row), NameColumn), index(int(row), NameColumn));
}
