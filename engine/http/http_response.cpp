#include "http/http_response.h"

#include "base/utf8.h"

namespace tarvilon {

HttpResponse failed_response(Failure failure, std::string message, ConnectionFault fault) {
    HttpResponse response;
    response.failure = failure;
    response.fault = fault;
    // The client's words can carry a server's bytes (a Location, say); shown text is UTF-8.
    response.message = repaired_utf8(message);
    return response;
}

}  // namespace tarvilon
