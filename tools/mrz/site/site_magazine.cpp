/*
 * Finds the built web reader, picks the files of a magazine folder that may be published, copies
 * them into a site and makes a fresh index there, and guards the folder the site ends up in.
 * Selection works on names and file types, and each file is checked again when it is opened to be
 * read. A StagedSite is a temporary folder beside the output: PutInPlace swaps it in under the
 * output's name, and without that its destructor removes it. Problems the user can act on are
 * thrown as InputError with the path or option in the message.
 */
#include "tools/mrz/site/site_magazine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <system_error>

#include "app/catalogue.h"
#include "app/magazine.h"
#include "platform/dos.h"
#include "platform/fault.h"
#include "platform/machine.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/input_file.h"
#include "tools/mrz/common/output_file.h"
#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/site/site_listing.h"

namespace mrz {

namespace fs = std::filesystem;

const std::vector<std::string> ReaderFiles = {"index.html", "reader.css", "reader.js",
                                              "marziplex.js", "marziplex.wasm"};

namespace {

// The error_code overload makes a missing or unreadable folder count as not holding the reader
// instead of throwing, so FindReader can go on to its next place.
bool HoldsReader(const fs::path& folder) {
  std::error_code error;
  return std::all_of(ReaderFiles.begin(), ReaderFiles.end(), [&](const std::string& name) {
    return fs::is_regular_file(folder / name, error);
  });
}

// The files the reader itself reads: the issues as its catalogue finds them, the font and the
// two pictures. Anything else in the folder (a page, a picture, the index's leftovers) would be
// served from the reader's own origin, where its script could reach the reader's storage.
bool IsMagazineFile(const std::string& dosName) {
  return app::IssueFileNumber(dosName) || dosName == "FONT.DAT" || dosName == "MARZIPLE.PCX" ||
         dosName == "CREDITS.PCX";
}

}  // namespace

fs::path FindReader(const std::string& option) {
  std::vector<fs::path> places;
  // A folder named by the option is the only one tried: if it lacks a file, the search fails
  // instead of falling back to another reader.
  if (!option.empty()) {
    places.emplace_back(option);
  } else {
    if (const char* variable = std::getenv("MARZIPLEX_WEB_READER")) places.emplace_back(variable);
    places.emplace_back(MARZIPLEX_WEB_BUILD_DIR);
    std::error_code error;
    // An installed program finds its reader relative to itself: /usr/bin/mrz gives
    // /usr/share/marziplex/web.
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) places.push_back(self.parent_path().parent_path() / "share/marziplex/web");
  }
  std::string looked;
  for (const fs::path& place : places) {
    if (HoldsReader(place)) return place;
    looked += "\n  " + place.string();
  }
  throw InputError(
      "the web reader is not built: none of these folders holds marziplex.js, marziplex.wasm "
      "and the page:" +
      looked + "\nrun `make web` first, or name the folder with --reader");
}

// MRZ.IDX is made afresh; folders are not the reader's and go unmentioned.
MagazineSelection SelectMagazineFiles(const platform::WriteFolder& folder) {
  std::vector<std::string> names = folder.Names();
  // Sorting fixes which file wins when two names have the same DOS name: the first in byte order
  // is published and the later one is listed as left out.
  std::sort(names.begin(), names.end());
  MagazineSelection selection;
  std::set<std::string> taken;
  for (const std::string& name : names) {
    std::string dosName = platform::DosNameOf(name);
    if (dosName == app::IndexFileName) continue;
    struct stat info {};
    if (!folder.Inspect(name, info) || S_ISDIR(info.st_mode)) continue;
    // The insert stands last so that a DOS name is taken only by a file that passed the other
    // checks; a link or special file of that name does not block a later regular one.
    if (S_ISREG(info.st_mode) && IsMagazineFile(dosName) && taken.insert(dosName).second) {
      selection.Published.push_back(name);
      selection.HasIssue = selection.HasIssue || app::IssueFileNumber(dosName).has_value();
      selection.HasFont = selection.HasFont || dosName == "FONT.DAT";
    } else {
      selection.LeftOut.push_back(name);
    }
  }
  if (!selection.HasIssue) {
    throw InputError(folder.Path().string() + ": no issues (ISSUEnnn.MRZ) for the reader to show");
  }
  return selection;
}

// Names at most three files and counts the rest: five names print as the first three and "and 2
// more".
void ReportLeftOut(const std::vector<std::string>& names) {
  if (names.empty()) return;
  constexpr size_t Shown = 3;
  std::string list;
  for (size_t i = 0; i < names.size() && i < Shown; ++i) {
    list += (i == 0 ? "" : ", ") + Printable(names[i]);
  }
  if (names.size() > Shown) list += " and " + std::to_string(names.size() - Shown) + " more";
  std::fprintf(stderr,
               "mrz site: left out %zu other %s (only issues, FONT.DAT, MARZIPLE.PCX and "
               "CREDITS.PCX are published): %s\n",
               names.size(), names.size() == 1 ? "file" : "files", list.c_str());
}

std::vector<uint8_t> ReadMagazineFile(const platform::WriteFolder& folder,
                                      const std::string& name) {
  const std::string shown = folder.PathOf(name).string();
  // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps the open
  // from waiting on a FIFO that has no writer.
  int fd = ::openat(folder.Descriptor(), name.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw InputError(shown + ": cannot be read: " + std::strerror(errno));
  struct stat info {};
  std::string problem;
  // The type and size are taken from the open descriptor, so they describe the very file that is
  // read, even if the name was given to another file after the selection.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    problem = "is not a regular file; not published";
  } else if (uint64_t(info.st_size) > IssueSizeLimit) {
    problem = "is larger than " + SizeText(IssueSizeLimit) + "; not published";
  }
  std::vector<uint8_t> bytes(problem.empty() ? size_t(info.st_size) : 0);
  size_t got = 0;
  // A problem found above skips the loop. A read may return less than asked for, so it goes on
  // until the size from fstat is reached; an end of file before that is reported as cut short.
  while (problem.empty() && got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      problem = std::string("cannot be read: ") + (n < 0 ? std::strerror(errno) : "cut short");
    if (n > 0) got += size_t(n);
  }
  ::close(fd);
  if (!problem.empty()) throw InputError(shown + ": " + problem);
  return bytes;
}

void MakeIndex(const fs::path& folder) {
  platform::MachineConfig config;
  config.Directory = folder;
  config.Terminal = false;  // its failures are told below, in the toolkit's words
  platform::Machine machine(config);
  platform::MachineScope scope(machine);
  // Made after the machine's scope, so it is also destroyed before the scope and the machine are.
  auto magazine = std::make_unique<app::Magazine>();
  try {
    magazine->MakeIdx();
  } catch (const platform::ProgramExit&) {
    throw InputError(folder.string() + ": no issues (ISSUEnnn.MRZ) for the reader to show");
  } catch (const platform::Fault& fault) {
    throw InputError(folder.string() + ": the index could not be made: " + fault.what());
  }
}

// Everything is read from its source and written into the magazine's folder, which holds
// nothing but what this run put there.
void PublishMagazineFiles(const platform::WriteFolder& source, const MagazineSelection& selection,
                          SiteWriter& site, const std::string& dir, const std::string& extraJson) {
  std::vector<ListedFile> listed;
  for (const std::string& name : selection.Published) {
    std::vector<uint8_t> bytes = ReadMagazineFile(source, name);
    site.Put(dir + "/" + name, bytes);
    listed.push_back({name, bytes.size()});
  }
  // The index is made from the copies in the site, so every published file must be written first.
  // It is then read back, because the listing needs its size, and handed to Settle; the listing
  // comes last.
  const platform::WriteFolder& magazine = site.Folder(dir);
  MakeIndex(magazine.Path());
  std::vector<uint8_t> index = ReadMagazineFile(magazine, app::IndexFileName);
  site.Settle(dir + "/" + app::IndexFileName, index);
  listed.push_back({app::IndexFileName, index.size()});
  site.Put(dir + "/magazine.json", MagazineListing(listed, extraJson));
}

OutputPlace OpenOutputPlace(const std::string& option) {
  // After normalising, a trailing slash leaves an empty file name, so "/srv/site/" is cut back to
  // "/srv/site". For "/" the name stays empty and is refused below.
  fs::path output = fs::absolute(option).lexically_normal();
  if (output.filename().empty()) output = output.parent_path();
  OutputPlace place;
  place.Name = output.filename().string();
  place.Shown = output;
  if (place.Name.empty() || place.Name == "." || place.Name == "..") {
    throw InputError(option + ": not a folder name to publish into");
  }
  place.Parent = OpenOutputFolder(output.parent_path());
  return place;
}

// TYPE is one of the S_IF constants, compared with the whole type field of the mode. A name that
// cannot be inspected counts as not held.
bool Holds(const platform::WriteFolder& folder, const std::string& name, unsigned type) {
  struct stat info {};
  return folder.Inspect(name, info) && (info.st_mode & S_IFMT) == type;
}

// Knows an earlier site by three entries of the right type, in either of two shapes: a single
// magazine's site or a collection's.
bool WasPublished(const platform::WriteFolder& site) {
  const bool magazineSite = Holds(site, "index.html", S_IFREG) &&
                            Holds(site, "marziplex.wasm", S_IFREG) &&
                            Holds(site, "magazine", S_IFDIR);
  const bool collectionSite = Holds(site, "index.html", S_IFREG) &&
                              Holds(site, "collection.json", S_IFREG) &&
                              Holds(site, "reader", S_IFDIR);
  return magazineSite || collectionSite;
}

// A name that does not exist yet passes; one that does must open as a folder and look like an
// earlier site, or the run stops.
void RequireReplaceable(const OutputPlace& output) {
  struct stat info {};
  if (!output.Parent.Inspect(output.Name, info)) return;
  platform::WriteFolder site;
  std::string error;
  if (!output.Parent.OpenBelow(output.Name, false, site, error) || !WasPublished(site)) {
    throw InputError(output.Shown.string() +
                     ": exists and is not a folder made by mrz site; not replaced");
  }
}

StagedSite::StagedSite(const platform::WriteFolder& parent, const std::string& outputName)
    : parent_(parent) {
  std::string error;
  if (!parent.MakeStagingFolder("." + outputName + ".", name_, error)) throw InputError(error);
  if (!parent.OpenBelow(name_, false, folder_, error)) {
    // The destructor does not run for an object whose constructor throws, so the new folder has to
    // be removed here.
    Remove();
    throw InputError(error);
  }
}

StagedSite::~StagedSite() { Remove(); }

void StagedSite::PutInPlace(const std::string& outputName) {
  std::string error;
  if (!parent_.ReplaceFolder(name_, outputName, error)) throw InputError(error);
  // An empty name means there is nothing left to remove. If the replacement fails, the name is
  // kept and the destructor still clears the staging folder away.
  name_.clear();
}

// Called from the destructor and just before a throw, so a failed removal is ignored and does not
// hide the first error.
void StagedSite::Remove() {
  std::string ignored;
  if (!name_.empty()) parent_.RemoveTree(name_, ignored);
  name_.clear();
}

}  // namespace mrz
