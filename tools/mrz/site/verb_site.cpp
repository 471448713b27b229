// mrz site: a magazine and the web reader in one folder that any static web server can serve,
// or with --collection every magazine of a folder as one site with a shelf, text editions and
// a search.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "tools/mrz/common/archive_input.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/input_file.h"
#include "tools/mrz/common/output_file.h"
#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/common/verb.h"
#include "tools/mrz/site/collection_site.h"
#include "tools/mrz/site/site_magazine.h"

namespace fs = std::filesystem;

namespace {

// The page looks for the magazine in this folder beside it unless told otherwise.
constexpr const char* MagazineFolder = "magazine";

// CLI11 fills these fields while parsing. Output and Reader serve both kinds of site; Site copies
// them into Collection when a collection was asked for.
struct SiteOptions {
  std::string Magazine;
  std::string Output;
  std::string Reader;
  mrz::CollectionOptions Collection;
};

// Fills the staged folder in two steps: the reader's files go straight into its root through
// WriteOutput, then the magazine's files, index and listing go through a SiteWriter into the
// "magazine" folder, where the page looks by default. Nothing here touches the final output.
void BuildSite(const fs::path& reader, const platform::WriteFolder& source,
               const mrz::MagazineSelection& selection, const platform::WriteFolder& staged) {
  for (const std::string& name : mrz::ReaderFiles) {
    mrz::WriteOutput(staged, name,
                     mrz::ReadInputFile(reader / name, mrz::IssueSizeLimit, "the web reader"));
  }
  // A folder that was never opened makes SiteWriter::Previous return null, so Keep declines and
  // each file is written afresh; a single magazine's site links nothing from the one it replaces.
  const platform::WriteFolder nothingToKeep;
  mrz::SiteWriter site(staged, nothingToKeep);
  mrz::PublishMagazineFiles(source, selection, site, MagazineFolder);
}

// Publishes one magazine. The reader, the source, the selection and the output are all checked
// before the staged folder exists, so the usual input errors end the run with nothing made. From
// then on an exception leaves the cleaning up to StagedSite's destructor, and the old output stays
// as it was until PutInPlace.
void Publish(const SiteOptions& options) {
  fs::path reader = mrz::FindReader(options.Reader);
  platform::WriteFolder source;
  std::string error;
  if (!platform::WriteFolder::OpenNamed(mrz::MagazineFolderOf(options.Magazine), false, source,
                                        error)) {
    throw mrz::InputError(error);
  }
  mrz::MagazineSelection selection = mrz::SelectMagazineFiles(source);
  mrz::OutputPlace output = mrz::OpenOutputPlace(options.Output);
  mrz::RequireReplaceable(output);
  // StagedSite keeps a reference to output.Parent, so output has to be declared before it and be
  // destroyed after it.
  mrz::StagedSite staged(output.Parent, output.Name);
  BuildSite(reader, source, selection, staged.Folder());
  // The build takes time, and something else may have come to stand under the output's name
  // meanwhile, so the check is repeated right before the swap.
  mrz::RequireReplaceable(output);
  staged.PutInPlace(output.Name);
  mrz::ReportLeftOut(selection.LeftOut);
  // A missing font is only a warning: the site is already in place and the status stays 0.
  if (!selection.HasFont) {
    std::fprintf(stderr, "mrz site: warning: %s has no FONT.DAT; the reader will stop at once\n",
                 mrz::Printable(options.Magazine).c_str());
  }
  std::printf("%s: the reader and %s, ready to serve\n",
              mrz::Printable(output.Shown.string()).c_str(),
              mrz::Printable(options.Magazine).c_str());
}

// Turns the outcome into an exit status: 0 when published, 1 for an InputError or a filesystem
// error, UsageError when neither kind of source was named, and whatever PublishCollection returns
// for a collection. Names in messages pass through Printable before they reach the terminal.
int Site(SiteOptions& options) {
  try {
    if (!options.Collection.Folder.empty()) {
      options.Collection.Output = options.Output;
      options.Collection.Reader = options.Reader;
      return mrz::PublishCollection(options.Collection);
    }
    if (options.Magazine.empty()) {
      std::fprintf(stderr, "mrz site: name a MAGAZINE-FOLDER or --collection FOLDER\n");
      return mrz::UsageError;
    }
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

// The options live in a shared_ptr that the callback copies, because parsing fills them and runs
// the callback only after Setup has returned.
void Setup(CLI::App& root, int& status) {
  auto options = std::make_shared<SiteOptions>();
  CLI::App* site = root.add_subcommand(
      "site",
      "Publish a magazine with the web reader: a folder holding the page, the reader and the "
      "magazine (its issues, FONT.DAT, MARZIPLE.PCX and CREDITS.PCX, with a fresh index and a "
      "magazine.json listing) that any static web server can serve. The page opens the magazine in "
      "its 'magazine' folder; ?magazine=PATH names "
      "another folder of the same site, ?mode=103|105|107 and ?card=NAME pick the screen. With "
      "--collection FOLDER every magazine in FOLDER becomes one site: a shelf, a page per "
      "magazine and issue, a text edition of every article, a search index and links that open "
      "the reader at an article.");
  CLI::Option* magazine =
      site->add_option("MAGAZINE-FOLDER", options->Magazine, "The magazine's folder");
  CLI::Option* collection = site->add_option(
      "--collection", options->Collection.Folder,
      "A folder of magazines (folders, archives, folders of per-issue archives) to publish as "
      "one site");
  // The parser refuses both sources together but accepts neither, which is why Site checks for an
  // empty Magazine itself.
  magazine->excludes(collection);
  site->add_option("-o,--output", options->Output,
                   "The folder to write (replaced if mrz site "
                   "made it before)")
      ->required();
  site->add_option("--reader", options->Reader,
                   "The folder of the built web reader (default: this build's, made by "
                   "`make web`)");
  // needs() makes the parser refuse this option without --collection, so it cannot be silently
  // ignored for a single magazine; the title and jobs options below follow the same rule.
  site->add_option("--url", options->Collection.Url,
                   "With --collection: the address the site is served at (http or https), for "
                   "its canonical links and sitemap.xml")
      ->needs(collection);
  site->add_option("--title", options->Collection.Title,
                   "With --collection: the shelf's title (default: Marziplex collection)")
      ->needs(collection);
  site->add_option("--jobs", options->Collection.Jobs,
                   "With --collection: magazines published at once (default: every core)")
      ->needs(collection)
      ->check(CLI::NonNegativeNumber);
  site->callback([options, &status] { status = Site(*options); });
}

mrz::Verb verb("site", Setup);

}  // namespace
