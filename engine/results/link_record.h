#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvilon {

// Whether a link is on the start address's host part; kind_text() (run_texts.h) tells it.
enum class LinkKind : unsigned char { internal, external };

// A link or page is broken when it got no status, or a status of 400 or more.
inline bool is_broken(const std::optional<int>& status) { return !status || *status >= 400; }

// One occurrence of one link on one page, or a broken page itself. Texts are UTF-8.
struct LinkRecord {
    std::string site;
    std::string page;
    std::string link;
    LinkKind kind = LinkKind::internal;
    std::optional<int> status;
    std::string error;
    // What the link shows on the page (its anchor's text, as the page scan gives it); empty for
    // a page's own record and an anchor that shows no text.
    std::string text{};
    // Where the link's check was redirected to, as shown, and how many redirects led there;
    // empty and 0 when it ended where it was asked. The same for every record of the link.
    std::string redirected_to{};
    std::uint8_t redirects = 0;

    bool is_broken() const { return tarvilon::is_broken(status); }
    bool is_external() const { return kind == LinkKind::external; }

    friend bool operator==(const LinkRecord&, const LinkRecord&) = default;
};

}  // namespace tarvilon
