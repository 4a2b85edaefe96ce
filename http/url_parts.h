#pragma once

// Splits a URL into what a connection and a request need: the host, the port
// and the object path. Plain text work that never fails: a text that is not a
// URL still yields a host (perhaps empty), a port and a path ("/" at least),
// and the failure shows later, when the request is made.

#include <string>
#include <string_view>

namespace http {

// The host in lower case, without scheme, path or (unless `keep_port`) port.
// A URL without a scheme is read as http.
std::string url_host(std::string_view url, bool keep_port = false);

// The explicit port, else 443 for https and 80 otherwise. A port text that is
// not a number gives 0; one too large for a port gives a number above 65535,
// which the connection refuses.
int url_port(std::string_view url);

// Path and query from the first "/" after the host, as written; "/" when the
// URL has none.
std::string url_object_path(std::string_view url);

// Whether the URL's first five characters, in lower case, are "https".
bool is_https_url(std::string_view url);

}  // namespace http
