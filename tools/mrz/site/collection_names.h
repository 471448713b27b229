#pragma once
// The names a collection site gives its magazines and the address it is served at: a name is a
// folder of the site and a value of the reader's ?magazine=, so it is plain lower-case ASCII.
#include <optional>
#include <string>
#include <vector>

namespace mrz {

// A magazine's name from its folder's or archive's file name: the archive extensions dropped,
// lower-cased, every run of other characters than a-z and 0-9 one "-", trimmed; "magazine"
// when nothing is left.
std::string MagazineNameOf(const std::string& fileName);

// The file name without its archive extensions ("Zine.tar.gz" is "Zine"): the magazine's title
// when its metadata gives none.
std::string WithoutArchiveExtensions(std::string fileName);

// The names of the magazines with these file names, in this order: a name taken before (or by
// the site itself: reader, search, index) gets -2, -3, ...
std::vector<std::string> MagazineNames(const std::vector<std::string>& fileNames);

// The site's address as its links take it: absolute http or https with a host, ending in "/".
// Empty when it is none.
std::optional<std::string> SiteUrl(const std::string& url);

}  // namespace mrz
