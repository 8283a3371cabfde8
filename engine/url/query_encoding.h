#pragma once

#include <string>
#include <string_view>

namespace tarvilon {

// Whether a link's query on a page in `encoding` is written in another encoding than UTF-8:
// false for UTF-8 and the encodings whose pages send UTF-8 (UTF-16, replacement).
bool query_needs_encoding(std::string_view encoding);

// A link's query (UTF-8, as written on its page) as a browser sends it from a page in
// `encoding`: each run of non-ASCII characters in the bytes of that encoding, those bytes
// percent-encoded unless they are ASCII outside the query's escape set, and a character the
// encoding cannot hold as "%26%23" decimal "%3B" (its "&#N;" escaped). ASCII characters stay as
// they are; the wire form escapes them later as it escapes every address.
std::string encode_query(std::string_view query, std::string_view encoding);

}  // namespace tarvilon
