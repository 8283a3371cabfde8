#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "html/html_tokens.h"

namespace tarvilon {

// The states a tokenizer can be started in or switched to by whoever builds the tree.
enum class HtmlTextState : std::uint8_t {
    data,
    rcdata,
    rawtext,
    script_data,
    plaintext,
    cdata_section
};

// The HTML tokenization state machine over one whole document held in memory. Runs in one
// pass without recursion; its memory is the token being built (one tag, comment or DOCTYPE).
class HtmlTokenizer {
  public:
    struct Options {
        // Character tokens cost time; a sink that ignores them can turn them off.
        bool emit_characters = true;
        // So do attributes. A sink that reads only some names them: given the tag and the
        // attribute name, true when it is wanted; the others are left out of the tag and their
        // values only stepped over.
        bool (*wants_attribute)(std::string_view tag_name,
                                std::string_view attribute_name) = nullptr;
        // And tags: while the sink has set_tags_filtered(true), a tag for which this answers
        // false is stepped over, attributes and all, and never reaches the sink. A sink that
        // steers the tokenizer turns it off where a tag it ignores elsewhere could matter.
        bool (*wants_tag)(std::string_view name, bool end_tag) = nullptr;
    };

    HtmlTokenizer(HtmlTokenSink& sink, Options options);
    explicit HtmlTokenizer(HtmlTokenSink& sink) : HtmlTokenizer(sink, Options{}) {}
    HtmlTokenizer(const HtmlTokenizer&) = delete;  // the last start tag may point into itself
    HtmlTokenizer& operator=(const HtmlTokenizer&) = delete;

    // Tree-builder hooks, meant to be called from the sink while it handles a start tag: the
    // state to continue in, and whether "<![CDATA[" opens a CDATA section (foreign content).
    void switch_to(HtmlTextState state);
    void set_cdata_allowed(bool allowed) { _cdata_allowed = allowed; }
    // The name of the last start tag, as if it had been emitted (end tags in RCDATA etc.).
    void set_last_start_tag(std::string_view name);
    // Whether Options::wants_tag turns tags away from now on.
    void set_tags_filtered(bool filtered) { _filter_tags = filtered; }
    // Another Options::wants_tag from now on, for a sink that learns more about the input.
    void set_tag_filter(bool (*wants_tag)(std::string_view name, bool end_tag)) {
        _options.wants_tag = wants_tag;
    }
    // Whether character tokens reach the sink from now on (at first Options::emit_characters):
    // a sink that reads the text of only some elements turns them on there.
    void set_characters_emitted(bool emitted) { _emit_characters = emitted; }

    // Tokenizes `input` to its end and emits the end-of-file token.
    void run(std::string_view input);

  private:
    enum class State : std::uint8_t {
        data,
        rcdata,
        rawtext,
        script_data,
        plaintext,
        tag_open,
        end_tag_open,
        tag_name,
        text_less_than,     // RCDATA and RAWTEXT
        text_end_tag_open,  // RCDATA, RAWTEXT, script and escaped script
        script_less_than,
        script_escape_start,
        script_escape_start_dash,
        script_escaped,
        script_escaped_dash,
        script_escaped_dash_dash,
        script_escaped_less_than,
        script_double_escape_start,
        script_double_escaped,
        script_double_escaped_dash,
        script_double_escaped_dash_dash,
        script_double_escaped_less_than,
        script_double_escape_end,
        text_end_tag_name,
        before_attribute_name,
        attribute_name,
        after_attribute_name,
        before_attribute_value,
        attribute_value_double_quoted,
        attribute_value_single_quoted,
        attribute_value_unquoted,
        after_attribute_value_quoted,
        self_closing_start_tag,
        bogus_comment,
        markup_declaration_open,
        comment_start,
        comment_start_dash,
        comment,
        comment_less_than,
        comment_less_than_bang,
        comment_less_than_bang_dash,
        comment_less_than_bang_dash_dash,
        comment_end_dash,
        comment_end,
        comment_end_bang,
        doctype,
        before_doctype_name,
        doctype_name,
        after_doctype_name,
        after_doctype_public_keyword,
        before_doctype_public_identifier,
        doctype_public_identifier_double_quoted,
        doctype_public_identifier_single_quoted,
        after_doctype_public_identifier,
        between_doctype_public_and_system_identifiers,
        after_doctype_system_keyword,
        before_doctype_system_identifier,
        doctype_system_identifier_double_quoted,
        doctype_system_identifier_single_quoted,
        after_doctype_system_identifier,
        bogus_doctype,
        cdata_section,
        cdata_section_bracket,
        cdata_section_end,
    };

    void emit_characters(std::string_view raw);  // input text, still to be preprocessed
    void emit_literal(std::string_view text);    // already final
    // Two functions, each with the few registers it needs: one is called for every tag.
    void emit_tag() { _tag_is_end ? emit_end_tag() : emit_start_tag(); }
    void emit_start_tag();
    void emit_end_tag();
    // The tag is turned away or kept; from here on its name is _tag_name_view.
    void finish_tag_name() {
        if (!_tag_name_in_input) _tag_name_view = _tag_name;
        _turned_away =
            _filter_tags && _options.wants_tag && !_options.wants_tag(_tag_name_view, _tag_is_end);
        if (_turned_away) _discard_attributes = true;
    }
    void note_last_start_tag() {
        if (_tag_name_in_input) {
            _last_start_tag = _tag_name_view;
        } else {
            _last_start_tag_storage = _tag_name;
            _last_start_tag = _last_start_tag_storage;
        }
    }
    // While the name is read; once it is finished, _tag_name_view.
    std::string_view tag_name() const {
        return _tag_name_in_input ? _tag_name_view : std::string_view(_tag_name);
    }
    void emit_comment();
    void emit_doctype();
    enum class TagKind { start, end };
    void start_tag(TagKind kind);
    void start_attribute();
    void finish_attribute_name();
    void start_doctype();
    bool is_appropriate_end_tag() const;

    HtmlTokenSink& _sink;
    Options _options;
    State _state = State::data;
    State _text_state = State::data;  // where an end tag attempt falls back to
    bool _cdata_allowed = false;
    bool _filter_tags = false;
    bool _emit_characters;

    // The tag being built. Attribute slots keep their capacity from tag to tag.
    bool _tag_is_end = false;
    bool _self_closing = false;
    // Its name: where it stands in the input when it can be read there, else built here.
    std::string _tag_name;
    std::string_view _tag_name_view;  // the name in either place once finish_tag_name() ran
    bool _tag_name_in_input = false;
    bool _turned_away = false;         // Options::wants_tag said no: nothing reaches the sink
    bool _discard_attributes = false;  // an end tag's or a turned-away tag's
    std::vector<HtmlAttribute> _attributes;
    std::size_t _attribute_count = 0;
    bool _attribute_dropped = false;    // the newest slot repeats an earlier name
    bool _skip_value = false;           // nobody reads the newest attribute's value
    bool _attribute_unstarted = false;  // a name begins: its slot is taken once it is wanted
    // Only for tags with many attributes. Ordered: a hash set's clear() costs its bucket count,
    // which only grows, and its buckets can be flooded with names of one hash.
    std::set<std::string, std::less<>> _attribute_names;
    // The last start tag's name: in the input while run() reads it, else in the storage.
    std::string_view _last_start_tag;
    std::string _last_start_tag_storage;
    std::string _temporary_buffer;

    // Comment or DOCTYPE being built.
    std::string _comment;
    std::string _doctype_name, _doctype_public, _doctype_system;
    bool _has_doctype_name = false, _has_public = false, _has_system = false;
    bool _force_quirks = false;

    std::string _scratch;  // character data that needed preprocessing or decoding
};

}  // namespace tarvilon
