#include "tools/mrz/site/search_index.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "tools/mrz/common/codepage.h"
#include "tools/mrz/common/safe_text.h"

namespace mrz {
namespace {

constexpr size_t DocsPerFile = 50;
// A shard is closed before a prefix would take it past this many bytes of JSON; a prefix is
// never split, so one whose terms alone are larger makes a larger shard of its own.
constexpr size_t DefaultShardBytes = 100'000;
// The fields in MiniSearch's numbering: "title" is 0, "text" is 1.
constexpr size_t FieldCount = 2;

// ---- The terms ----------------------------------------------------------------------------

// Letters and numbers by their Unicode category, as the page's /[^\p{L}\p{N}]+/u splits.
bool IsTermCharacter(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return (U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// The root locale's full lower case, which is what JavaScript's toLowerCase gives: one
// character may become two (U+0130 becomes i and a combining dot), and a capital sigma at a
// word's end becomes the final sigma.
const UCaseMap* RootCaseMap() {
  static const UCaseMap* const caseMap = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* opened = ucasemap_open("", 0, &status);
    return U_SUCCESS(status) ? opened : nullptr;
  }();
  return caseMap;
}

std::string LowerCased(const std::string& term) {
  if (std::all_of(term.begin(), term.end(), [](char c) { return uint8_t(c) < 0x80; })) {
    std::string lower = term;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return lower;
  }
  const UCaseMap* caseMap = RootCaseMap();
  if (caseMap == nullptr) return term;
  std::string lower(term.size() * 2, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucasemap_utf8ToLower(caseMap, lower.data(), int32_t(lower.size()), term.data(),
                                          int32_t(term.size()), &status);
    if (U_SUCCESS(status)) return lower.substr(0, size_t(length));
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
    lower.assign(size_t(length), '\0');
  }
  return term;
}

// A term's first two characters (its one character when it has only one): the shards are
// keyed by them, and the page finds a word's shard by the same rule.
std::string PrefixOf(const std::string& term) {
  size_t at = 0;
  for (int characters = 0; characters < 2 && at < term.size(); ++characters) {
    size_t from = at;
    if (!NextUtf8(term, at)) at = from + 1;
  }
  return term.substr(0, at);
}

// ---- The terms of every document ----------------------------------------------------------

struct Posting {
  uint32_t Document = 0;
  uint32_t Count = 0;
};

// Where one term occurs: per field, the documents in their order and how often.
using FieldPostings = std::array<std::vector<Posting>, FieldCount>;

struct Collected {
  std::unordered_map<std::string, FieldPostings> Terms;
  // Per document and field, its number of distinct terms, as MiniSearch counts a field.
  std::vector<std::array<uint32_t, FieldCount>> FieldLengths;
  // The running mean MiniSearch keeps as documents are added, step for step, so that the
  // shards carry the very numbers an index built in the page would.
  std::array<double, FieldCount> AverageFieldLength{};
};

void AddField(Collected& collected, uint32_t document, size_t field, std::string_view text) {
  std::vector<std::string> terms = SearchTerms(text);
  for (const std::string& term : terms) {
    std::vector<Posting>& postings = collected.Terms[term][field];
    if (postings.empty() || postings.back().Document != document) {
      postings.push_back({document, 1});
    } else {
      ++postings.back().Count;
    }
  }
  std::sort(terms.begin(), terms.end());
  auto distinct = uint32_t(std::unique(terms.begin(), terms.end()) - terms.begin());
  collected.FieldLengths[document][field] = distinct;
  double& average = collected.AverageFieldLength[field];
  average = (average * double(document) + double(distinct)) / double(document + 1);
}

Collected CollectTerms(const std::vector<SearchDocument>& documents) {
  Collected collected;
  collected.FieldLengths.resize(documents.size());
  for (size_t i = 0; i < documents.size(); ++i) {
    AddField(collected, uint32_t(i), 0, documents[i].Title);
    AddField(collected, uint32_t(i), 1, documents[i].Text);
  }
  return collected;
}

// ---- Shards -------------------------------------------------------------------------------

using TermEntry = std::pair<const std::string, FieldPostings>;

// The terms of one prefix, a run of the terms in byte order.
struct PrefixGroup {
  std::string Prefix;
  size_t First = 0;
  size_t End = 0;
};

struct Shard {
  size_t FirstGroup = 0;
  size_t EndGroup = 0;
};

std::vector<const TermEntry*> SortedTerms(const Collected& collected) {
  std::vector<const TermEntry*> terms;
  terms.reserve(collected.Terms.size());
  for (const TermEntry& entry : collected.Terms) terms.push_back(&entry);
  std::sort(terms.begin(), terms.end(),
            [](const TermEntry* a, const TermEntry* b) { return a->first < b->first; });
  return terms;
}

std::vector<PrefixGroup> GroupByPrefix(const std::vector<const TermEntry*>& terms) {
  std::vector<PrefixGroup> groups;
  for (size_t i = 0; i < terms.size(); ++i) {
    std::string prefix = PrefixOf(terms[i]->first);
    if (groups.empty() || groups.back().Prefix != prefix) groups.push_back({prefix, i, i});
    groups.back().End = i + 1;
  }
  return groups;
}

size_t Digits(uint64_t value) {
  size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// Sizes the shards as they are filled. A document's short id is its place among the shard's
// documents, known only when the shard is closed: its width is taken as that of the number of
// documents the shard holds with the group added.
class ShardSizer {
 public:
  explicit ShardSizer(const Collected& collected)
      : collected_(collected),
        member_(collected.FieldLengths.size(), 0),
        counted_(collected.FieldLengths.size(), 0) {}

  // The bytes GROUP adds to the shard numbered SHARD (from 1): its terms, and the entries of
  // the documents the shard does not hold yet.
  size_t Cost(const std::vector<const TermEntry*>& terms, const PrefixGroup& group,
              uint32_t shard) {
    ++estimate_;
    size_t bytes = 0;
    size_t postings = 0;
    size_t newDocuments = 0;
    for (size_t t = group.First; t < group.End; ++t) {
      bytes += terms[t]->first.size() + 8;  // ["term",{}],
      for (const std::vector<Posting>& field : terms[t]->second) {
        if (!field.empty()) bytes += 6;  // "0":{},
        postings += field.size();
        for (const Posting& posting : field) {
          bytes += Digits(posting.Count) + 4;  // "":3,
          if (member_[posting.Document] == shard || counted_[posting.Document] == estimate_) {
            continue;
          }
          counted_[posting.Document] = estimate_;
          ++newDocuments;
          const std::array<uint32_t, FieldCount>& lengths =
              collected_.FieldLengths[posting.Document];
          // "":12, and "":[3,45],
          bytes += Digits(posting.Document) + Digits(lengths[0]) + Digits(lengths[1]) + 11;
        }
      }
    }
    size_t held = shard == shard_ ? documents_ : 0;
    size_t width = Digits(held + newDocuments);
    return bytes + (postings + 2 * newDocuments) * width;
  }

  void Add(const std::vector<const TermEntry*>& terms, const PrefixGroup& group, uint32_t shard) {
    if (shard != shard_) documents_ = 0;
    shard_ = shard;
    for (size_t t = group.First; t < group.End; ++t) {
      for (const std::vector<Posting>& field : terms[t]->second) {
        for (const Posting& posting : field) {
          if (member_[posting.Document] != shard) ++documents_;
          member_[posting.Document] = shard;
        }
      }
    }
  }

 private:
  const Collected& collected_;
  std::vector<uint32_t> member_;   // the shard a document was last added to
  std::vector<uint64_t> counted_;  // the estimate that last counted a document's entries
  uint64_t estimate_ = 0;
  uint32_t shard_ = 0;
  size_t documents_ = 0;  // in the shard being filled
};

// What a shard holds besides its terms: the fixed fields and the field averages.
constexpr size_t ShardOverhead = 300;

std::vector<Shard> FillShards(const Collected& collected,
                              const std::vector<const TermEntry*>& terms,
                              const std::vector<PrefixGroup>& groups, size_t shardBytes) {
  std::vector<Shard> shards;
  ShardSizer sizer(collected);
  size_t bytes = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    auto shard = uint32_t(shards.size());
    size_t cost = shards.empty() ? 0 : sizer.Cost(terms, groups[g], shard);
    if (shards.empty() || bytes + cost > shardBytes) {
      shards.push_back({g, g});
      shard = uint32_t(shards.size());
      cost = sizer.Cost(terms, groups[g], shard);
      bytes = ShardOverhead;
    }
    sizer.Add(terms, groups[g], shard);
    bytes += cost;
    shards.back().EndGroup = g + 1;
  }
  return shards;
}

// ---- JSON ---------------------------------------------------------------------------------

void AppendNumber(std::string& json, uint64_t value) {
  std::array<char, 24> digits{};
  auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  (void)error;
  json.append(digits.data(), end);
}

// The shortest digits that read back as the same double, as JSON.stringify writes a number
// (the averages are far from where it would switch to an exponent).
void AppendDouble(std::string& json, double value) {
  std::array<char, 400> digits{};
  auto [end, error] =
      std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
  (void)error;
  json.append(digits.data(), end);
}

void AppendKey(std::string& json, uint64_t key) {
  json += '"';
  AppendNumber(json, key);
  json += "\":";
}

std::string FileName(const char* kind, size_t number) {
  std::array<char, 48> name{};
  std::snprintf(name.data(), name.size(), "%s-%03zu.json", kind, number);
  return name.data();
}

// The documents a shard's terms occur in, by global number: MiniSearch numbers the documents
// it holds from 0 in the order they were added, which here is the collection's order.
std::vector<uint32_t> ShardDocuments(const std::vector<const TermEntry*>& terms, size_t first,
                                     size_t end) {
  std::vector<uint32_t> documents;
  for (size_t t = first; t < end; ++t) {
    for (const std::vector<Posting>& postings : terms[t]->second) {
      for (const Posting& posting : postings) documents.push_back(posting.Document);
    }
  }
  std::sort(documents.begin(), documents.end());
  documents.erase(std::unique(documents.begin(), documents.end()), documents.end());
  return documents;
}

void AppendDocuments(std::string& json, const Collected& collected,
                     const std::vector<uint32_t>& documents) {
  json += "\"nextId\":";
  AppendNumber(json, documents.size());
  json += ",\"documentIds\":{";
  for (size_t shortId = 0; shortId < documents.size(); ++shortId) {
    if (shortId > 0) json += ',';
    AppendKey(json, shortId);
    AppendNumber(json, documents[shortId]);
  }
  json += "},\"fieldIds\":{\"title\":0,\"text\":1},\"fieldLength\":{";
  for (size_t shortId = 0; shortId < documents.size(); ++shortId) {
    const std::array<uint32_t, FieldCount>& lengths = collected.FieldLengths[documents[shortId]];
    if (shortId > 0) json += ',';
    AppendKey(json, shortId);
    json += '[';
    AppendNumber(json, lengths[0]);
    json += ',';
    AppendNumber(json, lengths[1]);
    json += ']';
  }
  json += "},\"averageFieldLength\":[";
  AppendDouble(json, collected.AverageFieldLength[0]);
  json += ',';
  AppendDouble(json, collected.AverageFieldLength[1]);
  json += "],\"storedFields\":{},\"dirtCount\":0,";
}

void AppendTerm(std::string& json, const TermEntry& term, const std::vector<uint32_t>& shortIds) {
  json += '[';
  json += JsonQuoted(term.first);
  json += ",{";
  bool firstField = true;
  for (size_t field = 0; field < FieldCount; ++field) {
    const std::vector<Posting>& postings = term.second[field];
    if (postings.empty()) continue;
    if (!firstField) json += ',';
    firstField = false;
    AppendKey(json, field);
    json += '{';
    for (size_t i = 0; i < postings.size(); ++i) {
      if (i > 0) json += ',';
      AppendKey(json, shortIds[postings[i].Document]);
      AppendNumber(json, postings[i].Count);
    }
    json += '}';
  }
  json += "}]";
}

// One shard as MiniSearch's toJSON writes an index, key for key: the whole collection's
// document count and field averages, so that scores from different shards compare, and only
// the documents its terms occur in.
std::string ShardJson(const Collected& collected, const std::vector<const TermEntry*>& terms,
                      size_t first, size_t end, std::vector<uint32_t>& shortIds) {
  std::vector<uint32_t> documents = ShardDocuments(terms, first, end);
  for (size_t shortId = 0; shortId < documents.size(); ++shortId) {
    shortIds[documents[shortId]] = uint32_t(shortId);
  }
  std::string json = "{\"documentCount\":";
  AppendNumber(json, collected.FieldLengths.size());
  json += ',';
  AppendDocuments(json, collected, documents);
  json += "\"index\":[";
  for (size_t t = first; t < end; ++t) {
    if (t > first) json += ',';
    AppendTerm(json, *terms[t], shortIds);
  }
  json += "],\"serializationVersion\":2}";
  return json;
}

std::string DocumentJson(const SearchDocument& document) {
  std::string json = "{\"magazine\":";
  json.append(JsonQuoted(document.Magazine)).append(",\"issue\":");
  json.append(JsonQuoted(document.Issue)).append(",\"article\":");
  json.append(JsonQuoted(document.Article)).append(",\"page\":");
  json.append(JsonQuoted(document.Page)).append(",\"text\":");
  json.append(JsonQuoted(document.TextFile));
  if (!document.Reader.empty()) json.append(",\"reader\":").append(JsonQuoted(document.Reader));
  return json + "}";
}

std::vector<SiteFile> DocsFiles(const std::vector<SearchDocument>& documents) {
  std::vector<SiteFile> files;
  for (size_t first = 0; first < documents.size(); first += DocsPerFile) {
    size_t end = std::min(documents.size(), first + DocsPerFile);
    std::string json = "[";
    for (size_t i = first; i < end; ++i) {
      json += i == first ? "\n" : ",\n";
      json += DocumentJson(documents[i]);
    }
    json += "\n]\n";
    files.push_back({std::string("search/").append(FileName("docs", files.size())), json});
  }
  return files;
}

std::string IndexJson(size_t documentCount, const std::string& digest,
                      const std::vector<PrefixGroup>& groups, const std::vector<Shard>& shards,
                      size_t docsFiles) {
  std::string json = "{\"version\":1,\"digest\":";
  json.append(JsonQuoted(digest)).append(",\"documents\":");
  AppendNumber(json, documentCount);
  json += ",\"fields\":[\"title\",\"text\"],\"shards\":{";
  for (size_t s = 0; s < shards.size(); ++s) {
    for (size_t g = shards[s].FirstGroup; g < shards[s].EndGroup; ++g) {
      if (g > 0) json += ',';
      json.append(JsonQuoted(groups[g].Prefix)).append(":\"").append(FileName("shard", s)) += '"';
    }
  }
  json += "},\"docs\":[";
  for (size_t d = 0; d < docsFiles; ++d) {
    json.append(d > 0 ? ",\"" : "\"").append(FileName("docs", d)) += '"';
  }
  json += "],\"docsPerFile\":";
  AppendNumber(json, DocsPerFile);
  return json + "}\n";
}

}  // namespace

std::vector<std::string> SearchTerms(std::string_view utf8) {
  std::vector<std::string> terms;
  std::string term;
  auto endTerm = [&] {
    if (!term.empty()) terms.push_back(LowerCased(term));
    term.clear();
  };
  size_t at = 0;
  while (at < utf8.size()) {
    size_t from = at;
    std::optional<char32_t> character = NextUtf8(utf8, at);
    if (!character) at = from + 1;  // a byte that is not UTF-8 is no letter
    if (character && IsTermCharacter(*character)) {
      term.append(utf8.substr(from, at - from));
    } else {
      endTerm();
    }
  }
  endTerm();
  return terms;
}

std::vector<SiteFile> BuildSearchIndex(const std::vector<SearchDocument>& documents,
                                       const std::string& digest) {
  return BuildSearchIndex(documents, digest, DefaultShardBytes);
}

std::vector<SiteFile> BuildSearchIndex(const std::vector<SearchDocument>& documents,
                                       const std::string& digest, size_t shardBytes) {
  Collected collected = CollectTerms(documents);
  std::vector<const TermEntry*> terms = SortedTerms(collected);
  std::vector<PrefixGroup> groups = GroupByPrefix(terms);
  std::vector<Shard> shards = FillShards(collected, terms, groups, shardBytes);
  std::vector<SiteFile> docs = DocsFiles(documents);

  std::vector<SiteFile> files;
  files.push_back(
      {"search/index.json", IndexJson(documents.size(), digest, groups, shards, docs.size())});
  std::vector<uint32_t> shortIds(documents.size(), 0);
  for (size_t s = 0; s < shards.size(); ++s) {
    size_t first = groups[shards[s].FirstGroup].First;
    size_t end = groups[shards[s].EndGroup - 1].End;
    files.push_back({std::string("search/").append(FileName("shard", s)),
                     ShardJson(collected, terms, first, end, shortIds)});
  }
  for (SiteFile& file : docs) files.push_back(std::move(file));
  return files;
}

}  // namespace mrz
