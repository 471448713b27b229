// Every writer of the reader, its hosts and the toolkit, against a link, a dangling link, a FIFO
// and a folder planted at each name it writes or once staged under. The rule: below a folder
// the user named nothing is followed (a file's name is replaced, a folder's name refused); the
// file the user named may be a link, followed as a shell would; a name a writer once staged
// under is nothing to it now. Whatever happens, nothing of the user's outside changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/magazine.h"
#include "archive/zip_maker.h"
#include "host/demo_folder.h"
#include "host/frame_image.h"
#include "host/reader.h"
#include "host/watch_reader.h"
#include "platform/archive_source.h"
#include "platform/fault.h"
#include "platform/machine.h"
#include "platform/magazine_source.h"
#include "support/mrz_run.h"
#include "support/pixel_compare.h"
#include "support/planted.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;
using testing_support::FileText;
using testing_support::KindAt;
using testing_support::ModeOf;
using testing_support::Mrz;
using testing_support::MrzRun;
using testing_support::Planted;
using testing_support::TempDir;
using testing_support::UserFiles;

const fs::path Source = fs::path(__FILE__).parent_path().parent_path().parent_path();
const fs::path Demo = BuildDir() / "demo";

// Where a writer works: a magazine of one issue (zine/) and an output folder (out/).
struct Work {
  TempDir dir;
  fs::path Zine() const { return dir.Path() / "zine"; }
  fs::path Out() const { return dir.Path() / "out"; }
  fs::path Reader() const { return dir.Path() / "reader"; }  // a stand-in for the web reader
  Work() {
    fs::create_directories(Zine());
    fs::create_directories(Out());
    fs::create_directories(Reader());
    for (const char* name :
         {"index.html", "reader.css", "reader.js", "marziplex.js", "marziplex.wasm"}) {
      dir.WriteFile(std::string("reader/") + name, name);
    }
    for (const char* name : {"ISSUE001.MRZ", "FONT.DAT", "marziple.pcx"}) {
      fs::copy_file(Demo / name, Zine() / name);
    }
  }
};

// The reader's own index, written as its first start on a machine of that set-up writes it.
MrzRun MakeIndexOn(platform::MachineConfig config) {
  MrzRun run;
  config.Terminal = false;
  platform::Machine machine(config);
  platform::MachineScope scope(machine);
  testing_support::ProgramStateReset reset;
  auto magazine = std::make_unique<app::Magazine>();
  try {
    magazine->MakeIdx();
  } catch (const platform::ProgramExit& exit) {
    run.Status = exit.Status;
  }
  return run;
}

// The reader's own index of a magazine folder.
MrzRun MakeIndex(const fs::path& folder) {
  platform::MachineConfig config;
  config.Directory = folder;
  return MakeIndexOn(config);
}

enum class Role {
  File,     // a file below a folder the user named: replaced, a folder there refused
  Folder,   // a folder below one the user named: anything but a folder refused
  Typed,    // the file the user named: a link followed to its file, like a shell's `>`
  Staging,  // a name the writer once staged under, or passes over when taken: left alone
  Whole,    // a folder the writer replaces whole: only one it made itself, anything else refused
  Earlier,  // a name in the earlier output a writer replaces: neither followed nor kept
};

struct Name {
  std::string Path;  // below the work folder
  Role Is;
};

struct Writer {
  const char* Title;
  std::function<MrzRun(const Work&)> Run;
  std::vector<Name> Names;
};

std::vector<std::string> Extract(const Work& work, const char* format) {
  return {"extract", "--all", work.Zine().string(), "-o", work.Out().string(), "--format", format};
}

const std::string Pid = std::to_string(::getpid());

// The reader, headless, on the work's magazine: the first key answers the first start's prompt.
MrzRun RunReader(const Work& work, const std::string& keys) {
  host::ReaderOptions options;
  options.Headless = true;
  options.Directory = work.Zine();
  options.Keys = keys;
  MrzRun run;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run.Status = host::RunReader(options);
  run.Out = testing::internal::GetCapturedStdout();
  run.Err = testing::internal::GetCapturedStderr();
  return run;
}

// A Print Screen picture of a small frame, taken at a time whose picture name is known.
const std::time_t ShotTime = 86400;
std::string ShotName() {
  std::tm local{};
  ::localtime_r(&ShotTime, &local);
  return host::ShotFileName(local);
}

MrzRun PrintScreenBelow(const Work& work, const fs::path& below) {
  std::vector<uint8_t> vram(64 * 48, 7);
  std::vector<uint8_t> dac(768, 63);
  platform::FrameView frame;
  frame.Graphics = true;
  frame.Mode = 0x101;
  frame.Width = 64;
  frame.Height = 48;
  frame.BytesPerLine = 64;
  frame.Vram = vram.data();
  frame.VramSize = vram.size();
  frame.Dac = dac.data();
  fs::path written;
  MrzRun run;
  run.Status = host::WriteShot(frame, work.Out(), ShotTime, written, run.Err, below) ? 0 : 1;
  return run;
}

MrzRun PrintScreen(const Work& work) { return PrintScreenBelow(work, ""); }
// The default shots folder: the reader's own folder inside the pictures folder.
MrzRun PrintScreenToPictures(const Work& work) { return PrintScreenBelow(work, "Marziplex"); }

// The work's magazine zipped, the same bytes every time, so that its index's folder is known.
fs::path ZipTheZine(const TempDir& dir) {
  testing_support::ZipMaker zip;
  for (const char* name : {"ISSUE001.MRZ", "FONT.DAT", "marziple.pcx"}) {
    zip.Add({std::string("zine/") + name, FileText(Demo / name)});
  }
  dir.WriteFile("zine.zip", zip.Bytes());
  return dir.Path() / "zine.zip";
}

std::string ZineDigest() {
  TempDir scratch;
  std::string error;
  return platform::ArchiveSource::Open(ZipTheZine(scratch), error)->Digest();
}

// The reader's index of an archive, in the state folder, as its first start writes it.
MrzRun IndexOfAnArchive(const Work& work) {
  ::setenv("XDG_STATE_HOME", (work.dir.Path() / "state").c_str(), 1);
  platform::MagazineSource source;
  MrzRun run;
  bool opened = platform::OpenMagazineSource(ZipTheZine(work.dir), source, run.Err);
  ::unsetenv("XDG_STATE_HOME");
  if (!opened) {
    run.Status = 1;
    return run;
  }
  platform::MachineConfig config;
  config.Directory = source.Directory;
  config.Members = source.Members;
  return MakeIndexOn(config);
}

MrzRun CopyDemo(const Work& work) {
  MrzRun run;
  run.Status = host::RefreshDemoCopy(Demo, work.dir.Path() / "data", run.Err) ? 0 : 1;
  return run;
}

// The live preview's copy of the font and the title picture into its scratch magazine.
MrzRun CopyPreviewFiles(const Work& work) {
  MrzRun run;
  platform::WriteFolder folder;
  bool copied = platform::WriteFolder::OpenNamed(work.Out(), false, folder, run.Err) &&
                host::CopyMagazineFiles({work.Zine() / "FONT.DAT", work.Zine() / "marziple.pcx"},
                                        folder, run.Err);
  run.Status = copied ? 0 : 1;
  return run;
}

// A failing screen test's difference picture, in the folder test-output below the build folder.
MrzRun WriteDifference(const Work& work) {
  const std::vector<uint8_t> expected(16, 1);
  const std::vector<uint8_t> actual(16, 2);
  fs::path written;
  MrzRun run;
  bool wrote = testing_support::WriteDifferencePicture(
      work.Out(), "a-diff.png", testing_support::ViewOf(expected, 4),
      testing_support::ViewOf(actual, 4), written, run.Err);
  run.Status = wrote ? 0 : 1;
  return run;
}

// mrz site --collection over the work's magazine, with the site's own files in the stand-in.
MrzRun PublishCollection(const Work& work, const fs::path& output) {
  fs::create_directories(work.dir.Path() / "collection");
  fs::copy(work.Zine(), work.dir.Path() / "collection/zine",
           fs::copy_options::recursive | fs::copy_options::skip_existing);
  for (const char* name : {"site.css", "shelf.js", "search.js", "search_shards.js", "minisearch.js",
                           "sw.js", "icon-128.png", "icon-256.png"}) {
    work.dir.WriteFile(std::string("reader/") + name, name);
  }
  return Mrz({"site", "--collection", (work.dir.Path() / "collection").string(), "-o",
              output.string(), "--url", "https://example.org/", "--reader",
              work.Reader().string()});
}

// A collection republished over an earlier one into which something was planted: what was
// planted below out/site is moved into a fresh site, which then stands at out/site.
const std::vector<std::string> EarlierNames = {"out/site/zine/ISSUE001/index.html",
                                               "out/site/reader/zine/MRZ.IDX"};
MrzRun RepublishCollection(const Work& work) {
  const fs::path earlier = work.Out() / "earlier";
  MrzRun first = PublishCollection(work, earlier);
  if (first.Status != 0) return first;
  for (const std::string& name : EarlierNames) {
    const fs::path planted = work.dir.Path() / name;
    if (!fs::exists(fs::symlink_status(planted))) continue;
    const fs::path into = earlier / fs::path(name).lexically_relative("out/site");
    fs::remove(into);
    fs::rename(planted, into);
  }
  fs::remove_all(work.Out() / "site");
  fs::rename(earlier, work.Out() / "site");
  return PublishCollection(work, work.Out() / "site");
}

std::vector<Writer> Writers() {
  return {
      {"mrz pack",
       [](const Work& w) {
         return Mrz({"pack", (Source / "tests/fixtures/mrz_issue/issue.toml").string(), "-o",
                     (w.Out() / "ISSUE007.MRZ").string()});
       },
       {{"out/ISSUE007.MRZ", Role::Typed}}},
      {"mrz font",
       [](const Work& w) {
         return Mrz({"font", "-o", (w.Out() / "FONT.DAT").string()});
       },
       {{"out/FONT.DAT", Role::Typed}}},
      {"mrz pcx",
       [](const Work& w) {
         return Mrz({"pcx", (Source / "demo/art/credits.png").string(), "-o",
                     (w.Out() / "CREDITS.PCX").string()});
       },
       {{"out/CREDITS.PCX", Role::Typed}}},
      {"mrz font --preview",
       [](const Work& w) {
         return Mrz({"font", "--preview", (w.Zine() / "FONT.DAT").string(), "-o",
                     (w.Out() / "specimen.png").string()});
       },
       {{"out/specimen.png", Role::Typed}, {"out/specimen.png.tmp" + Pid, Role::Staging}}},
      {"mrz extract (text)",
       [](const Work& w) { return Mrz(Extract(w, "text")); },
       {{"out/ISSUE001", Role::Folder},
        {"out/ISSUE001/index.txt", Role::File},
        {"out/ISSUE001/index.json", Role::File},
        {"out/ISSUE001/issue.toml", Role::File}}},
      {"mrz extract (markdown)",
       [](const Work& w) { return Mrz(Extract(w, "markdown")); },
       {{"out/ISSUE001", Role::Folder}, {"out/ISSUE001/index.md", Role::File}}},
      {"mrz extract (html)",
       [](const Work& w) { return Mrz(Extract(w, "html")); },
       {{"out/ISSUE001.html", Role::File}}},
      {"mrz extract --clean, the fixity files",
       [](const Work& w) {
         std::vector<std::string> arguments = Extract(w, "html");
         arguments.push_back("--clean");
         return Mrz(arguments);
       },
       {{"out/manifest-sha256.txt", Role::File}, {"out/bag-info.txt", Role::File}}},
      {"mrz meta",
       [](const Work& w) {
         return Mrz({"meta", w.Out().string(), "--title", "A magazine"});
       },
       {{"out/magazine.toml", Role::File}}},
      {"mrz extract (epub)",
       [](const Work& w) { return Mrz(Extract(w, "epub")); },
       {{"out/ISSUE001.epub", Role::File}}},
      {"mrz render",
       [](const Work& w) {
         return Mrz({"render", (w.Zine() / "ISSUE001.MRZ").string(), "-o", w.Out().string(),
                     "--article", "0", "--page", "1"});
       },
       {{"out/ISSUE001", Role::Folder}, {"out/ISSUE001/article-00-page-001.png", Role::File}}},
      {"the reader's index",
       [](const Work& w) { return MakeIndex(w.Zine()); },
       {{"zine/MRZ.IDX", Role::File}}},
      {"the index of an archive",
       IndexOfAnArchive,
       {{"state/marziplex", Role::Folder},
        {"state/marziplex/index", Role::Folder},
        {"state/marziplex/index/" + ZineDigest(), Role::Folder},
        {"state/marziplex/index/" + ZineDigest() + "/MRZ.IDX", Role::File}}},
      {"the reader's shot:",
       [](const Work& w) {
         return RunReader(w, "Enter Enter shot:" + (w.Out() / "a.png").string());
       },
       {{"out/a.png", Role::Typed}, {"out/a.png.tmp" + Pid, Role::Staging}}},
      {"Print Screen",
       PrintScreen,
       {{"out/" + ShotName(), Role::Staging}, {"out/" + ShotName() + ".tmp" + Pid, Role::Staging}}},
      {"Print Screen into the pictures folder",
       PrintScreenToPictures,
       {{"out/Marziplex", Role::Folder},
        {"out/Marziplex/" + ShotName(), Role::Staging},
        {"out/Marziplex/" + ShotName() + ".tmp" + Pid, Role::Staging}}},
      {"the demo copy",
       CopyDemo,
       {{"data/marziplex", Role::Folder},
        {"data/marziplex/demo", Role::Folder},
        {"data/marziplex/demo/FONT.DAT", Role::File},
        {"data/marziplex/demo/ISSUE001.MRZ", Role::File},
        {"data/marziplex/demo/FONT.DAT.copying", Role::Staging}}},
      {"the preview's magazine",
       CopyPreviewFiles,
       {{"out/FONT.DAT", Role::File}, {"out/MARZIPLE.PCX", Role::File}}},
      {"mrz site",
       [](const Work& w) {
         return Mrz({"site", w.Zine().string(), "-o", (w.Out() / "site").string(), "--reader",
                     w.Reader().string()});
       },
       {{"out/site", Role::Whole}, {"out/.site.partial-" + Pid, Role::Staging}}},
      {"a screen test's difference picture",
       WriteDifference,
       {{"out/test-output", Role::Folder}, {"out/test-output/a-diff.png", Role::File}}},
      {"mrz site --collection",
       [](const Work& w) { return PublishCollection(w, w.Out() / "site"); },
       {{"out/site", Role::Whole}, {"out/.site.partial-" + Pid, Role::Staging}}},
      {"mrz site --collection, republished",
       RepublishCollection,
       {{EarlierNames[0], Role::Earlier}, {EarlierNames[1], Role::Earlier}}},
  };
}

// Planted at a name of each role: what the writer must do, and what must stand there after.
void ExpectOutcome(Role role, Planted planted, const MrzRun& run, const fs::path& at,
                   const UserFiles& user, const std::string& what) {
  bool writtenThrough = role == Role::Typed && planted == Planted::Link;
  bool refused = role == Role::File     ? planted == Planted::Folder
                 : role == Role::Folder ? planted != Planted::Folder
                 : role == Role::Typed  ? planted != Planted::Link
                 : role == Role::Whole  ? true
                                        : false;
  EXPECT_EQ(run.Status != 0, refused) << what << "\n" << run.Err;
  if (role == Role::File && !refused) {
    EXPECT_EQ(KindAt(at), "file") << what;
  }
  if (role == Role::Folder && refused) {
    EXPECT_NE(KindAt(at), "folder") << what;
  }
  if (role == Role::Whole) {
    EXPECT_EQ(KindAt(at), planted == Planted::Fifo     ? "fifo"
                          : planted == Planted::Folder ? "folder"
                                                       : "link")
        << what;
  }
  if (role == Role::Earlier) {
    EXPECT_EQ(KindAt(at), "file") << what;
  }
  if (role == Role::Staging) {
    std::string kind = KindAt(at);
    EXPECT_TRUE(kind == "link" || kind == "fifo" || kind == "folder") << what << ": " << kind;
  }
  if (writtenThrough) {
    // The user named the link: its file is written, and keeps its owner's mode.
    EXPECT_EQ(KindAt(at), "link") << what;
    EXPECT_NE(FileText(user.Victim()), "the user's own words") << what;
    EXPECT_EQ(ModeOf(user.Victim()), 0600u) << what;
  } else {
    user.ExpectUnchanged(what);
  }
}

TEST(EveryWriter, NothingPlantedWhereItWritesRedirectsAWrite) {
  if (!fs::exists(Demo / "FONT.DAT")) GTEST_SKIP() << "no demo magazine";
  const Planted kinds[] = {Planted::Link, Planted::Dangling, Planted::Fifo, Planted::Folder,
                           Planted::FolderLink};
  for (const Writer& writer : Writers()) {
    for (const Name& name : writer.Names) {
      for (Planted planted : kinds) {
        // A FIFO the user named is written through, and blocks until read: the toolkit's
        // output tests read one.
        if (name.Is == Role::Typed && planted == Planted::Fifo) continue;
        Work work;
        UserFiles user;
        const fs::path at = work.dir.Path() / name.Path;
        user.Plant(planted, at);
        MrzRun run = writer.Run(work);
        ExpectOutcome(name.Is, planted, run, at, user,
                      std::string(writer.Title) + ", " + NameOf(planted) + " at " + name.Path);
      }
    }
  }
}

}  // namespace
