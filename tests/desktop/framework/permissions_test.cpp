/*
 * Checks which page calls the permission table lets through, by command name, window label and
 * whether the page is local or remote. The first test runs the window's real permissions over a
 * table of calls; the second builds an authority by hand with one grant. A refusal carries the
 * message the page will see, so its exact wording is compared as well.
 */
#include "desktop/framework/permissions.hpp"

#include <gtest/gtest.h>

namespace tarn::framework {
namespace {

TEST(Permissions, ChecksPageCallsAgainstTheGrants) {
  struct Case {
    std::string_view command;
    std::string_view window;
    CallOrigin origin;
    bool allowed;
  };
  // Names are matched exactly, including case, and the window counts only where a grant is needed:
  // "status" passes from "other", while "plugin:event|listen" does not.
  const Case cases[] = {
      // The application's own commands from its own content run unchecked.
      {"status", "main", CallOrigin::Local, true},
      {"revoke", "main", CallOrigin::Local, true},
      {"hide_window", "main", CallOrigin::Local, true},
      {"start_pairing", "main", CallOrigin::Local, true},
      {"cancel_pairing", "main", CallOrigin::Local, true},
      {"open_ios_page", "main", CallOrigin::Local, true},
      {"check_update", "main", CallOrigin::Local, true},
      {"install_update", "main", CallOrigin::Local, true},
      // ...and so does a name the dispatcher does not know: it answers for it.
      {"Status", "main", CallOrigin::Local, true},
      {"status", "other", CallOrigin::Local, true},
      // The four event commands, from "main" only.
      {"plugin:event|listen", "main", CallOrigin::Local, true},
      {"plugin:event|unlisten", "main", CallOrigin::Local, true},
      {"plugin:event|emit", "main", CallOrigin::Local, true},
      {"plugin:event|emit_to", "main", CallOrigin::Local, true},
      {"plugin:event|listen", "other", CallOrigin::Local, false},
      {"plugin:event|Listen", "main", CallOrigin::Local, false},
      {"plugin:event", "main", CallOrigin::Local, false},
      // Everything else of the framework and its plugins is refused.
      {"plugin:window|set_title", "main", CallOrigin::Local, false},
      {"plugin:webview|print", "main", CallOrigin::Local, false},
      {"plugin:app|version", "main", CallOrigin::Local, false},
      {"plugin:updater|check", "main", CallOrigin::Local, false},
      {"plugin:opener|open_url", "main", CallOrigin::Local, false},
      // A remote page has every call checked, so nothing passes.
      {"status", "main", CallOrigin::Remote, false},
      {"revoke", "main", CallOrigin::Remote, false},
      {"plugin:event|listen", "main", CallOrigin::Remote, false},
  };
  // One authority answers all the cases, so a check must not depend on the calls before it.
  const RuntimeAuthority authority = window_permissions();
  for (const Case& c : cases) {
    const auto verdict = authority.check(PageCall{c.command, c.window, c.origin});
    EXPECT_EQ(verdict.has_value(), c.allowed) << c.command << " from " << c.window;
    // Reads the message only when there is one; a call that was wrongly allowed has already been
    // reported by the line above.
    if (!c.allowed && verdict.has_error()) {
      EXPECT_EQ(verdict.error().message, "Command " + std::string(c.command) + " not allowed by ACL");
    }
  }
}

TEST(Permissions, AnApplicationManifestPutsItsOwnCommandsUnderTheCheck) {
  // With the second argument true, the application's own commands need a grant as well. "revoke"
  // from the local main window, allowed in the test above, is refused here because only "status"
  // is granted.
  const RuntimeAuthority authority({CommandGrant{"status", {"main"}, CallOrigin::Local}}, true);
  EXPECT_TRUE(authority.check(PageCall{"status", "main", CallOrigin::Local}).has_value());
  const auto refused = authority.check(PageCall{"revoke", "main", CallOrigin::Local});
  // Ends the test if the call was allowed, since there would be no error to read.
  ASSERT_TRUE(refused.has_error());
  EXPECT_EQ(refused.error().message, "Command revoke not allowed by ACL");
}

}  // namespace
}  // namespace tarn::framework
