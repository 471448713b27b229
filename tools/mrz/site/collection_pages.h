#pragma once
// The pages of a collection site: the shelf, the search page, the page of each magazine and of
// each issue, and each article's text edition, with what every page carries (a title, a
// description, a canonical link, the service worker); and the site's manifest, sitemap and
// collection.json. Every text from a magazine is escaped here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/mrz/export/export_issue.h"
#include "tools/mrz/issue/magazine_meta.h"
#include "tools/mrz/site/key_paths.h"

namespace mrz {

struct SiteInfo {
  std::string Url;    // ends in "/"
  std::string Title;  // the shelf's
};

struct ShelfIssue {
  int Number = 0;
  std::string Dir;  // "ISSUE001"
  std::string Title;
  std::string Date;
};

// A magazine as its pages and the shelf show it.
struct MagazinePageData {
  std::string Name;  // its folder in the site
  std::string Title;
  std::optional<MagazineMeta> Meta;
  uint32_t CoverWidth = 0;  // 0: no title picture
  uint32_t CoverHeight = 0;
  std::vector<ShelfIssue> Issues;
  std::string First;  // the first and last issue's dates, as the metadata has them
  std::string Last;
};

std::string ShelfPage(const SiteInfo& site, const std::vector<MagazinePageData>& magazines);
std::string SearchPage(const SiteInfo& site);
std::string WebManifest(const SiteInfo& site);
// pages: paths relative to the site, "" the shelf, "NAME/" a magazine's page.
std::string Sitemap(const SiteInfo& site, const std::vector<std::string>& pages);
std::string CollectionJson(const SiteInfo& site, const std::string& digest,
                           const std::vector<MagazinePageData>& magazines);

std::string MagazinePage(const SiteInfo& site, const MagazinePageData& magazine);
std::string IssuePage(const SiteInfo& site, const MagazinePageData& magazine,
                      const ExportedIssue& issue, int number, const KeyPaths& paths);
// The article's text edition; reachable: the reader can open it, so the page links there.
std::string ArticlePage(const SiteInfo& site, const MagazinePageData& magazine,
                        const ExportedIssue& issue, int number, const ExportArticle& article,
                        bool reachable);
// Its plain text, one paragraph a line.
std::string ArticleText(const ExportArticle& article);
// Its title as the pages show it: "Article N" for one without.
std::string ArticleTitle(const ExportArticle& article);

// The shared pieces of the pages.
struct PageHead {
  std::string Language;
  std::string Title;
  std::string Description;
  std::string Path;  // relative to the site, as in the sitemap
  std::string Root;  // the way back to the site: "", "../", "../../"
};
std::string PageStart(const SiteInfo& site, const PageHead& head);
std::string PageEnd(const std::string& root);
std::string SearchForm();

}  // namespace mrz
