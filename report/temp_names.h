#pragma once

#include <optional>
#include <string>
#include <string_view>

// The temporary files that the report file's replacement fills beside the report: hidden,
// named after the report, the process and a number, e.g. ".r.xlsx.4242.0.tmp".
namespace tarvilon {

// The temporary file's name for the report file named `name`.
std::string temp_name(std::string_view name, unsigned long process, unsigned number);

// The process that made a temporary file, read from the file's name; nothing for a name of
// another form.
std::optional<unsigned long> temp_name_process(std::string_view file_name);

}  // namespace tarvilon
