// Runs the window tests headless: `ui_tests [ClassName] [QTest options...]`.
#include "ui_test_main.h"

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "loopback_servers.h"

namespace tarvilon::testing {

namespace {
std::map<std::string, std::function<std::unique_ptr<QObject>()>>& registry() {
    static std::map<std::string, std::function<std::unique_ptr<QObject>()>> all;
    return all;
}
}  // namespace

bool register_qtest(const char* name, std::function<std::unique_ptr<QObject>()> make) {
    registry()[name] = std::move(make);
    return true;
}

}  // namespace tarvilon::testing

int main(int argc, char* argv[]) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tarvilon::testing::clear_proxy_environment();
    QApplication application(argc, argv);

    std::vector<char*> args(argv, argv + argc);
    std::string only;
    if (args.size() > 1 && tarvilon::testing::registry().count(args[1])) {
        only = args[1];
        args.erase(args.begin() + 1);
    }
    int failed = 0;
    for (auto& [name, make] : tarvilon::testing::registry()) {
        if (!only.empty() && name != only) continue;
        auto test = make();
        failed += QTest::qExec(test.get(), int(args.size()), args.data());
    }
    return failed == 0 ? 0 : 1;
}
