// The window's behaviour: the status poll, the pairing panel with its QR code
// and countdown, the paired devices with their two-click revoke, and updates.
// It reaches the process only through the framework's script interface.
'use strict';

(() => {
  const core = window.__TARN__.core;
  const events = window.__TARN__.event;

  const POLL_MS = 2000;
  const TICK_MS = 1000;
  const EXPIRED_TEXT = "That code expired. Start again when you're ready.";

  let countdownTimer = null;
  let secondsLeft = 0;
  // Neither true nor false until the first status, which sets up the update
  // controls whatever it holds.
  let updatesLive = null;
  // Devices armed by a first click; kept apart from the drawn list so that a
  // redraw never disarms one.
  const confirming = new Set();
  let renderedDevices = null;

  const $ = (id) => document.getElementById(id);

  function call(name, args = {}) {
    return core.invoke(name, args);
  }

  // Commands reject with their error's text; anything else is shown as text too.
  function errorText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  function nonEmptyText(value) {
    return typeof value === 'string' && value.length > 0;
  }

  function element(tag, className) {
    const node = document.createElement(tag);
    node.className = className;
    return node;
  }

  // ---- status -------------------------------------------------------------

  async function refresh() {
    let status;
    try {
      status = await call('status');
    } catch {
      return;  // the next poll runs on time
    }
    renderStatus(status);
  }

  function renderStatus(status) {
    if (status === null || typeof status !== 'object') return;
    const connected = status.league === 'connected';
    const league = $('league');
    league.className = connected ? 'pill connected' : 'pill waiting';
    league.textContent = connected ? 'League: connected' : 'League: not running';

    $('url').textContent = status.url;
    $('client-detail').textContent = connected
      ? clientDetail(status)
      : 'Waiting for the League client. Tarn connects on its own when it starts.';
    $('sessions').textContent =
      status.sessions === 1 ? '1 device connected right now' : `${status.sessions} devices connected right now`;

    // A code whose pairing has ended never stays on screen, even when its
    // event was missed.
    const kind = status.pairing && status.pairing.kind;
    const live = kind === 'waiting' || kind === 'in_progress';
    if (!$('pair-live').hidden && !live) {
      closeCode();
      if (kind === 'paired') setResult(`Paired with ${status.pairing.name}.`, 'ok');
    }

    renderDevices(Array.isArray(status.devices) ? status.devices : []);
    $('version').textContent = `Version ${status.version}`;

    if (status.updates_live !== updatesLive) {
      updatesLive = status.updates_live;
      $('check-update').hidden = updatesLive !== true;
      if (updatesLive === true) checkForUpdates(true);
      else setUpdateNote('Automatic updates start with the first public release.');
    }

    if (nonEmptyText(status.ios_url)) {
      $('ios-note').textContent = 'Pair it the same way: scan the code from this window.';
      $('ios-open').hidden = false;
    }
  }

  function clientDetail(status) {
    const parts = [`Phase: ${status.phase}`];
    if (nonEmptyText(status.game_version)) parts.push(`patch ${status.game_version}`);
    if (nonEmptyText(status.region)) parts.push(status.region);
    return parts.join(' · ');
  }

  // ---- pairing panel ------------------------------------------------------

  async function startPairing() {
    let pairing;
    try {
      pairing = await call('start_pairing');
    } catch (error) {
      setResult(`Couldn't start pairing: ${errorText(error)}`, 'bad');
      return;
    }
    showCode(pairing);
  }

  // The QR code is the one piece of markup the page inserts: the SVG the
  // process drew. Anything that does not parse as an SVG document is left out.
  function showQr(svgText) {
    const parsed = new DOMParser().parseFromString(String(svgText), 'image/svg+xml');
    const root = parsed.documentElement;
    const box = $('qr');
    if (root.localName === 'svg' && !parsed.querySelector('parsererror')) {
      box.replaceChildren(document.importNode(root, true));
    } else {
      box.replaceChildren();
    }
  }

  function showCode(pairing) {
    showQr(pairing.qr_svg);
    $('code').textContent = pairing.code;
    $('pair-live').hidden = false;
    $('pair').hidden = true;
    setResult('');
    stopCountdown();
    secondsLeft = pairing.seconds_left;
    countdownTimer = setInterval(tick, TICK_MS);
    tick();
  }

  function tick() {
    if (secondsLeft > 0) {
      $('countdown').textContent = `Expires in ${secondsLeft}s`;
    } else {
      closeCode();
      setResult(EXPIRED_TEXT, '');
    }
    secondsLeft -= 1;
  }

  function stopCountdown() {
    if (countdownTimer !== null) clearInterval(countdownTimer);
    countdownTimer = null;
  }

  function closeCode() {
    stopCountdown();
    $('pair-live').hidden = true;
    $('pair').hidden = false;
  }

  async function cancelPairing() {
    try {
      await call('cancel_pairing');
    } catch {
      return;  // the code stays open
    }
    closeCode();
    setResult('');
  }

  function onPairing(view) {
    switch (view && view.kind) {
      case 'in_progress':
        // The attempt decides now; the page no longer expires the code itself.
        stopCountdown();
        $('countdown').textContent = 'A device is pairing…';
        break;
      case 'paired':
        closeCode();
        setResult(`Paired with ${view.name}.`, 'ok');
        refresh();
        break;
      case 'failed':
        closeCode();
        setResult(`Pairing failed: ${view.reason}`, 'bad');
        break;
      case 'expired':
        closeCode();
        setResult(EXPIRED_TEXT, '');
        break;
      default:
        break;  // "idle" and "waiting": the status and the countdown cover them
    }
  }

  function setResult(text, style = '') {
    const line = $('pair-result');
    line.textContent = text;
    line.className = style ? `result ${style}` : 'result';
    line.hidden = text === '';
  }

  // ---- paired devices -----------------------------------------------------

  // Rebuilt only when the list changed, so that a poll never moves a button
  // under the pointer.
  function renderDevices(devices) {
    const json = JSON.stringify(devices);
    if (json === renderedDevices) return;
    renderedDevices = json;

    const box = $('devices');
    box.replaceChildren();
    if (devices.length === 0) {
      const none = element('p', 'muted');
      none.textContent = 'None yet.';
      box.append(none);
      return;
    }
    for (const device of devices) {
      const name = element('div', 'name');
      name.textContent = device.name;
      const seen = element('div', 'seen');
      seen.textContent = `Last seen ${ago(device.last_seen)}`;
      const who = element('div', 'who');
      who.append(name, seen);

      const button = element('button', 'small danger');
      button.type = 'button';
      button.textContent = confirming.has(device.id) ? 'Click again' : 'Revoke';
      button.addEventListener('click', () => revokeClicked(device.id, button));

      const row = element('div', 'device');
      row.append(who, button);
      box.append(row);
    }
  }

  async function revokeClicked(id, button) {
    if (!confirming.has(id)) {
      confirming.add(id);
      button.textContent = 'Click again';
      return;
    }
    confirming.delete(id);
    try {
      await call('revoke', { id });
    } catch {
      // The list stays as drawn; the button says what one click does now.
      button.textContent = 'Revoke';
      return;
    }
    renderedDevices = null;
    refresh();
  }

  function ago(lastSeen) {
    if (lastSeen === null || lastSeen === undefined || lastSeen === 0) return 'never';
    const now = Math.floor(Date.now() / 1000);
    const age = Math.max(0, now - lastSeen);
    if (age < 60) return 'just now';
    if (age < 3600) return `${Math.floor(age / 60)} min ago`;
    if (age < 86400) return `${Math.floor(age / 3600)} h ago`;
    return `${Math.floor(age / 86400)} d ago`;
  }

  // ---- updates ------------------------------------------------------------

  function setUpdateNote(text) {
    $('update-note').textContent = text;
  }

  // A quiet check shows nothing when it fails, so that an unreachable release
  // feed is not reported at start-up.
  async function checkForUpdates(quiet) {
    if (updatesLive !== true) return;
    if (!quiet) setUpdateNote('Checking…');
    let update;
    try {
      update = await call('check_update');
    } catch (error) {
      if (!quiet) setUpdateNote(errorText(error));
      return;
    }
    showUpdate(update);
  }

  function showUpdate(update) {
    if (update === null || update === undefined) {
      setUpdateNote('Tarn is up to date.');
      $('install-update').hidden = true;
      return;
    }
    let text = `Version ${update.version} is available.`;
    if (nonEmptyText(update.notes)) text += ` ${update.notes}`;
    setUpdateNote(text);
    $('install-update').hidden = false;
  }

  async function installUpdate() {
    const button = $('install-update');
    button.disabled = true;
    setUpdateNote('Downloading the update…');
    try {
      await call('install_update');
    } catch (error) {
      setUpdateNote(errorText(error));
      button.disabled = false;
    }
  }

  // ---- phone card and footer ----------------------------------------------

  async function openIosPage() {
    try {
      await call('open_ios_page');
    } catch (error) {
      $('ios-note').textContent = errorText(error);
    }
  }

  function hideWindow() {
    call('hide_window').catch(() => {});
  }

  // ---- load ---------------------------------------------------------------

  function listen(name, handler) {
    // A refused subscription leaves the page working on the status poll alone.
    Promise.resolve(events.listen(name, (event) => handler(event.payload))).catch(() => {});
  }

  $('pair').addEventListener('click', startPairing);
  $('cancel').addEventListener('click', cancelPairing);
  $('hide').addEventListener('click', hideWindow);
  $('check-update').addEventListener('click', () => checkForUpdates(false));
  $('install-update').addEventListener('click', installUpdate);
  $('ios-open').addEventListener('click', openIosPage);

  listen('pair-requested', () => startPairing());
  listen('pairing', onPairing);
  listen('update', showUpdate);
  listen('update-postponed', () => setUpdateNote("Tarn will update once you're out of the game."));
  listen('update-failed', (text) => {
    setUpdateNote(errorText(text));
    $('install-update').disabled = false;
  });

  refresh();
  setInterval(refresh, POLL_MS);
})();
