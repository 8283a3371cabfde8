/*
 * Turns typed text into a start address, supplying a scheme where it begins with neither known
 * one.
 */
#include "start_address.h"

namespace tarvilon {

namespace {
const QString SCHEME_HTTP = QStringLiteral("http://");
const QString SCHEME_HTTPS = QStringLiteral("https://");
}  // namespace

StartAddress start_address(const QString& typed) {
    StartAddress result{typed.trimmed()};
    // Blank input leaves here, so it doesn't turn into a bare scheme.
    if (result.url.isEmpty()) return result;
    if (!result.url.startsWith(SCHEME_HTTP) && !result.url.startsWith(SCHEME_HTTPS)) {
        result.url.prepend(SCHEME_HTTPS);
        result.completed = true;
    }
    return result;
}

}  // namespace tarvilon
