#pragma once
// One magazine of a collection site, as a worker publishes it: its pages, its text editions,
// its title picture and its files for the reader; and what the site's own pages need of it.
#include <filesystem>
#include <string>
#include <vector>

#include "tools/mrz/site/collection_pages.h"
#include "tools/mrz/site/search_index.h"
#include "tools/mrz/site/site_writer.h"

namespace mrz {

struct MagazineResult {
  std::string Error;  // why the magazine is left out; empty when it was published
  MagazinePageData Page;
  std::vector<std::string> Pages;  // its HTML pages, as the sitemap lists them
  std::vector<SearchDocument> Documents;
  int Written = 0;
  int Kept = 0;
};

// A magazine found in the collection's folder.
struct MagazineSource {
  std::string FileName;          // its folder's or archive's name in the collection's folder
  std::filesystem::path Folder;  // where its files are (an archive already unpacked)
  std::string Name;              // its NAME in the site
};

MagazineResult PublishMagazine(const MagazineSource& source, const SiteInfo& site,
                               SiteWriter& writer);

std::string Serialised(const MagazineResult& result);
// False when the bytes are not a whole result.
bool Deserialise(const std::string& bytes, MagazineResult& result);

}  // namespace mrz
