#include "log_addresses.h"

namespace tarvilon {

namespace {

const QString SCHEMES[] = {QStringLiteral("http://"), QStringLiteral("https://")};

// The length of the scheme an address begins with at `at`, or 0.
qsizetype scheme_at(const QString& line, qsizetype at) {
    for (const QString& scheme : SCHEMES) {
        if (QStringView(line).mid(at).startsWith(scheme, Qt::CaseInsensitive)) return scheme.size();
    }
    return 0;
}

}  // namespace

std::vector<TextSpan> addresses_in(const QString& line) {
    std::vector<TextSpan> found;
    const qsizetype size = line.size();
    qsizetype at = 0;
    while (at < size) {
        // An address begins a word, or follows a character that cannot be part of a scheme.
        const bool may_begin = at == 0 || !line[at - 1].isLetterOrNumber();
        const qsizetype scheme = may_begin ? scheme_at(line, at) : 0;
        if (scheme == 0 || at + scheme == size || line[at + scheme].isSpace()) {
            ++at;
            continue;
        }
        qsizetype end = at + scheme;
        while (end < size && !line[end].isSpace()) ++end;
        found.push_back({int(at), int(end)});
        at = end;
    }
    return found;
}

std::optional<TextSpan> address_at(const QString& line, int position) {
    for (const TextSpan& span : addresses_in(line)) {
        if (span.start <= position && position <= span.end) return span;
    }
    return std::nullopt;
}

std::optional<TextSpan> address_for(const QString& line, int position) {
    if (std::optional<TextSpan> here = address_at(line, position)) return here;
    const std::vector<TextSpan> all = addresses_in(line);
    if (all.empty()) return std::nullopt;
    return all.front();
}

}  // namespace tarvilon
