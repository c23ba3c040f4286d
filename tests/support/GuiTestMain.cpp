#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

// Pictures drawn with fonts (the demo's photos) need Qt Gui, not widgets;
// it draws offscreen, so the tests need no display.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Chronolux"));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
