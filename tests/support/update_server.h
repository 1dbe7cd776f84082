// A local HTTPS server for the update check: python3's http.server behind a self-signed
// certificate made by openssl in a temp folder, on a free port of 127.0.0.1. Tests point the
// module at it through KOVEX_UPDATE_URL and KOVEX_UPDATE_CA_FILE.
#pragma once
#include <map>
#include <string>

#include "temp_dir.h"

namespace kovex_test {

// Points the update check of this process (and of every runner it starts) at a closed local
// port, so that no test reaches the maker's server. Call before any test runs; idempotent.
void KeepUpdateCheckOffline();
// The address KeepUpdateCheckOffline sets: nothing listens there.
std::string OfflineUpdateUrl();

class UpdateServer {
 public:
  // A path that is not served answers 404; the query "?nolength" sends a file without its
  // length, so only the reading side can tell that it is too big.
  UpdateServer();
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  // False (with the reason in error()) when openssl or python3 failed or the server did not
  // come up.
  bool Start();
  void Stop();

  // Serves `body` at `path` (written into the served folder; may be changed between checks).
  void Serve(const std::string& path, const std::string& body);
  // `path` answers 302 to `target`.
  void Redirect(const std::string& path, const std::string& target);

  // https://127.0.0.1:<port><path>
  std::string Url(const std::string& path) const;
  std::string CaFile() const;
  int port() const { return port_; }
  const std::string& error() const { return error_; }
  // Requests the server has answered, as "GET /path" lines.
  std::string RequestLog() const;

 private:
  TempDir dir_;
  int pid_ = -1;
  int port_ = 0;
  std::string error_;
};

}  // namespace kovex_test
