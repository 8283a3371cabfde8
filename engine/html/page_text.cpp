/*
 * Sniffs the encoding while the byte order mark is still there, then cuts the mark off and decodes
 * the rest.
 */
#include "html/page_text.h"

#include "html/encoding_sniffer.h"
#include "html/text_decoder.h"

namespace tarvilon {

PageText decode_body(std::string body, std::string_view content_type) {
    const SniffedEncoding sniffed = sniff_encoding(body, content_type);
    body.erase(0, sniffed.bom_size);
    return PageText{decode_text(std::move(body), sniffed.encoding), sniffed.encoding};
}

}  // namespace tarvilon
