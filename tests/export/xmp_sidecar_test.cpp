// Corrected times written into XMP sidecars: new ones read back by ExifTool,
// existing ones keeping every other property, the ones left alone, the
// photos never touched, and a full disk.
#include <exempi/xmp.h>
#include <exempi/xmpconsts.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <tuple>

#include "EventFile.h"
#include "Export.h"
#include "ExportFixtures.h"
#include "ExportJobFromEvent.h"
#include "FileFaults.h"
#include "XmpFixtures.h"
#include "XmpPacket.h"
#include "XmpSidecars.h"

using namespace exporttest;
using namespace xmptest;
using exiftest::TempDir;
using testing::HasSubstr;

namespace {

// Every property of a packet as the XMP library reads it: schema, path,
// value and its options, in document order.
using TProperty = std::tuple<std::string, std::string, std::string, std::uint32_t>;
// A packet the library cannot parse gives an empty list, not an error, so two unreadable packets
// would compare equal. A caller that compares two lists must first check that one holds something.
std::vector<TProperty> Properties(const std::string& packet) {
  std::vector<TProperty> properties;
  XmpPtr xmp = xmp_new(packet.data(), packet.size());
  if (!xmp) return properties;
  XmpIteratorPtr it = xmp_iterator_new(xmp, nullptr, nullptr, XMP_ITER_PROPERTIES);
  // The iterator refills these three strings at each step. The list therefore takes its own
  // std::string copies of the text, not pointers into them.
  XmpStringPtr schema = xmp_string_new(), path = xmp_string_new(), value = xmp_string_new();
  std::uint32_t options = 0;
  while (xmp_iterator_next(it, schema, path, value, &options))
    properties.emplace_back(xmp_string_cstr(schema), xmp_string_cstr(path), xmp_string_cstr(value),
                            options);
  // The library's handles are C objects that nothing releases on its own. The iterator goes before
  // the packet it walks.
  xmp_string_free(schema);
  xmp_string_free(path);
  xmp_string_free(value);
  xmp_iterator_free(it);
  xmp_free(xmp);
  return properties;
}

// Bare names of whatever lies directly in the folder, subfolders and links included. Tests compare
// the set before and after an export, so a leftover temporary file shows up as an extra name.
std::set<std::string> Names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// The shell's exit status is zero only when exiftool was found and ran. Without it the shell
// itself returns a failure, so no separate search is needed.
bool HasExifTool() {
  return std::system("exiftool -ver >/dev/null 2>&1") == 0;
}

// ExifTool's reading of one tag of a file.
std::string ExifTool(const std::string& tag, const std::string& path) {
  // With -s3 ExifTool prints the bare value without the tag's name. The single quotes hold a path
  // with spaces together.
  const std::string command = "exiftool -s3 -" + tag + " '" + path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pipe) ::pclose(pipe);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // Empty when the tag is absent or the command could not start, so a comparison with an expected
  // time fails instead of crashing.
  return out;
}

// Puts the demo photos in a temporary folder and lists them in Job, each with the same correction:
// taken at 11:00:00, mapped to 11:00:05.250. Tests change Job or Options first and then call
// RunExport, and look at the folder and the report.
class SidecarExport : public testing::Test {
 protected:
  void SetUp() override {
    Photos = WriteDemo(Dir);
    for (const tpic& photo : Photos) {
      TExportPhoto p;
      p.Path = photo.FileName;
      p.CaptureTime = "2003:12:14 11:00:00";
      p.MappedTime = "2003-12-14 11:00:05.250";
      // Keeps the .250 in the written time. With it off, the time is rounded to a whole second.
      p.SubSeconds = true;
      Job.Photos.push_back(p);
    }
    Options.XmpSidecars = true;
  }
  // Taken from Job, not from Photos, so it follows the paths the export is given.
  std::string PhotoPath(std::size_t i) const { return Job.Photos[i].Path; }
  std::string Beside(const std::string& name) const { return (Dir.Path / name).string(); }

  TempDir Dir;
  // Needed again only where a test builds an event over the demo photos.
  std::vector<tpic> Photos;
  TExportJob Job;
  TExportOptions Options;
};

TEST_F(SidecarExport, NewSidecarsHoldTheCorrectedTimeInTheChosenNaming) {
  Job.Photos[1].SubSeconds = false;  // taken within its second: the nearest one
  // Rounding up carries through the minute, the hour and the day: 23:59:59.600 on the 14th becomes
  // 00:00:00 on the 15th. Cutting the fraction off would leave 23:59:59 on the 14th.
  Job.Photos[1].MappedTime = "2003-12-14 23:59:59.600";
  // A photo without a place in the recording has no corrected time, so it must get no sidecar.
  Job.Photos[2].Placed = false;
  const std::string before = ReadFile(PhotoPath(0));
  const TExportReport report = RunExport(Job, Options);

  // The default naming appends .xmp to the whole file name, extension included.
  const std::string first = PhotoPath(0) + ".xmp";
  ASSERT_TRUE(std::filesystem::exists(first));
  EXPECT_THAT(report.Written, testing::Contains(first));
  EXPECT_EQ(ReadXmpTime(ReadFile(first)).Time.Text(), "2003:12:14 11:00:05.250");
  EXPECT_EQ(ReadXmpTime(ReadFile(PhotoPath(1) + ".xmp")).Time.Text(), "2003:12:15 00:00:00");
  EXPECT_FALSE(std::filesystem::exists(PhotoPath(2) + ".xmp"));
  // The photo is only read.
  EXPECT_EQ(ReadFile(PhotoPath(0)), before);

  // Lightroom's naming: NAME.xmp, for photos that have no sidecar yet.
  TempDir other;
  // A fresh folder is needed because the photos in the first one now have sidecars, and an
  // existing sidecar is updated under the name it already has.
  const std::string photo = other.Write("IMG_7.JPG", before);
  TExportJob job{{}, {Job.Photos[0]}};
  job.Photos[0].Path = photo;
  Options.SidecarNaming = TSidecarNaming::BaseName;
  RunExport(job, Options);
  EXPECT_EQ(Names(other.Path), (std::set<std::string>{"IMG_7.JPG", "IMG_7.xmp"}));
  // The skip stands after the checks made with the project's own reader, so those still run on a
  // machine without ExifTool.
  if (!HasExifTool()) GTEST_SKIP() << "exiftool is not installed: no sidecar read back with it";
  EXPECT_EQ(ExifTool("XMP-exif:DateTimeOriginal", first), "2003:12:14 11:00:05.250");
  EXPECT_EQ(ExifTool("XMP-exif:DateTimeOriginal", PhotoPath(1) + ".xmp"), "2003:12:15 00:00:00");
  EXPECT_EQ(ExifTool("XMP-exif:DateTimeOriginal", (other.Path / "IMG_7.xmp").string()),
            "2003:12:14 11:00:05.250");
}

TEST_F(SidecarExport, AnExistingSidecarOfEitherNameKeepsEveryOtherProperty) {
  // darktable's sidecar of the first photo; Lightroom's of the second, with
  // the darktable naming chosen: each is the one updated.
  const std::string darktable = PhotoPath(0) + ".xmp";
  const std::string original = DarktableSidecar("2003-12-14T11:00:00");
  std::ofstream(darktable) << original;
  const std::string stem = PhotoPath(1).substr(0, PhotoPath(1).rfind('.'));
  const std::string lightroom = stem + ".xmp";
  // This sidecar has its date only in photoshop:DateCreated. The export must therefore add
  // exif:DateTimeOriginal here, whereas the other cases start from a different packet or none.
  const std::string lightroomOriginal = ElementPacket(
      DateElement("photoshop:DateCreated", "2003-12-14T11:00:00") + "<xmp:Rating>5</xmp:Rating>");
  std::ofstream(lightroom) << lightroomOriginal;
  const std::set<std::string> before = Names(Dir.Path);

  const TExportReport report = RunExport(Job, Options);
  EXPECT_THAT(report.Problems, testing::IsEmpty());
  EXPECT_THAT(report.Written, testing::IsSupersetOf({darktable, lightroom}));
  // No second sidecar beside the photo that had one.
  EXPECT_FALSE(std::filesystem::exists(PhotoPath(1) + ".xmp"));

  for (const auto& [path, was] : {std::pair{darktable, original}, {lightroom, lightroomOriginal}}) {
    SCOPED_TRACE(path);
    const std::string now = ReadFile(path);
    EXPECT_EQ(ReadXmpTime(now).Time.Text(), "2003:12:14 11:00:05.250");
    // Everything but the date is as it was: the history, the tags, the
    // rating, the editor's own namespace.
    std::vector<TProperty> old = Properties(was), updated = Properties(now);
    // Guards the comparison below: had the old packet not been parsed, its list would be empty and
    // the test would prove nothing.
    ASSERT_GT(old.size(), 3u);
    // The date, and the node of its schema where the sidecar had none.
    const auto isDate = [](const TProperty& p) {
      return std::get<0>(p) == NS_EXIF &&
             (std::get<1>(p) == "exif:DateTimeOriginal" || std::get<1>(p).empty());
    };
    // Looked up before the erasing below, which removes this very entry from the list.
    const auto date = std::find_if(updated.begin(), updated.end(), [](const TProperty& p) {
      return std::get<1>(p) == "exif:DateTimeOriginal";
    });
    ASSERT_NE(date, updated.end());
    // The stored value is in XMP's form, with dashes and a T, while Text() above gives the same
    // moment with colons and a space.
    EXPECT_EQ(std::get<2>(*date), "2003-12-14T11:00:05.250");
    std::erase_if(old, isDate);
    std::erase_if(updated, isDate);
    // The lists are in document order and carry each property's options, so a reordered or retyped
    // property fails here as well as a lost one.
    EXPECT_EQ(updated, old);
  }
  // The older photoshop:DateCreated is still in the packet, so this also shows that the reader
  // prefers the date the export wrote.
  EXPECT_EQ(ReadXmpTime(ReadFile(lightroom)).Property, TXmpDateProperty::DateTimeOriginal);
  // Only new sidecars beside the other photos; no temporary file left.
  std::set<std::string> after = Names(Dir.Path);
  // Photos from the third on had no sidecar and get new ones. Erasing a name that is not in the
  // set does nothing, so this loop does not prove that they were written.
  for (std::size_t i = 2; i < Job.Photos.size(); ++i)
    after.erase(std::filesystem::path(PhotoPath(i)).filename().string() + ".xmp");
  EXPECT_EQ(after, before);
}

TEST_F(SidecarExport, SidecarsThatCannotBeParsedOrAreNoFilesAreLeftAloneAndNamed) {
  struct TBad {
    std::size_t Photo;
    std::string Bytes;
    const char* Reason;
  };
  // One row for each way a file fails to be usable XMP: broken XML, XML refused for its entity
  // declarations, which could expand to an enormous size, and well-formed XML without RDF.
  const TBad bad[] = {
      {0, "<x:xmpmeta> not closed", "not well-formed XML"},
      {1, BillionLaughs(), "declares entities"},
      {2, "<?xml version=\"1.0\"?><html><body>no rdf</body></html>", "not XMP"},
  };
  for (const TBad& b : bad) std::ofstream(PhotoPath(b.Photo) + ".xmp") << b.Bytes;
  // A folder where the sidecar would go.
  std::filesystem::create_directory(PhotoPath(3) + ".xmp");
  // A link to a sidecar in another folder: neither it nor the link is written over.
  TempDir elsewhere;
  const std::string outside = DarktableSidecar("2003-12-14T11:00:00");
  const std::string target = elsewhere.Write("other.xmp", outside);
  std::filesystem::create_symlink(target, PhotoPath(4) + ".xmp");
  // A sidecar that cannot be used does not throw: it ends up in the report's problems and the
  // export goes on to the next photo.
  const TExportReport report = RunExport(Job, Options);
  for (const TBad& b : bad) {
    SCOPED_TRACE(b.Reason);
    EXPECT_EQ(ReadFile(PhotoPath(b.Photo) + ".xmp"), b.Bytes);
    EXPECT_THAT(report.Problems, testing::Contains(testing::AllOf(
                                     HasSubstr(PhotoPath(b.Photo) + ".xmp"), HasSubstr(b.Reason))));
  }
  EXPECT_TRUE(std::filesystem::is_directory(PhotoPath(3) + ".xmp"));
  EXPECT_THAT(report.Problems,
              testing::Contains(testing::AllOf(HasSubstr("is a folder"), HasSubstr("no sidecar"))));
  // Both halves matter: writing through the link would change the target, and renaming a new file
  // over it would turn the link into a plain file.
  EXPECT_EQ(ReadFile(target), outside);
  EXPECT_TRUE(std::filesystem::is_symlink(PhotoPath(4) + ".xmp"));
  EXPECT_THAT(report.Problems,
              testing::Contains(testing::AllOf(HasSubstr(PhotoPath(4) + ".xmp"),
                                               HasSubstr("outside the photo's folder"))));
  // The other photos' sidecars are written.
  EXPECT_TRUE(std::filesystem::exists(PhotoPath(5) + ".xmp"));
}

// With the base name naming, the first demo photo and the raw file both lead to DSC_0101.xmp. The
// first in the job gets it and the second is reported, not written over it.
TEST_F(SidecarExport, TwoPhotosOfOneNameShareNoLightroomSidecar) {
  const std::string raw = Dir.Write("DSC_0101.NEF", ReadFile(PhotoPath(0)));
  TExportJob job{{}, {Job.Photos[0], Job.Photos[0]}};
  job.Photos[1].Path = raw;
  // A time of its own tells whose sidecar was written: 05.250 is the first photo's, 09.000 would
  // be the second's.
  job.Photos[1].MappedTime = "2003-12-14 11:00:09.000";
  Options.SidecarNaming = TSidecarNaming::BaseName;
  const TExportReport report = RunExport(job, Options);
  EXPECT_EQ(ReadXmpTime(ReadFile(Beside("DSC_0101.xmp"))).Time.Text(), "2003:12:14 11:00:05.250");
  EXPECT_THAT(report.Problems, testing::Contains(HasSubstr("DSC_0101.NEF: no sidecar written")));
}

TEST_F(SidecarExport, AFullDiskLeavesTheExistingSidecarAsItWas) {
  const std::string sidecar = PhotoPath(0) + ".xmp";
  const std::string original = DarktableSidecar("2003-12-14T11:00:00");
  std::ofstream(sidecar) << original;
  // Taken after the sidecar is in place, so an equal set at the end means no temporary file and no
  // sidecar for any other photo.
  const std::set<std::string> before = Names(Dir.Path);
  {
    // Room for a few hundred bytes in any file: every sidecar is larger.
    const TFileSizeLimit limit(200);
    // Unlike a sidecar that cannot be parsed, a failed write stops the whole export with an
    // exception that names the file.
    try {
      RunExport(Job, Options);
      ADD_FAILURE() << "the export went through a full disk";
    } catch (const TExportError& error) {
      EXPECT_THAT(error.what(), HasSubstr("Cannot write " + PhotoPath(0) + ".xmp"));
    }
  }
  EXPECT_EQ(ReadFile(sidecar), original);
  EXPECT_EQ(Names(Dir.Path), before);
}

TEST_F(SidecarExport, TheToolWritesTheSidecarsOfAnEventFile) {
  const std::string recording = Dir.Write("event.wav", WavFile(DemoLengthMs));
  const TEvent event = DemoEventOver(recording, Photos);
  WriteEventFile(event, QString::fromStdString(Beside("demo.chronolux")));
  // Built in this process from the same event, to give the expected times. The tool works in its
  // own process from the event file alone.
  const TExportJob job = JobFromEvent(event);
  // Changing into the folder lets the tool take the event file by its bare name. The tool's path
  // is a string literal from the build, joined to its neighbours by the compiler.
  const std::string command = "cd '" + Dir.Path.string() +
                              "' && " CHRONOLUX_EXPORT_TOOL
                              " demo.chronolux --xmp --xmp-names lightroom >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // The exit code has a meaning only if the process ended normally, so that is checked first.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const TExportPhoto& photo : job.Photos) {
    SCOPED_TRACE(photo.Path);
    ASSERT_TRUE(photo.Placed);
    const std::string sidecar = SidecarPath(photo.Path, TSidecarNaming::BaseName);
    TCaptureTime expected;
    // The expected date is parsed into the same type as the one read back, so the two texts differ
    // only if the times do.
    ASSERT_TRUE(ParseXmpDate(CorrectedXmpDate(photo), expected));
    EXPECT_EQ(ReadXmpTime(ReadFile(sidecar)).Time.Text(), expected.Text());
  }
  const std::string bad = "cd '" + Dir.Path.string() +
                          "' && " CHRONOLUX_EXPORT_TOOL
                          " demo.chronolux --xmp --xmp-names picasa >/dev/null 2>&1";
  // An unknown naming must end in exit code 2, which tells a refused command line from success and
  // from a crash.
  const int refused = std::system(bad.c_str());
  EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == 2);
}

}  // namespace
