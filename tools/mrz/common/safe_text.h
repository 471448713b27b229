#pragma once
// Text that came from outside (a file's name, bytes of an issue) made safe for where it is
// written: a JSON string, an XML document, a terminal. File names are bytes, not UTF-8, and may
// hold control codes; none of them may break the format or move a terminal's cursor.
#include <string>
#include <string_view>

namespace mrz {

// The text with every byte that does not belong to a well-formed UTF-8 sequence replaced by
// U+FFFD, so that what follows can be written as UTF-8.
std::string ValidUtf8(std::string_view text);

// A JSON string, quotes included: valid UTF-8, control codes as \u00XX.
std::string JsonQuoted(std::string_view text);

// The text for a terminal: control codes (C0 but line feed and tab, DEL and C1, escape among
// them) and bytes that are not UTF-8 shown as \xNN, so that a name in a message cannot clear a
// line or colour the screen.
std::string Printable(std::string_view text);

// The text as XML 1.0 character data may hold it: not UTF-8 and the code points XML forbids
// (control codes but tab and line ends, U+FFFE, U+FFFF) become U+FFFD. Markup is not escaped.
std::string XmlCharacters(std::string_view text);

}  // namespace mrz
