#pragma once

#include <QString>

namespace tarvilon {

// What a start request makes of the typed address.
struct StartAddress {
    QString url;             // the address the run starts on; empty when nothing was typed
    bool completed = false;  // "https://" was put in front: the field is to show `url`
};

// Trims white space at both ends and, unless the text begins with the lower-case "http://" or
// "https://", puts "https://" in front of it.
StartAddress start_address(const QString& typed);

}  // namespace tarvilon
