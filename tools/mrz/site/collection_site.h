#pragma once
// mrz site --collection: every magazine of a folder published as one static site (the shelf,
// the magazines' and issues' pages, the articles' text editions, the search, the reader with
// each magazine and the key paths of its links), staged and swapped in whole, and on a
// republish writing only the files that changed.
#include <string>

namespace mrz {

struct CollectionOptions {
  std::string Folder;
  std::string Output;
  std::string Reader;
  std::string Url;
  std::string Title = "Marziplex collection";
  int Jobs = 0;  // 0: every core
};

// Publishes and prints what it did; returns the exit status: 0, 1 when a magazine was left out
// or the collection refused, 64 for a usage error. Throws InputError for a refusal.
int PublishCollection(const CollectionOptions& options);

}  // namespace mrz
