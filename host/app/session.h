// One run of the runner: the host home, the host, and the terminal around it (console lines on
// stdout, the status line on stderr, questions to the person, Ctrl-C as Escape).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/headless.h"
#include "runner.h"

namespace runner {

class Session {
 public:
  explicit Session(const Invocation& invocation);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // False when the home folder could not be made; the reason went to stderr.
  bool Ready() const { return host_ != nullptr; }
  headless::Host& host() { return *host_; }

  // Loads and starts every module of the plug-ins folder; false when one failed to start or
  // the folder could not be read (reported on stderr by the host).
  bool LoadModules();

 private:
  void ConnectTerminal();
  void Show(const headless::TranscriptEntry& e);
  void EraseStatusLine();

  std::string home_;
  bool removeHome_ = false;
  std::unique_ptr<headless::Host> host_;
  bool statusOnTerminal_ = false;
  bool statusDrawn_ = false;
};

}  // namespace runner
