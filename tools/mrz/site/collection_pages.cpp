// The collection site's own pages and files: the shelf, the search page, the manifest, the
// sitemap and collection.json, and the head and end every page shares.
#include <algorithm>

#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/export/export_formats.h"
#include "tools/mrz/site/collection_pages.h"

namespace mrz {
namespace {

// Changes ASCII letters only, so the bytes of a UTF-8 title stay whole.
std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return text;
}

// The dates are a range only when both ends are known and differ: 1994 and 1996 give "12 issues ·
// 1994–1996", a single issue of 1994 gives "1 issue · 1994". With no dates the count stands alone.
std::string Facts(const MagazinePageData& magazine) {
  const size_t count = magazine.Issues.size();
  std::string facts = std::to_string(count) + (count == 1 ? " issue" : " issues");
  std::string dates = magazine.First;
  if (!magazine.Last.empty() && magazine.Last != magazine.First) {
    dates += (dates.empty() ? "" : "\u2013") + magazine.Last;
  }
  if (!dates.empty()) facts += " \u00b7 " + dates;
  return facts;
}

std::string ShelfItem(const MagazinePageData& magazine) {
  const std::string name = EscapeXml(magazine.Name);
  // The data attributes hold the lower-cased title and the raw dates, the values behind the filter
  // and sort choices in ShelfControls, so that they need not be picked out of the visible text.
  std::string item = "<li class=\"magazine\" data-name=\"" + EscapeXml(Lowered(magazine.Title)) +
                     "\" data-first=\"" + EscapeXml(magazine.First) + "\" data-last=\"" +
                     EscapeXml(magazine.Last) + "\">\n<a href=\"" + name + "/\">";
  // Width zero means there is no cover.png to point to. The size in the tag lets the browser keep
  // the space while the image loads lazily, and alt is empty because the title stands in the same
  // link.
  if (magazine.CoverWidth > 0) {
    item += "<img src=\"" + name + "/cover.png\" alt=\"\" width=\"" +
            std::to_string(magazine.CoverWidth) + "\" height=\"" +
            std::to_string(magazine.CoverHeight) + "\" loading=\"lazy\">";
  }
  item += "<h2>" + EscapeXml(magazine.Title) + "</h2></a>\n<p class=\"facts\">" +
          EscapeXml(Facts(magazine)) + "</p>\n</li>\n";
  return item;
}

constexpr const char* ShelfControls = R"(<div id="shelf-controls">
<label for="shelf-filter">Filter by name</label><input id="shelf-filter" type="search">
<label for="shelf-sort">Sort by</label><select id="shelf-sort">
<option value="name">Name, A to Z</option>
<option value="name-desc">Name, Z to A</option>
<option value="date">Oldest first</option>
<option value="date-desc">Newest first</option>
</select>
</div>
)";

std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Leaves the head element open, so that each page can add its scripts before closing it. The
// canonical link joins the site's address and the path directly and relies on the address ending
// in a slash. Root leads from the page back to the site's top folder and is empty for pages that
// lie there; it goes in unescaped, so it must be plain path text.
std::string PageStart(const SiteInfo& site, const PageHead& head) {
  return "<!DOCTYPE html>\n<html lang=\"" + EscapeXml(head.Language) +
         "\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         EscapeXml(head.Title) + "</title>\n<meta name=\"description\" content=\"" +
         EscapeXml(head.Description) + "\">\n<link rel=\"canonical\" href=\"" +
         EscapeXml(site.Url + head.Path) + "\">\n<link rel=\"manifest\" href=\"" + head.Root +
         "manifest.webmanifest\">\n<link rel=\"stylesheet\" href=\"" + head.Root + "site.css\">\n";
}

std::string PageEnd(const std::string& root) {
  // The worker script lies in the site's top folder because a worker by default controls only
  // pages at or below its own folder. Browsers without service workers skip the call. The string
  // also closes the body and the document that the page opened.
  return "<script>if (\"serviceWorker\" in navigator) navigator.serviceWorker.register(\"" + root +
         "\" + \"sw.js\");</script>\n</body>\n</html>\n";
}

// The action is relative, so the form belongs on pages in the top folder. Without scripts it still
// submits as a plain request to search.html with the words in q. The results section starts
// hidden.
std::string SearchForm() {
  return "<form id=\"search\" role=\"search\" action=\"search.html\">\n"
         "<label for=\"search-words\">Search the collection</label>"
         "<input id=\"search-words\" name=\"q\" type=\"search\">\n"
         "<button type=\"submit\">Search</button>\n</form>\n"
         "<section id=\"search-results\" aria-live=\"polite\" hidden></section>\n";
}

std::string ShelfPage(const SiteInfo& site, const std::vector<MagazinePageData>& magazines) {
  // The empty path makes the site's address itself the canonical link of the shelf, and the empty
  // root fits because the page lies in the top folder.
  PageHead head{"en", site.Title,
                site.Title + ": " + Plural(magazines.size(), "magazine", "magazines") +
                    " to read in the browser, with every article as text and a search.",
                "", ""};
  std::string page = PageStart(site, head) +
                     "<script src=\"shelf.js\" defer></script>\n"
                     "<script src=\"search.js\" defer></script>\n</head>\n<body>\n<header>\n<h1>" +
                     EscapeXml(site.Title) + "</h1>\n</header>\n<main>\n" + SearchForm() +
                     ShelfControls + "<ul id=\"shelf\">\n";
  // Items stand in the order of the vector; nothing is sorted here.
  for (const MagazinePageData& magazine : magazines) page += ShelfItem(magazine);
  return page + "</ul>\n</main>\n" + PageEnd("");
}

std::string SearchPage(const SiteInfo& site) {
  PageHead head{"en", "Search \u2013 " + site.Title, "Search every article of " + site.Title + ".",
                "search.html", ""};
  return PageStart(site, head) +
         "<script src=\"search.js\" defer></script>\n</head>\n<body>\n<header>\n<h1>Search "
         "\u2013 " +
         EscapeXml(site.Title) + "</h1>\n<p><a href=\"./\">The shelf</a></p>\n</header>\n<main>\n" +
         SearchForm() + "</main>\n" + PageEnd("");
}

std::string WebManifest(const SiteInfo& site) {
  // The length is counted in bytes: a title of 12 bytes is its own short name, one of 13 gets the
  // fixed name. Accented letters take more than one byte in UTF-8 and so reach the limit sooner.
  std::string shortName = site.Title.size() <= 12 ? site.Title : "Marziplex";
  return "{\n  \"name\": " + JsonQuoted(site.Title) +
         ",\n  \"short_name\": " + JsonQuoted(shortName) +
         ",\n  \"start_url\": \".\",\n  \"scope\": \".\",\n  \"display\": \"standalone\",\n"
         "  \"background_color\": \"#000000\",\n  \"theme_color\": \"#000000\",\n"
         "  \"icons\": [\n"
         "    {\"src\": \"icon-128.png\", \"type\": \"image/png\", \"sizes\": \"128x128\"},\n"
         "    {\"src\": \"icon-256.png\", \"type\": \"image/png\", \"sizes\": \"256x256\"}\n"
         "  ]\n}\n";
}

std::string Sitemap(const SiteInfo& site, const std::vector<std::string>& pages) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  for (const std::string& page : pages) {
    // Pages come as Put in the magazine publisher lists them, a folder with its closing slash, and
    // are made absolute here as the sitemap format demands. An empty entry would stand for the
    // site's address itself.
    xml += "<url><loc>" + EscapeXml(site.Url + page) + "</loc></url>\n";
  }
  return xml + "</urlset>\n";
}

std::string CollectionJson(const SiteInfo& site, const std::string& digest,
                           const std::vector<MagazinePageData>& magazines) {
  std::string json = "{\"digest\": " + JsonQuoted(digest) +
                     ", \"title\": " + JsonQuoted(site.Title) + ", \"magazines\": [";
  for (size_t i = 0; i < magazines.size(); ++i) {
    const MagazinePageData& magazine = magazines[i];
    // The separator comes before each entry, so no comma follows the last one, which JSON would
    // not allow. Without magazines the array holds just a line break. The issues field is the
    // number of issues, not a list of them.
    json += std::string(i == 0 ? "\n  " : ",\n  ") + "{\"name\": " + JsonQuoted(magazine.Name) +
            ", \"title\": " + JsonQuoted(magazine.Title) +
            ", \"issues\": " + std::to_string(magazine.Issues.size()) +
            ", \"first\": " + JsonQuoted(magazine.First) +
            ", \"last\": " + JsonQuoted(magazine.Last) + "}";
  }
  return json + "\n]}\n";
}

}  // namespace mrz
