#pragma once
// An HTTPS client on libcurl: one GET per call, on a connection of its own. Certificates and the
// host name are verified, only https is spoken, redirects are not followed and the path goes out
// exactly as given (no removal of "." and ".." segments). The proxy variables of libcurl
// (https_proxy, no_proxy) apply. Nothing is ever logged.
//
// Name resolution, connecting and the secure handshake may take 60 seconds together, and a transfer
// that moves no byte for 60 seconds is given up; a whole request has no overall limit.
#include <atomic>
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
  std::string body;  // inflated when the server sent it with "Content-Encoding: gzip"
};

// Prepares libcurl for use on several threads; call on the main thread before any worker task
// sends a request. Later calls do nothing.
void initHttps();

// GET https://<host><path> with the given headers, plus "user-agent" and "accept-encoding: gzip"
// when the list has no header of that name (names compared ignoring case); curl's own default
// Accept header is not sent. A transport failure, a body that does not inflate, or `abandon`
// raised during the transfer raise UnhandledError [HttpError]; an answer with any status is a
// response.
HttpsResponse httpsGet(std::string_view host, std::string_view path, const HttpHeaders& headers,
                       const std::atomic<bool>* abandon = nullptr);

// The inflated bytes of a gzip body (several members in a row are joined); false when the bytes are
// not a complete gzip stream, with the reason in `error`.
bool inflateGzip(std::string_view compressed, std::string& inflated, std::string& error);
