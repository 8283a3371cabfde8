/*
 * Numbers each distinct text by its position in _texts, so equal texts share one copy; clear puts
 * the empty text first again.
 */
#include "results/text_pool.h"

namespace tarvilon {

TextPool::TextPool() { clear(); }

TextPool::Id TextPool::intern(std::string_view text) {
    if (text.empty()) return EMPTY;
    if (auto found = _ids.find(text); found != _ids.end()) return found->second;
    const Id id = static_cast<Id>(_texts.size());
    // Keyed by the pool's own text, not the caller's.
    _ids.emplace(_texts.emplace_back(text), id);
    return id;
}

void TextPool::clear() {
    _ids.clear();
    _texts.clear();
    _texts.emplace_back();
}

}  // namespace tarvilon
