// Which calls from a window's page the framework lets through. The
// application's own commands from its own content run unchecked; framework and
// plugin commands ("plugin:<name>|<command>"), and every call from a remote
// origin, run only where a grant names the command, the window and the origin.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tarn::framework {

// Where the calling page came from: the framework's own embedded files, or any
// other URL.
enum class CallOrigin { Local, Remote };

struct PageCall {
  std::string_view command;  // the full name as sent
  std::string_view window;   // the calling window's label
  CallOrigin origin;
};

// One allowed command and where it is allowed.
struct CommandGrant {
  std::string command;
  std::vector<std::string> windows;
  CallOrigin origin;
};

// The refusal the page's promise is rejected with.
struct CallRefused {
  std::string message;  // "Command {} not allowed by ACL"
};

// The grants resolved once, before the event loop starts; read-only after.
class RuntimeAuthority {
 public:
  RuntimeAuthority(std::vector<CommandGrant> allowed, bool app_has_manifest)
      : allowed_(std::move(allowed)), app_has_manifest_(app_has_manifest) {}

  Result<void, CallRefused> check(const PageCall& call) const;

 private:
  bool allows(const PageCall& call) const;

  std::vector<CommandGrant> allowed_;
  bool app_has_manifest_;
};

// Tarn's grants: the event commands (listen, unlisten, emit, emit_to) for the
// window "main" from its own content, and nothing else of the framework.
RuntimeAuthority window_permissions();

}  // namespace tarn::framework
