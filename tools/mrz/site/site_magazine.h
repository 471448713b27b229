#pragma once
// What every published site shares, the single magazine's and the collection's: the built web
// reader, the magazine's own files read without following links, its fresh index and listing,
// and the output folder that is built beside its place and swapped in whole.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_writer.h"
#include "tools/mrz/site/site_writer.h"

namespace mrz {

// The page and the reader's code, as the web build leaves them.
extern const std::vector<std::string> ReaderFiles;

// Where the built web reader is: the option, MARZIPLEX_WEB_READER, the build tree this mrz
// came from, or share/marziplex/web beside an installed mrz. Throws InputError naming where it
// looked.
std::filesystem::path FindReader(const std::string& option);

struct MagazineSelection {
  std::vector<std::string> Published;  // host names, in byte order
  std::vector<std::string> LeftOut;
  bool HasIssue = false;
  bool HasFont = false;
};

// The issues, FONT.DAT and the two pictures of the folder: regular files only, not through
// links, the first in byte order of names that differ only in case. Throws InputError when the
// folder holds no issue.
MagazineSelection SelectMagazineFiles(const platform::WriteFolder& folder);

// One line on stderr naming the files left out, when there are any.
void ReportLeftOut(const std::vector<std::string>& names);

// A file of the magazine, opened from its folder without following a link. Throws InputError.
std::vector<uint8_t> ReadMagazineFile(const platform::WriteFolder& folder, const std::string& name);

// Writes MRZ.IDX into the folder as the reader's first start does. Throws InputError.
void MakeIndex(const std::filesystem::path& folder);

// Publishes the selected files of source into the folder at dir of the site with a fresh
// MRZ.IDX and magazine.json (extraJson, when given, is put into the listing's object after
// "files"), through the site's writer.
void PublishMagazineFiles(const platform::WriteFolder& source, const MagazineSelection& selection,
                          SiteWriter& site, const std::string& dir,
                          const std::string& extraJson = "");

// Where a site goes: the folder the output lies in (the user named it, links on its path are
// followed) and the output's name in it.
struct OutputPlace {
  platform::WriteFolder Parent;
  std::string Name;
  std::filesystem::path Shown;
};
OutputPlace OpenOutputPlace(const std::string& option);

// A folder mrz site made, perhaps with an older reader: a magazine's site (the page, the
// reader's code, the magazine's folder) or a collection's (the shelf, collection.json, the
// reader's folder). A link is none, and is never followed.
bool WasPublished(const platform::WriteFolder& site);

// An output that exists must be a site mrz site made: anything else is the user's and is
// refused.
void RequireReplaceable(const OutputPlace& output);

// True when NAME in folder is of the given type (S_IFREG, S_IFDIR), not through a link.
bool Holds(const platform::WriteFolder& folder, const std::string& name, unsigned type);

// The folder a site is built in, beside the output under a name nobody can foresee, so that the
// site appears whole or not at all. Removed unless it was put in place.
class StagedSite {
 public:
  StagedSite(const platform::WriteFolder& parent, const std::string& outputName);
  StagedSite(const StagedSite&) = delete;
  StagedSite& operator=(const StagedSite&) = delete;
  ~StagedSite();

  const platform::WriteFolder& Folder() const { return folder_; }
  void PutInPlace(const std::string& outputName);

 private:
  void Remove();

  const platform::WriteFolder& parent_;
  std::string name_;
  platform::WriteFolder folder_;
};

}  // namespace mrz
