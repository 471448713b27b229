// mrz site: a magazine and the web reader in one folder that any static web server can serve.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/catalogue.h"
#include "app/magazine.h"
#include "platform/dos.h"
#include "platform/fault.h"
#include "platform/machine.h"
#include "tools/mrz/input_error.h"
#include "tools/mrz/output_file.h"
#include "tools/mrz/site_listing.h"
#include "tools/mrz/verb.h"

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

// A folder mrz site made, perhaps with an older reader: the page, the reader's code and the
// magazine's folder.
bool WasPublished(const fs::path& folder) {
  std::error_code error;
  return fs::is_regular_file(folder / "index.html", error) &&
         fs::is_regular_file(folder / "marziplex.wasm", error) &&
         fs::is_directory(folder / MagazineFolder, error);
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

// The files of the magazine the reader can see: regular files with DOS names, not through
// links, without the index (made afresh) or an old listing.
std::vector<fs::path> MagazineFiles(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(folder, error))) {
    throw mrz::InputError(folder.string() + ": not a folder");
  }
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    std::string dosName = platform::DosNameOf(entry.path().filename().string());
    if (dosName.empty() || dosName == app::IndexFileName) continue;
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
    files.push_back(entry.path());
  }
  if (error) throw mrz::InputError(folder.string() + ": cannot be read: " + error.message());
  std::sort(files.begin(), files.end());
  return files;
}

// Writes MRZ.IDX into the folder as the reader's first start does.
void MakeIndex(const fs::path& folder) {
  platform::MachineConfig config;
  config.Directory = folder;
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

void CopyInto(const fs::path& file, const fs::path& folder) {
  std::error_code error;
  fs::copy_file(file, folder / file.filename(), error);
  if (error) throw mrz::InputError(file.string() + ": cannot be copied: " + error.message());
}

// The published folder is made beside the output and renamed into place, so that it appears
// whole or not at all. An output that exists must be an earlier published folder.
void ReplaceFolder(const fs::path& staged, const fs::path& output) {
  std::error_code error;
  fs::file_status status = fs::symlink_status(output, error);
  if (fs::exists(status)) {
    if (!fs::is_directory(status) || !WasPublished(output)) {
      throw mrz::InputError(output.string() +
                            ": exists and is not a folder made by mrz site; not replaced");
    }
    fs::remove_all(output, error);
    if (error) throw mrz::InputError(output.string() + ": cannot be replaced: " + error.message());
  }
  fs::rename(staged, output, error);
  if (error) throw mrz::InputError(output.string() + ": cannot be written: " + error.message());
}

void BuildSite(const SiteOptions& options, const fs::path& staged) {
  fs::path reader = FindReader(options.Reader);
  std::vector<fs::path> files = MagazineFiles(options.Magazine);
  fs::path magazine = staged / MagazineFolder;
  fs::create_directories(magazine);
  for (const std::string& name : ReaderFiles) CopyInto(reader / name, staged);
  bool hasFont = false;
  for (const fs::path& file : files) {
    CopyInto(file, magazine);
    hasFont = hasFont || platform::DosNameOf(file.filename().string()) == "FONT.DAT";
  }
  MakeIndex(magazine);
  mrz::WriteFileAtomically(magazine / "magazine.json", mrz::MagazineListing(magazine));
  if (!hasFont) {
    std::fprintf(stderr, "mrz site: warning: %s has no FONT.DAT; the reader will stop at once\n",
                 options.Magazine.c_str());
  }
}

int Site(const SiteOptions& options) {
  fs::path output = fs::absolute(options.Output).lexically_normal();
  if (output.filename().empty()) output = output.parent_path();
  fs::path staged = output.parent_path() /
                    ("." + output.filename().string() + ".partial-" + std::to_string(::getpid()));
  std::error_code ignored;
  try {
    BuildSite(options, staged);
    ReplaceFolder(staged, output);
  } catch (const mrz::InputError& error) {
    fs::remove_all(staged, ignored);
    std::fprintf(stderr, "mrz site: %s\n", error.what());
    return 1;
  } catch (const fs::filesystem_error& error) {
    fs::remove_all(staged, ignored);
    std::fprintf(stderr, "mrz site: %s\n", error.what());
    return 1;
  }
  std::printf("%s: the reader and %s, ready to serve\n", output.c_str(), options.Magazine.c_str());
  return 0;
}

void Setup(CLI::App& root, int& status) {
  auto options = std::make_shared<SiteOptions>();
  CLI::App* site = root.add_subcommand(
      "site",
      "Publish a magazine with the web reader: a folder holding the page, the reader and the "
      "magazine (with its index and a magazine.json listing) that any static web server can "
      "serve. The page opens the magazine in its 'magazine' folder; ?magazine=PATH names "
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
