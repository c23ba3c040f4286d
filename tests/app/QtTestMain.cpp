#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

// Widgets draw offscreen: the tests need no display. What the window keeps
// in the user's cache folder (waveforms) goes to a folder of the run's own.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const QTemporaryDir cacheHome;
  if (cacheHome.isValid()) setenv("XDG_CACHE_HOME", cacheHome.path().toLocal8Bit().constData(), 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Chronolux"));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
