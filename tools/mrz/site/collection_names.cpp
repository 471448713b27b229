/*
 * Makes the names and the address that a collection site's links are built from. File names lose
 * their archive ending, are reduced to lower-case letters, digits and single dashes, and are then
 * made unique in the order given. SiteUrl checks an address and completes it with a closing slash,
 * so that paths can simply be appended.
 */
#include "tools/mrz/site/collection_names.h"

#include <algorithm>
#include <set>

#include "platform/archive_source.h"

namespace mrz {
namespace {

// ASCII letters only, whatever the locale; the bytes of other characters pass unchanged and later
// count as separators in MagazineNameOf.
std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

bool Plain(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

// "Zine.tar.gz" loses its archive's ending, as the reader knows them; a name that is nothing
// but an ending keeps it.
std::string WithoutArchiveExtensions(std::string name) {
  name.resize(name.size() - platform::ArchiveEnding(name).size());
  return name;
}

std::string MagazineNameOf(const std::string& fileName) {
  std::string name;
  for (char c : Lowered(WithoutArchiveExtensions(fileName))) {
    if (Plain(c)) {
      // A dash is added only after a letter or digit, so none leads and none doubles: "Hello,
      // World 2!" becomes "hello-world-2-" and loses its last dash below.
      name += c;
    } else if (!name.empty() && name.back() != '-') {
      name += '-';
    }
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  return name.empty() ? "magazine" : name;
}

std::vector<std::string> MagazineNames(const std::vector<std::string>& fileNames) {
  std::set<std::string> taken = {"reader", "search", "index"};
  std::vector<std::string> names;
  for (const std::string& fileName : fileNames) {
    const std::string base = MagazineNameOf(fileName);
    std::string name = base;
    // Numbered names are checked as well: "Zine", "zine" and "zine-2" become "zine", "zine-2" and
    // "zine-2-2".
    for (int n = 2; taken.count(name) != 0; ++n) name = base + "-" + std::to_string(n);
    taken.insert(name);
    names.push_back(name);
  }
  return names;
}

std::optional<std::string> SiteUrl(const std::string& url) {
  const std::string lowered = Lowered(url);
  size_t schemeEnd = 0;
  if (lowered.starts_with("http://")) schemeEnd = 7;
  if (lowered.starts_with("https://")) schemeEnd = 8;
  if (schemeEnd == 0) return std::nullopt;
  const size_t hostEnd = std::min(url.find_first_of("/?#", schemeEnd), url.size());
  if (hostEnd == schemeEnd || url.find_first_of("?#") != std::string::npos) return std::nullopt;
  bool printable = std::all_of(url.begin(), url.end(), [](char c) {
    return c > ' ' && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\';
  });
  if (!printable) return std::nullopt;
  return url.ends_with("/") ? url : url + "/";
}

}  // namespace mrz
