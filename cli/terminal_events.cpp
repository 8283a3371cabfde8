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

void append_terminal_safe(std::string& out, std::string_view text) {
    char escape[16];
    const auto printable_ascii = [](char c) {
        return static_cast<unsigned char>(c - 0x20) < 0x5f;  // 0x20 to 0x7e
    };
    // A two-byte sequence that is none of the C1 controls (lead C2) and not U+061C (lead D8),
    // such as the log's own Cyrillic: kept as it is.
    const auto safe_pair = [&text](std::size_t i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        return lead >= 0xC3 && lead <= 0xDF && lead != 0xD8 && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80;
    };
    for (std::size_t i = 0; i < text.size();) {
        // Most of a line is printable ASCII or Cyrillic, which goes as it is, a run at a time.
        const std::size_t start = i;
        for (;;) {
            while (i < text.size() && printable_ascii(text[i])) ++i;
            if (i == text.size() || !safe_pair(i)) break;
            i += 2;
        }
        if (i > start) {
            out.append(text.substr(start, i - start));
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
}

std::string terminal_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_terminal_safe(out, text);
    return out;
}

TerminalEvents::TerminalEvents(std::FILE* out, bool color, bool terminal)
    : _out(out), _color(color) {
    if (!terminal) _flusher.emplace(out, LOG_FLUSH_WITHIN);
}

void TerminalEvents::log_line(std::string text, LogTag tag) {
    std::lock_guard guard(_lock);
    // One buffer for every line: the text goes in escaped, with its colour and line break.
    _line.clear();
    const std::string color = _color ? ansi_color(tag) : std::string();
    _line.append(color);
    // Addresses come from the site: its control characters must not drive the terminal.
    append_terminal_safe(_line, text);
    _line.append(color.empty() ? "\n" : "\x1b[0m\n");
    if (!_flusher) {
        write_text(_out, _line);
        return;
    }
    write_text(_out, _line, Flush::later);
    _flusher->written();
}

void TerminalEvents::flush() {
    std::lock_guard guard(_lock);
    flush_text(_out);
}

}  // namespace tarvilon
