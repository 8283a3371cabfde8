#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace tarvilon {

// The tag names that the content model and the anchor scan tell apart, each by a number: its
// index here plus one; every other name is 0. A tag's name is numbered once (tag_number) and
// each reader keeps what it knows about a name in a table indexed by that number, built at
// compile time from its own lists (known_tag_number).
using TagNumber = std::uint8_t;
inline constexpr TagNumber OTHER_TAG = 0;

namespace tag_names_detail {

using namespace std::string_view_literals;

inline constexpr std::array NAMES = {
    "a"sv,          "address"sv, "area"sv,       "article"sv,  "aside"sv,    "b"sv,
    "base"sv,       "big"sv,     "blockquote"sv, "body"sv,     "br"sv,       "button"sv,
    "caption"sv,    "center"sv,  "code"sv,       "col"sv,      "dd"sv,       "details"sv,
    "div"sv,        "dl"sv,      "dt"sv,         "em"sv,       "embed"sv,    "fieldset"sv,
    "figcaption"sv, "figure"sv,  "font"sv,       "footer"sv,   "form"sv,     "h1"sv,
    "h2"sv,         "h3"sv,      "h4"sv,         "h5"sv,       "h6"sv,       "head"sv,
    "header"sv,     "hgroup"sv,  "hr"sv,         "i"sv,        "iframe"sv,   "img"sv,
    "input"sv,      "keygen"sv,  "label"sv,      "legend"sv,   "li"sv,       "link"sv,
    "listing"sv,    "main"sv,    "math"sv,       "menu"sv,     "meta"sv,     "nav"sv,
    "nobr"sv,       "noembed"sv, "noframes"sv,   "noscript"sv, "ol"sv,       "option"sv,
    "p"sv,          "param"sv,   "plaintext"sv,  "pre"sv,      "ruby"sv,     "s"sv,
    "script"sv,     "section"sv, "small"sv,      "source"sv,   "span"sv,     "strike"sv,
    "strong"sv,     "style"sv,   "sub"sv,        "summary"sv,  "sup"sv,      "svg"sv,
    "table"sv,      "tbody"sv,   "td"sv,         "template"sv, "textarea"sv, "tfoot"sv,
    "th"sv,         "thead"sv,   "title"sv,      "tr"sv,       "track"sv,    "tt"sv,
    "u"sv,          "ul"sv,      "var"sv,        "wbr"sv,      "xmp"sv,
};
static_assert(NAMES.size() < 255);

inline constexpr std::size_t LONGEST = 16;

// A name packed into two little-endian words: no two names of the list pack alike.
struct Key {
    std::uint64_t low = 0, high = 0;
    std::size_t size = 0;  // 0 in an empty slot
    constexpr bool operator==(const Key&) const = default;
};

// The n < 8 bytes at p as a little-endian word, without reading past them.
[[gnu::always_inline]] inline std::uint64_t load_short(const char* p, std::size_t n) {
    auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
    if (n >= 4) {
        // Two overlapping loads; the bytes they share land in the same place.
        std::uint32_t first, last;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        return std::uint64_t{first} | (std::uint64_t{last} << (8 * (n - 4)));
    }
    if (n == 0) return 0;
    return byte(0) | (byte(n / 2) << (8 * (n / 2))) | (byte(n - 1) << (8 * (n - 1)));
}

// False for names the table cannot hold, which are none of its names.
[[gnu::always_inline]] constexpr bool pack(std::string_view name, Key& key) {
    if (name.empty() || name.size() > LONGEST) return false;
    key = Key{.size = name.size()};
    if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
        const char* p = name.data();
        if (name.size() < 8) {
            key.low = load_short(p, name.size());
        } else {
            std::memcpy(&key.low, p, 8);
            key.high = name.size() == 16 ? 0 : load_short(p + 8, name.size() - 8);
            if (name.size() == 16) std::memcpy(&key.high, p + 8, 8);
        }
        return true;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::uint64_t& word = i < 8 ? key.low : key.high;
        word |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * (i % 8));
    }
    return true;
}

inline constexpr std::size_t TABLE_BITS = 9;

// The multiplier was searched for: it sends each name of the list to a slot of its own, so a
// lookup reads one slot, with no probing and no string comparison.
constexpr std::size_t slot_of(const Key& key) {
    const std::uint64_t h = (key.low ^ (key.high << 1) ^ key.size) * 0xDCA6C61159749B79ULL;
    return static_cast<std::size_t>(h >> (64 - TABLE_BITS));
}

struct Slot {
    Key key;
    TagNumber number = OTHER_TAG;
};

inline void two_names_share_a_slot() {}  // not constexpr: the table then fails to compile

inline constexpr auto TABLE = [] {
    std::array<Slot, std::size_t{1} << TABLE_BITS> table{};
    for (std::size_t i = 0; i < NAMES.size(); ++i) {
        Key key;
        pack(NAMES[i], key);
        Slot& slot = table[slot_of(key)];
        if (slot.key.size != 0) two_names_share_a_slot();
        slot = {key, static_cast<TagNumber>(i + 1)};
    }
    return table;
}();

inline void not_a_known_tag_name() {}  // not constexpr: a table naming it fails to compile

}  // namespace tag_names_detail

inline constexpr std::size_t TAG_NUMBERS = tag_names_detail::NAMES.size() + 1;

// The number of a tag name (lower-case, as the tokenizer gives it). Inline: asked for every tag.
[[gnu::always_inline]] inline TagNumber tag_number(std::string_view name) {
    using namespace tag_names_detail;
    Key key;
    if (!pack(name, key)) return OTHER_TAG;
    const Slot& slot = TABLE[slot_of(key)];
    return slot.key == key ? slot.number : OTHER_TAG;
}

// The number of a name of the list, for building tables; a name missing from it does not
// compile there (only constant evaluation uses it).
constexpr TagNumber known_tag_number(std::string_view name) {
    for (std::size_t i = 0; i < tag_names_detail::NAMES.size(); ++i)
        if (tag_names_detail::NAMES[i] == name) return static_cast<TagNumber>(i + 1);
    tag_names_detail::not_a_known_tag_name();
    return OTHER_TAG;
}

}  // namespace tarvilon
