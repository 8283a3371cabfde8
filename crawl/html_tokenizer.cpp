// Stand-in until the streaming tokenizer lands: finds href="..." inside <a ...> tags.
#include "html_tokenizer.h"

#include <cctype>
#include <string>

namespace tarvilon {

void for_each_anchor_href(std::string_view html, const std::function<void(std::string_view)>& on_href) {
    std::size_t pos = 0;
    while ((pos = html.find('<', pos)) != std::string_view::npos) {
        ++pos;
        if (pos >= html.size() || (html[pos] != 'a' && html[pos] != 'A')) continue;
        if (pos + 1 < html.size() && !std::isspace(static_cast<unsigned char>(html[pos + 1])))
            continue;
        std::size_t end = html.find('>', pos);
        if (end == std::string_view::npos) return;
        std::string tag(html.substr(pos, end - pos));
        for (auto& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t h = tag.find("href=");
        if (h != std::string::npos) {
            std::size_t v = h + 5;
            char q = v < tag.size() ? tag[v] : 0;
            std::size_t orig = pos + v;
            if (q == '"' || q == '\'') {
                std::size_t close = html.find(q, orig + 1);
                if (close != std::string_view::npos && close < end)
                    on_href(html.substr(orig + 1, close - orig - 1));
            }
        }
        pos = end;
    }
}

}  // namespace tarvilon
