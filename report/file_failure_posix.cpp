// The system's error codes on POSIX systems are the C runtime's.
#include "file_failure.h"

namespace tarvilon {

std::string system_error_text(unsigned long error) { return errno_text(static_cast<int>(error)); }

}  // namespace tarvilon
