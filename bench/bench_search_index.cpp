// The collection's search index for a large collection: 10,000 articles of about 120
// distinct words each, drawn with a Zipf-like spread from a vocabulary of 20,000 words spelt
// with English letter frequencies. Prints what the index weighs (its files, its shards, the
// largest shard) and what a visitor's first one-word search downloads (index.json and the
// word's one shard, raw and as gzip -9 sends it), then times BuildSearchIndex.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tools/mrz/site/search_index.h"

namespace {

constexpr size_t Articles = 10'000;
constexpr size_t DistinctWords = 120;
// Must be at least DistinctWords: MakeCollection draws from this vocabulary until it has that many
// different words, and would never finish with fewer to choose from.
constexpr size_t Vocabulary = 20'000;

std::vector<std::string> MakeVocabulary(std::mt19937& random) {
  // Letter frequencies of English text, in tenths of a percent.
  const std::string letters = "etaoinshrdlcumwfgypbvkjxqz";
  // Paired with the letters by position, e with 127 down to z with 1, so both lists need 26
  // entries. The distribution scales the weights itself; their sum doesn't matter.
  const std::vector<double> weights = {127, 91, 82, 75, 70, 67, 63, 61, 60, 43, 40, 28, 28,
                                       24,  24, 22, 20, 20, 19, 15, 10, 8,  2,  2,  1,  1};
  std::discrete_distribution<size_t> letter(weights.begin(), weights.end());
  std::uniform_int_distribution<size_t> length(2, 10);
  std::set<std::string> words;
  // The set drops repeated spellings, frequent among two-letter words, so the loop counts distinct
  // words and ends with exactly Vocabulary of them.
  while (words.size() < Vocabulary) {
    std::string word;
    // The length is drawn once, in the loop's initialiser; drawing it in the condition would pick
    // a new target after every letter.
    for (size_t n = length(random); word.size() < n;) word += letters[letter(random)];
    words.insert(word);
  }
  std::vector<std::string> vocabulary(words.begin(), words.end());
  std::shuffle(vocabulary.begin(), vocabulary.end(), random);  // ranks unrelated to spelling
  return vocabulary;
}

// The fixed seed makes every call in a run return the same collection, so the sizes main prints
// and the times BuildIndex measures belong to the same documents.
std::vector<mrz::SearchDocument> MakeCollection() {
  std::mt19937 random(1);
  std::vector<std::string> vocabulary = MakeVocabulary(random);
  std::vector<double> zipf(Vocabulary);
  // The word at rank 0 weighs 1, at rank 1 a half, at rank 9 a tenth: the first is drawn ten times
  // as often as the tenth.
  for (size_t rank = 0; rank < Vocabulary; ++rank) zipf[rank] = 1.0 / double(rank + 1);
  std::discrete_distribution<size_t> word(zipf.begin(), zipf.end());
  std::vector<mrz::SearchDocument> documents(Articles);
  for (size_t d = 0; d < Articles; ++d) {
    std::set<size_t> distinct;
    std::string text;
    // Ends on distinct words while n counts all of them, so common words recur and the text runs
    // longer than 120 words.
    for (size_t n = 0; distinct.size() < DistinctWords; ++n) {
      size_t w = word(random);
      distinct.insert(w);
      text.append(vocabulary[w]) += n % 12 == 11 ? ".\n" : " ";
    }
    mrz::SearchDocument& document = documents[d];
    document.Title = vocabulary[word(random)] + " " + vocabulary[word(random)];
    document.Text = text;
    // Fifty articles make a magazine, in five issues of ten: d = 137 gives magazine-2, ISSUE004
    // and article 7.
    std::string name = std::string("magazine-").append(std::to_string(d / 50));
    std::string issue = std::string("ISSUE00").append(std::to_string(d / 10 % 5 + 1));
    document.Magazine = std::string("Magazine ").append(std::to_string(d / 50));
    document.Issue = std::string("Issue ").append(std::to_string(d / 10 % 5 + 1));
    document.Article = document.Title;
    document.Page = name + "/" + issue + "/0" + std::to_string(d % 10) + "-article.html";
    document.TextFile = name + "/" + issue + "/0" + std::to_string(d % 10) + "-article.txt";
    document.Reader = std::string("reader/?magazine=").append(name) +
                      "&issue=1&article=" + std::to_string(d % 10);
  }
  return documents;
}

// Returns the compressed size alone, or 0 if zlib can't set up the stream.
size_t Gzipped(const std::string& bytes) {
  z_stream stream{};
  // 31: a gzip header, as a web server's gzip -9 sends the file.
  if (deflateInit2(&stream, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
  std::vector<unsigned char> in(bytes.begin(), bytes.end());
  // The bound depends on the stream's settings, so it is asked for after deflateInit2. With room
  // for the worst case, the single Z_FINISH call can write everything.
  std::vector<unsigned char> out(deflateBound(&stream, uLong(in.size())) + 32);
  stream.next_in = in.data();
  stream.avail_in = uInt(in.size());
  stream.next_out = out.data();
  stream.avail_out = uInt(out.size());
  deflate(&stream, Z_FINISH);
  size_t size = stream.total_out;
  deflateEnd(&stream);
  return size;
}

void PrintSizes(const std::vector<mrz::SiteFile>& files) {
  size_t total = 0;
  size_t totalGzip = 0;
  // Ordered by size for the median and largest picks below; the pointers refer into files, which
  // must outlive them.
  std::map<size_t, const mrz::SiteFile*> shardsBySize;
  const mrz::SiteFile* index = nullptr;
  for (const mrz::SiteFile& file : files) {
    total += file.Bytes.size();
    totalGzip += Gzipped(file.Bytes);
    if (file.Path == "search/index.json") index = &file;
    if (file.Path.find("/shard-") != std::string::npos) shardsBySize[file.Bytes.size()] = &file;
  }
  if (index == nullptr || shardsBySize.empty()) return;
  std::printf("search index of %zu articles: %zu files, %.1f KB (%.1f KB gzip -9)\n", Articles,
              files.size(), double(total) / 1000, double(totalGzip) / 1000);
  std::printf("index.json: %zu bytes (%zu gzip -9)\n", index->Bytes.size(), Gzipped(index->Bytes));
  std::printf("shards: %zu\n", shardsBySize.size());
  auto show = [&](const char* what, const mrz::SiteFile& shard) {
    size_t raw = index->Bytes.size() + shard.Bytes.size();
    size_t gzip = Gzipped(index->Bytes) + Gzipped(shard.Bytes);
    // Dropping the seven characters of "search/" leaves the name as index.json quotes it. The
    // quotes keep it from matching inside a longer name; each match counts as one prefix.
    std::string name = std::string("\"").append(shard.Path.substr(7)) + "\"";
    size_t prefixes = 0;
    for (size_t at = index->Bytes.find(name); at != std::string::npos;
         at = index->Bytes.find(name, at + 1)) {
      ++prefixes;
    }
    // The 9 steps over "nextId": with its quotes and colon to the number, where strtoul stops at
    // the first non-digit.
    size_t documents =
        std::strtoul(shard.Bytes.c_str() + shard.Bytes.find("\"nextId\":") + 9, nullptr, 10);
    std::printf(
        "%s: %s %.1f KB, %zu prefixes, %zu documents; first one-word search downloads "
        "%.1f KB (%.1f KB gzip -9)\n",
        what, shard.Path.c_str(), double(shard.Bytes.size()) / 1000, prefixes, documents,
        double(raw) / 1000, double(gzip) / 1000);
  };
  // With 5 entries this advances 2, to the middle one; with 4 it takes the upper of the middle
  // two.
  auto middle = shardsBySize.begin();
  std::advance(middle, shardsBySize.size() / 2);
  show("median shard", *middle->second);
  show("largest shard", *shardsBySize.rbegin()->second);
}

void BuildIndex(benchmark::State& state) {
  const std::vector<mrz::SearchDocument> documents = MakeCollection();
  // The collection is made before timing starts, but freeing each result falls inside the loop and
  // is timed.
  for (auto _ : state) {
    std::vector<mrz::SiteFile> files = mrz::BuildSearchIndex(documents, "digest");
    benchmark::DoNotOptimize(files.data());
  }
}

BENCHMARK(BuildIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  PrintSizes(mrz::BuildSearchIndex(MakeCollection(), "digest"));
  std::fflush(stdout);  // before the benchmark's own table
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
