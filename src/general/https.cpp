#include "general/https.h"

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

#include "general/errors.h"
#include "general/version.h"

namespace {

constexpr std::string_view userAgent = "brenok/" BRENOK_VERSION;
constexpr long connectTimeoutSeconds = 60;
constexpr long stallSeconds = 60;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Lowers ASCII letters only, so the result does not depend on the locale as std::tolower
    // would.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool hasHeader(const HttpHeaders& headers, std::string_view name) {
  for (const HttpHeader& header : headers) {
    if (equalsIgnoringCase(header.name, name)) return true;
  }
  return false;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  // Without this test, blank text would reach substr with npos and throw.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

struct Transfer {
  std::string body;
  std::string contentEncoding;  // of the last response head received
  // Between a status line and the empty line that ends its head. The fields that libcurl hands
  // over after that line are a chunked body's trailer, which says nothing of how the body was
  // encoded: it arrives once the body has been received as the head described it.
  bool inHead = false;
  size_t maxBodyBytes = 0;
  bool outOfMemory = false;
  bool tooLarge = false;
  const std::atomic<bool>* abandon = nullptr;
  const std::function<void(size_t)>* onBodyGrowth = nullptr;
  std::exception_ptr growthFailure;  // what onBodyGrowth raised
};

// Room for `more` bytes in a body bounded by `maxBytes`, told to `onGrowth` before it is taken:
// at least twice the room it had, as the string would take, but never past the bound.
void makeRoom(std::string& body, size_t more, size_t maxBytes, const std::function<void(size_t)>& onGrowth) {
  if (body.size() + more <= body.capacity()) return;
  const size_t room = std::min(std::max({body.size() + more, 2 * body.capacity(), size_t{16} << 10}), maxBytes);
  if (onGrowth) onGrowth(room);
  body.reserve(room);
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (size * count > transfer->maxBodyBytes - transfer->body.size()) {
    transfer->tooLarge = true;
    return 0;  // ends the transfer with an error
  }
  try {
    makeRoom(transfer->body, size * count, transfer->maxBodyBytes, *transfer->onBodyGrowth);
    transfer->body.append(data, size * count);
  } catch (const std::bad_alloc&) {
    transfer->outOfMemory = true;
    return 0;  // ends the transfer with an error
  } catch (...) {
    transfer->growthFailure = std::current_exception();
    return 0;
  }
  return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  const size_t colon = line.find(':');
  if (line.starts_with("HTTP/")) {
    transfer->contentEncoding.clear();  // a new response head (after a 1xx or a proxy's answer)
    transfer->inHead = true;
  } else if (!transfer->inHead) {
    // A trailer field, or the empty line after the trailer.
  } else if (trimmed(line).empty()) {
    transfer->inHead = false;
  } else if (colon != std::string_view::npos &&
             equalsIgnoringCase(trimmed(line.substr(0, colon)), "content-encoding")) {
    transfer->contentEncoding.assign(trimmed(line.substr(colon + 1)));
  }
  return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<Transfer*>(user);
  // A nonzero result makes libcurl abort the transfer. abandon is not null here, since httpsGet
  // installs this callback only when it was given one.
  return transfer->abandon->load() ? 1 : 0;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

void appendHeader(HeaderList& list, const std::string& line) {
  // On failure the old list is untouched and still owned. On success the returned head is usually
  // the old one, so ownership is released before reset, which would otherwise free the list just
  // extended.
  curl_slist* extended = curl_slist_append(list.get(), line.c_str());
  if (extended == nullptr) throw std::bad_alloc();
  (void)list.release();
  list.reset(extended);
}

HeaderList headerList(const HttpHeaders& headers) {
  HeaderList list;
  for (const HttpHeader& header : headers) {
    // "name:" alone would make curl drop the header; "name;" sends it with an empty value.
    appendHeader(list, header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  // Defaults go in only when the caller's list lacks the name, so the caller's own header is not
  // sent twice.
  if (!hasHeader(headers, "user-agent")) appendHeader(list, "user-agent: " + std::string(userAgent));
  if (!hasHeader(headers, "accept-encoding")) appendHeader(list, "accept-encoding: gzip");
  if (!hasHeader(headers, "accept")) appendHeader(list, "Accept:");  // drops curl's "Accept: */*"
  return list;
}

}  // namespace

void initHttps() {
  static std::once_flag initialised;
  // Concurrent first calls wait for one initialisation. If it throws, the flag stays unset and the
  // next call tries again.
  std::call_once(initialised, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) raiseError("cannot initialise libcurl", "HttpError");
  });
}

std::string httpsUrl(std::string_view host, std::string_view path) {
  std::string url = "https://";
  url.append(host);
  url.append(path);
  return url;
}

void raiseFailedGet(std::string_view url, std::string_view reason) {
  raiseError("GET " + std::string(url) + " failed: " + std::string(reason), "HttpError");
}

HttpsResponse httpsGet(std::string_view host, std::string_view path, const HttpHeaders& headers,
                       const std::atomic<bool>* abandon, const HttpsLimits& limits) {
  initHttps();
  const std::string url = httpsUrl(host, path);
  const std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) raiseError("cannot start a request for " + url, "HttpError");
  CURL* curl = handle.get();
  const HeaderList list = headerList(headers);
  Transfer transfer;
  transfer.abandon = abandon;
  transfer.maxBodyBytes = limits.maxBodyBytes;
  transfer.onBodyGrowth = &limits.onBodyGrowth;
  char curlError[CURL_ERROR_SIZE] = {};

  // An option that libcurl refuses fails the request, named by the option and never by its value:
  // a refused URL may be megabytes long.
  auto setOption = [&](CURLoption option, std::string_view name, auto value) {
    const CURLcode code = curl_easy_setopt(curl, option, value);
    if (code == CURLE_OK) return;
    if (code == CURLE_OUT_OF_MEMORY) throw std::bad_alloc();
    raiseError("cannot set up a request to " + std::string(host) + ": libcurl refused " + std::string(name) + ": " +
                   curl_easy_strerror(code),
               "HttpError");
  };
  setOption(CURLOPT_URL, "CURLOPT_URL", url.c_str());
  setOption(CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR", "https");
  setOption(CURLOPT_REDIR_PROTOCOLS_STR, "CURLOPT_REDIR_PROTOCOLS_STR", "https");
  setOption(CURLOPT_FOLLOWLOCATION, "CURLOPT_FOLLOWLOCATION", 0L);
  setOption(CURLOPT_PATH_AS_IS, "CURLOPT_PATH_AS_IS", 1L);
  setOption(CURLOPT_SSL_VERIFYPEER, "CURLOPT_SSL_VERIFYPEER", 1L);
  setOption(CURLOPT_SSL_VERIFYHOST, "CURLOPT_SSL_VERIFYHOST", 2L);
  setOption(CURLOPT_NOSIGNAL, "CURLOPT_NOSIGNAL", 1L);
  setOption(CURLOPT_CONNECTTIMEOUT, "CURLOPT_CONNECTTIMEOUT", connectTimeoutSeconds);
  setOption(CURLOPT_LOW_SPEED_LIMIT, "CURLOPT_LOW_SPEED_LIMIT", 1L);
  setOption(CURLOPT_LOW_SPEED_TIME, "CURLOPT_LOW_SPEED_TIME", stallSeconds);
  setOption(CURLOPT_TIMEOUT_MS, "CURLOPT_TIMEOUT_MS", static_cast<long>(limits.maxDuration.count()));
  // The body is inflated here, and only for gzip, rather than by whatever curl would accept.
  setOption(CURLOPT_HTTP_CONTENT_DECODING, "CURLOPT_HTTP_CONTENT_DECODING", 0L);
  setOption(CURLOPT_HTTPHEADER, "CURLOPT_HTTPHEADER", list.get());
  setOption(CURLOPT_WRITEFUNCTION, "CURLOPT_WRITEFUNCTION", onBody);
  setOption(CURLOPT_WRITEDATA, "CURLOPT_WRITEDATA", &transfer);
  setOption(CURLOPT_HEADERFUNCTION, "CURLOPT_HEADERFUNCTION", onHeader);
  setOption(CURLOPT_HEADERDATA, "CURLOPT_HEADERDATA", &transfer);
  setOption(CURLOPT_ERRORBUFFER, "CURLOPT_ERRORBUFFER", curlError);
  if (abandon != nullptr) {
    setOption(CURLOPT_XFERINFOFUNCTION, "CURLOPT_XFERINFOFUNCTION", onProgress);
    setOption(CURLOPT_XFERINFODATA, "CURLOPT_XFERINFODATA", &transfer);
    setOption(CURLOPT_NOPROGRESS, "CURLOPT_NOPROGRESS", 0L);
  }

  const CURLcode code = curl_easy_perform(curl);
  if (transfer.outOfMemory) throw std::bad_alloc();
  if (transfer.growthFailure) std::rethrow_exception(transfer.growthFailure);
  if (transfer.tooLarge) {
    raiseFailedGet(url, "the body is larger than " + std::to_string(limits.maxBodyBytes) + " bytes");
  }
  if (code != CURLE_OK) {
    // curl's message names the host or the failing step, never a request header.
    raiseFailedGet(url, curlError[0] != '\0' ? curlError : curl_easy_strerror(code));
  }
  HttpsResponse response;
  if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status) != CURLE_OK) {
    raiseFailedGet(url, "libcurl gives no status of the answer");
  }
  // Only the body of a 200 is inflated: an empty or broken body labelled gzip under any other
  // status (a 404, a 204) is no failure, as it is read by no one.
  if (response.status == 200 && equalsIgnoringCase(transfer.contentEncoding, "gzip")) {
    std::string error;
    auto onGrowth = [&](size_t bytes) {
      if (limits.onBodyGrowth) limits.onBodyGrowth(transfer.body.capacity() + bytes);
    };
    if (!inflateGzip(transfer.body, response.body, error, limits.maxBodyBytes, onGrowth)) {
      raiseFailedGet(url, "the gzip body does not inflate: " + error);
    }
  } else {
    response.body = std::move(transfer.body);
  }
  return response;
}

bool inflateGzip(std::string_view compressed, std::string& inflated, std::string& error, size_t maxBytes,
                 const std::function<void(size_t)>& onGrowth) {
  inflated.clear();
  error.clear();
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    error = "cannot initialise zlib";
    return false;
  }
  struct StreamEnd {
    z_stream& stream;
    ~StreamEnd() { inflateEnd(&stream); }
  } end{stream};
  const auto* next = reinterpret_cast<const Bytef*>(compressed.data());
  size_t left = compressed.size();
  char chunk[1 << 16];
  for (;;) {
    if (stream.avail_in == 0 && left > 0) {
      // zlib counts its input in 32 bits: hand it over in pieces.
      const auto piece = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
      stream.next_in = const_cast<Bytef*>(next);
      stream.avail_in = piece;
      next += piece;
      left -= piece;
    }
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    const int status = inflate(&stream, Z_NO_FLUSH);
    const size_t produced = sizeof chunk - stream.avail_out;
    if (produced > maxBytes - inflated.size()) {
      error = "it holds more than " + std::to_string(maxBytes) + " bytes";
      break;
    }
    makeRoom(inflated, produced, maxBytes, onGrowth);
    inflated.append(chunk, produced);
    if (status == Z_OK) continue;
    if (status == Z_STREAM_END) {
      if (stream.avail_in == 0 && left == 0) break;
      // Another gzip member follows.
      if (inflateReset(&stream) == Z_OK) continue;
    }
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && left == 0) {
      error = "the stream ends early";
    } else {
      error = stream.msg != nullptr ? stream.msg : "invalid data";
    }
    break;
  }
  return error.empty();
}
