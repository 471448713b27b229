// mrz site: a magazine and the web reader in one folder that any static web server can serve.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/catalogue.h"
#include "app/magazine.h"
#include "platform/dos.h"
#include "platform/fault.h"
#include "platform/machine.h"
#include "tools/mrz/common/archive_input.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/input_file.h"
#include "tools/mrz/common/output_file.h"
#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/common/verb.h"
#include "tools/mrz/site/site_listing.h"

namespace fs = std::filesystem;

namespace {

// The page looks for the magazine in this folder beside it unless told otherwise.
constexpr const char* MagazineFolder = "magazine";
const std::vector<std::string> ReaderFiles = {"index.html", "reader.css", "reader.js",
                                              "marziplex.js", "marziplex.wasm"};

struct SiteOptions {
  std::string Magazine;
  std::string Output;
  std::string Reader;
};

bool HoldsReader(const fs::path& folder) {
  std::error_code error;
  return std::all_of(ReaderFiles.begin(), ReaderFiles.end(), [&](const std::string& name) {
    return fs::is_regular_file(folder / name, error);
  });
}

// Where the built web reader is: the option, MARZIPLEX_WEB_READER, the build tree this mrz
// came from, or share/marziplex/web beside an installed mrz.
fs::path FindReader(const std::string& option) {
  std::vector<fs::path> places;
  if (!option.empty()) {
    places.emplace_back(option);
  } else {
    if (const char* variable = std::getenv("MARZIPLEX_WEB_READER")) places.emplace_back(variable);
    places.emplace_back(MARZIPLEX_WEB_BUILD_DIR);
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) places.push_back(self.parent_path().parent_path() / "share/marziplex/web");
  }
  std::string looked;
  for (const fs::path& place : places) {
    if (HoldsReader(place)) return place;
    looked += "\n  " + place.string();
  }
  throw mrz::InputError(
      "the web reader is not built: none of these folders holds marziplex.js, marziplex.wasm "
      "and the page:" +
      looked + "\nrun `make web` first, or name the folder with --reader");
}

// The files the reader itself reads: the issues as its catalogue finds them, the font and the
// two pictures. Anything else in the folder (a page, a picture, the index's leftovers) would be
// served from the reader's own origin, where its script could reach the reader's storage.
bool IsMagazineFile(const std::string& dosName) {
  return app::IssueFileNumber(dosName) || dosName == "FONT.DAT" || dosName == "MARZIPLE.PCX" ||
         dosName == "CREDITS.PCX";
}

struct MagazineSelection {
  std::vector<std::string> Published;  // host names, in byte order
  std::vector<std::string> LeftOut;
  bool HasIssue = false;
  bool HasFont = false;
};

// Regular files only, not through links. Of names that differ only in case the first in byte
// order is published, the one the reader's DOS folder shows. MRZ.IDX is made afresh; folders
// are not the reader's and go unmentioned.
MagazineSelection SelectMagazineFiles(const platform::WriteFolder& folder) {
  std::vector<std::string> names = folder.Names();
  std::sort(names.begin(), names.end());
  MagazineSelection selection;
  std::set<std::string> taken;
  for (const std::string& name : names) {
    std::string dosName = platform::DosNameOf(name);
    if (dosName == app::IndexFileName) continue;
    struct stat info {};
    if (!folder.Inspect(name, info) || S_ISDIR(info.st_mode)) continue;
    if (S_ISREG(info.st_mode) && IsMagazineFile(dosName) && taken.insert(dosName).second) {
      selection.Published.push_back(name);
      selection.HasIssue = selection.HasIssue || app::IssueFileNumber(dosName).has_value();
      selection.HasFont = selection.HasFont || dosName == "FONT.DAT";
    } else {
      selection.LeftOut.push_back(name);
    }
  }
  if (!selection.HasIssue) {
    throw mrz::InputError(folder.Path().string() +
                          ": no issues (ISSUEnnn.MRZ) for the reader to show");
  }
  return selection;
}

void ReportLeftOut(const std::vector<std::string>& names) {
  if (names.empty()) return;
  constexpr size_t Shown = 3;
  std::string list;
  for (size_t i = 0; i < names.size() && i < Shown; ++i) {
    list += (i == 0 ? "" : ", ") + mrz::Printable(names[i]);
  }
  if (names.size() > Shown) list += " and " + std::to_string(names.size() - Shown) + " more";
  std::fprintf(stderr,
               "mrz site: left out %zu other %s (only issues, FONT.DAT, MARZIPLE.PCX and "
               "CREDITS.PCX are published): %s\n",
               names.size(), names.size() == 1 ? "file" : "files", list.c_str());
}

// A file of the magazine, opened from its folder without following a link.
std::vector<uint8_t> ReadMagazineFile(const platform::WriteFolder& folder,
                                      const std::string& name) {
  const std::string shown = folder.PathOf(name).string();
  int fd = ::openat(folder.Descriptor(), name.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw mrz::InputError(shown + ": cannot be read: " + std::strerror(errno));
  struct stat info {};
  std::string problem;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    problem = "is not a regular file; not published";
  } else if (uint64_t(info.st_size) > mrz::IssueSizeLimit) {
    problem = "is larger than " + mrz::SizeText(mrz::IssueSizeLimit) + "; not published";
  }
  std::vector<uint8_t> bytes(problem.empty() ? size_t(info.st_size) : 0);
  size_t got = 0;
  while (problem.empty() && got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      problem = std::string("cannot be read: ") + (n < 0 ? std::strerror(errno) : "cut short");
    if (n > 0) got += size_t(n);
  }
  ::close(fd);
  if (!problem.empty()) throw mrz::InputError(shown + ": " + problem);
  return bytes;
}

// Writes MRZ.IDX into the folder as the reader's first start does.
void MakeIndex(const fs::path& folder) {
  platform::MachineConfig config;
  config.Directory = folder;
  config.Terminal = false;  // its failures are told below, in the toolkit's words
  platform::Machine machine(config);
  platform::MachineScope scope(machine);
  auto magazine = std::make_unique<app::Magazine>();
  try {
    magazine->MakeIdx();
  } catch (const platform::ProgramExit&) {
    throw mrz::InputError(folder.string() + ": no issues (ISSUEnnn.MRZ) for the reader to show");
  } catch (const platform::Fault& fault) {
    throw mrz::InputError(folder.string() + ": the index could not be made: " + fault.what());
  }
}

// Where the site goes: the folder the output lies in (the user named it, links on its path are
// followed) and the output's name in it.
struct OutputPlace {
  platform::WriteFolder Parent;
  std::string Name;
  fs::path Shown;
};

OutputPlace OpenOutputPlace(const std::string& option) {
  fs::path output = fs::absolute(option).lexically_normal();
  if (output.filename().empty()) output = output.parent_path();
  OutputPlace place;
  place.Name = output.filename().string();
  place.Shown = output;
  if (place.Name.empty() || place.Name == "." || place.Name == "..") {
    throw mrz::InputError(option + ": not a folder name to publish into");
  }
  place.Parent = mrz::OpenOutputFolder(output.parent_path());
  return place;
}

// A folder mrz site made, perhaps with an older reader: the page, the reader's code and the
// magazine's folder. A link is none, and is never followed.
bool WasPublished(const OutputPlace& output) {
  platform::WriteFolder site;
  std::string error;
  if (!output.Parent.OpenBelow(output.Name, false, site, error)) return false;
  auto holds = [&site](const char* name, mode_t type) {
    struct stat info {};
    return site.Inspect(name, info) && (info.st_mode & S_IFMT) == type;
  };
  return holds("index.html", S_IFREG) && holds("marziplex.wasm", S_IFREG) &&
         holds(MagazineFolder, S_IFDIR);
}

// An output that exists must be an earlier published folder: anything else is the user's.
void RequireReplaceable(const OutputPlace& output) {
  struct stat info {};
  if (output.Parent.Inspect(output.Name, info) && !WasPublished(output)) {
    throw mrz::InputError(output.Shown.string() +
                          ": exists and is not a folder made by mrz site; not replaced");
  }
}

// The folder the site is built in, beside the output under a name nobody can foresee, so that
// the site appears whole or not at all. Removed unless it was put in place.
class StagedSite {
 public:
  StagedSite(const platform::WriteFolder& parent, const std::string& outputName) : parent_(parent) {
    std::string error;
    if (!parent.MakeStagingFolder("." + outputName + ".", name_, error)) {
      throw mrz::InputError(error);
    }
    if (!parent.OpenBelow(name_, false, folder_, error)) {
      Remove();
      throw mrz::InputError(error);
    }
  }
  StagedSite(const StagedSite&) = delete;
  StagedSite& operator=(const StagedSite&) = delete;
  ~StagedSite() { Remove(); }

  const platform::WriteFolder& Folder() const { return folder_; }

  void PutInPlace(const std::string& outputName) {
    std::string error;
    if (!parent_.ReplaceFolder(name_, outputName, error)) throw mrz::InputError(error);
    name_.clear();
  }

 private:
  void Remove() {
    std::string ignored;
    if (!name_.empty()) parent_.RemoveTree(name_, ignored);
    name_.clear();
  }

  const platform::WriteFolder& parent_;
  std::string name_;
  platform::WriteFolder folder_;
};

// Everything is read from its source and written through the one writer into the staged
// folder, which holds nothing but what this run put there.
void BuildSite(const fs::path& reader, const platform::WriteFolder& source,
               const MagazineSelection& selection, const platform::WriteFolder& staged) {
  for (const std::string& name : ReaderFiles) {
    mrz::WriteOutput(staged, name,
                     mrz::ReadInputFile(reader / name, mrz::IssueSizeLimit, "the web reader"));
  }
  platform::WriteFolder magazine = mrz::OpenOutputBelow(staged, MagazineFolder);
  std::vector<mrz::ListedFile> listed;
  for (const std::string& name : selection.Published) {
    std::vector<uint8_t> bytes = ReadMagazineFile(source, name);
    mrz::WriteOutput(magazine, name, bytes);
    listed.push_back({name, bytes.size()});
  }
  MakeIndex(magazine.Path());
  struct stat index {};
  magazine.Inspect(app::IndexFileName, index);
  listed.push_back({app::IndexFileName, uint64_t(index.st_size)});
  mrz::WriteOutput(magazine, "magazine.json", mrz::MagazineListing(listed));
}

void Publish(const SiteOptions& options) {
  fs::path reader = FindReader(options.Reader);
  platform::WriteFolder source;
  std::string error;
  if (!platform::WriteFolder::OpenNamed(mrz::MagazineFolderOf(options.Magazine), false, source,
                                        error)) {
    throw mrz::InputError(error);
  }
  MagazineSelection selection = SelectMagazineFiles(source);
  OutputPlace output = OpenOutputPlace(options.Output);
  RequireReplaceable(output);
  StagedSite staged(output.Parent, output.Name);
  BuildSite(reader, source, selection, staged.Folder());
  RequireReplaceable(output);
  staged.PutInPlace(output.Name);
  ReportLeftOut(selection.LeftOut);
  if (!selection.HasFont) {
    std::fprintf(stderr, "mrz site: warning: %s has no FONT.DAT; the reader will stop at once\n",
                 mrz::Printable(options.Magazine).c_str());
  }
  std::printf("%s: the reader and %s, ready to serve\n",
              mrz::Printable(output.Shown.string()).c_str(),
              mrz::Printable(options.Magazine).c_str());
}

int Site(const SiteOptions& options) {
  try {
    Publish(options);
  } catch (const mrz::InputError& error) {
    std::fprintf(stderr, "mrz site: %s\n", mrz::Printable(error.what()).c_str());
    return 1;
  } catch (const fs::filesystem_error& error) {
    std::fprintf(stderr, "mrz site: %s\n", mrz::Printable(error.what()).c_str());
    return 1;
  }
  return 0;
}

void Setup(CLI::App& root, int& status) {
  auto options = std::make_shared<SiteOptions>();
  CLI::App* site = root.add_subcommand(
      "site",
      "Publish a magazine with the web reader: a folder holding the page, the reader and the "
      "magazine (its issues, FONT.DAT, MARZIPLE.PCX and CREDITS.PCX, with a fresh index and a "
      "magazine.json listing) that any static web server can serve. The page opens the magazine in "
      "its 'magazine' folder; ?magazine=PATH names "
      "another folder of the same site, ?mode=103|105|107 and ?card=NAME pick the screen.");
  site->add_option("MAGAZINE-FOLDER", options->Magazine, "The magazine's folder")->required();
  site->add_option("-o,--output", options->Output,
                   "The folder to write (replaced if mrz site "
                   "made it before)")
      ->required();
  site->add_option("--reader", options->Reader,
                   "The folder of the built web reader (default: this build's, made by "
                   "`make web`)");
  site->callback([options, &status] { status = Site(*options); });
}

mrz::Verb verb("site", Setup);

}  // namespace
