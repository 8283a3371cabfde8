#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace tarvilon::testing {

// Test classes register themselves; the shared main runs one of them by name, or all.
bool register_qtest(const char* name, std::function<std::unique_ptr<QObject>()> make);

}  // namespace tarvilon::testing

#define TARVILON_QTEST(Class)              \
    static const bool registered_##Class = \
        tarvilon::testing::register_qtest(#Class, [] { return std::make_unique<Class>(); })
