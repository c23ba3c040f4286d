#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

// Widgets draw offscreen: the tests need no display.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Chronolux"));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
