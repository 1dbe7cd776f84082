// Fetches one small file from a secure web address into a local file with libcurl. Only
// https is spoken, the server's certificate is checked, the transfer times out, an HTTP error
// status or a redirection fails it (none is followed), and the body is size-limited.
#pragma once
#include <cstddef>
#include <cstdio>

#include "host/types.h"

// Largest body accepted; a version file is a few lines.
inline constexpr long DOWNLOAD_MAX_BYTES = 64 * 1024;
inline constexpr long DOWNLOAD_CONNECT_TIMEOUT_SECONDS = 10;
inline constexpr long DOWNLOAD_TOTAL_TIMEOUT_SECONDS = 30;
// Environment setting: a CA bundle that replaces the system's (tests with a local server).
inline constexpr char DOWNLOAD_CA_FILE_VARIABLE[] = "KOVEX_UPDATE_CA_FILE";

// 1 when the whole file arrived, 0 otherwise (with one line on standard error when the
// transfer failed). A partly written local file stays; the caller removes it.
Int32 DownloadFile(const char* localPath, const char* url);

// libcurl's write callback: appends to the open file and answers the bytes written; a body
// that would grow past DOWNLOAD_MAX_BYTES gets 0, which stops the transfer.
size_t WriteToFile(void* data, size_t size, size_t count, FILE* stream);
