#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>

#include "Form1.h"
#include "MainWindow.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Chronolux"));
  QApplication::setOrganizationName(QStringLiteral("Chronolux"));
  QApplication::setApplicationVersion(QStringLiteral(CHRONOLUX_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("chronolux"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Ties the photos of an event to a sound recording of it, by time.\n"
      "Opens an event file, or a recording (with the event saved beside it, if any)\n"
      "and the photos and folders of photos named after it."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("file"),
                               QStringLiteral("An event file, or a recording."),
                               QStringLiteral("[EVENT.chronolux | RECORDING [PHOTO | FOLDER]...]"));
  parser.process(app);

  TMainWindow window(std::make_unique<TForm1>(), std::make_unique<QSettings>());
  window.show();
  window.Form().OpenArguments(parser.positionalArguments());
  return QApplication::exec();
}
