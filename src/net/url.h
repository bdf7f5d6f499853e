// Tolerant URL dissection: only "http://" and "https://" are known, a URL
// without a scheme is an http URL, and the host ends at the first slash.
#pragma once

#include <string_view>

#include "text/text.h"

namespace qa {

// The host in lower case, with ":port" when `keepPort` and the URL has one.
Text UrlHost(std::string_view url, bool keepPort = false);
// The port: the one written in the URL, else 443 for https and 80 otherwise.
int UrlPort(std::string_view url);
// The path with its query (and fragment), in the URL's own case, always
// beginning with "/": everything from the first "/" behind the host. The host
// is looked for only behind the scheme marker, so a host spelt inside the
// scheme is not found there ("http://ttp/a" gives "/a"), and with an empty
// host the path starts at the first "/" behind the marker ("http:///a" gives
// "/a"). Without such a "/" the path is "/".
Text UrlPath(std::string_view url);

}  // namespace qa
