#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvilon {

// An attribute as the tokenizer finished it: name lower-cased, references in the value decoded.
struct HtmlAttribute {
    std::string name;
    std::string value;
};

// Views into the tokenizer's buffers: valid only during the sink call that receives them.
struct HtmlStartTag {
    std::string_view name;
    std::span<const HtmlAttribute> attributes;  // first occurrence of each name, in source order
    bool self_closing = false;

    const HtmlAttribute* find(std::string_view attribute_name) const {
        for (const auto& a : attributes)
            if (a.name == attribute_name) return &a;
        return nullptr;
    }
};

struct HtmlEndTag {
    std::string_view name;
};

struct HtmlDoctype {
    std::optional<std::string_view> name;
    std::optional<std::string_view> public_id;
    std::optional<std::string_view> system_id;
    bool force_quirks = false;
};

// Receives the tokens in document order. Character data may arrive in several pieces; a piece
// never splits a UTF-8 sequence.
class HtmlTokenSink {
  public:
    virtual ~HtmlTokenSink() = default;
    virtual void on_start_tag(const HtmlStartTag& tag) = 0;
    virtual void on_end_tag(const HtmlEndTag& tag) = 0;
    virtual void on_characters(std::string_view text) = 0;
    virtual void on_comment(std::string_view text) = 0;
    virtual void on_doctype(const HtmlDoctype& doctype) = 0;
    virtual void on_end_of_file() = 0;
};

}  // namespace tarvilon
