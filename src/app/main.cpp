/*
 * Sets the application's name and version, reads the command line, then shows the main window and
 * hands its form the positional arguments. A request for help or version text is found first by a
 * plain scan of argv, because QApplication needs a display and QCoreApplication does not. Both
 * paths set up their parser through the same function, so they accept the same options.
 */
#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>
#include <cstring>

#include "Form1.h"
#include "MainWindow.h"

namespace {

// True when the command line asks only for the help or the version text,
// which need no window system.
bool AsksForText(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    // After -- everything is a file name: in "-- -h" the -h is no option.
    if (std::strcmp(argv[i], "--") == 0) return false;
    for (const char* option : {"-h", "-?", "--help", "--help-all", "-v", "--version"})
      if (std::strcmp(argv[i], option) == 0) return true;
  }
  return false;
}

void Describe(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral(
      "Ties the photos of an event to a sound recording of it, by time.\n"
      "Opens an event file, or a recording (with the event saved beside it, if any)\n"
      "and the photos and folders of photos named after it."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("file"),
                               QStringLiteral("An event file, or a recording."),
                               QStringLiteral("[EVENT.chronolux | RECORDING [PHOTO | FOLDER]...]"));
}

}  // namespace

int main(int argc, char* argv[]) {
  // Set before the QSettings below is default-constructed, as it finds its store by these names.
  QCoreApplication::setApplicationName(QStringLiteral("Chronolux"));
  QCoreApplication::setOrganizationName(QStringLiteral("Chronolux"));
  // The version the window's caption shows.
  QCoreApplication::setApplicationVersion(
      QStringLiteral("%1.%2-alpha").arg(CHRONOLUX_VERSION_MAJOR).arg(CHRONOLUX_VERSION_MINOR));
  if (AsksForText(argc, argv)) {
    // Printed and done before any display is opened.
    QCoreApplication text(argc, argv);
    QCommandLineParser parser;
    Describe(parser);
    // Prints the text and exits the process itself; an unknown option also ends it here, with an
    // error.
    parser.process(text);
    return 0;
  }

  QApplication app(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral("chronolux"));
  QCommandLineParser parser;
  Describe(parser);
  parser.process(app);

  TMainWindow window(std::make_unique<TForm1>(), std::make_unique<QSettings>());
  window.show();
  window.Form().OpenArguments(parser.positionalArguments());
  return QApplication::exec();
}
