/*
 * Reads a JSON notice as one of three kinds, mail, read or test, and derives from a mail the texts
 * that present its sender. The name helpers work on ICU strings, whose indexes count UTF-16 units,
 * and convert back to UTF-8 at the end. firstName and initials both cut their text with split;
 * initials starts from senderName, so it follows the same fallbacks.
 */
#include "PelloroCore/MacNotice.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <vector>

namespace pelloro {
namespace {

// Spaces, tabs and the other horizontal spaces; line breaks are not trimmed.
bool isHorizontalSpace(UChar32 c) {
    return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

icu::UnicodeString trimmedHorizontally(const std::string& text) {
    auto unicode = icu::UnicodeString::fromUTF8(text);
    int32_t start = 0, end = unicode.length();
    // char32At and moveIndex32 work in whole code points, so a surrogate pair is never cut in
    // half.
    while (start < end && isHorizontalSpace(unicode.char32At(start)))
        start = unicode.moveIndex32(start, 1);
    while (end > start) {
        int32_t before = unicode.moveIndex32(end, -1);
        if (!isHorizontalSpace(unicode.char32At(before)))
            break;
        end = before;
    }
    return icu::UnicodeString(unicode, start, end - start);
}

// Indexes into the text given to split, each end exclusive. They mean nothing for another string,
// so callers must cut from the same one.
struct Piece {
    int32_t start = 0;
    int32_t end = 0;
    int32_t firstCharacterEnd = 0; // end of the piece's first user-perceived character
};

// Splits at user-perceived characters that are exactly one of `separators`, dropping empty pieces,
// and stops after `most` pieces. A separator followed by a combining mark is one character that is
// not a separator, so it does not split: names are split the way a reader sees them.
std::vector<Piece> split(const icu::UnicodeString& text, std::u16string_view separators, size_t most) {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps character boundaries independent of the user's language. The iterator
    // is used only while status reports success.
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status))
        characters->setText(text);
    // Without break rules (no ICU data) every code point stands for a character.
    auto next = [&](int32_t at) {
        if (U_SUCCESS(status)) {
            int32_t end = characters->following(at);
            return end == icu::BreakIterator::DONE ? text.length() : end;
        }
        return text.moveIndex32(at, 1);
    };

    std::vector<Piece> pieces;
    std::optional<Piece> current;
    for (int32_t at = 0; at < text.length() && pieces.size() < most;) {
        int32_t end = next(at);
        // A lone separator is one UTF-16 unit long. A space with a combining mark spans two, fails
        // the length test and becomes part of a piece.
        bool isSeparator = end - at == 1 && separators.find(text.charAt(at)) != std::u16string_view::npos;
        if (isSeparator) {
            if (current)
                pieces.push_back(*current);
            current.reset();
        } else if (current) {
            current->end = end;
        } else {
            // Only the character that opens a piece sets firstCharacterEnd; later ones just move
            // end.
            current = Piece{at, end, end};
        }
        at = end;
    }
    // The last piece has no separator after it and is added here. When the loop stopped at the
    // limit, current was already reset.
    if (current && pieces.size() < most)
        pieces.push_back(*current);
    return pieces;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

MacNotice::Sender decodeSender(const JsonObjectReader& object) {
    return {object.string("name"), object.string("address")};
}

MacNotice::Mail decodeMail(const JsonObjectReader& object) {
    MacNotice::Mail mail;
    mail.id = object.string("id");
    mail.at = object.date("at");
    mail.businessId = object.string("businessId");
    mail.threadId = object.string("threadId");
    mail.title = object.string("title");
    mail.subject = object.string("subject");
    mail.preview = object.string("preview");
    if (auto from = object.optionalObject("from"))
        mail.from = decodeSender(*from);
    mail.icon = object.lenientAddress("icon");
    mail.business = object.optionalString("business");
    mail.url = object.address("url");
    mail.unsubscribe = object.optionalBoolean("unsubscribe").value_or(false);
    mail.badge = object.optionalInteger("badge");
    return mail;
}

} // namespace

std::optional<std::string> MacNotice::Mail::firstName() const {
    auto name = trimmedHorizontally(from ? from->name : std::string());
    // One piece is enough, and only the plain space splits: "Mail Team" gives "Mail", while a
    // no-break space inside the name keeps it whole. A missing sender or blank name leaves no
    // pieces, so there is no first name.
    auto pieces = split(name, u" ", 1);
    if (pieces.empty())
        return std::nullopt;
    return utf8(icu::UnicodeString(name, pieces[0].start, pieces[0].end - pieces[0].start));
}

std::string MacNotice::Mail::senderName() const {
    if (!from)
        return title;
    auto name = trimmedHorizontally(from->name);
    if (!name.isEmpty())
        return utf8(name);
    // A sender with a blank name is shown by address, exactly as received; the title serves only
    // when there is no sender at all.
    return from->address;
}

std::string MacNotice::Mail::initials() const {
    auto name = icu::UnicodeString::fromUTF8(senderName());
    icu::UnicodeString letters;
    // Takes the first character of at most two pieces: "mail_team" gives "MT" and "support" gives
    // "S". Text that is empty or holds only separators gives no letters and ends as "?".
    for (const auto& piece : split(name, u" ._@", 2))
        letters.append(name, piece.start, piece.firstCharacterEnd - piece.start);
    if (letters.isEmpty())
        return "?";
    // The root locale gives the full Unicode mapping (ß becomes SS) whatever the user's language.
    return utf8(letters.toUpper(icu::Locale::getRoot()));
}

bool MacNotice::isFor(const std::optional<std::string>& device) const {
    const auto* notice = test();
    // Only a test that names a device is restricted. For such a test a caller without a device of
    // its own gets false.
    if (!notice || !notice->device)
        return true;
    return device && *device == *notice->device;
}

MacNotice MacNotice::decode(const nlohmann::json& value, const CodingPath& path) {
    JsonObjectReader object(value, path);
    // The kind is read first because it decides which other fields are read. An unknown kind is an
    // error placed at the "kind" field, not a notice to skip.
    auto kind = object.string("kind");
    if (kind == "mail")
        return {decodeMail(object)};
    if (kind == "read")
        return {Read{object.string("threadId"), object.optionalInteger("badge")}};
    if (kind == "test") {
        Test notice;
        notice.title = object.string("title");
        notice.body = object.string("body");
        notice.url = object.lenientAddress("url");
        notice.device = object.optionalString("device");
        return {notice};
    }
    throw DecodeError(DecodeError::Kind::dataCorrupted, object.pathTo("kind"), "unknown kind " + kind);
}

} // namespace pelloro
