#include <gtest/gtest.h>

#include <QCoreApplication>

// The logic below the window needs an event loop at most: no widgets, no
// display.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Chronolux"));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
