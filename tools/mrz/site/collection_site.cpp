/*
 * Turns a folder of magazines into a finished static site. Publish lists the sources, unpacks
 * archives, lets forked workers write the magazines' own files into a staging folder, then adds
 * the shared pages, search files and service worker itself and swaps the result in. Workers share
 * no memory with this process, so what they learn (pages, search documents, counts, errors) comes
 * back serialised and is merged by Collect. The shared files must come after that merge, because
 * the shelf, the sitemap and the search list just the magazines that succeeded. The site's digest
 * has to be taken between the pages it covers and the files that carry it.
 */
#include "tools/mrz/site/collection_site.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "tools/mrz/common/archive_input.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/input_file.h"
#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/common/sha256.h"
#include "tools/mrz/common/verb.h"
#include "tools/mrz/site/collection_magazine.h"
#include "tools/mrz/site/collection_names.h"
#include "tools/mrz/site/forked_jobs.h"
#include "tools/mrz/site/site_magazine.h"

namespace mrz {
namespace {

namespace fs = std::filesystem;

// The page's own files for the site, beside the reader in the built web folder.
const std::vector<std::string> SiteFiles = {"site.css",         "shelf.js",      "search.js",
                                            "search_shards.js", "minisearch.js", "sw.js",
                                            "icon-128.png",     "icon-256.png"};
// The built sw.js holds this text where the site's digest belongs. Once it is filled in, a change
// in a covered file changes the bytes of sw.js too, which is how a browser notices that a service
// worker has a new version.
constexpr const char* VersionPlaceholder = "__MARZIPLEX_SITE_VERSION__";

// The magazines directly in the folder: folders and archives, in byte order, links left alone.
std::vector<MagazineSource> FindMagazines(const std::string& folder) {
  // A folder that can't be opened, or one without a single magazine, ends the run with InputError
  // before an output place is opened. Sorting the names first makes the result independent of the
  // order in which the file system lists them.
  platform::WriteFolder collection;
  std::string error;
  if (!platform::WriteFolder::OpenNamed(folder, false, collection, error)) throw InputError(error);
  std::vector<std::string> names = collection.Names();
  std::sort(names.begin(), names.end());
  std::vector<MagazineSource> magazines;
  for (const std::string& name : names) {
    struct stat info {};
    if (name.starts_with(".") || !collection.Inspect(name, info)) continue;
    const fs::path path = collection.PathOf(name);
    if (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && IsMagazineArchive(path))) {
      magazines.push_back({name, path, ""});
    }
  }
  if (magazines.empty()) {
    throw InputError(folder + ": no magazines (folders or archives of issues) to publish");
  }
  // The site names are worked out for the whole list in one call, and siteNames[i] belongs to
  // magazines[i], so the list must not be reordered or shortened in between.
  std::vector<std::string> fileNames;
  for (const MagazineSource& magazine : magazines) fileNames.push_back(magazine.FileName);
  std::vector<std::string> siteNames = MagazineNames(fileNames);
  for (size_t i = 0; i < magazines.size(); ++i) magazines[i].Name = siteNames[i];
  return magazines;
}

// hardware_concurrency may return 0 when the number of cores is unknown, hence the floor of 1. A
// negative option counts like 0.
int JobsOf(int option) {
  if (option > 0) return option;
  return std::max(1, int(std::thread::hardware_concurrency()));
}

// One run of the publication. It keeps references to the options and the site, so both must
// outlive it, and its members gather results across the steps of Publish, so an object is good for
// one call.
class CollectionPublisher {
 public:
  CollectionPublisher(const CollectionOptions& options, const SiteInfo& site)
      : options_(options), site_(site), reader_(FindReader(options.Reader)) {}

  int Publish() {
    std::vector<MagazineSource> magazines = FindMagazines(options_.Folder);
    output_ = OpenOutputPlace(options_.Output);
    // Checked here so that a refusal comes before the long work, and again just before the swap,
    // since the output place may have changed while the workers ran.
    RequireReplaceable(output_);
    platform::WriteFolder previous;
    std::string ignored;  // nothing to keep when there is no earlier site
    // Without an earlier site, or when it can't be opened, previous stays as constructed and the
    // run goes on; it is an aid to keeping unchanged files, not a requirement.
    if (output_.Parent.Inspect(output_.Name, info_)) {
      (void)output_.Parent.OpenBelow(output_.Name, false, previous, ignored);
    }
    StagedSite staged(output_.Parent, output_.Name);
    SiteWriter writer(staged.Folder(), previous);
    bool allPublished = Unpack(magazines);
    std::vector<MagazineResult> results = PublishMagazines(magazines, staged.Folder(), previous);
    // Collect stands left of the && on purpose: the other way round, one archive that failed to
    // unpack would skip it, and no result would reach published_.
    allPublished = Collect(results, staged.Folder()) && allPublished;
    // Thrown before PutInPlace, so a run in which nothing succeeded does not replace the site that
    // is already there.
    if (published_.empty()) throw InputError(options_.Folder + ": no magazine could be published");
    // Fixes the order of the shelf, the sitemap and the search documents by site name, which can
    // differ from the order of the file names.
    std::sort(
        published_.begin(), published_.end(),
        [](const MagazineResult& a, const MagazineResult& b) { return a.Page.Name < b.Page.Name; });
    SharedFiles(writer, staged.Folder());
    RequireReplaceable(output_);
    staged.PutInPlace(output_.Name);
    std::printf("%s: %zu %s, %d files written, %d kept\n",
                Printable(output_.Shown.string()).c_str(), published_.size(),
                published_.size() == 1 ? "magazine" : "magazines", written_ + writer.Written(),
                kept_ + writer.Kept());
    return allPublished ? 0 : 1;
  }

 private:
  // Archives are unpacked here, before the workers start, so that the scratch folders are
  // this process's to remove.
  bool Unpack(std::vector<MagazineSource>& magazines) {
    bool all = true;
    for (MagazineSource& magazine : magazines) {
      try {
        magazine.Folder = MagazineFolderOf(magazine.Folder);
      } catch (const InputError& error) {
        LeaveOut(magazine.FileName, error.what());
        // When MagazineFolderOf throws, Folder still holds the source's path. Clearing it marks
        // the entry for the erase below; erasing inside the loop would upset the iteration.
        magazine.Folder.clear();
        all = false;
      }
    }
    std::erase_if(magazines, [](const MagazineSource& m) { return m.Folder.empty(); });
    return all;
  }

  void LeaveOut(const std::string& fileName, const std::string& why) {
    std::fprintf(stderr, "mrz site: left out %s: %s\n", Printable(fileName).c_str(),
                 Printable(ShownNames(why)).c_str());
  }

  std::vector<MagazineResult> PublishMagazines(const std::vector<MagazineSource>& magazines,
                                               const platform::WriteFolder& staged,
                                               const platform::WriteFolder& previous) {
    std::vector<std::string> bytes =
        RunForked(magazines.size(), JobsOf(options_.Jobs), [&](size_t i) {
          // Runs in the child, where changes to this object's members would be lost to the parent.
          // The returned string is the way back, and the writer is made per job for the same
          // reason.
          SiteWriter writer(staged, previous);
          return Serialised(PublishMagazine(magazines[i], site_, writer));
        });
    std::vector<MagazineResult> results(magazines.size());
    for (size_t i = 0; i < magazines.size(); ++i) {
      // A worker that died leaves an empty string. Deserialise may have filled some fields before
      // it gave up, so the result is reset rather than kept half read.
      if (!Deserialise(bytes[i], results[i])) {
        results[i] = MagazineResult{};
        results[i].Error = "the worker ended without a result";
      }
      // Set here for failed results as well, because Collect needs the name to find what the
      // worker had staged. sources_ grows in step, so sources_[i] is the file name behind
      // results[i].
      results[i].Page.Name = magazines[i].Name;
      sources_.push_back(magazines[i].FileName);
    }
    return results;
  }

  // A magazine that failed is left out whole: what its worker had staged goes.
  bool Collect(std::vector<MagazineResult>& results, const platform::WriteFolder& staged) {
    bool all = true;
    for (size_t i = 0; i < results.size(); ++i) {
      MagazineResult& result = results[i];
      written_ += result.Written;
      kept_ += result.Kept;
      if (result.Error.empty()) {
        published_.push_back(std::move(result));
        continue;
      }
      all = false;
      LeaveOut(sources_[i], result.Error);
      std::string error;
      // A magazine has files in two places, NAME/ and reader/NAME, and both must go, or the site
      // would keep pieces of a magazine that the shelf doesn't list.
      platform::WriteFolder readerFolder;
      (void)staged.RemoveTree(result.Page.Name, error);
      if (staged.OpenBelow("reader", false, readerFolder, error)) {
        (void)readerFolder.RemoveTree(result.Page.Name, error);
      }
    }
    return all;
  }

  std::vector<uint8_t> WebFile(const std::string& name) {
    return ReadInputFile(reader_ / name, IssueSizeLimit, "the web reader");
  }

  void CopyWebFiles(SiteWriter& writer) {
    for (const std::string& name : ReaderFiles) writer.Put("reader/" + name, WebFile(name));
    for (const std::string& name : SiteFiles) {
      if (name != "sw.js") writer.Put(name, WebFile(name));  // sw.js goes last, with the digest
    }
  }

  void SharedFiles(SiteWriter& writer, const platform::WriteFolder& staged) {
    CopyWebFiles(writer);
    std::vector<MagazinePageData> pages;
    std::vector<std::string> listed = {"", "search.html"};
    std::vector<SearchDocument> documents;
    for (const MagazineResult& result : published_) {
      pages.push_back(result.Page);
      listed.insert(listed.end(), result.Pages.begin(), result.Pages.end());
      documents.insert(documents.end(), result.Documents.begin(), result.Documents.end());
    }
    writer.Put("index.html", ShelfPage(site_, pages));
    writer.Put("search.html", SearchPage(site_));
    writer.Put("manifest.webmanifest", WebManifest(site_));
    writer.Put("sitemap.xml", Sitemap(site_, listed));
    // Everything put so far is covered by the digest. The three kinds of files written below
    // depend on it, so a new shared page belongs above this line.
    const std::string digest = SiteDigest(staged.Path());
    SearchFiles(writer, documents, digest);
    writer.Put("collection.json", CollectionJson(site_, digest, pages));
    std::string worker = ReadInputText(reader_ / "sw.js", IssueSizeLimit, "the web reader");
    // The search resumes behind the inserted digest, so replaced text isn't scanned again, and the
    // loop handles several occurrences.
    for (size_t at = worker.find(VersionPlaceholder); at != std::string::npos;
         at = worker.find(VersionPlaceholder, at + digest.size())) {
      worker.replace(at, std::string(VersionPlaceholder).size(), digest);
    }
    writer.Put("sw.js", worker);
  }

  // The documents in the site's order: magazines by name, issues by number, articles by
  // number, as the workers list them.
  static void SearchFiles(SiteWriter& writer, const std::vector<SearchDocument>& documents,
                          const std::string& digest) {
    for (const SiteFile& file : BuildSearchIndex(documents, digest)) {
      writer.Put(file.Path, file.Bytes);
    }
  }

  // SHA-256 over every file's path and bytes in path order; sw.js and collection.json carry
  // it, and the search's files are made from the text editions it covers.
  static std::string SiteDigest(const fs::path& root) {
    // Directory iteration has no fixed order, so the paths are collected and sorted before
    // hashing; otherwise equal sites could get different digests.
    std::vector<std::string> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::string path = entry.path().lexically_relative(root).string();
      if (path == "sw.js" || path == "collection.json" || path.starts_with("search/")) continue;
      paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    Sha256 digest;
    for (const std::string& path : paths) {
      std::vector<uint8_t> bytes = ReadInputFile(root / path, IssueSizeLimit, "a staged file");
      // The zero bytes and the size mark where a path ends and how long its content is. Without
      // them, a file "a" holding "bc" and a file "ab" holding "c" would both feed "abc" to the
      // hash.
      const std::string head = path + '\0' + std::to_string(bytes.size()) + '\0';
      digest.Add(std::span(reinterpret_cast<const uint8_t*>(head.data()), head.size()));
      digest.Add(bytes);
    }
    return digest.Hex();
  }

  const CollectionOptions& options_;
  const SiteInfo& site_;
  const fs::path reader_;
  OutputPlace output_;
  struct stat info_ {};
  std::vector<std::string> sources_;
  std::vector<MagazineResult> published_;
  int written_ = 0;
  int kept_ = 0;
};

}  // namespace

// Mistakes in the address are reported here and returned as UsageError, while other refusals leave
// as InputError for the caller to report. An empty title falls back to the default one.
int PublishCollection(const CollectionOptions& options) {
  if (options.Url.empty()) {
    std::fprintf(stderr, "mrz site: --collection needs --url, the address the site is served at\n");
    return UsageError;
  }
  std::optional<std::string> url = SiteUrl(options.Url);
  if (!url) {
    std::fprintf(stderr, "mrz site: --url %s: not an absolute http or https address\n",
                 Printable(options.Url).c_str());
    return UsageError;
  }
  if (options.Output.empty()) throw InputError("no output folder");
  SiteInfo site{*url, options.Title.empty() ? "Marziplex collection" : options.Title};
  return CollectionPublisher(options, site).Publish();
}

}  // namespace mrz
