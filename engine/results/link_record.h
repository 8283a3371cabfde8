#pragma once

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

    bool is_broken() const { return tarvilon::is_broken(status); }
    bool is_external() const { return kind == LinkKind::external; }

    friend bool operator==(const LinkRecord&, const LinkRecord&) = default;
};

}  // namespace tarvilon
