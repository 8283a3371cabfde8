#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit_settings.h"

namespace tarvilon {

// The native format here is the registry, which QSettings::setPath does not move elsewhere;
// ToolkitSettingsKept puts back what the file dialog writes there.
void keep_toolkit_settings_in_memory() {}

namespace {

// Where QSettings(QSettings::UserScope, "QtProject") keeps the file dialog's group, under
// HKEY_CURRENT_USER; the dialog makes each key of the path that is missing.
const wchar_t* const QT_KEYS[] = {L"Software\\QtProject",
                                  L"Software\\QtProject\\OrganizationDefaults",
                                  L"Software\\QtProject\\OrganizationDefaults\\FileDialog"};

struct RegistryValue {
    std::wstring name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// A key's values and subkeys, as read.
struct RegistryTree {
    std::vector<RegistryValue> values;
    std::vector<std::pair<std::wstring, RegistryTree>> keys;
};

// A key this class's holder made is removed when nothing was put into it since.
void delete_if_empty(const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD subkeys = 0, values = 0;
    const bool empty =
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        subkeys == 0 && values == 0;
    RegCloseKey(key);
    if (empty) RegDeleteKeyW(HKEY_CURRENT_USER, path);
}

bool key_exists(const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

RegistryTree read_tree(HKEY key) {
    RegistryTree tree;
    DWORD subkeys = 0, longest_subkey = 0, values = 0, longest_name = 0, longest_data = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longest_subkey, nullptr,
                         &values, &longest_name, &longest_data, nullptr, nullptr) != ERROR_SUCCESS)
        return tree;
    for (DWORD i = 0; i < values; ++i) {
        std::wstring name(longest_name + 1, L'\0');
        std::vector<BYTE> data(longest_data);
        DWORD name_size = longest_name + 1, data_size = longest_data, type = REG_NONE;
        if (RegEnumValueW(key, i, name.data(), &name_size, nullptr, &type, data.data(),
                          &data_size) != ERROR_SUCCESS)
            continue;
        name.resize(name_size);
        data.resize(data_size);
        tree.values.push_back({std::move(name), type, std::move(data)});
    }
    for (DWORD i = 0; i < subkeys; ++i) {
        std::wstring name(longest_subkey + 1, L'\0');
        DWORD name_size = longest_subkey + 1;
        if (RegEnumKeyExW(key, i, name.data(), &name_size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            continue;
        name.resize(name_size);
        HKEY child = nullptr;
        if (RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
        tree.keys.emplace_back(std::move(name), read_tree(child));
        RegCloseKey(child);
    }
    return tree;
}

void write_tree(HKEY key, const RegistryTree& tree) {
    for (const RegistryValue& value : tree.values)
        RegSetValueExW(key, value.name.c_str(), 0, value.type, value.data.data(),
                       static_cast<DWORD>(value.data.size()));
    for (const auto& [name, subtree] : tree.keys) {
        HKEY child = nullptr;
        if (RegCreateKeyExW(key, name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &child,
                            nullptr) != ERROR_SUCCESS)
            continue;
        write_tree(child, subtree);
        RegCloseKey(child);
    }
}

}  // namespace

struct ToolkitSettingsKept::Saved {
    bool existed[std::size(QT_KEYS)] = {};
    std::optional<RegistryTree> dialog;  // the file dialog's group, when there was one
};

ToolkitSettingsKept::ToolkitSettingsKept() : _saved(std::make_unique<Saved>()) {
    for (std::size_t i = 0; i < std::size(QT_KEYS); ++i)
        _saved->existed[i] = key_exists(QT_KEYS[i]);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, QT_KEYS[2], 0, KEY_READ, &key) == ERROR_SUCCESS) {
        _saved->dialog = read_tree(key);
        RegCloseKey(key);
    }
}

ToolkitSettingsKept::~ToolkitSettingsKept() {
    RegDeleteTreeW(HKEY_CURRENT_USER, QT_KEYS[2]);
    if (_saved->dialog) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, QT_KEYS[2], 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr) == ERROR_SUCCESS) {
            write_tree(key, *_saved->dialog);
            RegCloseKey(key);
        }
    }
    // The keys above it that the dialog made, deepest first; one that holds something else stays.
    for (std::size_t i = std::size(QT_KEYS) - 1; i-- > 0;) {
        if (!_saved->existed[i]) delete_if_empty(QT_KEYS[i]);
    }
}

}  // namespace tarvilon
