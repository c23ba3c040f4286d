// The command-line tool and the export refuse what would destroy their own
// inputs or hang them, and a signal stops the tool without leaving files.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>

#include "Export.h"
#include "ExportFixtures.h"
#include "ExportJobFromEvent.h"
#include "OutputCheck.h"

using namespace exporttest;
using exiftest::TempDir;
using testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

// Every file under `dir` (hidden ones too) with its bytes; FIFOs and other
// files that are not regular by name only.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_symlink() || !entry.is_regular_file())
      files[name] = "(not a file)";
    else
      files[name] = ReadFile(entry.path().string());
  }
  return files;
}

// A child run of the tool: its exit status (128 + the signal when one
// ended it, -1 when it had to be killed after `timeout`) and its standard
// error.
struct TToolRun {
  int Status = -1;
  std::string Errors;
};

class TTool {
 public:
  // Starts the tool in `dir` with the arguments, split at spaces.
  TTool(const fs::path& dir, const std::string& arguments) {
    std::vector<std::string> words{CHRONOLUX_EXPORT_TOOL};
    std::istringstream split(arguments);
    for (std::string word; split >> word;) words.push_back(word);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    m_pid = fork();
    if (m_pid == 0) {
      dup2(pipeFds[1], 2);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      close(pipeFds[0]);
      if (chdir(dir.c_str()) != 0) _exit(126);
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(pipeFds[1]);
    m_errors = pipeFds[0];
  }
  ~TTool() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_errors >= 0) close(m_errors);
  }
  TTool(const TTool&) = delete;
  TTool& operator=(const TTool&) = delete;

  // Reads standard error until it holds `text`; false at its end or after
  // `timeout`.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (m_run.Errors.find(text) == std::string::npos) {
      if (!ReadSome(end)) return false;
    }
    return true;
  }

  void Signal(int signal) const { kill(m_pid, signal); }

  // Waits for the end; the tool is killed when it outlasts `timeout`.
  TToolRun Finish(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (ReadSome(end)) {
    }
    int status = 0;
    if (std::chrono::steady_clock::now() >= end) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
      m_run.Status = -1;
    } else {
      waitpid(m_pid, &status, 0);
      m_run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    m_pid = -1;
    return m_run;
  }

 private:
  // Reads what standard error has; false at its end or the deadline.
  bool ReadSome(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{m_errors, POLLIN, 0};
    if (poll(&wait, 1, int(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(m_errors, buffer, sizeof buffer);
    if (n <= 0) return false;
    m_run.Errors.append(buffer, std::size_t(n));
    return true;
  }

  pid_t m_pid = -1;
  int m_errors = -1;
  TToolRun m_run;
};

constexpr std::chrono::seconds Patience{60};

TToolRun RunTool(const fs::path& dir, const std::string& arguments) {
  TTool tool(dir, arguments);
  return tool.Finish(Patience);
}

// The demo event in root/event (its recording talk.wav, its photos, the
// event file demo.chronolux), a link to the recording beside the folder and
// an empty folder for outputs.
class OutputSafety : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(Event());
    fs::create_directory(root.Path / "out");
    for (std::size_t i = 0; i < std::size(DemoPhotos); ++i) {
      const std::string path = (Event() / DemoPhotos[i].FileName).string();
      std::ofstream(path, std::ios::binary) << DemoPhotoFile(i).toStdString();
      photos.push_back({path, ParseExifDateTime(DemoExifTime(DemoPhotos[i].AtMs))});
    }
    recording = (Event() / "talk.wav").string();
    std::ofstream(recording, std::ios::binary) << WavFile(DemoLengthMs);
    WriteEventFile(DemoEventOver(recording, photos),
                   QString::fromStdString((Event() / "demo.chronolux").string()));
    fs::create_symlink(recording, root.Path / "link.wav");
  }
  fs::path Event() const { return root.Path / "event"; }

  // The tool in the event's folder must refuse; nothing changes anywhere.
  void ExpectRefused(const std::string& arguments, const std::vector<std::string>& named) {
    const auto before = Snapshot(root.Path);
    const TToolRun run = RunTool(Event(), arguments);
    EXPECT_EQ(run.Status, 1) << arguments << '\n' << run.Errors;
    for (const std::string& name : named) EXPECT_THAT(run.Errors, HasSubstr(name)) << arguments;
    EXPECT_EQ(Snapshot(root.Path), before) << arguments;
  }

  TempDir root;
  std::vector<tpic> photos;
  std::string recording;
};

TEST_F(OutputSafety, EveryOutputNamingAnInputIsRefusedInEveryModeAndEverySpelling) {
  const std::string all = " DSC_0101.JPG DSC_0102.JPG DSC_0103.JPG DSC_0104.JPG";
  // Each mode, and how it names the recording.
  const std::pair<std::string, std::string> modes[] = {
      {"demo.chronolux", "talk.wav"},
      {"--recording talk.wav --sync DSC_0103.JPG=10" + all, "talk.wav"},
      {"--recording ../link.wav --auto-sync" + all, "link.wav"},
  };
  const std::string flags[] = {"--labels", "--video", "--vtt", "--csv"};
  const std::string absolute = recording;
  // Spellings of the recording, then of a photo, from the event's folder.
  const std::vector<std::pair<std::string, std::string>> targets = {
      {"talk.wav", "talk.wav"},
      {"./talk.wav", "talk.wav"},
      {"../event/talk.wav", "talk.wav"},
      {"..//event//talk.wav", "talk.wav"},
      {absolute, "talk.wav"},
      {"../link.wav", "talk.wav"},
      {"DSC_0101.JPG", "DSC_0101.JPG"},
      {"../event/./DSC_0101.JPG", "DSC_0101.JPG"},
      {"../event/../event/DSC_0102.JPG", "DSC_0102.JPG"},
  };
  for (const auto& [mode, named] : modes) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const std::string& flag = flags[i % std::size(flags)];
      const auto& [spelling, input] = targets[i];
      ExpectRefused(mode + " " + flag + " " + spelling,
                    {spelling, input == "talk.wav" ? named : input, "would go over"});
    }
    // Two outputs naming one file, one not yet there.
    ExpectRefused(mode + " --vtt ../out/marks.txt --labels ../out//marks.txt",
                  {"../out/marks.txt", "../out//marks.txt", "name the same file"});
    // A folder where a file is named: refused before the video is encoded.
    ExpectRefused(mode + " --labels ../out/l.txt --video ../out", {"../out", "is a folder"});
    // The copies folder may not be a file, nor the photos' own folder.
    ExpectRefused(mode + " --photos talk.wav", {"talk.wav is a file, not a folder"});
    ExpectRefused(mode + " --photos ../event", {"holds the original photos"});
  }
  // The event file itself, and a copy over it (a photo named like it).
  ExpectRefused("demo.chronolux --labels ./demo.chronolux", {"./demo.chronolux", "event file"});
  ExpectRefused("demo.chronolux --csv ../event/demo.chronolux", {"../event/demo.chronolux"});
}

TEST_F(OutputSafety, CopiesAndOutputsAreCheckedAgainstEachOtherInTheLibraryToo) {
  const TExportJob job = JobFromEvent(DemoEventOver(recording, photos));
  const fs::path out = root.Path / "out";
  struct TCase {
    std::string Video, Labels, Csv, Photos;
    std::string Message;
  };
  const TCase cases[] = {
      {"", (out / "DSC_0101.JPG").string(), "", out.string(), "name the same file"},
      {"", "", recording, "", "would go over the recording"},
      {(root.Path / "link.wav").string(), "", "", "", "would go over the recording"},
      {"", "", (Event() / "." / "DSC_0104.JPG").string(), "", "would go over the photo"},
      {out.string(), "", "", "", "is a folder"},
      // The export makes a missing copies folder, but not the folder for it.
      {"", "", "", (out / "none" / "copies").string(), "does not exist"},
  };
  for (const TCase& c : cases) {
    TExportOptions options;
    options.VideoPath = c.Video;
    options.LabelsPath = c.Labels;
    options.CsvPath = c.Csv;
    options.PhotosDir = c.Photos;
    const auto before = Snapshot(root.Path);
    try {
      RunExport(job, options);
      ADD_FAILURE() << "not refused: " << c.Message;
    } catch (const TExportError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.Message));
    }
    EXPECT_EQ(Snapshot(root.Path), before) << c.Message;
  }
  // Distinct outputs pass the check, the event file among the inputs.
  TExportOptions fine;
  fine.LabelsPath = (out / "l.txt").string();
  fine.CsvPath = (Event() / "marks.csv").string();
  fine.PhotosDir = out.string();
  EXPECT_NO_THROW(CheckOutputs(job, fine, (Event() / "demo.chronolux").string()));
  fine.CsvPath = (Event() / "demo.chronolux").string();
  EXPECT_THROW(CheckOutputs(job, fine, (Event() / "demo.chronolux").string()), TExportError);
  // A copies folder still to be made passes; the check makes nothing.
  fine.CsvPath.clear();
  for (const char* name : {"new", "new/"}) {
    fine.PhotosDir = (out / name).string();
    EXPECT_NO_THROW(CheckOutputs(job, fine)) << name;
    EXPECT_FALSE(fs::exists(out / "new")) << name;
  }
}

TEST_F(OutputSafety, AFifoAFolderOrADeviceAsRecordingPhotoOrEventIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo((Event() / "pipe.wav").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((Event() / "pipe.JPG").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((Event() / "pipe.chronolux").c_str(), 0644), 0);
  fs::create_directory(Event() / "folder.wav");
  fs::create_directory(Event() / "folder.chronolux");
  fs::create_symlink("/dev/null", Event() / "device.chronolux");
  struct TCase {
    std::string Arguments, NotAFile;
  };
  const TCase cases[] = {
      {"--recording pipe.wav --sync DSC_0101.JPG=3 --csv ../out/x.csv", "pipe.wav"},
      {"--recording pipe.wav --auto-sync DSC_0101.JPG --csv ../out/x.csv", "pipe.wav"},
      {"--recording folder.wav --sync DSC_0101.JPG=3 --video ../out/x.mp4", "folder.wav"},
      {"--recording /dev/null --auto-sync DSC_0101.JPG --labels ../out/x.txt", "/dev/null"},
      {"--recording talk.wav --sync DSC_0101.JPG=3 pipe.JPG --csv ../out/x.csv", "pipe.JPG"},
      {"--recording talk.wav --sync pipe.JPG=3 --csv ../out/x.csv", "pipe.JPG"},
      {"--recording talk.wav --auto-sync DSC_0101.JPG /dev/null --csv ../out/x.csv", "/dev/null"},
      {"--recording talk.wav --sync DSC_0101.JPG=3 ../event --csv ../out/x.csv", "../event"},
      {"pipe.chronolux --csv ../out/x.csv", "pipe.chronolux"},
      {"folder.chronolux --csv ../out/x.csv", "folder.chronolux"},
      {"device.chronolux --csv ../out/x.csv", "device.chronolux"},
  };
  for (const TCase& c : cases) {
    const TToolRun run = RunTool(Event(), c.Arguments);
    EXPECT_EQ(run.Status, 1) << c.Arguments << '\n' << run.Errors;
    EXPECT_THAT(run.Errors, HasSubstr(c.NotAFile + " is not a regular file")) << c.Arguments;
  }
  EXPECT_TRUE(fs::is_empty(root.Path / "out"));

  // Named in an event: the recording ends the export, a photo is reported
  // and left out.
  TEvent event = DemoEventOver((Event() / "pipe.wav").string(), photos);
  WriteEventFile(event, QString::fromStdString((Event() / "piped.chronolux").string()));
  TToolRun run = RunTool(Event(), "piped.chronolux --labels ../out/x.txt");
  EXPECT_EQ(run.Status, 1) << run.Errors;
  EXPECT_THAT(run.Errors, HasSubstr("pipe.wav is not a regular file"));
  event = DemoEventOver(recording, photos);
  event.Photos[4].FileName = (Event() / "pipe.JPG").string();
  WriteEventFile(event, QString::fromStdString((Event() / "piped.chronolux").string()));
  run = RunTool(Event(), "piped.chronolux --labels ../out/x.txt --photos ../out");
  EXPECT_EQ(run.Status, 0) << run.Errors;
  EXPECT_THAT(run.Errors, HasSubstr("pipe.JPG is not a regular file"));
  EXPECT_EQ(Lines(ReadFile((root.Path / "out" / "x.txt").string())).size(),
            std::size(DemoPhotos) - 1);
  EXPECT_FALSE(fs::exists(root.Path / "out" / "pipe.JPG"));
}

TEST_F(OutputSafety, SignalsDuringAVideoExportLeaveNoFileAndTellTheSignal) {
  // A recording long enough to be still encoding when the signal comes.
  std::ofstream(recording, std::ios::binary | std::ios::trunc) << WavFile(20 * 60 * 1000, 8000);
  const fs::path out = root.Path / "out";
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    TTool tool(Event(),
               "demo.chronolux --size 720 --labels ../out/l.txt --csv ../out/c.csv "
               "--video ../out/v.mp4 --photos ../out");
    ASSERT_TRUE(tool.WaitFor("video", Patience)) << signal;
    tool.Signal(signal);
    const TToolRun run = tool.Finish(Patience);
    EXPECT_EQ(run.Status, 128 + signal) << run.Errors;
    EXPECT_TRUE(fs::is_empty(out)) << signal;
  }
}

TEST_F(OutputSafety, RecordingAndFolderMessagesNameTheFile) {
  std::ofstream(Event() / "noise.wav") << "not a recording";
  TToolRun run = RunTool(Event(), "--recording noise.wav --auto-sync DSC_0101.JPG --csv ../out/x");
  EXPECT_EQ(run.Status, 1);
  EXPECT_THAT(run.Errors, HasSubstr("noise.wav: "));
  run = RunTool(Event(), "--recording noise.wav --sync DSC_0101.JPG=1 --video ../out/x.mp4");
  EXPECT_EQ(run.Status, 1);
  EXPECT_THAT(run.Errors, HasSubstr("noise.wav"));
  run = RunTool(Event(), "demo.chronolux --photos DSC_0101.JPG");
  EXPECT_EQ(run.Status, 1);
  EXPECT_THAT(run.Errors, HasSubstr("DSC_0101.JPG is a file, not a folder"));
  EXPECT_TRUE(fs::is_empty(root.Path / "out"));
}

}  // namespace
