#pragma once
// Message byte code as translators see it: the visible middle of a message
// (from its first text run to its last) written as UTF-8 with placeholders
// for the codes inside it, and back to byte code. Codes before the first run
// and after the last (the page clear, face and voice that open a message, the
// click wait that closes it) stay as they are and are not shown.
//
// Placeholders: {wait} click wait, {page} new page, {nl} new line (code 06),
// {face:N}, {num:N} (an integer variable in full-width digits), {voice:NAME},
// {code:XX} (a code that does nothing); "{{" is a "{" of the text. Inside the
// text, where the program knows tags, "$n" is a new line and "$C1", "$C@5",
// "$I2", "$%d@5" are tags (a name or item of the lists, a formatted number).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velka::text {

// Where the middle of a message's operands (after its u32 number) lies.
struct MessageSplit {
  size_t begin = 0;  // first byte of the first text run's code
  size_t end = 0;    // one past the last text run
};

// Finds the middle of a message's codes (the operands after the number);
// nullopt when the codes do not decode or hold no text run.
std::optional<MessageSplit> SplitMessage(std::span<const uint8_t> codes);

// The middle's codes as translator text; nullopt when a run has bytes with no
// UTF-8 form.
std::optional<std::string> RenderMiddle(std::span<const uint8_t> middle);

// Translator text back to codes; nullopt with `error` for text with no
// Shift-JIS form, an unknown placeholder or a "$" that starts no tag. Runs
// end after each tag that half-width text follows, since a tag reaches to the
// end of its run, the next "$" or the next double-byte character.
std::optional<std::string> EncodeMiddle(std::string_view text, bool tags, std::string& error);

// Compares the placeholders of a translation with those of its source: the
// codes and new lines in the same order, the tags the same ones in any
// order. "" when they agree, else what differs.
std::string ComparePlaceholders(std::string_view source, std::string_view translation, bool tags);

// Text to CP932; nullopt with `error` naming the first character that has
// no Shift-JIS form.
std::optional<std::string> ToShiftJis(std::string_view utf8, std::string& error);

// The printf conversions of a format ("%s", "%d", ...; "%%" is none), in order.
std::vector<std::string> Conversions(std::string_view format);

}  // namespace velka::text
