// Turns the text typed into a notification's reply field into the HTML body of the reply draft.
//
// The service prepares a reply draft (with the quoted message) and the typed text goes above it:
// escaped, one paragraph per line, an empty line as a paragraph holding only a line break.
//
//     draft.html = ReplyHTML::compose("Thanks!\nSee you", draft.html);
//     // "<p>Thanks!</p><p>See you</p>" + draft.html
#pragma once

#include <string>
#include <string_view>

namespace pelloro::ReplyHTML {

// Escapes &, <, > and " (not the apostrophe) and splits lines at line feed, vertical tab, form feed,
// carriage return, next line, line separator and paragraph separator; a carriage return followed by a
// line feed is one line break. A text ending in a line break has a last, empty line. Lines keep their
// spaces. `html` follows the paragraphs unchanged.
std::string compose(std::string_view text, std::string_view html);

// `text` with &, <, > and " escaped as `compose` escapes them; also what a notification body's markup
// needs.
std::string escaped(std::string_view text);

} // namespace pelloro::ReplyHTML
