/*
 * Turns HTML text into tokens (start and end tags, comments, doctypes, runs of text) and hands
 * them to a sink as it meets them. A table of byte classes drives small scanning helpers that jump
 * to the next byte a state cares about, and one loop then decides on that byte. The pending tag,
 * comment or doctype is collected in members that the next one reuses, so a sink that keeps a
 * token has to copy it. The loop sets its next state before it hands over a tag, so a switch_to
 * made during that call holds. The end of the input ends the run.
 */
#include "html/html_tokenizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "base/ascii_text.h"
#include "base/utf8.h"
#include "html/html_character_references.h"
#include "html/html_utf8.h"

namespace tarvilon {

namespace {

// Byte classes: each STOP_ mask names the bytes that end a plain run in some states.
enum : std::uint32_t {
    // Each class is a bit of its own, so one table load and one AND answer whether a byte belongs
    // to any of several classes. Bits 0 to 17 are taken; a new class needs a free bit of the 32.
    STOP_DATA = 1 << 0,               // < & NUL
    STOP_RAWTEXT = 1 << 1,            // < NUL
    STOP_DOUBLE_QUOTED = 1 << 2,      // " & NUL
    STOP_SINGLE_QUOTED = 1 << 3,      // ' & NUL
    STOP_UNQUOTED = 1 << 4,           // white space & > NUL
    STOP_TAG_NAME = 1 << 5,           // white space / > NUL
    STOP_ATTRIBUTE_NAME = 1 << 6,     // white space / > = NUL
    STOP_COMMENT = 1 << 7,            // < - NUL
    STOP_BOGUS_COMMENT = 1 << 8,      // > NUL
    STOP_DOCTYPE_NAME = 1 << 9,       // white space > NUL
    STOP_DOUBLE_QUOTED_ID = 1 << 10,  // " > NUL
    STOP_SINGLE_QUOTED_ID = 1 << 11,  // ' > NUL
    STOP_SCRIPT_ESCAPED = 1 << 12,    // - < NUL
    STOP_PLAINTEXT = 1 << 13,         // NUL
    WHITE_SPACE = 1 << 14,            // tab, LF, FF, CR, space (CR counts: it reads as LF)
    ALPHA = 1 << 15,
    NEEDS_CARE = 1 << 16,  // CR and every byte outside ASCII: no plain copy
    UPPER = 1 << 17,       // A-Z: no plain copy into a name
};

// Builds the table by OR-ing masks into each byte's entry, so one byte can be in many classes: '>'
// ends an unquoted value, a tag name, an attribute name, a bogus comment, a doctype name and both
// kinds of doctype identifier. The order of the steps does not matter, because none of them clears
// a bit.
constexpr std::array<std::uint32_t, 256> make_classes() {
    std::array<std::uint32_t, 256> t{};
    auto add = [&t](const char* chars, std::size_t n, std::uint32_t mask) {
        for (std::size_t i = 0; i < n; ++i) t[static_cast<unsigned char>(chars[i])] |= mask;
    };
    // An array without a terminating NUL, which is why add takes a length. Vertical tab is left
    // out, since HTML does not count it as white space.
    const char ws[] = {'\t', '\n', '\f', '\r', ' '};
    add(ws, 5,
        WHITE_SPACE | STOP_UNQUOTED | STOP_TAG_NAME | STOP_ATTRIBUTE_NAME | STOP_DOCTYPE_NAME);
    // NUL carries all fourteen STOP_ bits, so no scan with a STOP_ mask runs over it. The states
    // need to see it because most of them put U+FFFD in its place, while the data state passes it
    // on as it is. A new STOP_ mask has to be added here as well.
    t[0] |= STOP_DATA | STOP_RAWTEXT | STOP_DOUBLE_QUOTED | STOP_SINGLE_QUOTED | STOP_UNQUOTED |
            STOP_TAG_NAME | STOP_ATTRIBUTE_NAME | STOP_COMMENT | STOP_BOGUS_COMMENT |
            STOP_DOCTYPE_NAME | STOP_DOUBLE_QUOTED_ID | STOP_SINGLE_QUOTED_ID |
            STOP_SCRIPT_ESCAPED | STOP_PLAINTEXT;
    t['<'] |= STOP_DATA | STOP_RAWTEXT | STOP_COMMENT | STOP_SCRIPT_ESCAPED;
    t['&'] |= STOP_DATA | STOP_DOUBLE_QUOTED | STOP_SINGLE_QUOTED | STOP_UNQUOTED;
    t['"'] |= STOP_DOUBLE_QUOTED | STOP_DOUBLE_QUOTED_ID;
    t['\''] |= STOP_SINGLE_QUOTED | STOP_SINGLE_QUOTED_ID;
    t['>'] |= STOP_UNQUOTED | STOP_TAG_NAME | STOP_ATTRIBUTE_NAME | STOP_BOGUS_COMMENT |
              STOP_DOCTYPE_NAME | STOP_DOUBLE_QUOTED_ID | STOP_SINGLE_QUOTED_ID;
    t['/'] |= STOP_TAG_NAME | STOP_ATTRIBUTE_NAME;
    t['='] |= STOP_ATTRIBUTE_NAME;
    t['-'] |= STOP_COMMENT | STOP_SCRIPT_ESCAPED;
    for (std::size_t c = 'a'; c <= 'z'; ++c) t[c] |= ALPHA;
    for (std::size_t c = 'A'; c <= 'Z'; ++c) t[c] |= ALPHA | UPPER;
    // The counter is wider than a byte on purpose: an unsigned char would wrap from 0xFF to 0 and
    // the loop would not end.
    for (std::size_t c = 0; c <= 0xFF; ++c)
        if (needs_input_care(static_cast<unsigned char>(c))) t[c] |= NEEDS_CARE;
    return t;
}

// Computed at compile time and indexed by the byte as an unsigned char. A plain char may be
// signed, and a byte such as 0xE9 would then give a negative index, hence the casts at the
// callers.
constexpr std::array<std::uint32_t, 256> CLASSES = make_classes();

// True when the byte is in at least one of the classes in `mask`, not necessarily in all of them.
inline bool is(unsigned char c, std::uint32_t mask) { return (CLASSES[c] & mask) != 0; }

// The first byte in [p, end) that is in `stop`, or `end` if there is none. Callers therefore
// compare the result with `end` before they read it.
inline const char* scan(const char* p, const char* end, std::uint32_t stop) {
    while (p < end && !is(static_cast<unsigned char>(*p), stop)) ++p;
    return p;
}

// Like scan, but for one fixed byte, and it also returns `end` when the byte is missing. It passes
// over NUL, '&' and CR, so it suits places where those bytes need no treatment of their own.
inline const char* find_byte(const char* p, const char* end, char c) {
    // Often here or one byte on, as between two tags or after a one-letter value: no call then.
    if (p < end && *p == c) return p;
    // The length check comes first, since p[1] may be read only when two bytes are left.
    if (end - p >= 2 && p[1] == c) return p + 1;
    const void* hit = std::memchr(p, c, static_cast<std::size_t>(end - p));
    return hit ? static_cast<const char*>(hit) : end;
}

// The current input character with CR and CR LF read as one LF; `next` is where it ends.
inline unsigned char current(const char* p, const char* end, const char*& next) {
    // Needs p < end. For "\r\nx" it returns LF with `next` at the x, and for "\rx" it returns LF
    // with `next` at the x too, so the caller must go on from `next` and not from p + 1.
    unsigned char c = static_cast<unsigned char>(*p);
    next = p + 1;
    if (c == '\r') {
        c = '\n';
        if (next < end && *next == '\n') ++next;
    }
    return c;
}

// The run up to the next byte of `stop`, and the classes of the bytes in it.
struct Run {
    const char* end;
    // The stop byte itself is not included, so this tells how the run may be copied and nothing
    // about why it ended.
    std::uint32_t seen;
};

// Collecting the classes while looking for the end saves a second pass over the bytes: the caller
// learns at once whether the run can be copied as it stands, needs lower-casing, or has to go
// through append_input_text.
inline Run scan_run(const char* p, const char* end, std::uint32_t stop) {
    std::uint32_t seen = 0;
    for (; p < end; ++p) {
        // The stop test comes before the byte is added to `seen`; the other way round, the CR that
        // ends a name would mark the name as needing care.
        const std::uint32_t c = CLASSES[static_cast<unsigned char>(*p)];
        if (c & stop) break;
        seen |= c;
    }
    return {p, seen};
}

// Where the leading run of ASCII lower-case letters at p ends. Most tag and attribute names are
// nothing else, so they go eight bytes at a time.
inline const char* skip_lower_letters(const char* p, const char* end) {
    // The word loop relies on the first byte in memory being the lowest byte of the word. On other
    // machines the byte loop at the end does all the work, with the same result.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL, high = ones * 0x80;
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            // Seven-bit bytes, so that the sums below carry into no neighbour: the high bit of
            // each sum says whether the byte is at least 'a', and past 'z'.
            const std::uint64_t seven = word & ~high;
            // 0x80 - 'a' is 0x1F: 'a' (0x61) gives 0x80 and sets the high bit, while the byte
            // before it (0x60) gives 0x7F and does not. The largest sum, 0x7F + 0x1F = 0x9E, still
            // fits in its byte.
            const std::uint64_t from_a = seven + ones * (0x80 - 'a');
            // Here 5 is added: 'z' (0x7A) gives 0x7F, and '{' (0x7B) gives 0x80.
            const std::uint64_t past_z = seven + ones * (0x80 - 'z' - 1);
            // A high bit is left for each byte that is below 'a', past 'z' or outside ASCII. The
            // last kind is found through `word` itself, because `seven` has lost that bit.
            const std::uint64_t other = (~from_a | past_z | word) & high;
            // The lowest bit set belongs to the first such byte. For "href=\"ab" that is the '='
            // at index 4: its flag is bit 39, and 39 / 8 gives 4.
            if (other != 0) return p + std::countr_zero(other) / 8;
            p += 8;
        }
    }
    while (p < end && *p >= 'a' && *p <= 'z') ++p;
    return p;
}

// scan_run for a name: its lower-case letters leave no class that anybody asks about.
inline Run scan_name_run(const char* p, const char* end, std::uint32_t stop) {
    // Jumping ahead cannot miss the end of the name, because no STOP_ mask contains a lower-case
    // letter. The one class lost from `seen` is ALPHA.
    return scan_run(skip_lower_letters(p, end), end, stop);
}

// Appends the name characters of `run`, which starts at p, lower-casing ASCII letters; returns
// where they end.
const char* append_name(std::string& out, const char* p, const Run& run) {
    // Remembered because `out` may already hold the start of the same name, from before a NUL.
    const std::size_t from = out.size();
    const auto n = static_cast<std::size_t>(run.end - p);
    // The usual case, one copy. The two tests that follow go from the cheapest treatment to the
    // dearest, so their order decides how much work a name costs.
    if (!(run.seen & (NEEDS_CARE | UPPER))) {
        out.append(p, n);
        return run.end;
    }
    if (!(run.seen & NEEDS_CARE)) {
        // Lower-cased on the way through a small buffer (resize would write every byte twice).
        char lower[64];
        // Goes in steps of at most 64 bytes: a name of 150 bytes is appended as 64, 64 and 22.
        while (p < run.end) {
            const auto k = std::min(static_cast<std::size_t>(run.end - p), sizeof lower);
            for (std::size_t i = 0; i < k; ++i) lower[i] = ascii_lower(p[i]);
            out.append(lower, k);
            p += k;
        }
        return run.end;
    }
    append_input_text(out, std::string_view(p, n));
    // Lower-cased after the conversion and just from where this run begins. ascii_lower changes
    // nothing but A to Z, so the bytes of multi-byte characters stay as they are.
    for (std::size_t i = from; i < out.size(); ++i) out[i] = ascii_lower(out[i]);
    return run.end;
}

// For callers that do not need the run itself; it scans and appends in one step.
const char* append_name(std::string& out, const char* p, const char* end, std::uint32_t stop) {
    return append_name(out, p, scan_name_run(p, end, stop));
}

// A name that can be read where it stands: it ends here (no NUL continues it) and needs
// neither lower-casing nor decoding.
bool is_plain_name(const Run& run, const char* end) {
    // A NUL behind the run means that the name goes on after a U+FFFD, which is not in the input,
    // so such a name has to be built in a string. At the end of the input there is no byte to look
    // at, and `run.end == end` must be tested first.
    return !(run.seen & (NEEDS_CARE | UPPER)) && (run.end == end || *run.end != 0);
}

// Appends the text from p up to the next byte of `stop`; returns where it ends.
const char* append_text(std::string& out, const char* p, const char* end, std::uint32_t stop) {
    // The bytes are appended to what `out` already holds, so a value or comment broken up by
    // references or NULs grows piece by piece over several calls.
    const Run run = scan_run(p, end, stop);
    const auto n = static_cast<std::size_t>(run.end - p);
    // Text with a CR or a byte outside ASCII goes through the conversion; all other text is copied
    // as it stands.
    if (run.seen & NEEDS_CARE)
        append_input_text(out, std::string_view(p, n));
    else if (n > 0)  // none between references, as in a value of nothing but "&"
        out.append(p, n);
    return run.end;
}

// Whether [p, end) holds no reference, NUL, CR or byte outside ASCII: a value as it stands.
bool is_plain_value(const char* p, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL, high = ones * 0x80;
        // Nonzero exactly when some byte of w is zero: 0x00 - 1 borrows and sets the high bit, and
        // ~w keeps it. A borrow can also flag a 0x01 above a zero byte, but then there is a zero
        // byte anyway, so the answer for the whole word holds. XOR with eight copies of a
        // character turns each match into zero, which makes the same test find '&' and CR.
        auto has_zero_byte = [](std::uint64_t w) { return (w - ones) & ~w & high; };
        for (; end - p >= 8; p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if ((word & high) != 0 || has_zero_byte(word) != 0 ||
                has_zero_byte(word ^ (ones * '&')) != 0 || has_zero_byte(word ^ (ones * '\r')) != 0)
                return false;
        }
    }
    // Handles the up to seven bytes left over, or the whole value where the word loop is not
    // compiled in. Both loops must refuse the same bytes.
    for (; p < end; ++p)
        if (*p == '&' || *p == 0 || is(static_cast<unsigned char>(*p), NEEDS_CARE)) return false;
    return true;
}

// `word` must be given in lower case, since only the input is folded. The length is checked first,
// so a keyword cut off by the end of the input does not match and nothing past `end` is read.
bool starts_with_ignoring_case(const char* p, const char* end, std::string_view word) {
    if (static_cast<std::size_t>(end - p) < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (ascii_lower(p[i]) != word[i]) return false;
    return true;
}

// Up to this many attributes, each new name is compared with all the earlier ones, at most 0 + 1 +
// ... + 15 = 120 comparisons for a tag. Beyond it a set takes over.
constexpr std::size_t LINEAR_DUPLICATE_CHECK = 16;

}  // namespace

// The switch for text is copied out of the options because it can change while tokenizing; the
// options themselves are read later for wants_attribute.
HtmlTokenizer::HtmlTokenizer(HtmlTokenSink& sink, Options options)
    : _sink(sink), _options(options), _emit_characters(options.emit_characters) {}

// Replaces the state at once, so it takes effect with the next turn of the loop. Called before
// run, it chooses the state in which the input begins. For RCDATA, RAWTEXT and script data the
// last start tag matters as well: without one, no end tag is accepted as closing the text.
void HtmlTokenizer::switch_to(HtmlTextState state) {
    switch (state) {
        case HtmlTextState::data:
            _state = State::data;
            break;
        case HtmlTextState::rcdata:
            _state = State::rcdata;
            break;
        case HtmlTextState::rawtext:
            _state = State::rawtext;
            break;
        case HtmlTextState::script_data:
            _state = State::script_data;
            break;
        case HtmlTextState::plaintext:
            _state = State::plaintext;
            break;
        case HtmlTextState::cdata_section:
            _state = State::cdata_section;
            break;
    }
}

// Takes raw input and hands it over with its line ends and encoding put right. One stretch of text
// may reach the sink in several calls: "a&amp;b" arrives as "a", "&" and "b".
void HtmlTokenizer::emit_characters(std::string_view raw) {
    if (!_emit_characters || raw.empty()) return;
    // Text that needs no change is passed as a view into the input, without a copy.
    if (is_clean_input_text(raw)) {
        _sink.on_characters(raw);
        return;
    }
    // _scratch is shared with the decoding of character references, so each use clears it first,
    // and a view of it handed to the sink lasts only until the next use.
    _scratch.clear();
    append_input_text(_scratch, raw);
    _sink.on_characters(_scratch);
}

// For text that is already in its final form: fixed strings, decoded references, ASCII letters. It
// makes no conversion, so raw input must go through emit_characters instead.
void HtmlTokenizer::emit_literal(std::string_view text) {
    if (_emit_characters) _sink.on_characters(text);
}

// Inline: once per tag, from the loop.
[[gnu::always_inline]] inline void HtmlTokenizer::start_tag(TagKind kind) {
    const bool end_tag = kind == TagKind::end;
    _tag_is_end = end_tag;
    _self_closing = false;
    // The name may be collected in _tag_name or be a view into the input. Both marks are reset
    // here, because the tag name state uses an empty _tag_name with _tag_name_in_input false to
    // recognise the first run of a name.
    _tag_name.clear();
    _tag_name_in_input = false;
    // Attributes of an end tag are stepped over without being stored, since HtmlEndTag is given a
    // name and nothing else.
    _discard_attributes = end_tag;
    _turned_away = false;
    // The slots in _attributes stay allocated for reuse. Those at or past _attribute_count hold
    // leftovers of earlier tags and must not be read.
    _attribute_count = 0;
    _attribute_dropped = false;
    if (!_attribute_names.empty()) _attribute_names.clear();
}

// Opens a slot for the next attribute. If the last one was dropped, its slot is taken over and the
// count stays: after "a", "b" and a second "a" the count is 3 with the last slot dropped, and a
// following "c" goes into that third slot.
void HtmlTokenizer::start_attribute() {
    if (!_attribute_dropped) {
        // Growing the vector can move its elements, so a reference to an attribute does not
        // survive the start of the next one.
        if (_attribute_count == _attributes.size()) _attributes.emplace_back();
        ++_attribute_count;
    }
    _attribute_dropped = false;
    HtmlAttribute& a = _attributes[_attribute_count - 1];
    // Clearing keeps the memory of the strings, so later tags can often fill them without
    // allocating.
    a.name.clear();
    a.value.clear();
}

// Called once the whole name is known, before its value is read, and decides whether the value is
// worth keeping. Each early return leaves _skip_value true, so the value states then look for the
// end of the value only.
void HtmlTokenizer::finish_attribute_name() {
    // End tags lose their attributes anyway, and a repeated name loses its value.
    _skip_value = true;
    if (_tag_is_end) return;
    const std::size_t index = _attribute_count - 1;
    const std::string& name = _attributes[index].name;
    // Asked before the search for duplicates, so a name nobody wants costs no comparison. Without
    // a wants_attribute function all names are kept.
    if (_options.wants_attribute && !_options.wants_attribute(_tag_name_view, name)) {
        _attribute_dropped = true;  // its slot serves the next attribute
        return;
    }
    if (index < LINEAR_DUPLICATE_CHECK) {
        // The first attribute of a name wins: for a=1 a=2 the second is dropped and the tag
        // reports a=1.
        for (std::size_t i = 0; i < index; ++i)
            if (_attributes[i].name == name) {
                _attribute_dropped = true;
                return;
            }
    } else {
        // Many attributes: a set keeps the check linear in the size of the tag.
        if (_attribute_names.empty())
            for (std::size_t i = 0; i < index; ++i) _attribute_names.insert(_attributes[i].name);
        // insert reports whether the name was new, so one call both checks and records it. The set
        // is filled from the earlier slots when index 16 is first reached; from then on each new
        // name is added here.
        if (!_attribute_names.insert(name).second) {
            _attribute_dropped = true;
            return;
        }
    }
    _skip_value = false;
}

// Keeps a copy of its own, then points the view at that copy, so the name no longer depends on the
// memory the caller passed.
void HtmlTokenizer::set_last_start_tag(std::string_view name) {
    _last_start_tag_storage = name;
    _last_start_tag = _last_start_tag_storage;
}

void HtmlTokenizer::emit_start_tag() {
    // Done for a turned-away tag too: the end tag that closes RCDATA, RAWTEXT or script data is
    // recognised by comparing it with this name, whether or not the sink was given the start tag.
    note_last_start_tag();
    if (_turned_away) return;
    // A dropped attribute can only be in the last slot, since an earlier one would have been
    // overwritten by its successor. So leaving out one slot is enough.
    const std::size_t count = _attribute_count - (_attribute_dropped ? 1 : 0);
    _sink.on_start_tag(HtmlStartTag{
        _tag_name_view, std::span<const HtmlAttribute>(_attributes.data(), count), _self_closing});
}

void HtmlTokenizer::emit_end_tag() {
    if (!_turned_away) _sink.on_end_tag(HtmlEndTag{_tag_name_view});
}

void HtmlTokenizer::emit_comment() { _sink.on_comment(_comment); }

// Clears the text and the flags together. The flags tell a missing part from an empty one, and a
// flag left from the last doctype would bring back its part.
void HtmlTokenizer::start_doctype() {
    _doctype_name.clear();
    _doctype_public.clear();
    _doctype_system.clear();
    _has_doctype_name = _has_public = _has_system = false;
    _force_quirks = false;
}

void HtmlTokenizer::emit_doctype() {
    HtmlDoctype d;
    // Parts that were not written stay unset in the token. With PUBLIC "" the public identifier is
    // there but empty, which is not the same as having none.
    if (_has_doctype_name) d.name = _doctype_name;
    if (_has_public) d.public_id = _doctype_public;
    if (_has_system) d.system_id = _doctype_system;
    d.force_quirks = _force_quirks;
    _sink.on_doctype(d);
}

// In RCDATA, RAWTEXT and script data only the end tag of the element that began the text is
// markup. Inside a title, "</b>" is text and "</title>" is not. With no start tag so far nothing
// matches, not even an empty name.
bool HtmlTokenizer::is_appropriate_end_tag() const {
    return !_last_start_tag.empty() && tag_name() == _last_start_tag;
}

// One loop over one switch, on purpose. The states hand over to each other every few bytes, and
// the read position, the end and the options stay in registers across every hand-over; a
// function per state would pay a call and a reload per transition and spread one machine over
// seventy places. The cases follow the tokenization section of the HTML Standard in its order,
// each `State` named as the standard names its state, in snake case: `tag_name` is the "tag
// name state", `attribute_value_double_quoted` the "attribute value (double-quoted) state",
// `comment_less_than_bang_dash` the "comment less-than sign bang dash state". Where states of
// the standard differ only in which text state they return to, one case serves them and
// `_text_state` tells which: `text_less_than` is the RCDATA and RAWTEXT less-than sign states,
// `text_end_tag_open` and `text_end_tag_name` the RCDATA, RAWTEXT, script data and script data
// escaped end tag open and end tag name states; `script_less_than` is the script data
// less-than sign state. The character reference states are decode_character_reference.
void HtmlTokenizer::run(std::string_view input) {
    // The input is taken as complete: reaching its end means end of file, and every way out of the
    // loop goes through `eof`. Each turn of the loop either moves p forward or changes the state.
    // A state that does not consume the byte it looked at leaves it for the next state to read,
    // which is what the standard calls reconsuming.
    const char* p = input.data();
    const char* const end = p + input.size();
    // In a register; only the sink, handed a tag, may change it.
    bool chars = _emit_characters;
    const char* next = nullptr;
    auto rest = [&](const char* from) {
        return std::string_view(from, static_cast<std::size_t>(end - from));
    };
    // The byte must be ASCII and already normalised, because it reaches the sink without
    // conversion.
    auto emit_char = [&](unsigned char c) {
        const char ch = static_cast<char>(c);
        emit_literal(std::string_view(&ch, 1));
    };
    // The local copy must be refreshed after each tag; otherwise text after the tag would still be
    // scanned under the old setting.
    auto emit_tag_and_reload = [&] {
        emit_tag();
        chars = _emit_characters;
    };
    // Looks the slot up anew on each use, because start_attribute may have moved the vector's
    // storage. Valid only after an attribute was started in this tag.
    auto attribute = [&]() -> HtmlAttribute& { return _attributes[_attribute_count - 1]; };
    // The before attribute name state, also entered at once after the white space that leads
    // to it from a tag name or a quoted value, the usual ways in.
    auto before_attribute_name = [&] {
        while (p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
        // These bytes are not consumed here: the after attribute name state treats '/', '>' and
        // the end of the input in the same way for a tag without a pending name.
        if (p == end || *p == '/' || *p == '>') {
            _state = State::after_attribute_name;
        } else if (*p == '=') {
            if (!_discard_attributes) {
                start_attribute();
                // A '=' where a name should begin is its first character, so "<a =x>" has an
                // attribute named "=x". The attribute is started at once, and the name state then
                // appends to it instead of judging the rest of the name in place.
                attribute().name.push_back('=');
            }
            _state = State::attribute_name;
            ++p;
        } else {
            // Only noted, not started: the name state may find that nobody wants the attribute,
            // and then no slot is used.
            _attribute_unstarted = !_discard_attributes;
            _state = State::attribute_name;
        }
    };
    auto eof = [&]() {
        // The last start tag outlives the input it may point into.
        if (_last_start_tag.data() != _last_start_tag_storage.data())
            set_last_start_tag(_last_start_tag);
        _sink.on_end_of_file();
    };

    for (;;) {
        switch (_state) {
            case State::data: {
                // With text switched off, references and NULs need no stop, as nothing they stand
                // for would be handed over. Only '<' can lead to a token.
                const char* run = chars ? scan(p, end, STOP_DATA) : find_byte(p, end, '<');
                emit_characters(std::string_view(p, static_cast<std::size_t>(run - p)));
                p = run;
                if (p == end) return eof();
                if (*p == '<') {
                    ++p;
                    // A start or end tag, the usual case, begins here, as the tag open and
                    // end tag open states would begin it.
                    if (p < end && is(static_cast<unsigned char>(*p), ALPHA)) {
                        start_tag(TagKind::start);
                        _state = State::tag_name;
                    } else if (end - p >= 2 && *p == '/' &&
                               is(static_cast<unsigned char>(p[1]), ALPHA)) {
                        ++p;
                        start_tag(TagKind::end);
                        _state = State::tag_name;
                    } else {
                        _state = State::tag_open;
                    }
                } else if (*p == '&') {
                    _scratch.clear();
                    // The 1 is the '&' itself and the result counts the bytes used after it: in
                    // "&amp;x" that is 4 for "amp;", so p moves by 5 to the x. The false says that
                    // the reference stands in text and not in an attribute value, where the
                    // standard's rules differ.
                    p += 1 + decode_character_reference(rest(p + 1), false, _scratch);
                    emit_literal(_scratch);
                } else {
                    // The length is given because a string_view built from "\0" alone would be
                    // empty. Data is the text state that lets NUL through; the others replace it.
                    emit_literal(std::string_view("\0", 1));
                    ++p;
                }
                break;
            }
            case State::rcdata: {
                const char* run = chars ? scan(p, end, STOP_DATA) : find_byte(p, end, '<');
                emit_characters(std::string_view(p, static_cast<std::size_t>(run - p)));
                p = run;
                if (p == end) return eof();
                if (*p == '<') {
                    // Records where to return if the '<' turns out not to begin the closing tag.
                    _text_state = State::rcdata;
                    _state = State::text_less_than;
                    ++p;
                } else if (*p == '&') {
                    _scratch.clear();
                    p += 1 + decode_character_reference(rest(p + 1), false, _scratch);
                    emit_literal(_scratch);
                } else {
                    // Only a NUL can be left here, since the scan stops at '<', '&' and NUL.
                    emit_literal(REPLACEMENT_CHARACTER_UTF8);
                    ++p;
                }
                break;
            }
            case State::rawtext:
            case State::script_data: {
                // References are not decoded in these two states, so '&' is ordinary text and the
                // scan does not stop at it.
                const char* run = chars ? scan(p, end, STOP_RAWTEXT) : find_byte(p, end, '<');
                emit_characters(std::string_view(p, static_cast<std::size_t>(run - p)));
                p = run;
                if (p == end) return eof();
                if (*p == '<') {
                    if (_state == State::rawtext) {
                        _text_state = State::rawtext;
                        _state = State::text_less_than;
                    } else {
                        _state = State::script_less_than;
                    }
                } else {
                    emit_literal(REPLACEMENT_CHARACTER_UTF8);
                }
                ++p;
                break;
            }
            case State::plaintext: {
                // Nothing but the end of the input ends this state, so without text to hand over
                // the rest can be skipped in one step.
                if (!chars) {
                    p = end;
                    return eof();
                }
                const char* run = scan(p, end, STOP_PLAINTEXT);
                emit_characters(std::string_view(p, static_cast<std::size_t>(run - p)));
                p = run;
                if (p == end) return eof();
                emit_literal(REPLACEMENT_CHARACTER_UTF8);
                ++p;
                break;
            }
            case State::tag_open: {
                if (p == end) {
                    emit_literal("<");
                    return eof();
                }
                const unsigned char c = static_cast<unsigned char>(*p);
                if (c == '!') {
                    _state = State::markup_declaration_open;
                    ++p;
                } else if (c == '/') {
                    _state = State::end_tag_open;
                    ++p;
                } else if (is(c, ALPHA)) {
                    start_tag(TagKind::start);
                    _state = State::tag_name;
                } else if (c == '?') {
                    // The '?' is not consumed and becomes part of the comment: "<?xml>" gives the
                    // comment "?xml".
                    _comment.clear();
                    _state = State::bogus_comment;
                } else {
                    // The '<' was plain text, as in "a < b". The byte after it is left for the
                    // data state, which may find another '<' there.
                    emit_literal("<");
                    _state = State::data;
                }
                break;
            }
            case State::end_tag_open: {
                if (p == end) {
                    emit_literal("</");
                    return eof();
                }
                const unsigned char c = static_cast<unsigned char>(*p);
                if (is(c, ALPHA)) {
                    start_tag(TagKind::end);
                    _state = State::tag_name;
                } else if (c == '>') {
                    // "</>" gives no token at all, neither a tag nor text.
                    _state = State::data;
                    ++p;
                } else {
                    _comment.clear();
                    _state = State::bogus_comment;
                }
                break;
            }
            case State::tag_name: {
                const Run run = scan_name_run(p, end, STOP_TAG_NAME);
                // Only a name read in a single run can be used in place. For "a", NUL, "b" the
                // first run fails is_plain_name and is appended, and the second finds _tag_name
                // filled, so the name is built as "a", U+FFFD, "b".
                if (!_tag_name_in_input && _tag_name.empty() && is_plain_name(run, end)) {
                    // Read in place: most names are written in lower case.
                    _tag_name_view = std::string_view(p, static_cast<std::size_t>(run.end - p));
                    _tag_name_in_input = true;
                    p = run.end;
                } else {
                    p = append_name(_tag_name, p, run);
                }
                // A tag cut off by the end of the input is dropped without being handed to the
                // sink; the later tag states do the same.
                if (p == end) return eof();
                const unsigned char c = static_cast<unsigned char>(*p++);
                // A NUL does not end the name: the state stays as it is and the next turn reads
                // on.
                if (c != 0) finish_tag_name();
                if (c == '>') {
                    // Set before the tag is emitted. In the other order this line would undo a
                    // switch_to made while the sink handles the tag, and the content of a script
                    // would be read as markup.
                    _state = State::data;
                    emit_tag_and_reload();
                } else if (c == '/') {
                    _state = State::self_closing_start_tag;
                } else if (c == 0) {
                    _tag_name.append(REPLACEMENT_CHARACTER_UTF8);
                } else {
                    before_attribute_name();
                }
                break;
            }
            case State::text_less_than: {
                if (p < end && *p == '/') {
                    // Holds the letters after "</" as they were written, in case they have to be
                    // given back as text.
                    _temporary_buffer.clear();
                    _state = State::text_end_tag_open;
                    ++p;
                } else {
                    emit_literal("<");
                    _state = _text_state;
                }
                break;
            }
            case State::text_end_tag_open: {
                if (p < end && is(static_cast<unsigned char>(*p), ALPHA)) {
                    // Prepares an end tag that may yet turn out to be text. A failed attempt needs
                    // no undoing, because the next tag is begun with the same reset.
                    start_tag(TagKind::end);
                    _state = State::text_end_tag_name;
                } else {
                    emit_literal("</");
                    _state = _text_state;
                }
                break;
            }
            case State::text_end_tag_name: {
                if (p < end) {
                    const unsigned char c = static_cast<unsigned char>(*p);
                    if (is(c, ALPHA)) {
                        _tag_name.push_back(ascii_lower(static_cast<char>(c)));  // never in place
                        // The tag name gets the lower-case letter for the comparison and this
                        // buffer the original, so a rejected "</B" comes out as "</B" and not
                        // "</b".
                        _temporary_buffer.push_back(static_cast<char>(c));
                        ++p;
                        break;
                    }
                    if (is_appropriate_end_tag() && (is(c, WHITE_SPACE) || c == '/' || c == '>')) {
                        finish_tag_name();
                        if (is(c, WHITE_SPACE)) {
                            _state = State::before_attribute_name;
                            ++p;
                            break;
                        }
                        if (c == '/') {
                            _state = State::self_closing_start_tag;
                            ++p;
                            break;
                        }
                        if (c == '>') {
                            _state = State::data;
                            ++p;
                            emit_tag_and_reload();
                            break;
                        }
                    }
                }
                // Reached for another element's end tag, for a byte that cannot follow the name,
                // and at the end of the input. The byte at p is not consumed: the text state reads
                // it again, or sees the end and finishes.
                emit_literal("</");
                emit_literal(_temporary_buffer);
                _state = _text_state;
                break;
            }
            case State::script_less_than: {
                if (p < end && *p == '/') {
                    _temporary_buffer.clear();
                    // An end tag that fails here returns to script data, while one met inside
                    // "<!--" returns to the escaped state, so the two cases store different
                    // values.
                    _text_state = State::script_data;
                    _state = State::text_end_tag_open;
                    ++p;
                } else if (p < end && *p == '!') {
                    // "<!" is text of the script in any case, so it can be handed over before it
                    // is known whether "--" follows.
                    emit_literal("<!");
                    _state = State::script_escape_start;
                    ++p;
                } else {
                    emit_literal("<");
                    _state = State::script_data;
                }
                break;
            }
            case State::script_escape_start:
            case State::script_escape_start_dash: {
                if (p < end && *p == '-') {
                    emit_literal("-");
                    // After "<!--" both dashes count as already seen, so "<!-->" leaves the
                    // escaped text at once through the '>' of the dash dash state.
                    _state = _state == State::script_escape_start ? State::script_escape_start_dash
                                                                  : State::script_escaped_dash_dash;
                    ++p;
                } else {
                    _state = State::script_data;
                }
                break;
            }
            case State::script_escaped:
            case State::script_double_escaped: {
                // The scan must stop at '-' and '<' even with text switched off, since they decide
                // where the escaped text ends. emit_characters then drops the text itself.
                const char* run = scan(p, end, STOP_SCRIPT_ESCAPED);
                emit_characters(std::string_view(p, static_cast<std::size_t>(run - p)));
                p = run;
                if (p == end) return eof();
                const char c = *p++;
                const bool doubled = _state == State::script_double_escaped;
                if (c == '-') {
                    emit_literal("-");
                    _state =
                        doubled ? State::script_double_escaped_dash : State::script_escaped_dash;
                } else if (c == '<') {
                    // In doubly escaped text a '<' cannot begin a tag, so it is text at once. In
                    // singly escaped text it may begin the closing tag and is held back until the
                    // next byte decides.
                    if (doubled) emit_literal("<");
                    _state = doubled ? State::script_double_escaped_less_than
                                     : State::script_escaped_less_than;
                } else {
                    emit_literal(REPLACEMENT_CHARACTER_UTF8);
                }
                break;
            }
            case State::script_escaped_dash:
            case State::script_escaped_dash_dash:
            case State::script_double_escaped_dash:
            case State::script_double_escaped_dash_dash: {
                if (p == end) return eof();
                const bool doubled = _state == State::script_double_escaped_dash ||
                                     _state == State::script_double_escaped_dash_dash;
                const bool dash_dash = _state == State::script_escaped_dash_dash ||
                                       _state == State::script_double_escaped_dash_dash;
                const char c = *p;
                if (c == '-') {
                    emit_literal("-");
                    _state = doubled ? State::script_double_escaped_dash_dash
                                     : State::script_escaped_dash_dash;
                    ++p;
                } else if (c == '<') {
                    if (doubled) emit_literal("<");
                    _state = doubled ? State::script_double_escaped_less_than
                                     : State::script_escaped_less_than;
                    ++p;
                } else if (c == '>' && dash_dash) {
                    // "-->" ends the escaped text in both forms and returns to ordinary script
                    // data. After a single dash a '>' means nothing special.
                    emit_literal(">");
                    _state = State::script_data;
                    ++p;
                } else {
                    _state = doubled ? State::script_double_escaped : State::script_escaped;
                }
                break;
            }
            case State::script_escaped_less_than: {
                if (p < end && *p == '/') {
                    _temporary_buffer.clear();
                    _text_state = State::script_escaped;
                    _state = State::text_end_tag_open;
                    ++p;
                } else if (p < end && is(static_cast<unsigned char>(*p), ALPHA)) {
                    // The letter is not consumed: the next state collects it with the letters that
                    // follow, to see whether the word is "script".
                    _temporary_buffer.clear();
                    emit_literal("<");
                    _state = State::script_double_escape_start;
                } else {
                    emit_literal("<");
                    _state = State::script_escaped;
                }
                break;
            }
            case State::script_double_escape_start:
            case State::script_double_escape_end: {
                // Both directions share this code. They read a word after "<" or "</" and differ
                // in the state they return to and in what the word "script" means.
                const bool starting = _state == State::script_double_escape_start;
                const State inside =
                    starting ? State::script_escaped : State::script_double_escaped;
                if (p == end) {
                    _state = inside;
                    break;
                }
                // This byte is handed over by itself and not as part of a raw run, so CR LF has to
                // be reduced here: "<script" followed by CR LF yields one LF.
                const unsigned char c = current(p, end, next);
                if (is(c, WHITE_SPACE) || c == '/' || c == '>') {
                    const bool script = _temporary_buffer == "script";
                    // Going in, "script" leads to the doubly escaped state and another word back
                    // to the escaped one. Coming out it is the reverse: "script" leads to escaped
                    // and another word stays doubly escaped. Comparing the two flags covers all
                    // four cases.
                    _state =
                        (script == starting) ? State::script_double_escaped : State::script_escaped;
                    emit_char(c);
                    p = next;
                } else if (is(c, ALPHA)) {
                    _temporary_buffer.push_back(ascii_lower(static_cast<char>(c)));
                    emit_char(c);
                    p = next;
                } else {
                    _state = inside;
                }
                break;
            }
            case State::script_double_escaped_less_than: {
                if (p < end && *p == '/') {
                    _temporary_buffer.clear();
                    // The '<' was already handed over when this state was entered, so only the
                    // slash is still owed.
                    emit_literal("/");
                    _state = State::script_double_escape_end;
                    ++p;
                } else {
                    _state = State::script_double_escaped;
                }
                break;
            }
            case State::before_attribute_name: {
                before_attribute_name();
                break;
            }
            case State::attribute_name: {
                const Run run = scan_name_run(p, end, STOP_ATTRIBUTE_NAME);
                if (_discard_attributes) {
                    // An end tag's or a turned-away tag's: only where it ends matters.
                    p = run.end;
                    if (p < end && *p == 0) {
                        // The name goes on after the NUL, so the state is kept and the next turn
                        // skips the rest.
                        ++p;
                        break;
                    }
                    _skip_value = true;
                } else if (_attribute_unstarted && _options.wants_attribute &&
                           is_plain_name(run, end) &&
                           !_options.wants_attribute(
                               _tag_name_view,
                               std::string_view(p, static_cast<std::size_t>(run.end - p)))) {
                    // Classified where it stands: an unwanted name takes no slot and is never
                    // copied.
                    _attribute_unstarted = false;
                    p = run.end;
                    _skip_value = true;
                } else {
                    // True only for the first run of a name. After a NUL the rest is appended to
                    // the slot already open, not to a new one.
                    if (_attribute_unstarted) {
                        _attribute_unstarted = false;
                        start_attribute();
                    }
                    p = append_name(attribute().name, p, run);
                    if (p < end && *p == 0) {
                        attribute().name.append(REPLACEMENT_CHARACTER_UTF8);
                        ++p;
                        break;
                    }
                    // Must come before the look at '=' below, because it sets _skip_value for this
                    // attribute.
                    finish_attribute_name();
                }
                // Both characters are checked before stepping over them. Any other shape, such as
                // a single quote or white space around '=', takes the ordinary states and gives
                // the same result.
                if (_skip_value && end - p >= 2 && p[0] == '=' && p[1] == '"') {
                    // name="value", the usual shape, with nobody reading the value: stepped
                    // over here, as the value states would.
                    p = find_byte(p + 2, end, '"');
                    if (p == end) return eof();
                    if (++p < end && *p == '>') {
                        _state = State::data;
                        ++p;
                        emit_tag_and_reload();
                    } else if (p < end && *p == ' ') {
                        ++p;
                        before_attribute_name();
                    } else {
                        // Also taken at the end of the input, where that state ends the run, and
                        // for a '/' or a name directly after the quote.
                        _state = State::after_attribute_value_quoted;
                    }
                } else if (p < end && *p == '=') {
                    _state = State::before_attribute_value;
                    ++p;
                } else {
                    _state = State::after_attribute_name;
                }
                break;
            }
            case State::after_attribute_name: {
                while (p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
                if (p == end) return eof();
                const char c = *p;
                if (c == '/') {
                    _state = State::self_closing_start_tag;
                    ++p;
                } else if (c == '=') {
                    _state = State::before_attribute_value;
                    ++p;
                } else if (c == '>') {
                    _state = State::data;
                    ++p;
                    emit_tag_and_reload();
                } else {
                    // Another name begins after white space, so the last attribute, which had no
                    // '=', keeps its empty value: "<input disabled checked>" has two attributes.
                    _attribute_unstarted = !_discard_attributes;
                    _state = State::attribute_name;
                }
                break;
            }
            case State::before_attribute_value: {
                while (p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
                if (p < end && *p == '"') {
                    _state = State::attribute_value_double_quoted;
                    ++p;
                } else if (p < end && *p == '\'') {
                    _state = State::attribute_value_single_quoted;
                    ++p;
                } else if (p < end && *p == '>') {
                    // For "<a href=>" the tag ends here and href stays in it with an empty value.
                    _state = State::data;
                    ++p;
                    emit_tag_and_reload();
                } else {
                    // The byte is not consumed, as it is already part of the value. At the end of
                    // the input the unquoted state stops the run.
                    _state = State::attribute_value_unquoted;
                }
                break;
            }
            case State::attribute_value_double_quoted:
            case State::attribute_value_single_quoted:
            case State::attribute_value_unquoted: {
                if (_skip_value) {
                    // Only the end of the value matters: references and NUL never end it.
                    p = _state == State::attribute_value_double_quoted ? find_byte(p, end, '"')
                        : _state == State::attribute_value_single_quoted
                            ? find_byte(p, end, '\'')
                            : scan(p, end, STOP_UNQUOTED);
                    if (p == end) return eof();
                    // The unquoted scan also stops at '&' and NUL. They match none of the branches
                    // below, so the state stays and the next turn goes on behind them.
                    const unsigned char c = static_cast<unsigned char>(*p++);
                    if (c == '>') {
                        _state = State::data;
                        emit_tag_and_reload();
                    } else if (is(c, WHITE_SPACE)) {
                        _state = State::before_attribute_name;
                    } else if (c == '"' || c == '\'') {
                        // A quote can be the stop byte only in the two quoted states; in an
                        // unquoted value the scan runs over it.
                        _state = State::after_attribute_value_quoted;
                    }
                    break;
                }
                const std::uint32_t stop =
                    _state == State::attribute_value_double_quoted   ? STOP_DOUBLE_QUOTED
                    : _state == State::attribute_value_single_quoted ? STOP_SINGLE_QUOTED
                                                                     : STOP_UNQUOTED;
                std::string& value = attribute().value;
                if (_state == State::attribute_value_double_quoted) {
                    // Most values read are hrefs with nothing to decode: the quote is found with
                    // memchr and the run checked a word at a time.
                    const auto* quote = static_cast<const char*>(
                        std::memchr(p, '"', static_cast<std::size_t>(end - p)));
                    // Without a closing quote, or with something to decode before it, the general
                    // path below takes over from the same p.
                    if (quote && is_plain_value(p, quote)) {
                        // Appended and not assigned, because earlier turns may have stored part of
                        // the value. In "a=1&amp;b=2" the general path stores "a=1" and the
                        // decoded '&', and this path then adds "b=2".
                        value.append(p, static_cast<std::size_t>(quote - p));
                        p = quote + 1;
                        _state = State::after_attribute_value_quoted;
                        break;
                    }
                }
                p = append_text(value, p, end, stop);
                if (p == end) return eof();
                const unsigned char c = static_cast<unsigned char>(*p++);
                if (c == '&') {
                    // p is already past the '&', so only the bytes used after it are added. The
                    // state is unchanged, and the value continues behind the reference.
                    p += decode_character_reference(rest(p), true, value);
                } else if (c == 0) {
                    value.append(REPLACEMENT_CHARACTER_UTF8);
                } else if (c == '>') {
                    // '>' and white space are stop bytes of the unquoted form only, so within
                    // quotes neither of these branches is taken and both stay part of the value.
                    _state = State::data;
                    emit_tag_and_reload();
                } else if (is(c, WHITE_SPACE)) {
                    _state = State::before_attribute_name;
                } else {
                    _state = State::after_attribute_value_quoted;
                }
                break;
            }
            case State::after_attribute_value_quoted: {
                if (p == end) return eof();
                const unsigned char c = static_cast<unsigned char>(*p);
                if (is(c, WHITE_SPACE)) {
                    ++p;
                    before_attribute_name();
                } else if (c == '/') {
                    _state = State::self_closing_start_tag;
                    ++p;
                } else if (c == '>') {
                    _state = State::data;
                    ++p;
                    emit_tag_and_reload();
                } else {
                    // No white space between two attributes, as in a="1"b="2". The byte is read
                    // again as the start of a name.
                    _state = State::before_attribute_name;
                }
                break;
            }
            case State::self_closing_start_tag: {
                if (p == end) return eof();
                if (*p == '>') {
                    // Set just before the tag is emitted, since a slash counts only directly
                    // before '>'. In "<a/b>" it merely separates, and b becomes an attribute.
                    _self_closing = true;
                    _state = State::data;
                    ++p;
                    emit_tag_and_reload();
                } else {
                    _state = State::before_attribute_name;
                }
                break;
            }
            case State::bogus_comment: {
                p = append_text(_comment, p, end, STOP_BOGUS_COMMENT);
                if (p == end) {
                    // Unlike a tag, a comment cut off by the end of the input is still handed
                    // over, with the text read so far.
                    emit_comment();
                    return eof();
                }
                if (*p++ == '>') {
                    _state = State::data;
                    emit_comment();
                } else {
                    _comment.append(REPLACEMENT_CHARACTER_UTF8);
                }
                break;
            }
            case State::markup_declaration_open: {
                const std::size_t left = static_cast<std::size_t>(end - p);
                if (left >= 2 && p[0] == '-' && p[1] == '-') {
                    _comment.clear();
                    _state = State::comment_start;
                    // Past both dashes, so that they count neither as text nor as the start of the
                    // closing "-->".
                    p += 2;
                } else if (starts_with_ignoring_case(p, end, "doctype")) {
                    _state = State::doctype;
                    p += 7;
                } else if (left >= 7 && std::memcmp(p, "[CDATA[", 7) == 0) {
                    // Compared with its exact case, unlike the doctype keyword.
                    p += 7;
                    if (_cdata_allowed) {
                        _state = State::cdata_section;
                    } else {
                        // Outside foreign content the section is a comment that begins with this
                        // text: "<![CDATA[x]]>" gives "[CDATA[x]]".
                        _comment.assign("[CDATA[");
                        _state = State::bogus_comment;
                    }
                } else {
                    _comment.clear();
                    _state = State::bogus_comment;
                }
                break;
            }
            case State::comment_start: {
                if (p < end && *p == '-') {
                    _state = State::comment_start_dash;
                    ++p;
                } else if (p < end && *p == '>') {
                    // "<!-->" is a complete, empty comment, and so is "<!--->" in the next state.
                    _state = State::data;
                    ++p;
                    emit_comment();
                } else {
                    _state = State::comment;
                }
                break;
            }
            case State::comment_start_dash: {
                if (p == end) {
                    emit_comment();
                    return eof();
                }
                if (*p == '-') {
                    _state = State::comment_end;
                    ++p;
                } else if (*p == '>') {
                    _state = State::data;
                    ++p;
                    emit_comment();
                } else {
                    // The dash was held back while it could still belong to the end of the
                    // comment; now it is text. The byte after it is read again in the comment
                    // state.
                    _comment.push_back('-');
                    _state = State::comment;
                }
                break;
            }
            case State::comment: {
                p = append_text(_comment, p, end, STOP_COMMENT);
                if (p == end) {
                    emit_comment();
                    return eof();
                }
                const char c = *p++;
                if (c == '<') {
                    _comment.push_back('<');
                    _state = State::comment_less_than;
                } else if (c == '-') {
                    // The dash is not stored yet. The states that follow add the dashes they
                    // passed over if the comment goes on, and drop them if it ends.
                    _state = State::comment_end_dash;
                } else {
                    _comment.append(REPLACEMENT_CHARACTER_UTF8);
                }
                break;
            }
            case State::comment_less_than: {
                if (p < end && *p == '!') {
                    _comment.push_back('!');
                    _state = State::comment_less_than_bang;
                    ++p;
                } else if (p < end && *p == '<') {
                    // The state is kept, so in "<<!--" the last '<' is the one that counts.
                    _comment.push_back('<');
                    ++p;
                } else {
                    _state = State::comment;
                }
                break;
            }
            case State::comment_less_than_bang: {
                if (p < end && *p == '-') {
                    _state = State::comment_less_than_bang_dash;
                    ++p;
                } else {
                    _state = State::comment;
                }
                break;
            }
            case State::comment_less_than_bang_dash: {
                if (p < end && *p == '-') {
                    _state = State::comment_less_than_bang_dash_dash;
                    ++p;
                } else {
                    // One dash was passed over without being stored, which is exactly what the end
                    // dash state expects; it adds the dash if no second one follows.
                    _state = State::comment_end_dash;
                }
                break;
            }
            case State::comment_less_than_bang_dash_dash: {
                // Consumes nothing and hands over with two dashes pending. So "<!--a<!--b-->" is
                // one comment, "a<!--b", and "<!--a<!-->" ends with the text "a<!".
                _state = State::comment_end;
                break;
            }
            case State::comment_end_dash: {
                if (p == end) {
                    emit_comment();
                    return eof();
                }
                if (*p == '-') {
                    _state = State::comment_end;
                    ++p;
                } else {
                    _comment.push_back('-');
                    _state = State::comment;
                }
                break;
            }
            case State::comment_end: {
                if (p == end) {
                    emit_comment();
                    return eof();
                }
                const char c = *p;
                if (c == '>') {
                    _state = State::data;
                    ++p;
                    emit_comment();
                } else if (c == '!') {
                    _state = State::comment_end_bang;
                    ++p;
                } else if (c == '-') {
                    // Two dashes stay pending and the surplus one becomes text: "<!--a--->" gives
                    // "a-".
                    _comment.push_back('-');
                    ++p;
                } else {
                    _comment.append("--");
                    _state = State::comment;
                }
                break;
            }
            case State::comment_end_bang: {
                if (p == end) {
                    emit_comment();
                    return eof();
                }
                if (*p == '-') {
                    // The three characters held back become text, and the dash just read is the
                    // new pending one. "--!>" ends the comment just as "-->" does.
                    _comment.append("--!");
                    _state = State::comment_end_dash;
                    ++p;
                } else if (*p == '>') {
                    _state = State::data;
                    ++p;
                    emit_comment();
                } else {
                    _comment.append("--!");
                    _state = State::comment;
                }
                break;
            }
            case State::doctype: {
                if (p == end) {
                    // The reset normally happens in the next state, so here it must be done by
                    // hand, or parts of an earlier doctype would be handed over again.
                    start_doctype();
                    _force_quirks = true;
                    emit_doctype();
                    return eof();
                }
                // The white space may be missing, as in "<!DOCTYPEhtml>", which is read with the
                // name "html".
                if (is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
                _state = State::before_doctype_name;
                break;
            }
            case State::before_doctype_name: {
                while (p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
                start_doctype();
                if (p == end) {
                    _force_quirks = true;
                    emit_doctype();
                    return eof();
                }
                if (*p == '>') {
                    _force_quirks = true;
                    _state = State::data;
                    ++p;
                    emit_doctype();
                } else {
                    // The byte at p belongs to the name, even if it is a NUL, so the name cannot
                    // end up empty.
                    _has_doctype_name = true;
                    _state = State::doctype_name;
                }
                break;
            }
            case State::doctype_name: {
                p = append_name(_doctype_name, p, end, STOP_DOCTYPE_NAME);
                if (p == end) {
                    _force_quirks = true;
                    emit_doctype();
                    return eof();
                }
                const unsigned char c = static_cast<unsigned char>(*p++);
                if (c == '>') {
                    _state = State::data;
                    emit_doctype();
                } else if (c == 0) {
                    // The state is kept, so the name continues after the replacement character.
                    _doctype_name.append(REPLACEMENT_CHARACTER_UTF8);
                } else {
                    _state = State::after_doctype_name;
                }
                break;
            }
            case State::after_doctype_name: {
                while (p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
                if (p == end) {
                    _force_quirks = true;
                    emit_doctype();
                    return eof();
                }
                if (*p == '>') {
                    _state = State::data;
                    ++p;
                    emit_doctype();
                } else if (starts_with_ignoring_case(p, end, "public")) {
                    // The keyword is matched without looking at what follows it, so a quote may
                    // come directly after: PUBLIC"x" is read like PUBLIC "x".
                    _state = State::after_doctype_public_keyword;
                    p += 6;
                } else if (starts_with_ignoring_case(p, end, "system")) {
                    _state = State::after_doctype_system_keyword;
                    p += 6;
                } else {
                    _force_quirks = true;
                    _state = State::bogus_doctype;
                }
                break;
            }
            case State::after_doctype_public_keyword:
            case State::before_doctype_public_identifier:
            case State::after_doctype_system_keyword:
            case State::before_doctype_system_identifier: {
                // Four states of the same shape share this code. They differ in which identifier
                // follows and in whether white space after the keyword has been seen.
                const bool public_id = _state == State::after_doctype_public_keyword ||
                                       _state == State::before_doctype_public_identifier;
                const bool after_keyword = _state == State::after_doctype_public_keyword ||
                                           _state == State::after_doctype_system_keyword;
                if (after_keyword && p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) {
                    _state = public_id ? State::before_doctype_public_identifier
                                       : State::before_doctype_system_identifier;
                    ++p;
                    break;
                }
                while (p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
                if (p == end) {
                    _force_quirks = true;
                    emit_doctype();
                    return eof();
                }
                const char c = *p;
                if (c == '"' || c == '\'') {
                    if (public_id) {
                        // Set at the opening quote, so an identifier that is empty or cut short
                        // still counts as present.
                        _has_public = true;
                        _state = c == '"' ? State::doctype_public_identifier_double_quoted
                                          : State::doctype_public_identifier_single_quoted;
                    } else {
                        _has_system = true;
                        _state = c == '"' ? State::doctype_system_identifier_double_quoted
                                          : State::doctype_system_identifier_single_quoted;
                    }
                    ++p;
                } else if (c == '>') {
                    _force_quirks = true;
                    _state = State::data;
                    ++p;
                    emit_doctype();
                } else {
                    _force_quirks = true;
                    _state = State::bogus_doctype;
                }
                break;
            }
            case State::doctype_public_identifier_double_quoted:
            case State::doctype_public_identifier_single_quoted:
            case State::doctype_system_identifier_double_quoted:
            case State::doctype_system_identifier_single_quoted: {
                const bool public_id = _state == State::doctype_public_identifier_double_quoted ||
                                       _state == State::doctype_public_identifier_single_quoted;
                const bool double_quoted =
                    _state == State::doctype_public_identifier_double_quoted ||
                    _state == State::doctype_system_identifier_double_quoted;
                std::string& id = public_id ? _doctype_public : _doctype_system;
                // The scan stops at '>' as well as at the matching quote, because a '>' ends the
                // doctype even within quotes. The other kind of quote is ordinary text.
                p = append_text(id, p, end,
                                double_quoted ? STOP_DOUBLE_QUOTED_ID : STOP_SINGLE_QUOTED_ID);
                if (p == end) {
                    _force_quirks = true;
                    emit_doctype();
                    return eof();
                }
                const char c = *p++;
                if (c == 0) {
                    id.append(REPLACEMENT_CHARACTER_UTF8);
                } else if (c == '>') {
                    // The identifier is kept as far as it was read: PUBLIC "ab> gives the public
                    // identifier "ab" with quirks forced.
                    _force_quirks = true;
                    _state = State::data;
                    emit_doctype();
                } else {
                    _state = public_id ? State::after_doctype_public_identifier
                                       : State::after_doctype_system_identifier;
                }
                break;
            }
            case State::after_doctype_public_identifier:
            case State::between_doctype_public_and_system_identifiers: {
                if (_state == State::after_doctype_public_identifier && p < end &&
                    is(static_cast<unsigned char>(*p), WHITE_SPACE)) {
                    _state = State::between_doctype_public_and_system_identifiers;
                    ++p;
                    break;
                }
                while (p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
                if (p == end) {
                    _force_quirks = true;
                    emit_doctype();
                    return eof();
                }
                const char c = *p;
                if (c == '>') {
                    _state = State::data;
                    ++p;
                    emit_doctype();
                } else if (c == '"' || c == '\'') {
                    // A second quoted string is the system identifier, with or without white space
                    // before it.
                    _has_system = true;
                    _state = c == '"' ? State::doctype_system_identifier_double_quoted
                                      : State::doctype_system_identifier_single_quoted;
                    ++p;
                } else {
                    _force_quirks = true;
                    _state = State::bogus_doctype;
                }
                break;
            }
            case State::after_doctype_system_identifier: {
                while (p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
                if (p == end) {
                    _force_quirks = true;
                    emit_doctype();
                    return eof();
                }
                if (*p == '>') {
                    _state = State::data;
                    ++p;
                    emit_doctype();
                } else {
                    // Text after a complete system identifier is skipped without forcing quirks;
                    // the other ways into the bogus state set the flag first.
                    _state = State::bogus_doctype;
                }
                break;
            }
            case State::bogus_doctype: {
                // Everything up to '>' is ignored. The parts collected before and the quirks flag
                // are handed over as they stand.
                p = find_byte(p, end, '>');
                if (p == end) {
                    emit_doctype();
                    return eof();
                }
                _state = State::data;
                ++p;
                emit_doctype();
                break;
            }
            case State::cdata_section: {
                // Only ']' matters here: '<' and '&' are plain text in a section, and NUL is
                // passed on within the run.
                const char* run = find_byte(p, end, ']');
                emit_characters(std::string_view(p, static_cast<std::size_t>(run - p)));
                p = run;
                if (p == end) return eof();
                _state = State::cdata_section_bracket;
                ++p;
                break;
            }
            case State::cdata_section_bracket: {
                if (p < end && *p == ']') {
                    _state = State::cdata_section_end;
                    ++p;
                } else {
                    // A single bracket was text. The byte after it is read again by the section
                    // state, which also handles the end of the input.
                    emit_literal("]");
                    _state = State::cdata_section;
                }
                break;
            }
            case State::cdata_section_end: {
                if (p < end && *p == ']') {
                    // Two brackets stay pending and the first of the three becomes text: "a]]]>"
                    // gives "a" and then "]".
                    emit_literal("]");
                    ++p;
                } else if (p < end && *p == '>') {
                    _state = State::data;
                    ++p;
                } else {
                    // Also reached at the end of the input, so the two pending brackets are handed
                    // over before the section state ends the run.
                    emit_literal("]]");
                    _state = State::cdata_section;
                }
                break;
            }
        }
    }
}

}  // namespace tarvilon
