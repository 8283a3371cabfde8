/*
 * Splits HTML text into start tags, end tags, character runs, comments and doctypes, and hands
 * each to a sink as soon as it is complete. The work is one loop over a state machine in the style
 * of the HTML standard: each turn handles the current state, and may change state without
 * consuming a byte so that the next state reads it again. A byte-class table lets the loop skip
 * plain runs quickly, while member buffers collect the current tag, comment or doctype. The sink
 * can steer the loop through switch_to, because some elements change how the text after them is
 * read.
 */
#include "html_tokenizer.h"

#include <array>
#include <cstring>

#include "html_character_references.h"
#include "html_utf8.h"

namespace tarvilon {

namespace {

// Byte classes: each STOP_ mask names the bytes that end a plain run in some states.
enum : std::uint16_t {
    // These masks share one 16-bit word per byte value, and the fourteen stops plus the two
    // character classes fill it. One more class needs a wider type here, in the table and in the
    // mask parameters.
    STOP_DATA = 1 << 0,               // < & NUL
    STOP_RAWTEXT = 1 << 1,            // < NUL
    STOP_DOUBLE_QUOTED = 1 << 2,      // " & NUL
    STOP_SINGLE_QUOTED = 1 << 3,      // ' & NUL
    // Quotes, = and / are not stops here, so in an unquoted value they are ordinary text: a
    // href=x/ followed by > gives the value x/ and no self-closing flag.
    STOP_UNQUOTED = 1 << 4,           // white space & > NUL
    STOP_TAG_NAME = 1 << 5,           // white space / > NUL
    STOP_ATTRIBUTE_NAME = 1 << 6,     // white space / > = NUL
    STOP_COMMENT = 1 << 7,            // < - NUL
    STOP_BOGUS_COMMENT = 1 << 8,      // > NUL
    STOP_DOCTYPE_NAME = 1 << 9,       // white space > NUL
    // An identifier stops at > even inside its quotes, unlike an attribute value, because > ends a
    // doctype wherever it stands.
    STOP_DOUBLE_QUOTED_ID = 1 << 10,  // " > NUL
    STOP_SINGLE_QUOTED_ID = 1 << 11,  // ' > NUL
    STOP_SCRIPT_ESCAPED = 1 << 12,    // - < NUL
    STOP_PLAINTEXT = 1 << 13,         // NUL
    WHITE_SPACE = 1 << 14,            // tab, LF, FF, CR, space (CR counts: it reads as LF)
    ALPHA = 1 << 15,
};

// Builds the lookup table at compile time by OR-ing masks into zeroed entries, so a byte can
// belong to several classes. Bytes from 0x80 up keep the value 0, which means multi-byte UTF-8
// sequences pass through a scan without ending a run.
constexpr std::array<std::uint16_t, 256> make_classes() {
    std::array<std::uint16_t, 256> t{};
    auto add = [&t](const char* chars, std::size_t n, std::uint16_t mask) {
        // The cast matters where char is signed: a byte above 0x7F would otherwise become a
        // negative index.
        for (std::size_t i = 0; i < n; ++i) t[static_cast<unsigned char>(chars[i])] |= mask;
    };
    const char ws[] = {'\t', '\n', '\f', '\r', ' '};
    add(ws, 5,
        WHITE_SPACE | STOP_UNQUOTED | STOP_TAG_NAME | STOP_ATTRIBUTE_NAME | STOP_DOCTYPE_NAME);
    // NUL ends a run for each stop mask because the states must treat it apart from plain text:
    // most put U+FFFD in its place, while the data state passes it on.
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
    for (int c = 'a'; c <= 'z'; ++c) t[c] |= ALPHA;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] |= ALPHA;
    return t;
}

// A state that starts to react to a new byte needs that byte's stop bit set in this table too, or
// the scan runs past it and the state's branch is not reached.
constexpr std::array<std::uint16_t, 256> CLASSES = make_classes();

// Taking an unsigned char keeps the index within 0 to 255 for any byte. The mask may join several
// classes, and one match is enough.
inline bool is(unsigned char c, std::uint16_t mask) { return (CLASSES[c] & mask) != 0; }

// Returns the first byte at or after p that has the stop bit, or end if there is none. Callers
// must compare the result with end before reading it.
inline const char* scan(const char* p, const char* end, std::uint16_t stop) {
    while (p < end && !is(static_cast<unsigned char>(*p), stop)) ++p;
    return p;
}

// Same contract as scan for a single byte value: a miss gives end rather than null, so both
// results can be used alike.
inline const char* find_byte(const char* p, const char* end, char c) {
    const void* hit = std::memchr(p, c, static_cast<std::size_t>(end - p));
    return hit ? static_cast<const char*>(hit) : end;
}

// Changes ASCII capitals only and ignores the locale, so the bytes of a multi-byte UTF-8 character
// stay intact. For example 'A' (65) becomes 65 + 32 = 97, 'a'.
inline char to_lower(unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

// The current input character with CR and CR LF read as one LF; `next` is where it ends.
inline unsigned char current(const char* p, const char* end, const char*& next) {
    // The caller must make sure that p is before end, since the byte is read without a check.
    unsigned char c = static_cast<unsigned char>(*p);
    next = p + 1;
    if (c == '\r') {
        c = '\n';
        // A CR LF pair moves next two bytes on, so the pair counts as one LF. A CR as the last
        // byte moves it one and still reads as LF.
        if (next < end && *next == '\n') ++next;
    }
    return c;
}

// Appends a run of name characters, lower-casing ASCII letters.
void append_name(std::string& out, const char* b, const char* e) {
    // Lower-casing starts at the old size, so text already in out is left as it is. That matters
    // when a NUL splits a name and the rest arrives in a second call.
    const std::size_t from = out.size();
    append_input_text(out, std::string_view(b, static_cast<std::size_t>(e - b)));
    for (std::size_t i = from; i < out.size(); ++i)
        out[i] = to_lower(static_cast<unsigned char>(out[i]));
}

// Adds raw input to a buffer through append_input_text rather than a plain append, so that values,
// comments and doctype identifiers get the same input conversion as character runs.
void append_text(std::string& out, const char* b, const char* e) {
    append_input_text(out, std::string_view(b, static_cast<std::size_t>(e - b)));
}

// The word must be given in lower case, because only the input side is folded. Input shorter than
// the word is a mismatch, so nothing past end is read.
bool starts_with_ignoring_case(const char* p, const char* end, std::string_view word) {
    if (static_cast<std::size_t>(end - p) < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (to_lower(static_cast<unsigned char>(p[i])) != word[i]) return false;
    return true;
}

// Up to this many earlier names, comparing strings one by one avoids building a set, which suits
// the few attributes of a usual tag. From the 17th attribute on, the set takes over.
constexpr std::size_t LINEAR_DUPLICATE_CHECK = 16;

}  // namespace

HtmlTokenizer::HtmlTokenizer(HtmlTokenSink& sink, Options options)
    : sink_(sink), options_(options) {}

// Chooses the state for the next turn of the loop in run. A sink may call it from inside
// on_start_tag: after a textarea tag, for instance, switching to rcdata makes the following text
// be read as rcdata. Called before run, it sets the starting state, since run does not reset
// state_.
void HtmlTokenizer::switch_to(HtmlTextState state) {
    switch (state) {
        case HtmlTextState::data:
            state_ = State::data;
            break;
        case HtmlTextState::rcdata:
            state_ = State::rcdata;
            break;
        case HtmlTextState::rawtext:
            state_ = State::rawtext;
            break;
        case HtmlTextState::script_data:
            state_ = State::script_data;
            break;
        case HtmlTextState::plaintext:
            state_ = State::plaintext;
            break;
        case HtmlTextState::cdata_section:
            state_ = State::cdata_section;
            break;
    }
}

// Sends a raw stretch of input. Text that needs no conversion goes out as a view into the input,
// and other text is converted into scratch_ first. That buffer is reused by later calls, so a sink
// that wants to keep the text must copy it during the callback.
void HtmlTokenizer::emit_characters(std::string_view raw) {
    if (!options_.emit_characters || raw.empty()) return;
    if (is_clean_input_text(raw)) {
        sink_.on_characters(raw);
        return;
    }
    scratch_.clear();
    append_input_text(scratch_, raw);
    sink_.on_characters(scratch_);
}

// Sends text that needs no input conversion: fixed strings, decoded references and single
// characters. It leaves scratch_ alone, which is why callers can pass scratch_ itself.
void HtmlTokenizer::emit_literal(std::string_view text) {
    if (options_.emit_characters) sink_.on_characters(text);
}

// Clears what the previous tag left behind. The attributes_ vector keeps its size and only the
// count goes back to 0, so its strings and their memory are reused by the next tag.
void HtmlTokenizer::start_tag(bool end_tag) {
    tag_is_end_ = end_tag;
    self_closing_ = false;
    tag_name_.clear();
    attribute_count_ = 0;
    attribute_dropped_ = false;
    // Names left from an earlier tag would make finish_attribute_name see duplicates that are not
    // there, and would stop it from filling the set with this tag's names.
    if (!attribute_names_.empty()) attribute_names_.clear();
}

// Opens a slot for the next attribute and empties it. If the last one was a duplicate, its slot is
// reused instead of adding one: for x=1 x=2 y=3 the second x takes slot 1 and is dropped, y
// overwrites slot 1, and the count ends at 2.
void HtmlTokenizer::start_attribute() {
    if (!attribute_dropped_) {
        if (attribute_count_ == attributes_.size()) attributes_.emplace_back();
        ++attribute_count_;
    }
    attribute_dropped_ = false;
    // Slots may hold text from an earlier tag or a dropped duplicate, so both strings must be
    // cleared before anything is appended.
    HtmlAttribute& a = attributes_[attribute_count_ - 1];
    a.name.clear();
    a.value.clear();
}

// Checks the finished name against the earlier ones of the same tag, so that the first of two
// equal names wins. It has to run once the name is complete and before the next attribute starts.
// A duplicate's value is still parsed, because the input must be consumed, but then its slot is
// thrown away.
void HtmlTokenizer::finish_attribute_name() {
    if (tag_is_end_) return;  // end tags lose their attributes anyway
    const std::size_t index = attribute_count_ - 1;
    const std::string& name = attributes_[index].name;
    if (index < LINEAR_DUPLICATE_CHECK) {
        for (std::size_t i = 0; i < index; ++i)
            if (attributes_[i].name == name) {
                attribute_dropped_ = true;
                return;
            }
        // Returning here leaves the set empty until the tag has more than 16 kept attributes, and
        // the empty set is the sign used below that it still has to be filled.
        return;
    }
    // Many attributes: a set keeps the check linear in the size of the tag.
    if (attribute_names_.empty())
        for (std::size_t i = 0; i < index; ++i) attribute_names_.insert(attributes_[i].name);
    // The insertion both tests and records the name: it fails when the name is already there,
    // which marks this attribute as a duplicate.
    if (!attribute_names_.insert(name).second) attribute_dropped_ = true;
}

// Hands the finished tag to the sink. Callers set state_ to data before this call, because the
// sink may call switch_to inside the callback and a later assignment would undo its choice.
void HtmlTokenizer::emit_tag() {
    if (tag_is_end_) {
        sink_.on_end_tag(HtmlEndTag{tag_name_});
        return;
    }
    // A duplicate is dropped only when the next attribute reuses its slot, so one that comes last
    // in the tag is still counted and is left out here.
    const std::size_t count = attribute_count_ - (attribute_dropped_ ? 1 : 0);
    // Remembered before the callback for is_appropriate_end_tag. End tags do not change it, so it
    // names the latest start tag sent.
    last_start_tag_ = tag_name_;
    // The name and the attribute span point into buffers that the next tag overwrites, so the sink
    // can rely on them only during the call.
    sink_.on_start_tag(HtmlStartTag{
        tag_name_, std::span<const HtmlAttribute>(attributes_.data(), count), self_closing_});
}

void HtmlTokenizer::emit_comment() { sink_.on_comment(comment_); }

// The has_ flags are reset along with the strings because they, not the text, tell whether a part
// was present.
void HtmlTokenizer::start_doctype() {
    doctype_name_.clear();
    doctype_public_.clear();
    doctype_system_.clear();
    has_doctype_name_ = has_public_ = has_system_ = false;
    force_quirks_ = false;
}

// Fills in only the parts that were seen. PUBLIC followed by two quotes with nothing between them
// gives a present but empty public identifier, which differs from a doctype without one.
void HtmlTokenizer::emit_doctype() {
    HtmlDoctype d;
    if (has_doctype_name_) d.name = doctype_name_;
    if (has_public_) d.public_id = doctype_public_;
    if (has_system_) d.system_id = doctype_system_;
    d.force_quirks = force_quirks_;
    sink_.on_doctype(d);
}

// In rcdata, rawtext and script text, only an end tag that matches the last start tag ends the
// text. Inside a title element, an end tag for b therefore stays text. With no start tag recorded
// nothing matches. The name is already lower case on both sides, so a plain comparison is enough.
bool HtmlTokenizer::is_appropriate_end_tag() const {
    return !last_start_tag_.empty() && tag_name_ == last_start_tag_;
}

// Tokenizes the whole input in one call. Reaching the end is taken as the end of the document, and
// each way out sends on_end_of_file, so a token cannot continue in a second call. A break inside a
// case leaves the switch and starts the next turn of the loop. States that find p at end either
// finish there or move to a state that does.
void HtmlTokenizer::run(std::string_view input) {
    const char* p = input.data();
    const char* const end = p + input.size();
    const bool chars = options_.emit_characters;
    const char* next = nullptr;
    auto rest = [&](const char* from) {
        return std::string_view(from, static_cast<std::size_t>(end - from));
    };
    // Sends one character as a view of a local variable, valid only while the sink is being
    // called.
    auto emit_char = [&](unsigned char c) {
        const char ch = static_cast<char>(c);
        emit_literal(std::string_view(&ch, 1));
    };
    // Needs attribute_count_ to be at least 1. The states that use it are reached only after
    // start_attribute has run for the current tag.
    auto attribute = [&]() -> HtmlAttribute& { return attributes_[attribute_count_ - 1]; };
    auto eof = [&]() { sink_.on_end_of_file(); };

    for (;;) {
        switch (state_) {
            case State::data: {
                // When the sink wants no text, references and NULs need no handling, so the search
                // jumps straight to the next < that may open a tag.
                const char* run = chars ? scan(p, end, STOP_DATA) : find_byte(p, end, '<');
                emit_characters(std::string_view(p, static_cast<std::size_t>(run - p)));
                p = run;
                if (p == end) return eof();
                if (*p == '<') {
                    state_ = State::tag_open;
                    ++p;
                } else if (*p == '&') {
                    scratch_.clear();
                    // The decoder reads from the byte after the &, and its result is the number of
                    // bytes it used; the 1 accounts for the & itself. The text goes out as its own
                    // piece, so a&amp;b reaches the sink in three calls: a, & and b.
                    p += 1 + decode_character_reference(rest(p + 1), false, scratch_);
                    emit_literal(scratch_);
                } else {
                    // The explicit length is needed, since a view built from the literal alone
                    // would stop at the NUL and be empty.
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
                    // Records where to return if the < turns out not to begin a matching end tag.
                    // The text_ states are shared by several kinds of text and read this to go
                    // back.
                    text_state_ = State::rcdata;
                    state_ = State::text_less_than;
                    ++p;
                } else if (*p == '&') {
                    scratch_.clear();
                    p += 1 + decode_character_reference(rest(p + 1), false, scratch_);
                    emit_literal(scratch_);
                } else {
                    emit_literal(REPLACEMENT_CHARACTER_UTF8);
                    ++p;
                }
                break;
            }
            // Neither state decodes references, so & is plain text in both. They differ only at <,
            // where script text must also watch for the start of an escaped part.
            case State::rawtext:
            case State::script_data: {
                const char* run = chars ? scan(p, end, STOP_RAWTEXT) : find_byte(p, end, '<');
                emit_characters(std::string_view(p, static_cast<std::size_t>(run - p)));
                p = run;
                if (p == end) return eof();
                if (*p == '<') {
                    if (state_ == State::rawtext) {
                        text_state_ = State::rawtext;
                        state_ = State::text_less_than;
                    } else {
                        state_ = State::script_less_than;
                    }
                } else {
                    emit_literal(REPLACEMENT_CHARACTER_UTF8);
                }
                ++p;
                break;
            }
            // No markup ends this state, so it runs to the end of the input, and without text
            // output there is nothing left to look at.
            case State::plaintext: {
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
                    state_ = State::markup_declaration_open;
                    ++p;
                } else if (c == '/') {
                    state_ = State::end_tag_open;
                    ++p;
                } else if (is(c, ALPHA)) {
                    // The letter is not consumed, so tag_name reads it again as the first letter
                    // of the name, and a tag name cannot be empty.
                    start_tag(false);
                    state_ = State::tag_name;
                } else if (c == '?') {
                    // The ? is left in place and becomes part of the comment, so an XML
                    // declaration turns into a comment that starts with ?xml.
                    comment_.clear();
                    state_ = State::bogus_comment;
                } else {
                    // The < was plain text, as in a < b. The byte after it is read again as data
                    // because it may itself be a < or an &.
                    emit_literal("<");
                    state_ = State::data;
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
                    start_tag(true);
                    state_ = State::tag_name;
                } else if (c == '>') {
                    // An end tag without a name, </>, is swallowed and produces no token at all.
                    state_ = State::data;
                    ++p;
                } else {
                    comment_.clear();
                    state_ = State::bogus_comment;
                }
                break;
            }
            case State::tag_name: {
                const char* run = scan(p, end, STOP_TAG_NAME);
                append_name(tag_name_, p, run);
                p = run;
                // A tag cut off by the end of input is dropped without a token, here and in the
                // attribute states. Comments and doctypes, in contrast, are sent with what was
                // collected.
                if (p == end) return eof();
                const unsigned char c = static_cast<unsigned char>(*p++);
                if (c == '>') {
                    state_ = State::data;
                    emit_tag();
                } else if (c == '/') {
                    state_ = State::self_closing_start_tag;
                } else if (c == 0) {
                    // The state stays tag_name, so the name goes on after the replacement
                    // character.
                    tag_name_.append(REPLACEMENT_CHARACTER_UTF8);
                } else {
                    state_ = State::before_attribute_name;
                }
                break;
            }
            case State::text_less_than: {
                if (p < end && *p == '/') {
                    // The buffer keeps the letters of a possible end tag as written, so they can
                    // be given back as text if it does not match.
                    temporary_buffer_.clear();
                    state_ = State::text_end_tag_open;
                    ++p;
                } else {
                    emit_literal("<");
                    state_ = text_state_;
                }
                break;
            }
            case State::text_end_tag_open: {
                if (p < end && is(static_cast<unsigned char>(*p), ALPHA)) {
                    start_tag(true);
                    state_ = State::text_end_tag_name;
                } else {
                    emit_literal("</");
                    state_ = text_state_;
                }
                break;
            }
            // Collects the name twice: lower-cased in tag_name_ for the comparison and unchanged
            // in temporary_buffer_ for output. Nothing is sent while the outcome is open. A
            // matching name followed by white space, / or > becomes a tag; otherwise, including at
            // the end of input, control falls through to the code below.
            case State::text_end_tag_name: {
                if (p < end) {
                    const unsigned char c = static_cast<unsigned char>(*p);
                    if (is(c, ALPHA)) {
                        tag_name_.push_back(to_lower(c));
                        temporary_buffer_.push_back(static_cast<char>(c));
                        ++p;
                        break;
                    }
                    if (is_appropriate_end_tag()) {
                        if (is(c, WHITE_SPACE)) {
                            state_ = State::before_attribute_name;
                            ++p;
                            break;
                        }
                        if (c == '/') {
                            state_ = State::self_closing_start_tag;
                            ++p;
                            break;
                        }
                        if (c == '>') {
                            state_ = State::data;
                            ++p;
                            emit_tag();
                            break;
                        }
                    }
                }
                // Gives the held text back and resumes the enclosing state at the byte that broke
                // the match. In a title, </B> comes out as the pieces </ and B, and then > is read
                // as ordinary text.
                emit_literal("</");
                emit_literal(temporary_buffer_);
                state_ = text_state_;
                break;
            }
            case State::script_less_than: {
                if (p < end && *p == '/') {
                    temporary_buffer_.clear();
                    // A failed match must return to the script state it came from. This branch
                    // returns to plain script text, while the escaped variant below returns to
                    // script_escaped.
                    text_state_ = State::script_data;
                    state_ = State::text_end_tag_open;
                    ++p;
                } else if (p < end && *p == '!') {
                    // Unlike the / case, <! cannot begin a tag inside script text, so it is sent
                    // at once and the next states only track the dashes.
                    emit_literal("<!");
                    state_ = State::script_escape_start;
                    ++p;
                } else {
                    emit_literal("<");
                    state_ = State::script_data;
                }
                break;
            }
            // Two dashes right after <! start the escaped part. The second leads to the dash-dash
            // state rather than to script_escaped, so that <!--> closes at once. Any other byte
            // falls back to plain script text without being consumed.
            case State::script_escape_start:
            case State::script_escape_start_dash: {
                if (p < end && *p == '-') {
                    emit_literal("-");
                    state_ = state_ == State::script_escape_start ? State::script_escape_start_dash
                                                                  : State::script_escaped_dash_dash;
                    ++p;
                } else {
                    state_ = State::script_data;
                }
                break;
            }
            // Both escaped states scan for dashes even when no text is wanted, because the dashes
            // decide when the escaped part ends, and that decides which end tag closes the script.
            case State::script_escaped:
            case State::script_double_escaped: {
                const char* run = scan(p, end, STOP_SCRIPT_ESCAPED);
                emit_characters(std::string_view(p, static_cast<std::size_t>(run - p)));
                p = run;
                if (p == end) return eof();
                const char c = *p++;
                const bool doubled = state_ == State::script_double_escaped;
                if (c == '-') {
                    emit_literal("-");
                    state_ =
                        doubled ? State::script_double_escaped_dash : State::script_escaped_dash;
                } else if (c == '<') {
                    // In double-escaped text a < cannot open a tag, so it is sent now. In the
                    // single-escaped state it is held back, because it may start the end tag of
                    // the script.
                    if (doubled) emit_literal("<");
                    state_ = doubled ? State::script_double_escaped_less_than
                                     : State::script_escaped_less_than;
                } else {
                    emit_literal(REPLACEMENT_CHARACTER_UTF8);
                }
                break;
            }
            // Four states in one: doubled tells the nesting, and dash_dash tells whether at least
            // two dashes came just before. Only after two does > end the escaped part. Further
            // dashes keep the dash-dash state, so ---> closes it as well.
            case State::script_escaped_dash:
            case State::script_escaped_dash_dash:
            case State::script_double_escaped_dash:
            case State::script_double_escaped_dash_dash: {
                if (p == end) return eof();
                const bool doubled = state_ == State::script_double_escaped_dash ||
                                     state_ == State::script_double_escaped_dash_dash;
                const bool dash_dash = state_ == State::script_escaped_dash_dash ||
                                       state_ == State::script_double_escaped_dash_dash;
                const char c = *p;
                if (c == '-') {
                    emit_literal("-");
                    state_ = doubled ? State::script_double_escaped_dash_dash
                                     : State::script_escaped_dash_dash;
                    ++p;
                } else if (c == '<') {
                    if (doubled) emit_literal("<");
                    state_ = doubled ? State::script_double_escaped_less_than
                                     : State::script_escaped_less_than;
                    ++p;
                } else if (c == '>' && dash_dash) {
                    emit_literal(">");
                    state_ = State::script_data;
                    ++p;
                } else {
                    // The byte is not consumed, so the main escaped state handles it, including a
                    // NUL that must be replaced.
                    state_ = doubled ? State::script_double_escaped : State::script_escaped;
                }
                break;
            }
            case State::script_escaped_less_than: {
                if (p < end && *p == '/') {
                    temporary_buffer_.clear();
                    text_state_ = State::script_escaped;
                    state_ = State::text_end_tag_open;
                    ++p;
                } else if (p < end && is(static_cast<unsigned char>(*p), ALPHA)) {
                    // A letter after < may spell script, which opens the double-escaped part. The
                    // letter stays unread so that the next state can collect the word from its
                    // start.
                    temporary_buffer_.clear();
                    emit_literal("<");
                    state_ = State::script_double_escape_start;
                } else {
                    emit_literal("<");
                    state_ = State::script_escaped;
                }
                break;
            }
            // Collects the letters after < or </ and compares the word with script once a
            // delimiter follows. Letters are sent as they come, because here they are text
            // whatever the word turns out to be.
            case State::script_double_escape_start:
            case State::script_double_escape_end: {
                const bool starting = state_ == State::script_double_escape_start;
                const State inside =
                    starting ? State::script_escaped : State::script_double_escaped;
                if (p == end) {
                    state_ = inside;
                    break;
                }
                // These characters go out one at a time through emit_char, which does no input
                // conversion, so CR and CR LF must be turned into LF here.
                const unsigned char c = current(p, end, next);
                if (is(c, WHITE_SPACE) || c == '/' || c == '>') {
                    const bool script = temporary_buffer_ == "script";
                    // One comparison serves both directions. The word script moves to
                    // double-escaped when starting and back to escaped when ending; any other word
                    // keeps the state the text was in, which is escaped when starting and
                    // double-escaped when ending.
                    state_ =
                        (script == starting) ? State::script_double_escaped : State::script_escaped;
                    emit_char(c);
                    p = next;
                } else if (is(c, ALPHA)) {
                    temporary_buffer_.push_back(to_lower(c));
                    emit_char(c);
                    p = next;
                } else {
                    state_ = inside;
                }
                break;
            }
            case State::script_double_escaped_less_than: {
                if (p < end && *p == '/') {
                    temporary_buffer_.clear();
                    // The < was already sent when it was read, so only the / is missing from the
                    // output.
                    emit_literal("/");
                    state_ = State::script_double_escape_end;
                    ++p;
                } else {
                    state_ = State::script_double_escaped;
                }
                break;
            }
            case State::before_attribute_name: {
                while (p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
                // End of input, / and > go to after_attribute_name without being consumed, so they
                // are handled in one place and no empty attribute is created for them.
                if (p == end || *p == '/' || *p == '>') {
                    state_ = State::after_attribute_name;
                } else if (*p == '=') {
                    // An = where a name should start belongs to the name. It is added by hand
                    // because the scan in attribute_name would stop at it and read it as the
                    // separator: ==b gives the name = and the value b.
                    start_attribute();
                    attribute().name.push_back('=');
                    state_ = State::attribute_name;
                    ++p;
                } else {
                    start_attribute();
                    state_ = State::attribute_name;
                }
                break;
            }
            case State::attribute_name: {
                const char* run = scan(p, end, STOP_ATTRIBUTE_NAME);
                append_name(attribute().name, p, run);
                p = run;
                // The name is not finished at a NUL, so the duplicate check must wait until the
                // rest has been read.
                if (p < end && *p == 0) {
                    attribute().name.append(REPLACEMENT_CHARACTER_UTF8);
                    ++p;
                    break;
                }
                finish_attribute_name();
                if (p < end && *p == '=') {
                    state_ = State::before_attribute_value;
                    ++p;
                } else {
                    // The delimiter is left unread. Going through after_attribute_name allows
                    // white space before the =, so a = b is still a name with a value.
                    state_ = State::after_attribute_name;
                }
                break;
            }
            case State::after_attribute_name: {
                while (p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
                if (p == end) return eof();
                const char c = *p;
                if (c == '/') {
                    state_ = State::self_closing_start_tag;
                    ++p;
                } else if (c == '=') {
                    state_ = State::before_attribute_value;
                    ++p;
                } else if (c == '>') {
                    state_ = State::data;
                    ++p;
                    emit_tag();
                } else {
                    start_attribute();
                    state_ = State::attribute_name;
                }
                break;
            }
            case State::before_attribute_value: {
                while (p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
                if (p < end && *p == '"') {
                    state_ = State::attribute_value_double_quoted;
                    ++p;
                } else if (p < end && *p == '\'') {
                    state_ = State::attribute_value_single_quoted;
                    ++p;
                } else if (p < end && *p == '>') {
                    // A > directly after the = ends the tag and leaves the value empty.
                    state_ = State::data;
                    ++p;
                    emit_tag();
                } else {
                    state_ = State::attribute_value_unquoted;
                }
                break;
            }
            // The three value states differ only in their stop mask. Since each mask limits which
            // bytes can appear after the scan, the checks below need not ask for the quote style
            // again.
            case State::attribute_value_double_quoted:
            case State::attribute_value_single_quoted:
            case State::attribute_value_unquoted: {
                const std::uint16_t stop =
                    state_ == State::attribute_value_double_quoted   ? STOP_DOUBLE_QUOTED
                    : state_ == State::attribute_value_single_quoted ? STOP_SINGLE_QUOTED
                                                                     : STOP_UNQUOTED;
                const char* run = scan(p, end, stop);
                std::string& value = attribute().value;
                append_text(value, p, run);
                p = run;
                if (p == end) return eof();
                const unsigned char c = static_cast<unsigned char>(*p++);
                if (c == '&') {
                    // Here p is already past the &, so only the decoder's count is added, and the
                    // text goes straight into the value. The true flag marks an attribute value,
                    // where text states pass false.
                    p += decode_character_reference(rest(p), true, value);
                } else if (c == 0) {
                    value.append(REPLACEMENT_CHARACTER_UTF8);
                } else if (c == '>') {
                    state_ = State::data;
                    emit_tag();
                } else if (is(c, WHITE_SPACE)) {
                    state_ = State::before_attribute_name;
                } else {
                    // What is left is the closing quote, which the increment above has already
                    // consumed.
                    state_ = State::after_attribute_value_quoted;
                }
                break;
            }
            case State::after_attribute_value_quoted: {
                if (p == end) return eof();
                const unsigned char c = static_cast<unsigned char>(*p);
                if (is(c, WHITE_SPACE)) {
                    state_ = State::before_attribute_name;
                    ++p;
                } else if (c == '/') {
                    state_ = State::self_closing_start_tag;
                    ++p;
                } else if (c == '>') {
                    state_ = State::data;
                    ++p;
                    emit_tag();
                } else {
                    // A missing space between attributes is accepted: a="1"b="2" gives two
                    // attributes, because the b is read again as the start of a name.
                    state_ = State::before_attribute_name;
                }
                break;
            }
            case State::self_closing_start_tag: {
                if (p == end) return eof();
                if (*p == '>') {
                    // The flag is set only when > follows the / directly. A / elsewhere in the tag
                    // is skipped and counts like white space.
                    self_closing_ = true;
                    state_ = State::data;
                    ++p;
                    emit_tag();
                } else {
                    state_ = State::before_attribute_name;
                }
                break;
            }
            // Takes the text up to the first > as a comment, with no regard for dashes. The state
            // that leads here sets up comment_ first, as it may already hold the start of the
            // text.
            case State::bogus_comment: {
                const char* run = scan(p, end, STOP_BOGUS_COMMENT);
                append_text(comment_, p, run);
                p = run;
                if (p == end) {
                    emit_comment();
                    return eof();
                }
                if (*p++ == '>') {
                    state_ = State::data;
                    emit_comment();
                } else {
                    comment_.append(REPLACEMENT_CHARACTER_UTF8);
                }
                break;
            }
            // The longest opener is tested against the bytes left, so short input falls to the
            // last branch. The doctype keyword ignores case, while [CDATA[ must match exactly.
            case State::markup_declaration_open: {
                const std::size_t left = static_cast<std::size_t>(end - p);
                if (left >= 2 && p[0] == '-' && p[1] == '-') {
                    comment_.clear();
                    state_ = State::comment_start;
                    p += 2;
                } else if (starts_with_ignoring_case(p, end, "doctype")) {
                    state_ = State::doctype;
                    p += 7;
                } else if (left >= 7 && std::memcmp(p, "[CDATA[", 7) == 0) {
                    p += 7;
                    if (cdata_allowed_) {
                        state_ = State::cdata_section;
                    } else {
                        // Where CDATA is not allowed the opener becomes comment text, so
                        // <![CDATA[x]]> gives the comment [CDATA[x]].
                        comment_.assign("[CDATA[");
                        state_ = State::bogus_comment;
                    }
                } else {
                    comment_.clear();
                    state_ = State::bogus_comment;
                }
                break;
            }
            // Lets a comment close before it has any text: both <!--> and <!---> give an empty
            // comment. The end of input is left to the comment state, which sends the token.
            case State::comment_start: {
                if (p < end && *p == '-') {
                    state_ = State::comment_start_dash;
                    ++p;
                } else if (p < end && *p == '>') {
                    state_ = State::data;
                    ++p;
                    emit_comment();
                } else {
                    state_ = State::comment;
                }
                break;
            }
            case State::comment_start_dash: {
                if (p == end) {
                    emit_comment();
                    return eof();
                }
                if (*p == '-') {
                    state_ = State::comment_end;
                    ++p;
                } else if (*p == '>') {
                    state_ = State::data;
                    ++p;
                    emit_comment();
                } else {
                    // The held dash proved to be text, so it is put back before the current byte
                    // is read again.
                    comment_.push_back('-');
                    state_ = State::comment;
                }
                break;
            }
            // Dashes are not added when read, because they may belong to the closing mark. The
            // later comment_end states carry the held dashes and add them back once another byte
            // shows that they are text.
            case State::comment: {
                const char* run = scan(p, end, STOP_COMMENT);
                append_text(comment_, p, run);
                p = run;
                if (p == end) {
                    emit_comment();
                    return eof();
                }
                const char c = *p++;
                if (c == '<') {
                    // The < is added at once, as it is text in any case. The states that follow
                    // look for <!-- inside a comment and keep its dashes held back like any
                    // others.
                    comment_.push_back('<');
                    state_ = State::comment_less_than;
                } else if (c == '-') {
                    state_ = State::comment_end_dash;
                } else {
                    comment_.append(REPLACEMENT_CHARACTER_UTF8);
                }
                break;
            }
            case State::comment_less_than: {
                if (p < end && *p == '!') {
                    comment_.push_back('!');
                    state_ = State::comment_less_than_bang;
                    ++p;
                } else if (p < end && *p == '<') {
                    comment_.push_back('<');
                    ++p;
                } else {
                    state_ = State::comment;
                }
                break;
            }
            case State::comment_less_than_bang: {
                if (p < end && *p == '-') {
                    state_ = State::comment_less_than_bang_dash;
                    ++p;
                } else {
                    state_ = State::comment;
                }
                break;
            }
            case State::comment_less_than_bang_dash: {
                if (p < end && *p == '-') {
                    state_ = State::comment_less_than_bang_dash_dash;
                    ++p;
                } else {
                    // One dash is held at this point, which is just what comment_end_dash expects,
                    // so it adds the dash back or goes on counting.
                    state_ = State::comment_end_dash;
                }
                break;
            }
            case State::comment_less_than_bang_dash_dash: {
                // Two dashes are held, as in comment_end, and the byte is read again there. So
                // <!--<!--> closes with the text <!.
                state_ = State::comment_end;
                break;
            }
            case State::comment_end_dash: {
                if (p == end) {
                    emit_comment();
                    return eof();
                }
                if (*p == '-') {
                    state_ = State::comment_end;
                    ++p;
                } else {
                    // A single dash inside text is restored here: a-b passes through this state
                    // and keeps its dash. At the end of input the held dash is left out of the
                    // comment.
                    comment_.push_back('-');
                    state_ = State::comment;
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
                    state_ = State::data;
                    ++p;
                    emit_comment();
                } else if (c == '!') {
                    state_ = State::comment_end_bang;
                    ++p;
                } else if (c == '-') {
                    // Of three dashes in a row the first must be text, so one is added and two
                    // stay held: <!--a---> gives the text a-.
                    comment_.push_back('-');
                    ++p;
                } else {
                    comment_.append("--");
                    state_ = State::comment;
                }
                break;
            }
            // Reached after --!, of which nothing is in the comment yet. A > closes the comment
            // just as --> does, and otherwise the three characters are restored.
            case State::comment_end_bang: {
                if (p == end) {
                    emit_comment();
                    return eof();
                }
                if (*p == '-') {
                    comment_.append("--!");
                    // The dash just read is not added, since it may be the first of a new closing
                    // pair.
                    state_ = State::comment_end_dash;
                    ++p;
                } else if (*p == '>') {
                    state_ = State::data;
                    ++p;
                    emit_comment();
                } else {
                    comment_.append("--!");
                    state_ = State::comment;
                }
                break;
            }
            // White space after the keyword is optional here: <!DOCTYPEhtml> is read with the name
            // html and is not marked for quirks by this state.
            case State::doctype: {
                if (p == end) {
                    start_doctype();
                    force_quirks_ = true;
                    emit_doctype();
                    return eof();
                }
                if (is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
                state_ = State::before_doctype_name;
                break;
            }
            case State::before_doctype_name: {
                while (p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
                // Resets the fields once per doctype, before any of the branches below sends it or
                // starts to fill it.
                start_doctype();
                if (p == end) {
                    force_quirks_ = true;
                    emit_doctype();
                    return eof();
                }
                if (*p == '>') {
                    force_quirks_ = true;
                    state_ = State::data;
                    ++p;
                    emit_doctype();
                } else {
                    // The byte is not consumed, so doctype_name reads it as the first of the name.
                    // From here on the doctype counts as having one.
                    has_doctype_name_ = true;
                    state_ = State::doctype_name;
                }
                break;
            }
            case State::doctype_name: {
                const char* run = scan(p, end, STOP_DOCTYPE_NAME);
                append_name(doctype_name_, p, run);
                p = run;
                if (p == end) {
                    // Throughout the doctype states, input that ends before the name or an
                    // identifier is complete, or before the closing >, marks the doctype for
                    // quirks.
                    force_quirks_ = true;
                    emit_doctype();
                    return eof();
                }
                const unsigned char c = static_cast<unsigned char>(*p++);
                if (c == '>') {
                    state_ = State::data;
                    emit_doctype();
                } else if (c == 0) {
                    doctype_name_.append(REPLACEMENT_CHARACTER_UTF8);
                } else {
                    state_ = State::after_doctype_name;
                }
                break;
            }
            case State::after_doctype_name: {
                while (p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
                if (p == end) {
                    force_quirks_ = true;
                    emit_doctype();
                    return eof();
                }
                // A doctype with only a name is complete, so force_quirks_ stays false: this is
                // the path of <!DOCTYPE html>.
                if (*p == '>') {
                    state_ = State::data;
                    ++p;
                    emit_doctype();
                } else if (starts_with_ignoring_case(p, end, "public")) {
                    state_ = State::after_doctype_public_keyword;
                    p += 6;
                } else if (starts_with_ignoring_case(p, end, "system")) {
                    state_ = State::after_doctype_system_keyword;
                    p += 6;
                } else {
                    force_quirks_ = true;
                    state_ = State::bogus_doctype;
                }
                break;
            }
            // Handles the spot before an identifier for both keywords. The after-keyword states
            // take one white space and then act like the before states, so PUBLIC"x" is read the
            // same way as with a space between.
            case State::after_doctype_public_keyword:
            case State::before_doctype_public_identifier:
            case State::after_doctype_system_keyword:
            case State::before_doctype_system_identifier: {
                const bool public_id = state_ == State::after_doctype_public_keyword ||
                                       state_ == State::before_doctype_public_identifier;
                const bool after_keyword = state_ == State::after_doctype_public_keyword ||
                                           state_ == State::after_doctype_system_keyword;
                if (after_keyword && p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) {
                    state_ = public_id ? State::before_doctype_public_identifier
                                       : State::before_doctype_system_identifier;
                    ++p;
                    break;
                }
                while (p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
                if (p == end) {
                    force_quirks_ = true;
                    emit_doctype();
                    return eof();
                }
                const char c = *p;
                if (c == '"' || c == '\'') {
                    if (public_id) {
                        // Set at the opening quote and not when text arrives, so that an empty
                        // identifier still counts as present.
                        has_public_ = true;
                        state_ = c == '"' ? State::doctype_public_identifier_double_quoted
                                          : State::doctype_public_identifier_single_quoted;
                    } else {
                        has_system_ = true;
                        state_ = c == '"' ? State::doctype_system_identifier_double_quoted
                                          : State::doctype_system_identifier_single_quoted;
                    }
                    ++p;
                } else if (c == '>') {
                    force_quirks_ = true;
                    state_ = State::data;
                    ++p;
                    emit_doctype();
                } else {
                    force_quirks_ = true;
                    state_ = State::bogus_doctype;
                }
                break;
            }
            // Reads either identifier in either quote style: public_id selects the buffer and
            // double_quoted the stop mask. The other kind of quote is plain text within the
            // identifier.
            case State::doctype_public_identifier_double_quoted:
            case State::doctype_public_identifier_single_quoted:
            case State::doctype_system_identifier_double_quoted:
            case State::doctype_system_identifier_single_quoted: {
                const bool public_id = state_ == State::doctype_public_identifier_double_quoted ||
                                       state_ == State::doctype_public_identifier_single_quoted;
                const bool double_quoted =
                    state_ == State::doctype_public_identifier_double_quoted ||
                    state_ == State::doctype_system_identifier_double_quoted;
                std::string& id = public_id ? doctype_public_ : doctype_system_;
                const char* run =
                    scan(p, end, double_quoted ? STOP_DOUBLE_QUOTED_ID : STOP_SINGLE_QUOTED_ID);
                append_text(id, p, run);
                p = run;
                if (p == end) {
                    force_quirks_ = true;
                    emit_doctype();
                    return eof();
                }
                const char c = *p++;
                if (c == 0) {
                    id.append(REPLACEMENT_CHARACTER_UTF8);
                } else if (c == '>') {
                    force_quirks_ = true;
                    state_ = State::data;
                    emit_doctype();
                } else {
                    state_ = public_id ? State::after_doctype_public_identifier
                                       : State::after_doctype_system_identifier;
                }
                break;
            }
            // After the public identifier a system one may follow without a keyword of its own, as
            // in PUBLIC "a" "b", which fills both. If > comes first, the doctype is sent without a
            // system identifier and quirks are not forced.
            case State::after_doctype_public_identifier:
            case State::between_doctype_public_and_system_identifiers: {
                if (state_ == State::after_doctype_public_identifier && p < end &&
                    is(static_cast<unsigned char>(*p), WHITE_SPACE)) {
                    state_ = State::between_doctype_public_and_system_identifiers;
                    ++p;
                    break;
                }
                while (p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
                if (p == end) {
                    force_quirks_ = true;
                    emit_doctype();
                    return eof();
                }
                const char c = *p;
                if (c == '>') {
                    state_ = State::data;
                    ++p;
                    emit_doctype();
                } else if (c == '"' || c == '\'') {
                    has_system_ = true;
                    state_ = c == '"' ? State::doctype_system_identifier_double_quoted
                                      : State::doctype_system_identifier_single_quoted;
                    ++p;
                } else {
                    force_quirks_ = true;
                    state_ = State::bogus_doctype;
                }
                break;
            }
            case State::after_doctype_system_identifier: {
                while (p < end && is(static_cast<unsigned char>(*p), WHITE_SPACE)) ++p;
                if (p == end) {
                    force_quirks_ = true;
                    emit_doctype();
                    return eof();
                }
                if (*p == '>') {
                    state_ = State::data;
                    ++p;
                    emit_doctype();
                } else {
                    // Extra text after a complete system identifier is skipped without forcing
                    // quirks, unlike the other ways into bogus_doctype, which set the flag before
                    // they switch.
                    state_ = State::bogus_doctype;
                }
                break;
            }
            // Skips to the next > and sends what was collected before. force_quirks_ keeps the
            // value that the previous state gave it, even if the input ends here.
            case State::bogus_doctype: {
                p = find_byte(p, end, '>');
                if (p == end) {
                    emit_doctype();
                    return eof();
                }
                state_ = State::data;
                ++p;
                emit_doctype();
                break;
            }
            // Only ] is special, so < and & are plain text and no references are decoded. The
            // brackets are held back in the next two states until it is clear whether ]]> follows.
            case State::cdata_section: {
                const char* run = find_byte(p, end, ']');
                emit_characters(std::string_view(p, static_cast<std::size_t>(run - p)));
                p = run;
                if (p == end) return eof();
                state_ = State::cdata_section_bracket;
                ++p;
                break;
            }
            case State::cdata_section_bracket: {
                if (p < end && *p == ']') {
                    state_ = State::cdata_section_end;
                    ++p;
                } else {
                    // The held bracket was text. The current byte is read again by cdata_section,
                    // which also deals with the end of input.
                    emit_literal("]");
                    state_ = State::cdata_section;
                }
                break;
            }
            case State::cdata_section_end: {
                if (p < end && *p == ']') {
                    // With three brackets in a row the first is text and two stay held, so x]]]>
                    // gives x and then ] before the section closes.
                    emit_literal("]");
                    ++p;
                } else if (p < end && *p == '>') {
                    state_ = State::data;
                    ++p;
                } else {
                    emit_literal("]]");
                    state_ = State::cdata_section;
                }
                break;
            }
        }
    }
}

}  // namespace tarvilon
