// Runs the tests inside a Qt application, drawn offscreen, with no event loop
// running except where a test spins one.
#include <gtest/gtest.h>

#include <QtGlobal>
#ifdef CHRONOLUX_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TestApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
