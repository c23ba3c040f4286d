// The photo list on its model: each cell's text and marks, a re-sort that
// keeps every row's picture, mark and selection on its photo, and twenty
// thousand photos listed, followed and re-sorted in the window.
#include <QFont>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QScrollBar>
#include <algorithm>

#include "Cameras.h"
#include "PhotoListModel.h"
#include "WindowFixture.h"

namespace {

// A model over photos of its own, in a fixed locale.
class PhotoListModelTest : public testing::Test {
 protected:
  PhotoListModelTest() : m_regional(QLocale(QLocale::English, QLocale::UnitedKingdom)) {}

  void List(std::vector<tpic> photos) {
    m_sync.Photos = std::move(photos);
    m_model.Refill();
  }
  QString Text(int row, int column) const { return m_model.CellText(row, column); }
  QVariant Data(int row, int column, int role) const {
    return m_model.index(row, column).data(role);
  }
  QString Time(double days) const { return m_regional.FormatDateTime(days); }

  TSyncState m_sync;
  TRegionalSettings m_regional;
  TPhotoListModel m_model{m_sync, m_regional};
  const double T0 = At(2009, 3, 31, 10, 0, 0);
};

TEST_F(PhotoListModelTest, CellsShowNameTimeAndCameraAsTheListReadsThem) {
  tpic raw{"/p/IMG_0001.JPG", T0,
           std::string("Canon\x1f"
                       "Canon EOS R6\x1f"
                       "0123")};
  raw.RawFile = "/p/IMG_0001.CR2";
  List({raw,
        {"/p/burst.jpg", At(2009, 3, 31, 10, 0, 31, 45)},
        {"/p/a=b=c.jpg", T0},
        {"/p/undated.jpg", 0},
        {"/p/ten.jpg", At(2009, 3, 31, 10, 0, 0, 600)}});
  const struct {
    int Row;
    QString Name, Time;
  } rows[] = {
      {0, "IMG_0001.JPG", Time(T0)},
      // Milliseconds of a burst shown as written, the second not rounded up.
      {1, "burst.jpg", Time(At(2009, 3, 31, 10, 0, 31)) + ".045"},
      {4, "ten.jpg", Time(T0) + ".600"},
      // "name=time" split at its first "=".
      {2, "a", "b=c.jpg=" + Time(T0)},
      // Time 0 is no time.
      {3, "undated.jpg", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Row);
    EXPECT_EQ(Text(row.Row, TPhotoListModel::NameColumn), row.Name);
    EXPECT_EQ(Text(row.Row, TPhotoListModel::TimeColumn), row.Time);
    EXPECT_EQ(Data(row.Row, TPhotoListModel::TimeColumn, Qt::DisplayRole).toString(), row.Time);
  }
  // The camera named by its key, as the cameras panel names it.
  EXPECT_EQ(Text(0, TPhotoListModel::CameraColumn),
            QString::fromStdString(CameraNameOfKey(m_sync.Photos[0].CameraKey)));
  EXPECT_TRUE(Text(0, TPhotoListModel::CameraColumn).contains(QStringLiteral("EOS R6")));
  EXPECT_EQ(Text(1, TPhotoListModel::CameraColumn), QString::fromStdString(CameraNameOfKey({})));
  EXPECT_EQ(Data(0, 0, Qt::ToolTipRole).toString(), QStringLiteral("RAW: IMG_0001.CR2"));
  EXPECT_FALSE(Data(1, 0, Qt::ToolTipRole).isValid());
  EXPECT_EQ(Text(5, 0), QString());  // past the rows
  EXPECT_EQ(m_model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("ExifTime"));
}

TEST_F(PhotoListModelTest, AMissingPhotoIsStruckOutAndNamedOverItsRaw) {
  tpic raw{"/p/IMG_0001.JPG", T0};
  raw.RawFile = "/p/IMG_0001.CR2";
  List({raw, {"/p/b.jpg", T0}});
  m_model.MarkMissing(0, QStringLiteral("/p/IMG_0001.JPG"));
  EXPECT_EQ(Data(0, 0, Qt::ToolTipRole).toString(), QStringLiteral("Missing: /p/IMG_0001.JPG"));
  EXPECT_TRUE(Data(0, 0, Qt::FontRole).value<QFont>().strikeOut());
  EXPECT_EQ(Data(0, 0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkRed));
  // Only the name: the time and the other photo stay plain.
  EXPECT_FALSE(Data(0, 1, Qt::FontRole).isValid());
  EXPECT_FALSE(Data(1, 0, Qt::FontRole).isValid());
  EXPECT_FALSE(Data(1, 0, Qt::ForegroundRole).isValid());
  // A new set of photos starts without marks.
  m_model.Refill();
  EXPECT_EQ(Data(0, 0, Qt::ToolTipRole).toString(), QStringLiteral("RAW: IMG_0001.CR2"));
}

TEST_F(PhotoListModelTest, TextsOfAPhotoChangedUnderTheListAreMadeAgain) {
  List({{"/p/a.jpg", T0}, {"/p/b.jpg", T0}});
  EXPECT_EQ(m_model.Texts(0).Name, QStringLiteral("a.jpg"));
  // The photos changed before the list was filled again: the cell and the
  // timeline's texts are those of the photo now there, not of the old one.
  m_sync.Photos[0] = {"/p/c.jpg", T0 + 1};
  m_sync.Photos[1].RawFile = "/p/b.nef";
  EXPECT_EQ(m_model.Texts(0).Name, QStringLiteral("c.jpg"));
  EXPECT_EQ(m_model.Texts(0).Time, Time(T0 + 1));
  EXPECT_EQ(Text(0, 0), QStringLiteral("c.jpg"));
  EXPECT_EQ(Data(1, 0, Qt::ToolTipRole).toString(), QStringLiteral("RAW: b.nef"));
  // A photo added and not yet listed has its texts too.
  m_sync.Photos.push_back({"/p/d.jpg", T0});
  EXPECT_EQ(m_model.Texts(2).Name, QStringLiteral("d.jpg"));
  EXPECT_EQ(m_model.rowCount(), 2);
}

TEST_F(PhotoListModelTest, AReorderMovesPicturesMarksAndHeldIndexesWithTheirPhotos) {
  List({{"/p/a.jpg", T0}, {"/p/b.jpg", T0 + 1}, {"/p/c.jpg", T0 + 2}});
  QPixmap picture(4, 3);
  picture.fill(Qt::green);
  ASSERT_TRUE(m_model.setData(m_model.index(0, 0), QIcon(picture), Qt::DecorationRole));
  EXPECT_FALSE(m_model.setData(m_model.index(0, 1), QIcon(picture), Qt::DecorationRole));
  EXPECT_FALSE(m_model.setData(m_model.index(0, 0), QStringLiteral("x"), Qt::DisplayRole));
  m_model.MarkMissing(2, QStringLiteral("/p/c.jpg"));
  const QPersistentModelIndex heldA(m_model.index(0, 1));
  const QPersistentModelIndex heldC(m_model.index(2, 0));
  QSignalSpy resets(&m_model, &QAbstractItemModel::modelReset);
  QSignalSpy layouts(&m_model, &QAbstractItemModel::layoutChanged);

  // New order c, a, b: order[new row] = old row.
  std::rotate(m_sync.Photos.begin(), m_sync.Photos.begin() + 2, m_sync.Photos.end());
  EXPECT_TRUE(m_model.Reorder({2, 0, 1}));
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(layouts.count(), 1);
  const QString names[] = {"c.jpg", "a.jpg", "b.jpg"};
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Text(row, 0), names[row]) << row;
  EXPECT_EQ(heldA.row(), 1);
  EXPECT_EQ(heldA.column(), 1);
  EXPECT_EQ(heldC.row(), 0);
  EXPECT_FALSE(Data(1, 0, Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_TRUE(Data(0, 0, Qt::DecorationRole).isNull());
  EXPECT_TRUE(Data(0, 0, Qt::FontRole).value<QFont>().strikeOut());
  EXPECT_FALSE(Data(2, 0, Qt::FontRole).isValid());

  // An order that is not one of these rows is a new list, never a wrong one.
  const std::vector<std::size_t> unfit[] = {{0, 1}, {0, 0, 1}, {0, 1, 3}};
  for (const std::vector<std::size_t>& order : unfit) {
    EXPECT_FALSE(m_model.Reorder(order));
    EXPECT_EQ(resets.count(), 1);
    resets.clear();
    EXPECT_EQ(m_model.rowCount(), 3);
    EXPECT_TRUE(Data(1, 0, Qt::DecorationRole).isNull());
  }
}

using PhotoListWindowTest = WindowTest;

TEST_F(PhotoListWindowTest, AFocusAfterANewSetChoosesNoPhoto) {
  SetPhotos({{WritePhoto("a.jpg", 0xFFFF0000), At(2009, 3, 31, 10)},
             {WritePhoto("b.jpg", 0xFF00FF00), At(2009, 3, 31, 11)}});
  m_form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
  {
    // The follower's choice of a row, as it makes it.
    const QSignalBlocker quiet(m_form->ValueListEditor1);
    m_form->ValueListEditor1->SetCurrentCell(1, 0);
  }
  m_form->Button1->setFocus();
  m_form->FillPhotoList();
  ASSERT_EQ(m_form->ValueListEditor1->CurrentRow(), -1);
  // Tabbing into the list is no click on its first row.
  m_form->ValueListEditor1->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  ASSERT_TRUE(m_form->ValueListEditor1->hasFocus());
  EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), -1);
  EXPECT_EQ(m_form->Session().ShownIndex(), -1);
  SettlePhotos();
  EXPECT_TRUE(m_form->Image1->Picture().isNull());
}

// Twenty thousand photos of two cameras, 200 ms apart on each clock, no
// files behind them: the list alone is tried.
class LargePhotoListTest : public WindowTest {
 protected:
  static constexpr int Count = 20000;
  static constexpr int StepMs = 200;

  void SetUp() override {
    WindowTest::SetUp();
    TSyncState& sync = m_form->Session().MutableSync();
    sync.Cameras.Add("A", "Camera A", std::nullopt);
    sync.Cameras.Add("B", "Camera B", std::nullopt);
    for (int i = 0; i < Count; ++i) {
      const bool b = i % 2 == 1;
      // B's clock 100 ms after A's: the two interleave.
      const int ms = (i / 2) * StepMs + (b ? 100 : 0);
      sync.Photos.push_back(
          {Path(QStringLiteral("%1%2.jpg").arg(b ? "b" : "a").arg(i / 2, 5, 10, QChar(u'0')))
               .toStdString(),
           T0 + ms / MsPerDay, b ? "B" : "A"});
    }
  }

  TPhotoListModel& Model() const { return m_form->ValueListEditor1->PhotoModel(); }
  QString NameOf(int row) const {
    return QFileInfo(
               QString::fromStdString(m_form->Session().Sync().Photos[std::size_t(row)].FileName))
        .fileName();
  }
  // The last photo whose moment the follower has reached at `position`, by
  // the photos' places alone.
  int DueAt(std::int64_t position) const {
    const TSyncState& sync = m_form->Session().Sync();
    int due = 0;
    for (std::size_t i = 0; i < sync.Photos.size(); ++i)
      if (sync.PhotoPosition(i) <= position + TSyncState::WorldTimeLeadMs) due = int(i);
    return due;
  }
  // Every row names its photo, and the photos are in the order of their
  // moments.
  void ExpectRowsAreThePhotosInTimeOrder() const {
    const TSyncState& sync = m_form->Session().Sync();
    ASSERT_EQ(m_form->ValueListEditor1->RowCount(), Count);
    for (int row = 0; row < Count; ++row) {
      ASSERT_EQ(CellText(*m_form, row, 0), NameOf(row)) << row;
      if (row > 0) {
        ASSERT_LE(sync.PhotoPosition(std::size_t(row) - 1), sync.PhotoPosition(std::size_t(row)))
            << row;
      }
    }
  }
  bool RowInView(int row) const {
    const TPhotoListView* list = m_form->ValueListEditor1;
    return list->viewport()->rect().intersects(list->visualRect(Model().index(row, 0)));
  }

  const double T0 = At(2009, 3, 31, 10, 0, 0);
};

TEST_F(LargePhotoListTest, ListsFollowsAndResortsTwentyThousandPhotos) {
  QSignalSpy resets(&Model(), &QAbstractItemModel::modelReset);
  QSignalSpy inserts(&Model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy layouts(&Model(), &QAbstractItemModel::layoutChanged);
  m_form->FillPhotoList();
  // One reset, no row by row.
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(inserts.count(), 0);
  ExpectRowsAreThePhotosInTimeOrder();
  EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), -1);
  EXPECT_FALSE(m_form->ValueListEditor1->isColumnHidden(TForm1::CameraColumn));
  EXPECT_EQ(CellText(*m_form, 1, TForm1::CameraColumn), QStringLiteral("B"));

  // Camera A's photo 100 tied to 30 s: B, never set, goes with it.
  const std::int64_t lengthMs = std::int64_t(Count / 2) * StepMs + 60000;
  m_dialogs->OpenAnswers.push_back(WriteRecording(QStringLiteral("take.wav"), int(lengthMs)));
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  ASSERT_TRUE(m_form->Player().isOpen());
  m_form->ApplySynchronisation(200, 30000);
  ASSERT_TRUE(m_form->CheckBox1->isChecked());
  resets.clear();
  layouts.clear();

  // Following: the row of each moment current, selected and in view, the
  // recording where it was put, however far apart the places.
  const std::int32_t places[] = {30000, 30050, 30100, 1500000, 61234, 2000000, 10000, 30000};
  for (const std::int32_t ms : places) {
    SCOPED_TRACE(ms);
    m_form->TrackBar1->setValue(ms);
    QCoreApplication::processEvents();
    const int due = DueAt(ms);
    EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), due);
    const QModelIndexList selected = m_form->ValueListEditor1->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].row(), due);
    EXPECT_TRUE(RowInView(due));
    EXPECT_EQ(m_form->Player().position(), ms);
  }
  EXPECT_EQ(resets.count(), 0);  // following never refills the list

  // Camera B's offset typed 1.05 s later than A's: its photos move past A's
  // next five, in one layout change; the current row and its selection stay
  // on their photo, and so does a mark. Following off: the row stays where
  // it was left.
  m_form->TrackBar1->setValue(1500000);
  m_form->CheckBox1->setChecked(false);
  const int current = m_form->ValueListEditor1->CurrentRow();
  ASSERT_GE(current, 0);
  const QString currentName = NameOf(current);
  const int bRow = current % 2 == 1 ? current + 2 : current + 1;  // another, of camera B
  const QString bName = NameOf(bRow);
  ASSERT_TRUE(bName.startsWith(u'b'));
  Model().MarkMissing(std::size_t(bRow), bName);
  TCameraSet::TMapping b;
  ASSERT_TRUE(m_form->Session().Sync().Cameras.MappingOf(1, b));
  m_form->Session().SetCameraOffset(1, b.OffsetMs + 1050);
  m_form->CamerasChanged();
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(layouts.count(), 1);
  ExpectRowsAreThePhotosInTimeOrder();
  const int now = m_form->ValueListEditor1->CurrentRow();
  ASSERT_GE(now, 0);
  EXPECT_EQ(NameOf(now), currentName);
  EXPECT_NE(now, current);  // it did move
  const QModelIndexList selected = m_form->ValueListEditor1->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].row(), now);
  EXPECT_TRUE(RowInView(now));
  int struck = 0;
  for (int row = 0; row < Count; ++row)
    if (CellData(*m_form, row, 0, Qt::FontRole).value<QFont>().strikeOut()) {
      ++struck;
      EXPECT_EQ(NameOf(row), bName) << row;
    }
  EXPECT_EQ(struck, 1);
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

}  // namespace
