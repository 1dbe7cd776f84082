#include "KOVEX_import_c4d_Download.h"

#include <curl/curl.h>

#include <cstdlib>

size_t WriteToFile(void* data, size_t size, size_t count, FILE* stream) {
  if (!stream || size == 0) return 0;
  // The file holds exactly what arrived so far, so its position is the body's size.
  const long written = std::ftell(stream);
  if (written < 0 || count > static_cast<size_t>(DOWNLOAD_MAX_BYTES) / size) return 0;
  if (static_cast<size_t>(written) + size * count > static_cast<size_t>(DOWNLOAD_MAX_BYTES)) return 0;
  return std::fwrite(data, size, count, stream);
}

Int32 DownloadFile(const char* localPath, const char* url) {
  if (!localPath || !url) return 0;
  CURL* handle = curl_easy_init();
  if (!handle) return 0;
  FILE* out = std::fopen(localPath, "wb");
  if (!out) {
    curl_easy_cleanup(handle);
    return 0;
  }
  using WriteCallback = size_t (*)(void*, size_t, size_t, FILE*);
  curl_easy_setopt(handle, CURLOPT_URL, url);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, static_cast<WriteCallback>(WriteToFile));
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, out);
  // A libcurl that refuses one of the guards below would fetch without it, so that stops
  // the transfer before it starts.
  CURLcode code = CURLE_OK;
  const auto guard = [&](CURLcode set) {
    if (code == CURLE_OK) code = set;
  };
  guard(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https"));
  guard(curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, DOWNLOAD_CONNECT_TIMEOUT_SECONDS));
  guard(curl_easy_setopt(handle, CURLOPT_TIMEOUT, DOWNLOAD_TOTAL_TIMEOUT_SECONDS));
  guard(curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L));
  guard(curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(DOWNLOAD_MAX_BYTES)));
  // The host runs other threads; time-outs must not rely on signals.
  guard(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L));
  if (const char* caFile = std::getenv(DOWNLOAD_CA_FILE_VARIABLE); caFile && *caFile)
    guard(curl_easy_setopt(handle, CURLOPT_CAINFO, caFile));

  if (code == CURLE_OK) code = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(handle);
  // A file that cannot be flushed is as incomplete as a broken transfer.
  const Bool closed = std::fclose(out) == 0;

  if (code != CURLE_OK) {
    std::fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(code));
    return 0;
  }
  // Redirections are not followed, so their body is no version file either.
  if (status < 200 || status > 299) {
    std::fprintf(stderr, "curl_easy_perform() failed: HTTP status %ld\n", status);
    return 0;
  }
  return closed ? 1 : 0;
}
