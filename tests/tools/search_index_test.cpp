// The collection's search index: the terms the page's search would make of a text, and the
// files laid out as the page looks for them: every prefix in the shard index.json names, shards
// of about 100 KB, documents 50 a file. That MiniSearch reads the shards as an index it built
// itself is search_index_check's part, under node.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/mrz/site/search_index.h"

namespace {

using Terms = std::vector<std::string>;

TEST(SearchTerms, SplitAtAllButLettersAndNumbersAndLowerCaseAsJavaScriptDoes) {
  struct Case {
    const char* Text;
    Terms Expected;
  };
  const Case cases[] = {
      {"", {}},
      {" -- ... ", {}},
      {"Hello, World!", {"hello", "world"}},
      {"Jean-Luc's 2nd DOS 6.22", {"jean", "luc", "s", "2nd", "dos", "6", "22"}},
      {"a_b a\tb\nc", {"a", "b", "a", "b", "c"}},
      {"Ærøskøbing STRAẞE Straße", {"ærøskøbing", "straße", "straße"}},
      {"ÀÉÎÕÜ Ÿ", {"àéîõü", "ÿ"}},
      {"Łódź ŽIŽKOV Œuvre", {"łódź", "žižkov", "œuvre"}},
      // One capital becomes two characters: I with a dot is i and a combining dot.
      {"İSTANBUL", {"i\xCC\x87stanbul"}},
      {"IĞDIR ışık", {"iğdir", "ışık"}},
      // A capital sigma at a word's end is the final sigma; alone or inside a word it is not.
      {"ΟΔΟΣ Σ ΜΟΣΧΑ ΑΣ1", {"οδος", "σ", "μοσχα", "ας1"}},
      {"ПРИВЕТ, мир! Ёлка", {"привет", "мир", "ёлка"}},
      // Fractions, superscripts and roman numerals are numbers; ª and º are letters; µ too.
      {"½ ²³ Ⅻ ª º µ", {"½", "²³", "ⅻ", "ª", "º", "µ"}},
      // Box drawing, blocks, symbols and the no-break space are no part of a word.
      {"║left║ ╔═╗ ░▒▓█ a·b x°y £5 a\u00A0b", {"left", "a", "b", "x", "y", "5", "a", "b"}},
      // A combining accent is a mark, not a letter: the page's split cuts there too.
      {"cafe\u0301 noe\u0308l", {"cafe", "noe", "l"}},
      // A byte that is not UTF-8 separates.
      {"ab\xFF"
       "cd\xC3",
       {"ab", "cd"}},
  };
  for (const Case& c : cases) EXPECT_EQ(mrz::SearchTerms(c.Text), c.Expected) << c.Text;
}

// A shard's file, by the name index.json gives it.
const std::string& FileAt(const std::vector<mrz::SiteFile>& files, const std::string& path) {
  static const std::string none;
  for (const mrz::SiteFile& file : files) {
    if (file.Path == path) return file.Bytes;
  }
  return none;
}

std::string Search(const std::string& name) { return std::string("search/").append(name); }

// "PREFIX":"shard-NNN.json" pairs from index.json's "shards".
std::map<std::string, std::string> ShardsOf(const std::string& index) {
  std::map<std::string, std::string> shards;
  size_t from = index.find("\"shards\":{");
  size_t end = index.find('}', from);
  for (size_t at = index.find('"', from + 10); at < end; at = index.find('"', at + 1)) {
    size_t close = index.find('"', at + 1);
    size_t value = index.find('"', close + 1);
    size_t valueEnd = index.find('"', value + 1);
    shards[index.substr(at + 1, close - at - 1)] = index.substr(value + 1, valueEnd - value - 1);
    at = valueEnd;
  }
  return shards;
}

std::string PrefixOf(const std::string& term) {
  size_t at = 0;
  for (int characters = 0; characters < 2 && at < term.size(); ++characters) {
    ++at;
    while (at < term.size() && (uint8_t(term[at]) & 0xC0) == 0x80) ++at;
  }
  return term.substr(0, at);
}

// A collection of 1,201 articles of fifty words each from a made-up vocabulary of some 2,000
// words over a few hundred prefixes (some of them Greek and accented), so that the index
// fills several shards.
std::vector<mrz::SearchDocument> ManyDocuments() {
  const char* letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "k", "l", "m", "n",
                           "o", "p", "r", "s", "t", "u", "v", "w", "z", "é", "ö", "ω", "λ"};
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
  std::vector<std::string> vocabulary(2000);
  for (std::string& word : vocabulary) {
    for (uint32_t length = 3 + next() % 5; word.size() < length;) word += letters[next() % 26];
  }
  std::vector<mrz::SearchDocument> documents(1201);
  for (size_t d = 0; d < documents.size(); ++d) {
    std::string text;
    for (int w = 0; w < 50; ++w) text.append(vocabulary[next() % 2000]) += w % 10 == 9 ? '\n' : ' ';
    documents[d].Title = std::string("Article ").append(std::to_string(d));
    documents[d].Text = text;
    documents[d].Page = std::string("m/ISSUE001/").append(std::to_string(d)) + ".html";
    if (d % 2 == 0) documents[d].Reader = std::string("reader/?article=").append(std::to_string(d));
  }
  return documents;
}

TEST(SearchIndex, MapsEveryPrefixToTheShardHoldingItsTerms) {
  std::vector<mrz::SearchDocument> documents = ManyDocuments();
  std::vector<mrz::SiteFile> files = mrz::BuildSearchIndex(documents, "feed");
  std::map<std::string, std::string> shards = ShardsOf(FileAt(files, "search/index.json"));
  std::set<std::string> prefixes;
  for (const mrz::SearchDocument& document : documents) {
    for (const std::string* field : {&document.Title, &document.Text}) {
      for (const std::string& term : mrz::SearchTerms(*field)) {
        std::string prefix = PrefixOf(term);
        prefixes.insert(prefix);
        ASSERT_TRUE(shards.count(prefix)) << prefix;
        EXPECT_NE(
            FileAt(files, Search(shards[prefix])).find(std::string("[\"").append(term) + "\",{"),
            std::string::npos)
            << term << " in " << shards[prefix];
      }
    }
  }
  EXPECT_EQ(shards.size(), prefixes.size());
  std::vector<mrz::SiteFile> again = mrz::BuildSearchIndex(documents, "feed");
  ASSERT_EQ(again.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {  // the same bytes again
    EXPECT_EQ(again[i].Path, files[i].Path);
    EXPECT_TRUE(again[i].Bytes == files[i].Bytes) << files[i].Path;
  }
}

TEST(SearchIndex, FillsShardsInPrefixOrderToAbout100KB) {
  std::vector<mrz::SiteFile> files = mrz::BuildSearchIndex(ManyDocuments(), "feed");
  std::map<std::string, std::string> shards = ShardsOf(FileAt(files, "search/index.json"));
  std::vector<std::string> order;  // the shard of each prefix, in prefix order
  for (const auto& [prefix, shard] : shards) order.push_back(shard);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  std::set<std::string> names(order.begin(), order.end());
  ASSERT_GE(names.size(), 3u);
  for (const std::string& name : names) {
    size_t size = FileAt(files, Search(name)).size();
    EXPECT_LE(size, 100'000u) << name;
    if (name != *names.rbegin()) {
      EXPECT_GE(size, 90'000u) << name;
    }
  }
}

TEST(SearchIndex, ListsTheDocuments50AFileInTheirOrder) {
  std::vector<mrz::SearchDocument> documents = ManyDocuments();
  documents[3].Magazine = "Quote \" back \\ bell \x07 and \xFF";
  std::vector<mrz::SiteFile> files = mrz::BuildSearchIndex(documents, "feed");
  const size_t perFile = 50;
  const size_t fileCount = (documents.size() + perFile - 1) / perFile;
  const std::string& index = FileAt(files, "search/index.json");
  EXPECT_NE(index.find("\"docs\":[\"docs-000.json\",\"docs-001.json\","), std::string::npos);
  EXPECT_NE(index.find("\"docs-024.json\"],\"docsPerFile\":50}"), std::string::npos) << index;
  ASSERT_EQ(fileCount, 25u);
  for (size_t file = 0; file < fileCount; ++file) {
    char name[32];
    std::snprintf(name, sizeof name, "docs-%03zu.json", file);
    const std::string& docs = FileAt(files, Search(name));
    std::vector<std::string> lines;
    for (size_t at = 0, end = 0; (end = docs.find('\n', at)) != std::string::npos; at = end + 1) {
      if (docs[at] == '{') lines.push_back(docs.substr(at, end - at));
    }
    const size_t entries = std::min(perFile, documents.size() - file * perFile);
    ASSERT_EQ(lines.size(), entries) << name;
    for (size_t entry : {size_t(0), entries - 1}) {
      size_t number = file * perFile + entry;
      std::string page =
          std::string("\"page\":\"m/ISSUE001/").append(std::to_string(number)) + ".html\"";
      EXPECT_NE(lines[entry].find(page), std::string::npos) << lines[entry];
      EXPECT_EQ(lines[entry].find("\"reader\":") != std::string::npos, number % 2 == 0);
    }
  }
  EXPECT_NE(FileAt(files, "search/docs-000.json")
                .find("{\"magazine\":\"Quote \\\" back \\\\ bell \\u0007 and \xEF\xBF\xBD\","),
            std::string::npos);
}

TEST(SearchIndex, NumbersAShardsDocumentsFromZeroAndKeepsTheCollectionsCounts) {
  std::vector<mrz::SearchDocument> documents(2);
  documents[0].Text = "alpha alpha";
  documents[1].Title = "Beta";
  documents[1].Text = "beta gamma";
  std::vector<mrz::SiteFile> files = mrz::BuildSearchIndex(documents, "d", 1);
  EXPECT_EQ(FileAt(files, "search/index.json"),
            "{\"version\":1,\"digest\":\"d\",\"documents\":2,\"fields\":[\"title\",\"text\"],"
            "\"shards\":{\"al\":\"shard-000.json\",\"be\":\"shard-001.json\","
            "\"ga\":\"shard-002.json\"},\"docs\":[\"docs-000.json\"],\"docsPerFile\":50}\n");
  EXPECT_EQ(FileAt(files, "search/shard-001.json"),
            "{\"documentCount\":2,\"nextId\":1,\"documentIds\":{\"0\":1},"
            "\"fieldIds\":{\"title\":0,\"text\":1},\"fieldLength\":{\"0\":[1,2]},"
            "\"averageFieldLength\":[0.5,1.5],\"storedFields\":{},\"dirtCount\":0,"
            "\"index\":[[\"beta\",{\"0\":{\"0\":1},\"1\":{\"0\":1}}]],\"serializationVersion\":2}");
  EXPECT_EQ(mrz::BuildSearchIndex({}, "d").size(), 1u);  // index.json alone
}

}  // namespace
