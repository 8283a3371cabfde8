#pragma once

namespace tarvilon {

// Which connection failure a request met, in the terms a user can act on; a link's error and a
// page's failure tell it.
enum class ConnectionFault {
    unknown,
    host_not_found,  // the name does not resolve
    refused,         // nothing listens there, or the network is unreachable
    tls_untrusted,   // the certificate is not trusted
    tls_failed,      // no TLS session could be set up (e.g. a plain HTTP server)
    tls_no_store,    // this machine's certificate store could not be read: nothing is trusted
    reset,           // the connection broke during the exchange
    no_answer,       // connecting (TCP or TLS) did not finish within the time-out
};

}  // namespace tarvilon
