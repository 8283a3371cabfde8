// Runs the window tests headless: `ui_tests [ClassName] [QTest options...]`.
#include "ui_test_main.h"

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "loopback_servers.h"
#include "test_os.h"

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

namespace {

namespace fs = std::filesystem;

fs::path make_folder(const char* prefix) {
    const fs::path folder = fs::temp_directory_path() /
                            (prefix + ("_" + std::to_string(tarvilon::testing::process_id())));
    std::error_code failed;
    fs::remove_all(folder, failed);
    if (!fs::create_directories(folder, failed)) return {};
    return folder;
}

// A home folder of the tests' own, empty at first, so that a test can see every file the
// program leaves in it.
void use_home(const fs::path& home) {
    if (home.empty()) return;
    tarvilon::testing::set_environment("HOME", home.string().c_str(), true);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        tarvilon::testing::unset_environment(variable);
}

// The offscreen desktop is one 1600 x 1000 screen at 96 dpi, so the window's size rules meet
// the same screen everywhere (QT_SCALE_FACTOR then magnifies it, as on a real desktop).
void use_offscreen_screen(const fs::path& folder) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (folder.empty() || (platform && std::string(platform) != "offscreen")) return;
    const fs::path config = folder / "offscreen.json";
    std::ofstream(config) << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1600,)"
                          << R"( "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96,)"
                          << R"( "dpr": 1}]})";
    // The platform's arguments are split at colons, so a drive letter cannot stand there: on
    // Windows the file is named from the current folder.
    std::string named = config.string();
    if (config.has_root_name()) {
        fs::current_path(folder);
        named = config.filename().string();
    }
    tarvilon::testing::set_environment("QT_QPA_PLATFORM", ("offscreen:configfile=" + named).c_str(),
                                       true);
}

int run_tests(int argc, char* argv[]) {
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
    return failed;
}

}  // namespace

int main(int argc, char* argv[]) {
    // On Windows, QtTest sends its report to the debugger unless asked for the standard streams.
    tarvilon::testing::set_environment("QT_FORCE_STDERR_LOGGING", "1", false);
    const fs::path home = make_folder("ui_tests_home");
    const fs::path scratch = make_folder("ui_tests_screen");
    use_home(home);
    use_offscreen_screen(scratch);
    tarvilon::testing::clear_proxy_environment();
    int failed = 0;
    {
        QApplication application(argc, argv);
        failed = run_tests(argc, argv);
    }
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);  // out of the folders that now go
    if (!home.empty()) fs::remove_all(home, ignored);
    if (!scratch.empty()) fs::remove_all(scratch, ignored);
    return failed == 0 ? 0 : 1;
}
