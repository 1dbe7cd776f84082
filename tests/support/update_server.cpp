/*
 * Start finds openssl and python3 on PATH, makes a self-signed certificate and key in the TempDir,
 * then spawns https_server.py to serve the folder's root subfolder, and polls for the port file
 * the script writes. Serve and Redirect only write files under that root, so they work before or
 * after Start. Url needs the port that Start sets, and RequestLog reads the log file passed to the
 * script. Stop, which the destructor also runs, sends SIGTERM and reaps the child. It does nothing
 * when no child is running.
 */
#include "update_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "process.h"

extern char** environ;

namespace kovex_test {
namespace fs = std::filesystem;
namespace {

// The first executable of that name on PATH; empty when there is none.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  // With PATH unset, the stream is empty, the loop never runs and the result is empty.
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An empty PATH entry stands for the current folder, as in the shell's lookup:
    // "/usr/bin::/bin" tries "./openssl" second.
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // Truncating replaces an earlier body, so a test can change what a path answers between checks;
  // create_directories first makes nested folders such as root/files/updates.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

std::string OfflineUpdateUrl() { return "https://127.0.0.1:1/files/updates/offline_version.ini"; }

// An overwrite flag of 1 replaces any URL already in the environment, and children spawned later
// with environ inherit it.
void KeepUpdateCheckOffline() { setenv("KOVEX_UPDATE_URL", OfflineUpdateUrl().c_str(), 1); }

UpdateServer::UpdateServer() = default;

UpdateServer::~UpdateServer() { Stop(); }

bool UpdateServer::Start() {
  const std::string openssl = FindProgram("openssl"), python = FindProgram("python3");
  if (openssl.empty() || python.empty()) {
    error_ = "openssl or python3 is not on PATH";
    return false;
  }
  const fs::path dir = dir_.path();
  // -nodes leaves the key unencrypted so the server can load it without a prompt; the
  // subjectAltName entry is what lets clients match the certificate against the IP address
  // 127.0.0.1.
  const ProcessResult cert = RunProcess({openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                         "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                                         "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                         (dir / "key.pem").string(), "-out", CaFile()});
  if (cert.exitCode != 0) {
    error_ = "openssl: " + cert.err;
    return false;
  }
  fs::create_directories(dir / "root");
  const fs::path portFile = dir / "port";
  std::vector<std::string> args = {python,
                                   std::string(KOVEX_TEST_SUPPORT_DIR) + "/https_server.py",
                                   "--root", (dir / "root").string(),
                                   "--cert", CaFile(),
                                   "--key", (dir / "key.pem").string(),
                                   "--port-file", portFile.string(),
                                   "--log", (dir / "requests.log").string(),
                                   "--parent-pid", std::to_string(getpid())};
  // Each pointer points into a string of args, so args must outlive the spawn; posix_spawn needs
  // the list to end with nullptr.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does no PATH search here, so it gets the full path FindProgram returned; passing
  // environ hands the server this process's environment.
  if (posix_spawn(&pid, python.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    error_ = "cannot run " + python;
    return false;
  }
  pid_ = pid;
  // Waits for the server to listen; it writes its port only then. The limit only matters
  // when something is broken, so it is generous for a loaded machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 20 ms. The loop ends early when the port is read or when the child has already
  // ended.
  while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(portFile)) {
      port_ = std::atoi(ReadFile(portFile).c_str());
      break;
    }
    int status = 0;
    // With WNOHANG, waitpid returns the pid only when the child has ended, and that call also
    // reaps it. Setting pid_ to -1 keeps Stop from signalling a pid the system may reuse.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "the server ended at once";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (port_ == 0) {
    error_ = "the server did not start";
    // On timeout the child may still be running, so Stop kills and reaps it before reporting
    // failure.
    Stop();
    return false;
  }
  return true;
}

void UpdateServer::Stop() {
  // pid_ is -1 before Start and after every reap, so calling Stop twice, or without Start, does
  // nothing.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // The blocking wait reaps the child, so no zombie is left once Stop returns.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

void UpdateServer::Serve(const std::string& path, const std::string& body) {
  // relative_path drops the leading "/", because appending an absolute path to an fs::path
  // replaces it. For example, "/files/a.ini" lands at root/files/a.ini.
  WriteFile(dir_.path() / "root" / fs::path(path).relative_path(), body);
}

void UpdateServer::Redirect(const std::string& path, const std::string& target) {
  // The target is stored as the content of a sibling file: "/a.ini" writes root/a.ini.redirect.
  WriteFile(dir_.path() / "root" / fs::path(path + ".redirect").relative_path(), target);
}

std::string UpdateServer::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::string UpdateServer::CaFile() const { return (dir_.path() / "cert.pem").string(); }

// Empty while the server has written no log file yet.
std::string UpdateServer::RequestLog() const { return ReadFile(dir_.path() / "requests.log"); }

}  // namespace kovex_test
