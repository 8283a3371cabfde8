/*
 * Puts a filter in front of Qt's message handler that drops known noise and passes the rest to the
 * handler it replaced.
 */
#include "toolkit_messages.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace tarvilon {

namespace {

QtMessageHandler previous_handler = nullptr;

bool is_noise(const QString& message) {
    for (std::string_view noise : TOOLKIT_NOISE) {
        if (message.startsWith(QLatin1StringView(noise.data(), qsizetype(noise.size()))))
            return true;
    }
    return false;
}

void filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // A fatal message goes through even if it begins like noise.
    if (type != QtFatalMsg && is_noise(message)) return;
    if (previous_handler) previous_handler(type, context, message);
}

}  // namespace

void silence_toolkit_noise() {
    // Without this, a second call would make filter() its own predecessor and it would recurse
    // endlessly.
    if (previous_handler) return;
    previous_handler = qInstallMessageHandler(filter);
}

}  // namespace tarvilon
