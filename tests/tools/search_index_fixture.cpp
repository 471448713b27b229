// Writes what tests/web/search_index_check.mjs holds against MiniSearch under node, into the
// folder it is given:
//   site/search/...   the search index of a small collection, in shards of a few hundred bytes
//                     so that its prefixes spread over many of them;
//   documents.json    the same documents' titles and texts, for an index built in JavaScript;
//   terms.json        [text, terms] for every character any code page gives, alone and beside
//                     letters, with the terms SearchTerms makes of it.
// Usage: search_index_fixture FOLDER
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/file_writer.h"
#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/export/export_codepage.h"
#include "tools/mrz/site/search_index.h"

namespace {

struct Text {
  const char* Title;
  const char* Body;
};

// Varied on purpose: accents, Greek with its final sigma, Cyrillic, Turkish capitals, digits
// and fractions, box drawing and punctuation between words, words repeated, empty fields, and
// near spellings (disk, dusk, desk) whose prefixes differ.
const Text Texts[] = {
    {"Welcome", "Welcome to the disk magazine.\nRead it with the reader, page by page."},
    {"Editorial", "The editor writes: this issue is late, the disk was full."},
    {"Disk Tips", "Format the disk twice. A disk, a desk and a dusk: three words."},
    {"Dusk", "At dusk the BBS goes quiet; the modem sings at 2400 baud."},
    {"Café Culture", "Le café crème, à Paris: déjà vu, naïve façade, Noël et œuvre."},
    {"Straße", "Die Straße ist groß. Größe, Übung, Ärger und Öl."},
    {"ΟΔΟΣ", "ΟΔΟΣ ΣΟΦΟΣ: Η ΟΔΟΣ ΕΙΝΑΙ ΜΑΚΡΙΑ. Σ και σ και ς; ΑΣ1 ΑΣΑ."},
    {"Ελληνικά", "Καλημέρα κόσμε, αλφάβητο ΑΒΓΔ και αριθμοί 12."},
    {"Москва", "ПРИВЕТ, мир! Москва — столица. Ёлка и ёж, Щука."},
    {"İstanbul", "İSTANBUL ve IĞDIR; ışık, Ş ve ş, Ğ ve ğ."},
    {"Numbers", "DOS 6.22 and Windows 3.11; 386DX at 33MHz; ½ and ¼ and ²³ and 0x1F."},
    {"╔═╗ Boxes ╚═╝", "║ left ║ right ║\n░▒▓█ blocks █▓▒░\n┌─┐ corner └─┘"},
    {"Punctuation", "well...really?! (yes) [no] {maybe} \"quoted\" 'single' a/b\\c a_b a-b"},
    {"", "An article without a title, and its text."},
    {"Empty", ""},
    {"", ""},
    {"Repeats", "magazine magazine magazine Magazine MAGAZINE reader reader"},
    {"Magazine", "The magazine's title and the text both say magazine."},
    {"Straight", "Stories straight from the street: strong strings."},
    {"Struct", "A struct, a structure, structured; the strudel."},
    {"Eñe", "Año, niño, señor; ¿qué tal? ¡Olé!"},
    {"Łódź", "Łódź, Kraków, Gdańsk; żółć, źdźbło; Čeština, Škoda, Žižkov."},
    {"Nordic", "Ærøskøbing, Åland, þorn, ðæt, Ísland."},
    {"Mixed", "Hello мир κόσμε 123 world4 4world α1β2"},
    {"Paragraphs", "First paragraph.\n\n\nSecond after blank lines.\nThird."},
    {"Short", "a b c d e f g h i j k l m n o p q r s t u v w x y z"},
    {"Letters", "ab ac ad ae af ag ba bb bc"},
    {"Reader", "Press Enter to read; Escape to go back to the reader's menu."},
    {"Quotes \"here\"", "Backslash \\ and quote \" and tab\tand bell\x07 in the text."},
    {"Modem", "The modems modelled models; mode, model, modem."},
    {"Last", "The last article of the collection, about disks and readers."},
};

mrz::SearchDocument DocumentOf(const Text& text, size_t number) {
  std::string issue = std::string("ISSUE00").append(std::to_string(number % 3 + 1));
  std::string page = std::string("demo/").append(issue).append("/").append(std::to_string(number));
  page += "-article";
  mrz::SearchDocument document;
  document.Title = text.Title;
  document.Text = text.Body;
  document.Magazine = "Demo";
  document.Issue = std::string("Issue ").append(std::to_string(number % 3 + 1));
  document.Article = text.Title;
  document.Page = page + ".html";
  document.TextFile = page + ".txt";
  // Every fifth article cannot be reached from the menus, and has no place in the reader.
  if (number % 5 != 4)
    document.Reader = std::string("reader/?magazine=demo&article=").append(std::to_string(number));
  return document;
}

std::string JsonArray(const std::vector<std::string>& items) {
  std::string json = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) json += ',';
    json += mrz::JsonQuoted(items[i]);
  }
  return json + "]";
}

std::string DocumentsJson(const std::vector<mrz::SearchDocument>& documents) {
  std::string json = "[";
  for (size_t i = 0; i < documents.size(); ++i) {
    json += i > 0 ? ",\n" : "\n";
    json.append("{\"title\":").append(mrz::JsonQuoted(documents[i].Title));
    json.append(",\"text\":").append(mrz::JsonQuoted(documents[i].Text)) += '}';
  }
  return json + "\n]\n";
}

// Every character a code page iconv knows gives, as mrz extract reads the issues' texts.
std::set<std::string> CodePageCharacters() {
  std::set<std::string> characters;
  for (int number = 1; number < 20000; ++number) {
    std::string error;
    std::optional<mrz::CodePage> page = mrz::CodePage::Open(number, error);
    if (!page) continue;
    for (int code = 0; code < 256; ++code) characters.insert(page->Utf8(uint8_t(code)));
  }
  return characters;
}

// Each character alone, between two letters, after a capital sigma that a final sigma would
// follow, and before one: whether it is a letter, and whether it counts as one for the sigma.
std::string TermsJson() {
  std::string json = "[";
  bool first = true;
  for (const std::string& character : CodePageCharacters()) {
    for (const std::string& text :
         {character, std::string("a").append(character) + "b",
          std::string("\xCE\x91\xCE\xA3").append(character), character + "\xCE\xA3"}) {
      json += first ? "\n" : ",\n";
      first = false;
      json.append("[").append(mrz::JsonQuoted(text)).append(",");
      json.append(JsonArray(mrz::SearchTerms(text))) += ']';
    }
  }
  return json + "\n]\n";
}

bool Write(const platform::WriteFolder& folder, const std::string& path, const std::string& bytes) {
  std::string error;
  size_t slash = path.rfind('/');
  platform::WriteFolder below;
  const platform::WriteFolder* target = &folder;
  if (slash != std::string::npos) {
    if (!folder.OpenBelow(path.substr(0, slash), true, below, error)) {
      std::fprintf(stderr, "search_index_fixture: %s\n", error.c_str());
      return false;
    }
    target = &below;
  }
  if (!target->WriteFile(path.substr(slash + 1), bytes, error)) {
    std::fprintf(stderr, "search_index_fixture: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: search_index_fixture FOLDER\n");
    return 2;
  }
  std::string error;
  platform::WriteFolder folder;
  if (!platform::WriteFolder::OpenNamed(argv[1], true, folder, error)) {
    std::fprintf(stderr, "search_index_fixture: %s\n", error.c_str());
    return 1;
  }
  std::vector<mrz::SearchDocument> documents;
  for (const Text& text : Texts) documents.push_back(DocumentOf(text, documents.size()));
  bool written = true;
  for (const mrz::SiteFile& file : mrz::BuildSearchIndex(documents, "0123abcd", 700)) {
    written = Write(folder, std::string("site/").append(file.Path), file.Bytes) && written;
  }
  written = Write(folder, "documents.json", DocumentsJson(documents)) && written;
  written = Write(folder, "terms.json", TermsJson()) && written;
  return written ? 0 : 1;
}
