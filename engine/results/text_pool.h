#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarvilon {

// Keeps each distinct text once and names it by a small number. A run's records repeat the
// same site, page, type and error texts thousands of times, and each link on every page that
// holds it.
class TextPool {
  public:
    using Id = std::uint32_t;
    static constexpr Id EMPTY = 0;  // the empty text, always there

    TextPool();
    Id intern(std::string_view text);
    const std::string& text(Id id) const { return _texts[id]; }
    void clear();

  private:
    std::deque<std::string> _texts;  // a deque keeps the texts in place for the keys below
    std::unordered_map<std::string_view, Id> _ids;
};

}  // namespace tarvilon
