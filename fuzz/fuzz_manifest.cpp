// Arbitrary bytes as the sources of `mrz pack`: a manifest and two article texts, separated by
// lines "%%a.txt" and "%%b.txt". Each article text is read on its own as well. The pack may
// refuse any of them (InputError, with a message naming the file); a crash, a sanitizer report
// or another exception is a finding, and so is an accepted manifest whose issue the toolkit's
// own reader does not read back whole, or finds anything to warn about when the manifest wrote
// no raw entry kinds (which the pack writes unchecked on purpose).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_pc.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/issue/article_text.h"
#include "tools/mrz/issue/issue_reader.h"
#include "tools/mrz/issue/issue_writer.h"
#include "tools/mrz/issue/manifest.h"

namespace {

namespace fs = std::filesystem;
using fuzz_support::Require;

const fs::path& Sources() {
  static const fs::path folder = fuzz_support::Folder() / "sources";
  fs::create_directories(folder);
  return folder;
}

void Write(const char* name, const std::string& text) {
  std::ofstream(Sources() / name, std::ios::binary | std::ios::trunc) << text;
}

// The part of TEXT after the line MARKER up to the next marker line (or the end).
std::string Part(const std::string& text, const std::string& marker) {
  size_t at = text.find(marker);
  if (at == std::string::npos) return {};
  at += marker.size();
  size_t end = text.find("\n%%", at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

void ReadArticleAlone(const std::string& source) {
  try {
    std::vector<uint8_t> text = mrz::ArticleTextFromUtf8(source, "a.txt");
    // Line feeds never reach the text; byte 10 there is the code page's own character.
    bool inverseCircle = source.find("\xE2\x97\x99") != std::string::npos;  // U+25D9
    Require(inverseCircle || std::find(text.begin(), text.end(), uint8_t(10)) == text.end());
    Require(text.empty() || text.back() == 13);  // every paragraph ends with a carriage return
  } catch (const mrz::InputError& error) {
    Require(std::string(error.what()).find("a.txt") != std::string::npos);
  }
}

void Pack(const std::string& manifest) {
  mrz::PackedManifest packed;
  try {
    packed = mrz::ReadManifest(Sources() / "issue.toml", Sources() / "ISSUE001.MRZ");
  } catch (const mrz::InputError& error) {
    Require(error.what()[0] != '\0');
    return;
  }
  std::vector<uint8_t> file = mrz::IssueFileBytes(packed.Content, packed.WithinReaderLimits);
  mrz::IssueReport report = mrz::ReadIssue(file);
  Require(report.Loadable && !report.HasErrors());
  Require(report.Menus.size() == packed.Content.Menus.size());
  Require(report.Articles.size() == packed.Content.Articles.size());
  if (manifest.find("kind") == std::string::npos) Require(report.Findings.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t first = text.find("\n%%");
  std::string manifest = text.substr(0, first);
  std::string a = Part(text, "\n%%a.txt\n");
  std::string b = Part(text, "\n%%b.txt\n");
  Write("issue.toml", manifest);
  Write("a.txt", a);
  Write("b.txt", b);
  ReadArticleAlone(a);
  Pack(manifest);
  return 0;
}
