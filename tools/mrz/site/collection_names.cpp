#include "tools/mrz/site/collection_names.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

namespace mrz {
namespace {

constexpr std::array<std::string_view, 10> ArchiveExtensions = {
    ".zip", ".tar", ".gz", ".tgz", ".bz2", ".xz", ".zst", ".7z", ".lha", ".lzh"};

std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

bool Plain(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

// "Zine.tar.gz" loses both extensions; a name that is nothing but an extension keeps it.
std::string WithoutArchiveExtensions(std::string name) {
  for (bool dropped = true; dropped;) {
    dropped = false;
    const std::string lowered = Lowered(name);
    for (std::string_view extension : ArchiveExtensions) {
      if (lowered.size() > extension.size() && lowered.ends_with(extension)) {
        name.resize(name.size() - extension.size());
        dropped = true;
        break;
      }
    }
  }
  return name;
}

std::string MagazineNameOf(const std::string& fileName) {
  std::string name;
  for (char c : Lowered(WithoutArchiveExtensions(fileName))) {
    if (Plain(c)) {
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
