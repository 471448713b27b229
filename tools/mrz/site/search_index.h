#pragma once
// The collection site's full-text search, built when the site is published: every article's
// terms in shards by their first two characters, each shard a MiniSearch index in that
// library's own serialised form, so that the page loads only the shards a search needs and
// the library answers from them; and the documents' names and places in files of 50.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mrz {

// One article as the search finds it. Paths are relative to the site.
struct SearchDocument {
  std::string Title;  // UTF-8, the article's title
  std::string Text;   // UTF-8, its paragraphs joined with '\n'
  std::string Magazine;
  std::string Issue;
  std::string Article;
  std::string Page;      // "NAME/ISSUE001/03-stem.html"
  std::string TextFile;  // "NAME/ISSUE001/03-stem.txt"
  std::string Reader;    // "reader/?magazine=NAME&issue=1&article=3"; empty when unreachable
};

// A file of the site: its path relative to the site and its bytes.
struct SiteFile {
  std::string Path;
  std::string Bytes;
};

// search/index.json, search/shard-NNN.json and search/docs-NNN.json for the documents, each
// known by its place in the list.
std::vector<SiteFile> BuildSearchIndex(const std::vector<SearchDocument>& documents,
                                       const std::string& digest);
// The same with each shard closed before it passes SHARDBYTES of JSON instead of about 100 KB,
// so that a handful of documents spreads over several shards.
std::vector<SiteFile> BuildSearchIndex(const std::vector<SearchDocument>& documents,
                                       const std::string& digest, size_t shardBytes);

// The terms of a UTF-8 text as the page's search splits it: the runs of letters and numbers,
// lower-cased.
std::vector<std::string> SearchTerms(std::string_view utf8);

}  // namespace mrz
