// Finding a page's encoding and decoding it, on arbitrary bytes: no crash, no sanitizer report,
// and beyond that: the text is UTF-8, the encoding is one the label table names, the prescan
// never answers UTF-16 or x-user-defined, a query written on the page is sent as ASCII, and a
// meta refresh the page fetch finds is the one the walk's scan of the page finds. The input's first
// line is the Content-Type, the rest the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/encoding_labels.h"
#include "base/utf8.h"
#include "html/encoding_sniffer.h"
#include "html/html_anchor_scanner.h"
#include "html/meta_prescan.h"
#include "html/page_refresh.h"
#include "html/page_text.h"
#include "url/query_encoding.h"
#include "url/url_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t line = input.find('\n');
    const std::string_view content_type = input.substr(0, line);
    const std::string_view body =
        line == std::string_view::npos ? std::string_view() : input.substr(line + 1);

    using namespace tarvilon;
    if (const std::optional<std::string_view> declared = prescan_meta_charset(body)) {
        if (*declared == ENCODING_UTF16LE || *declared == ENCODING_UTF16BE ||
            *declared == ENCODING_X_USER_DEFINED)
            std::abort();
    }
    const SniffedEncoding sniffed = sniff_encoding(body, content_type);
    if (sniffed.bom_size > body.size()) std::abort();
    if (sniffed.encoding != ENCODING_REPLACEMENT &&
        encoding_for_label(sniffed.encoding) != sniffed.encoding)
        std::abort();

    const PageText page = decode_body(std::string(body), content_type);
    if (page.encoding != sniffed.encoding) std::abort();
    if (!is_well_formed_utf8(page.text)) std::abort();
    // The page fetch's refresh is the scan's; its quick look passes over UTF-16 pages, and
    // ISO-2022-JP ones whose escapes split a name, as a refresh it does not give.
    if (const std::optional<DeclarativeRefresh> refresh = page_refresh(body, content_type)) {
        if (refresh != page_links(page.text).refresh) std::abort();
    } else if (page.encoding != ENCODING_UTF16LE && page.encoding != ENCODING_UTF16BE &&
               page.encoding != "ISO-2022-JP" && page_links(page.text).refresh) {
        std::abort();
    }

    // The page's text as an href's query on it.
    const std::string query = page.text.substr(0, 256);
    const std::string encoded = encode_query(query, page.encoding);
    if (query_needs_encoding(page.encoding)) {
        for (const char c : encoded) {
            if (static_cast<unsigned char>(c) >= 0x80) std::abort();
        }
    }
    if (const std::optional<ResolvedLink> link =
            LinkResolver("http://h/p", page.encoding).resolve("?" + query))
        (void)wire_form(link->address);
    return 0;
}
