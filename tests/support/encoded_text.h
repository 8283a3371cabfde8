/*
 * Turns UTF-8 test text into bytes of a named encoding through Qt, for tests that need input in
 * other character sets.
 */
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringEncoder>
#include <string>
#include <string_view>

namespace tarvilon::testing {

// `utf8` in `encoding`, by the decoders' own library.
inline std::string encoded(const char* encoding, std::string_view utf8) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::Stateless);
    const QByteArray bytes =
        encoder.encode(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    // Asked only after the conversion; a failure marks the calling test and the bytes are still
    // returned.
    EXPECT_FALSE(encoder.hasError()) << encoding << ": " << utf8;
    return bytes.toStdString();
}

}  // namespace tarvilon::testing
