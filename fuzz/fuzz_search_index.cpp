// Arbitrary bytes as the articles of a collection through the site's search index: the texts
// come from damaged issues read in any code page, and from metadata anyone wrote, so they may
// be anything. Every term must be non-empty UTF-8, and every file of the index strict JSON,
// whatever the documents held.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "json_check.h"
#include "tools/mrz/site/search_index.h"

namespace {

// Fields end at a zero byte: title, text and the names around them in turn.
std::vector<mrz::SearchDocument> Documents(std::string_view bytes) {
  std::vector<mrz::SearchDocument> documents;
  size_t field = 0;
  for (size_t at = 0; at <= bytes.size(); ++field) {
    size_t end = std::min(bytes.find('\0', at), bytes.size());
    std::string text(bytes.substr(at, end - at));
    at = end + 1;
    if (field % 4 == 0) documents.emplace_back();
    mrz::SearchDocument& document = documents.back();
    switch (field % 4) {
      case 0:
        document.Title = text;
        break;
      case 1:
        document.Text = text;
        break;
      case 2:
        document.Magazine = text;
        break;
      default:
        document.Reader = text;
        break;
    }
  }
  return documents;
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_search_index: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t(64) << 10)) return 0;
  std::string_view bytes(
      reinterpret_cast<const char*>(data),
      size);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer's bytes
  size_t where = 0;
  for (const std::string& term : mrz::SearchTerms(bytes)) {
    if (term.empty()) Fail("an empty term");
    if (!fuzz_support::IsUtf8(term, where)) Fail("a term that is not UTF-8");
  }
  // Shards of a few hundred bytes, so that the prefixes spread over many of them.
  for (const mrz::SiteFile& file : mrz::BuildSearchIndex(Documents(bytes), "digest", 300)) {
    std::string error;
    if (!fuzz_support::IsJson(file.Bytes, error)) Fail(file.Path + ": " + error);
  }
  return 0;
}
