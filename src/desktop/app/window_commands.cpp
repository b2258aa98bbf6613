/*
 * Answers the commands the window sends, chosen by name. Most are answered on the spot from the
 * registered DesktopState, whose server handles devices and pairing; the two update commands are
 * handed back as work to run elsewhere, since they wait for the network. Failures, including
 * unknown names and a state not yet registered, travel back as command errors, not exceptions. A
 * new command needs its own branch ahead of the final fallback.
 */
#include "desktop/app/window_commands.hpp"

#include <string_view>

#include "desktop/app/config.hpp"
#include "desktop/app/desktop_state.hpp"
#include "desktop/app/pairing_qr.hpp"
#include "desktop/app/updates.hpp"
#include "desktop/app/window_records.hpp"
#include "desktop/framework/app.hpp"
#include "desktop/framework/command_args.hpp"

namespace tarn::desktop {
namespace {

using framework::CommandAnswer;
using framework::CommandError;

// The commands receive the registered state under this name.
constexpr std::string_view kStateField = "tarn";

// Gathers a snapshot from several sources. The view is borrowed in its own block, so it is
// released before the server is asked for devices, sessions and pairing; those may therefore be
// slightly newer than the phase.
Status read_status(framework::App& app, DesktopState& tarn) {
  Status status;
  {
    // Connection and phase come from the one published State.
    const auto state = tarn.view.borrow();
    // Without a connected client, the connection flag, game version and region keep the defaults
    // of Status, while the phase is still filled in.
    if (state->connection.client) {
      status.league_connected = true;
      status.game_version = state->connection.client->game_version;
      status.region = state->connection.client->region;
    }
    status.phase = std::string(phase_name(state->phase));
  }
  status.version = app.context().package_version.to_string();
  const auto* updates = app.try_state<DesktopUpdates>();
  // Once updates are registered, their flag counts, as it includes build and test overrides.
  // Before that the plain configuration has to answer.
  status.updates_live = updates ? updates->installation.settings.live : updates_live(app.context().config);
  status.url = tarn.server->lan_url();
  status.devices = device_views(tarn.server->list_devices());
  status.sessions = tarn.server->live_session_count();
  status.pairing = pairing_view(*tarn.server->subscribe_pairing().borrow());
  return status;
}

// Opens the code first, because the picture is drawn from the offer's URL. The answer carries the
// code, the URL, its lifetime as a bare count and the SVG.
CommandAnswer start_pairing(DesktopState& tarn) {
  auto offer = tarn.server->open_pairing();
  if (!offer) return CommandError{offer.error().message};
  // The code stays open when its picture cannot be drawn.
  auto svg = pairing_qr_svg(offer->url);
  if (!svg) return CommandError{svg.error().message};
  return framework::json_answer(pairing_json(Pairing{offer->code, offer->url,
                                                     static_cast<std::uint64_t>(offer->ttl.count()), std::move(*svg)}));
}

// Two kinds of "no" are kept apart: a failed call becomes a command error, while a call that
// worked but removed nothing answers false.
CommandAnswer revoke(DesktopState& tarn, const std::string& id) {
  auto removed = tarn.server->revoke_device(id);
  if (!removed) return CommandError{removed.error().to_string()};
  return framework::json_answer(*removed ? "true" : "false");
}

// The registered state, or the framework's failure for its absence.
Result<DesktopState*, CommandError> registered_state(framework::App& app, std::string_view command) {
  // Looked up anew for each command, so a command sent before registration gets an error naming
  // it, and a later one succeeds.
  if (auto* state = app.try_state<DesktopState>()) return state;
  return framework::state_not_managed(kStateField, command);
}

}  // namespace

framework::CommandOutcome dispatch_window_command(framework::App& app, const std::string& name,
                                                  const std::string& args_json, const framework::Caller& caller) {
  if (name == "status") {
    auto tarn = registered_state(app, name);
    if (!tarn) return CommandAnswer(tarn.error());
    return framework::json_answer(status_json(read_status(app, **tarn)));
  }
  if (name == "revoke") {
    // The argument is read before the state is looked up, so a missing id is reported even when no
    // state is registered.
    auto id = framework::CommandArgs(name, args_json).text("id");
    if (!id) return CommandAnswer(id.error());
    auto tarn = registered_state(app, name);
    if (!tarn) return CommandAnswer(tarn.error());
    return revoke(**tarn, *id);
  }
  if (name == "hide_window") {
    // A window that is gone or already hidden is no failure.
    if (auto* window = app.window(caller.window_label)) window->hide();
    return framework::json_answer("null");
  }
  if (name == "start_pairing") {
    auto tarn = registered_state(app, name);
    if (!tarn) return CommandAnswer(tarn.error());
    return start_pairing(**tarn);
  }
  if (name == "open_ios_page") {
    return CommandAnswer(CommandError{"the iPhone app isn't out yet"});
  }
  if (name == "cancel_pairing") {
    auto tarn = registered_state(app, name);
    if (!tarn) return CommandAnswer(tarn.error());
    (*tarn)->server->hide_pairing_code();
    return framework::json_answer("null");
  }
  if (name == "check_update") {
    // Returned as an AsyncCommand because check_update blocks until the feed has answered; called
    // right here, it would hold up the dispatching thread. The lambda keeps a reference to the
    // app, which must still exist when it runs.
    return framework::AsyncCommand{[&app] { return check_update(app); }};
  }
  if (name == "install_update") {
    // Deferred for the same reason, and more so: a package download may take up to 30 minutes.
    return framework::AsyncCommand{[&app] { return install_update(app); }};
  }
  return CommandAnswer(framework::command_not_found(name));
}

}  // namespace tarn::desktop
