// Karaoke archives. Nothing is ever written outside the target folder, no temporary file is
// left behind, the list of written files is complete (so that closing a track deletes all of
// it), and extracting into a folder without overwriting never touches a file already there.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/KaraokeZip.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fs = std::filesystem;

namespace {

// A plain name that an archive entry can also carry, which makes the clash with an existing file
// reachable.
std::string const kKeptName = "song.mp3";
std::string const kKeptBytes = "the user's own file";

// Needs an empty parent folder, since each check compares the whole tree under it with what the
// extraction reports.
void privateExtraction(std::string const& zip, std::string const& parent) {
  QVKaraokeExtraction x;
  if (!extractKaraokeArchive(QVString::fromUtf8(zip), QVString::fromUtf8(parent), x)) {
    FUZZ_CHECK(fuzz::listTree(parent).empty(), "a failed extraction left " + fuzz::listTree(parent));
    return;
  }
  std::string const folder = x.folder.toStdString();
  // Both paths must end in a slash for this to hold: "samples/abc/" gives "samples/abc", then
  // "samples", which is also what "samples/" gives. The new folder therefore sits directly in the
  // parent.
  FUZZ_CHECK(fs::path(folder).parent_path().parent_path() == fs::path(parent).parent_path(), folder);
  // The folder has its own line in the listing, before its files: "abc/", then "abc/song.mp3".
  std::string expected = fs::path(folder).parent_path().filename().string() + "/\n";
  std::vector<std::string> names;
  for (QVString const& f : x.files) {
    fs::path p(f.toStdString());
    // Files lie directly in the extraction folder; one in a subfolder would fail here.
    FUZZ_CHECK(p.parent_path() == fs::path(folder).parent_path(), p.string());
    names.push_back(fs::path(folder).parent_path().filename().string() + "/" + p.filename().string());
  }
  // The files may be reported in any order, so they are sorted before being compared with the
  // listing as one text.
  std::sort(names.begin(), names.end());
  for (std::string const& n : names) expected += n + "\n";
  FUZZ_CHECK(fuzz::listTree(parent) == expected, "written:\n" + fuzz::listTree(parent) + "listed:\n" + expected);
  // An empty path is accepted, but a path that is given must lead to a real file.
  if (!x.cdgPath.isEmpty()) FUZZ_CHECK(fs::is_regular_file(x.cdgPath.toStdString()), x.cdgPath.toStdString());
  removeKaraokeExtraction(x);
  FUZZ_CHECK(fuzz::listTree(parent).empty(), "removing the extraction left " + fuzz::listTree(parent));
}

void extractionBesideUserFiles(std::string const& zip, std::string const& folder) {
  std::string const kept = folder + kKeptName;
  // The input writer takes names relative to the scratch folder, so the full path is cut down to
  // "user/song.mp3".
  fuzz::writeInput(fs::relative(kept, fuzz::scratchFolder()).string(), reinterpret_cast<uint8_t const*>(kKeptBytes.data()),
                   kKeptBytes.size());
  char cdgName[kZipExtractNameBytes];
  std::vector<std::string> written;
  extractZipCdgFile(zip.c_str(), folder.c_str(), 0, cdgName, &written);
  FUZZ_CHECK(fuzz::readFile(kept) == kKeptBytes, "an extraction without overwriting replaced a file");
  std::vector<std::string> names = written;
  // The kept file was not extracted, so it is added by hand. If the extraction also listed it, the
  // name would appear twice and the comparison would fail.
  names.push_back(kKeptName);
  std::sort(names.begin(), names.end());
  std::string expected;
  for (std::string const& n : names) expected += n + "\n";
  FUZZ_CHECK(fuzz::listTree(folder) == expected, "written:\n" + fuzz::listTree(folder) + "listed:\n" + expected);
  if (cdgName[0] != '\0') FUZZ_CHECK(fs::is_regular_file(folder + cdgName), cdgName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const zip = fuzz::writeInput("track.zip", data, size);
  std::string const root = fuzz::scratchFolder();
  std::string const samples = root + "samples/";
  std::string const user = root + "user/";
  for (std::string const& f : {samples, user}) {
    // Both folders persist between runs, and leftovers from an earlier input would show up as
    // unlisted files.
    fuzz::emptyFolder(f);
    fs::create_directories(f);
  }
  (void)doesZipContainsCdg(zip.c_str());
  privateExtraction(zip, samples);
  extractionBesideUserFiles(zip, user);
  // The scratch folder holds only the archive and the two folders: nothing went elsewhere.
  for (auto const& e : fs::directory_iterator(root)) {
    // Only the top level is looked at here; the contents of the two folders were compared in full
    // by the calls above.
    std::string name = e.path().filename().string();
    FUZZ_CHECK(name == "track.zip" || name == "samples" || name == "user", "written outside: " + name);
  }
  return 0;
}
