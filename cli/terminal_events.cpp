#include "terminal_events.h"

#include "base/unicode_text.h"
#include "base/utf8.h"
#include "console.h"

namespace tarvilon {

std::string ansi_color(LogTag tag) {
    // The log view's colours, as 24-bit terminal colours; the text colour is the terminal's own.
    const LogTagStyle& style = tag_style(tag);
    if (style.bold) return "\x1b[1m";
    if (!style.colour) return {};
    const Rgb rgb = *style.colour;
    return "\x1b[38;2;" + std::to_string(rgb.red) + ";" + std::to_string(rgb.green) + ";" +
           std::to_string(rgb.blue) + "m";
}

std::string terminal_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char escape[16];
    const auto printable_ascii = [](char c) { return c >= 0x20 && c < 0x7f; };
    // A two-byte sequence that is none of the C1 controls (lead C2) and not U+061C (lead D8),
    // such as the log's own Cyrillic: kept as it is.
    const auto safe_pair = [&text](std::size_t i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        return lead >= 0xC3 && lead <= 0xDF && lead != 0xD8 && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80;
    };
    for (std::size_t i = 0; i < text.size();) {
        // Most of a line is printable ASCII or Cyrillic, which goes as it is, a run at a time.
        if (printable_ascii(text[i]) || safe_pair(i)) {
            const std::size_t start = i;
            while (i < text.size()) {
                if (printable_ascii(text[i])) {
                    ++i;
                } else if (safe_pair(i)) {
                    i += 2;
                } else {
                    break;
                }
            }
            out.append(text, start, i - start);
            continue;
        }
        const Utf8Step step = decode_utf8_at(text, i);
        if (!step.code_point) {
            // Bytes that are not UTF-8 would garble the terminal's decoding of what follows.
            for (std::size_t k = 0; k < step.length; ++k) {
                std::snprintf(escape, sizeof escape, "\\x%02X",
                              static_cast<unsigned char>(text[i + k]));
                out += escape;
            }
        } else if (const char32_t c = *step.code_point; c < 0x20 || c == 0x7f) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
            out += escape;
        } else if ((c >= 0x80 && c <= 0x9f) || (c >= 0x061c && is_bidi_control(c))) {
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            out += escape;
        } else {
            out.append(text.substr(i, step.length));
        }
        i += step.length;
    }
    return out;
}

TerminalEvents::TerminalEvents(std::FILE* out, bool color, bool terminal)
    : _out(out), _color(color) {
    if (!terminal) _flusher.emplace(out, LOG_FLUSH_WITHIN);
}

void TerminalEvents::log_line(std::string text, LogTag tag) {
    // Addresses come from the site: its control characters must not drive the terminal.
    text = terminal_safe(text);
    std::lock_guard guard(_lock);
    const std::string color = _color ? ansi_color(tag) : std::string();
    std::string line;
    if (!color.empty()) {
        line.append(color).append(text).append("\x1b[0m\n");
    } else {
        line.append(text).append("\n");
    }
    if (!_flusher) {
        write_text(_out, line);
        return;
    }
    write_text(_out, line, Flush::later);
    _flusher->written();
}

void TerminalEvents::flush() {
    std::lock_guard guard(_lock);
    flush_text(_out);
}

}  // namespace tarvilon
