#pragma once
// An HTTPS client on libcurl: one GET per call, on a connection of its own. Certificates and the
// host name are verified, only https is spoken, redirects are not followed and the path goes out
// exactly as given (no removal of "." and ".." segments). The proxy variables of libcurl
// (https_proxy, no_proxy) apply. Nothing is ever logged.
//
// Name resolution, connecting and the secure handshake may take 60 seconds together, a transfer
// that moves no byte for 60 seconds is given up, and so is a request not finished within its
// overall limit (HttpsLimits).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct HttpHeader {
  std::string name;
  std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

struct HttpsResponse {
  long status = 0;
  // For status 200, inflated when the head of the answer says "Content-Encoding: gzip" (a field in
  // the trailer of a chunked body does not count); the body of any other status is kept as
  // received, neither inflated nor checked.
  std::string body;
};

// What one request may take. A body larger than `maxBodyBytes`, as received or once inflated, and a
// request not finished `maxDuration` after it started, from name resolution to the body's last
// byte, fail. The defaults are the product's; tests shorten them.
inline constexpr size_t defaultMaxBodyBytes = size_t{64} << 20;
struct HttpsLimits {
  size_t maxBodyBytes = defaultMaxBodyBytes;
  std::chrono::milliseconds maxDuration = std::chrono::minutes(10);
  // Told of the bytes that the body takes (as received, then together with its inflated form)
  // each time before they grow; it may wait, and what it raises ends the request with that error.
  std::function<void(size_t bytes)> onBodyGrowth;
};

// libcurl refuses a longer URL.
inline constexpr size_t maxUrlBytes = 8000000;
// The URL that httpsGet requests: "https://" + host + path.
std::string httpsUrl(std::string_view host, std::string_view path);
// Raises "GET <url> failed: <reason>" [HttpError], the report of a request that failed.
[[noreturn]] void raiseFailedGet(std::string_view url, std::string_view reason);

// Prepares libcurl for use on several threads; call on the main thread before any worker task
// sends a request. Later calls do nothing.
void initHttps();

// GET https://<host><path> with the given headers, plus "user-agent" and "accept-encoding: gzip"
// when the list has no header of that name (names compared ignoring case); curl's own default
// Accept header is not sent. An option that libcurl refuses (a URL longer than maxUrlBytes), a
// transport failure, a body that does not inflate, a limit exceeded, or `abandon` raised during the
// transfer raise UnhandledError [HttpError]; an answer with any status is a response.
HttpsResponse httpsGet(std::string_view host, std::string_view path, const HttpHeaders& headers,
                       const std::atomic<bool>* abandon = nullptr, const HttpsLimits& limits = {});

// The inflated bytes of a gzip body (several members in a row are joined); false when the bytes are
// not a complete gzip stream or inflate to more than `maxBytes`, with the reason in `error`.
// `onGrowth`, when set, is told of the room taken for the inflated bytes each time before it grows.
bool inflateGzip(std::string_view compressed, std::string& inflated, std::string& error,
                 size_t maxBytes = defaultMaxBodyBytes, const std::function<void(size_t bytes)>& onGrowth = {});
