// mrz site against hostile folders: names planted where the site is staged or inside an earlier
// site never receive it, nothing outside the output changes, and of the magazine's folder only
// the files the reader itself reads are published, so that no page or picture put there runs
// on the reader's origin.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/mrz_run.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Mrz;
using testing_support::MrzRun;
using testing_support::TempDir;

const char* const ReaderFiles[] = {"index.html", "reader.css", "reader.js", "marziplex.js",
                                   "marziplex.wasm"};

bool Contains(const std::string& text, const std::string& fragment) {
  return text.find(fragment) != std::string::npos;
}

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Kind(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "nothing";
  if (S_ISLNK(info.st_mode)) return "link";
  if (S_ISREG(info.st_mode)) return "file";
  if (S_ISFIFO(info.st_mode)) return "fifo";
  return S_ISDIR(info.st_mode) ? "folder" : "other";
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Hidden(const fs::path& folder) {
  std::vector<std::string> names;
  for (const std::string& name : Names(folder)) {
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

// A stand-in for the built web reader and a small magazine: mrz site only copies them.
struct SiteSources {
  explicit SiteSources(const TempDir& dir)
      : Reader(dir.Path() / "reader"), Magazine(dir.Path() / "mag") {
    fs::create_directories(Reader);
    fs::create_directories(Magazine);
    for (const char* name : ReaderFiles) dir.WriteFile(std::string("reader/") + name, name);
    dir.WriteFile("mag/ISSUE001.MRZ", "issue one");
    dir.WriteFile("mag/FONT.DAT", "font");
  }
  MrzRun Publish(const fs::path& output) const {
    return Mrz({"site", Magazine.string(), "-o", output.string(), "--reader", Reader.string()});
  }
  fs::path Reader;
  fs::path Magazine;
};

// A file and a folder of the user's outside the output, private to them.
struct Sentinel {
  explicit Sentinel(const TempDir& dir)
      : File(dir.Path() / "victim"), Folder(dir.Path() / "vault") {
    dir.WriteFile("victim", "the user's own words");
    fs::permissions(File, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(Folder);
    dir.WriteFile("vault/kept", "kept");
  }
  void ExpectUnchanged(const std::string& what) const {
    EXPECT_EQ(Text(File), "the user's own words") << what;
    struct stat info {};
    ::lstat(File.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << what;
    EXPECT_EQ(Names(Folder), std::vector<std::string>{"kept"}) << what;
  }
  fs::path File;
  fs::path Folder;
};

void Plant(const std::string& kind, const fs::path& at, const Sentinel& sentinel) {
  if (kind == "link") fs::create_symlink(sentinel.File, at);
  if (kind == "folder link") fs::create_symlink(sentinel.Folder, at);
  if (kind == "dangling") fs::create_symlink(sentinel.File.parent_path() / "nowhere", at);
  if (kind == "fifo") {
    ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
  }
  if (kind == "folder") fs::create_directory(at);
}

// What Kind shows for a planted kind.
std::string KindOf(const std::string& planted) {
  return planted == "fifo" || planted == "folder" ? planted : "link";
}

// The site used to be staged at ".OUT.partial-PID": whatever was planted there received it and
// the output became a link to it. mrz runs in this process, so its PID is this one's.
TEST(SiteStaging, NamesPlantedAtTheOldStagedNameOrInAnEarlierSiteNeverReceiveIt) {
  const std::string kinds[] = {"link", "folder link", "dangling", "fifo", "folder"};
  for (const std::string& kind : kinds) {
    TempDir dir;
    SiteSources sources(dir);
    Sentinel sentinel(dir);
    const fs::path site = dir.Path() / "site";
    const fs::path planted = dir.Path() / (".site.partial-" + std::to_string(::getpid()));
    Plant(kind, planted, sentinel);

    MrzRun first = sources.Publish(site);
    ASSERT_EQ(first.Status, 0) << kind << ": " << first.Err;
    EXPECT_EQ(Kind(site), "folder") << kind;
    EXPECT_EQ(Text(site / "magazine" / "ISSUE001.MRZ"), "issue one") << kind;
    EXPECT_EQ(Kind(planted), KindOf(kind)) << kind;
    if (kind == "folder") {
      EXPECT_TRUE(fs::is_empty(planted)) << kind;
    }

    // The same kinds inside the earlier site, at names the next one writes and at one it does
    // not (the page, the code and the magazine folder stay, or it would not be a site): the
    // earlier site goes, a link in it as a link, and what it led to stays.
    for (const char* name : {"reader.js", "magazine/ISSUE001.MRZ", "magazine/MRZ.IDX",
                             "magazine/magazine.json", "magazine/extra"}) {
      fs::remove(site / name);
      Plant(kind, site / name, sentinel);
    }
    MrzRun again = sources.Publish(site);
    ASSERT_EQ(again.Status, 0) << kind << ": " << again.Err;
    EXPECT_EQ(Kind(site / "reader.js"), "file") << kind;
    EXPECT_EQ(Kind(site / "magazine" / "ISSUE001.MRZ"), "file") << kind;
    EXPECT_EQ(Kind(site / "magazine" / "extra"), "nothing") << kind;
    EXPECT_EQ(Text(site / "magazine" / "ISSUE001.MRZ"), "issue one") << kind;
    sentinel.ExpectUnchanged(kind);
    EXPECT_EQ(Hidden(dir.Path()), std::vector<std::string>{planted.filename().string()}) << kind;
  }
}

TEST(SiteStaging, AnOutputThatIsNotAnEarlierSiteIsRefusedUntouched) {
  const std::string kinds[] = {"link", "folder link", "dangling", "fifo", "folder"};
  for (const std::string& kind : kinds) {
    TempDir dir;
    SiteSources sources(dir);
    Sentinel sentinel(dir);
    const fs::path site = dir.Path() / "site";
    Plant(kind, site, sentinel);
    MrzRun run = sources.Publish(site);
    EXPECT_EQ(run.Status, 1) << kind;
    EXPECT_TRUE(Contains(run.Err, "mrz site: " + site.string() +
                                      ": exists and is not a folder made by mrz site; not "
                                      "replaced"))
        << kind << ": " << run.Err;
    EXPECT_EQ(Kind(site), KindOf(kind)) << kind;
    sentinel.ExpectUnchanged(kind);
    EXPECT_EQ(Hidden(dir.Path()), std::vector<std::string>{}) << kind;
  }
  // An earlier site whose magazine folder became a link to the user's folder is not one.
  TempDir dir;
  SiteSources sources(dir);
  Sentinel sentinel(dir);
  ASSERT_EQ(sources.Publish(dir.Path() / "site").Status, 0);
  fs::remove_all(dir.Path() / "site" / "magazine");
  fs::create_symlink(sentinel.Folder, dir.Path() / "site" / "magazine");
  EXPECT_EQ(sources.Publish(dir.Path() / "site").Status, 1);
  sentinel.ExpectUnchanged("magazine link");
}

// A write that fails half way (here the file size limit) leaves the earlier site as it was and
// no staged folder.
TEST(SiteStaging, AFailedBuildLeavesTheEarlierSiteAndNoStagedFolder) {
  TempDir dir;
  SiteSources sources(dir);
  const fs::path site = dir.Path() / "site";
  ASSERT_EQ(sources.Publish(site).Status, 0);
  dir.WriteFile("mag/ISSUE002.MRZ", std::string(8192, 'x'));
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  MrzRun cut = sources.Publish(site);
  ::setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(cut.Status, 1);
  EXPECT_TRUE(Contains(cut.Err, "ISSUE002.MRZ: cannot write: File too large")) << cut.Err;
  EXPECT_EQ(Hidden(dir.Path()), std::vector<std::string>{});
  EXPECT_EQ(Kind(site / "magazine" / "ISSUE002.MRZ"), "nothing");
  EXPECT_EQ(Text(site / "magazine" / "ISSUE001.MRZ"), "issue one");
}

// A page or a picture in the magazine's folder would run its script on the reader's origin:
// only the issues, the font and the two pictures go out, regular files only, and the author
// hears in one line what stayed behind.
TEST(SitePublishing, OnlyTheMagazinesOwnFilesArePublishedAndListed) {
  TempDir dir;
  SiteSources sources(dir);
  Sentinel sentinel(dir);
  const std::pair<const char*, const char*> files[] = {
      {"issue002.mrz", "issue two"},
      {"marziple.pcx", "title picture"},
      {"CREDITS.PCX", "credits picture"},
      {"issue001.mrz", "the same DOS name as ISSUE001.MRZ"},
      {"README.HTM", "<script>indexedDB.open('marziplex')</script>"},
      {"LOGO.SVG", "<svg onload=\"alert(1)\"/>"},
      {"MRZ1234.TMP", "an index never finished"},
      {"MRZ.IDX", "an old index"},
      {"ISSUE000.MRZ", "no issue 0"},
      {"ISSUE001.TXT", "not an issue"},
      {"notes.text", "not a DOS name"},
  };
  for (const auto& [name, text] : files) dir.WriteFile(std::string("mag/") + name, text);
  fs::create_symlink(sentinel.File, sources.Magazine / "ISSUE003.MRZ");
  ASSERT_EQ(::mkfifo((sources.Magazine / "ISSUE004.MRZ").c_str(), 0644), 0);
  fs::create_directory(sources.Magazine / "ISSUE005.MRZ");

  const fs::path site = dir.Path() / "site";
  MrzRun run = sources.Publish(site);
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::vector<std::string> published = {"CREDITS.PCX", "FONT.DAT",     "ISSUE001.MRZ",
                                              "MRZ.IDX",     "issue002.mrz", "magazine.json",
                                              "marziple.pcx"};
  EXPECT_EQ(Names(site / "magazine"), published);
  EXPECT_EQ(Names(site), (std::vector<std::string>{"index.html", "magazine", "marziplex.js",
                                                   "marziplex.wasm", "reader.css", "reader.js"}));
  EXPECT_EQ(Text(site / "magazine" / "ISSUE001.MRZ"), "issue one");
  EXPECT_EQ(Text(site / "index.html"), "index.html");

  // The listing names exactly what was published, with its size.
  const std::string listing = Text(site / "magazine" / "magazine.json");
  for (const std::string& name : published) {
    if (name == "magazine.json") continue;
    EXPECT_TRUE(Contains(listing, "{\"name\": \"" + name + "\", \"size\": " +
                                      std::to_string(fs::file_size(site / "magazine" / name)) +
                                      "}"))
        << name << " in " << listing;
  }
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '{'), 1 + 6) << listing;

  // One line names a few of the files left out and counts them all.
  EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
  EXPECT_TRUE(Contains(run.Err,
                       "mrz site: left out 9 other files (only issues, FONT.DAT, MARZIPLE.PCX "
                       "and CREDITS.PCX are published): ISSUE000.MRZ, ISSUE001.TXT, "
                       "ISSUE003.MRZ and 6 more\n"))
      << run.Err;
  sentinel.ExpectUnchanged("magazine");
}

}  // namespace
