// The window's page in Chromium: the files come from the program's embedded
// table, the bridge is a scripted stand-in, and the clock is Playwright's fake
// one, moved only by the tests.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';

import {
  NOW_S, baseStatus, Deferred, emit, failWith, isHidden, launchBrowser, openWindow, pairingAnswer,
  startServer, texts, waitCalls, waitText,
} from './page_rig.mjs';

const POLICY = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; script-src 'self'";
const EXPIRED = "That code expired. Start again when you're ready.";

let server;
let browser;
const windows = [];

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Opens the page with a status that the test changes through `state.status`.
async function open(status, answers = {}) {
  const state = { status };
  const window = await openWindow(browser, server.base, { status: () => state.status, ...answers });
  windows.push(window);
  return { ...window, state };
}

// Runs the next poll with a sessions count no earlier answer had, and waits
// until the page has drawn it: everything answered before has been handled.
let marker = 1000;
async function nextPoll({ page, state }) {
  marker += 1;
  state.status = { ...state.status, sessions: marker };
  await page.clock.runFor(2000);
  await waitText(page, '#sessions', `${marker} devices connected right now`);
}

async function finish({ context, errors }) {
  assert.deepEqual(errors.map(String), [], 'the page threw');
  await context.close();
}

function deviceRow(page, name) {
  return page.locator('#devices .device', { has: page.locator('.name', { hasText: name }) });
}

describe('window page', () => {
  test('shows its first texts before the first status answer', async () => {
    const w = await open(null, { status: new Deferred() });
    await waitCalls(w.bridge, 'status', 1);
    await waitText(w.page, '#league', 'League: checking…', 'pill waiting');
    await waitText(w.page, '#url', '…');
    await waitText(w.page, '#client-detail', 'Waiting for the League client.');
    await waitText(w.page, '#sessions', '');
    await waitText(w.page, '#version', 'Version…');
    await waitText(w.page, '#update-note', '');
    await waitText(w.page, '#devices', 'None yet.');
    await waitText(w.page, '#ios-note', "The iPhone app isn't out yet. The link will appear here when it ships.");
    for (const id of ['#check-update', '#install-update', '#ios-open', '#pair-live', '#pair-result'])
      assert.equal(await isHidden(w.page, id), true, id);
    assert.equal(await isHidden(w.page, '#pair'), false);
    assert.equal(await w.page.title(), 'Tarn');
    assert.deepEqual(await w.page.evaluate(() => window.__tarnTestListened),
      ['pair-requested', 'pairing', 'update', 'update-postponed', 'update-failed']);
    await finish(w);
  });

  test('shows the League client connected and not, and the device connections', async () => {
    const w = await open(baseStatus());
    await waitText(w.page, '#league', 'League: not running', 'pill waiting');
    await waitText(w.page, '#url', 'http://192.168.1.20:53340');
    await waitText(w.page, '#client-detail', 'Waiting for the League client. Tarn connects on its own when it starts.');
    await waitText(w.page, '#sessions', '0 devices connected right now');
    await waitText(w.page, '#version', 'Version 0.1.1');

    const steps = [
      [{ league: 'connected', phase: 'ChampSelect', game_version: '14.1.1', region: 'EUW1', sessions: 1 },
        'League: connected', 'pill connected', 'Phase: ChampSelect · patch 14.1.1 · EUW1', '1 device connected right now'],
      [{ league: 'connected', phase: 'Lobby', game_version: null, region: null, sessions: 2 },
        'League: connected', 'pill connected', 'Phase: Lobby', '2 devices connected right now'],
      [{ league: 'connected', phase: 'None', game_version: '', region: 'NA1', sessions: 3 },
        'League: connected', 'pill connected', 'Phase: None · NA1', '3 devices connected right now'],
      [{ league: 'waiting', phase: 'Lobby', game_version: '14.1.1', region: 'EUW1', sessions: 0 },
        'League: not running', 'pill waiting',
        'Waiting for the League client. Tarn connects on its own when it starts.', '0 devices connected right now'],
    ];
    for (const [change, league, pill, detail, sessions] of steps) {
      w.state.status = baseStatus(change);
      await w.page.clock.runFor(2000);
      await waitText(w.page, '#client-detail', detail);
      await waitText(w.page, '#sessions', sessions);
      await waitText(w.page, '#league', league, pill);
    }

    // A failed or empty answer leaves the page as it was, and the poll goes on.
    for (const answer of [failWith('the status is not ready'), () => null]) {
      w.bridge.answers.status = answer;
      const polls = w.bridge.count('status');
      await w.page.clock.runFor(2000);
      await waitCalls(w.bridge, 'status', polls + 1);
      await w.page.evaluate(() => 0);
      assert.equal(await w.page.locator('#sessions').textContent(), '0 devices connected right now');
      assert.equal(await w.page.locator('#league').textContent(), 'League: not running');
    }
    w.bridge.answers.status = () => w.state.status;
    await nextPoll(w);
    await finish(w);
  });

  test('lists devices with their last-seen texts, names as text, redrawn only when the list changes', async () => {
    const ages = [
      [null, 'never'], [0, 'never'], [59, 'just now'], [60, '1 min ago'], [3599, '59 min ago'],
      [3600, '1 h ago'], [86399, '23 h ago'], [86400, '1 d ago'], [-100, 'just now'],
    ];
    const devices = ages.map(([age], i) => ({
      id: `d${i}`,
      name: `Device ${i}`,
      paired_at: NOW_S - 90000,
      last_seen: age === null || age === 0 ? age : NOW_S - age,
    }));
    devices.push({ id: 'x', name: '<img src=x onerror="window.__hit=1"><b>Bob</b>', paired_at: NOW_S, last_seen: NOW_S });

    const w = await open(baseStatus({ devices }));
    await waitText(w.page, '#devices .device:last-child .name', '<img src=x onerror="window.__hit=1"><b>Bob</b>');
    assert.deepEqual(await texts(w.page, '#devices .seen'),
      [...ages.map(([, text]) => `Last seen ${text}`), 'Last seen just now']);
    assert.deepEqual(await texts(w.page, '#devices button'), Array(devices.length).fill('Revoke'));
    assert.equal(await w.page.locator('#devices img, #devices b').count(), 0);

    // The same list two minutes later: not redrawn, the texts as they were.
    await w.page.evaluate(() => { document.querySelector('#devices .device').dataset.drawn = 'first'; });
    await w.page.clock.runFor(118000);
    await nextPoll(w);
    assert.equal(await w.page.locator('#devices .device[data-drawn="first"]').count(), 1);
    assert.equal(await w.page.locator('#devices .seen').nth(2).textContent(), 'Last seen just now');

    // A changed list is drawn again, its texts worked out anew.
    w.state.status = { ...w.state.status, devices: devices.slice(2, 4) };
    await nextPoll(w);
    assert.equal(await w.page.locator('#devices .device[data-drawn="first"]').count(), 0);
    assert.deepEqual(await texts(w.page, '#devices .seen'), ['Last seen 3 min ago', 'Last seen 3 min ago']);
    assert.equal(await w.page.evaluate(() => window.__hit), undefined);
    await finish(w);
  });

  test('revokes a device on the second click, armed across redraws', async () => {
    const alpha = { id: 'a', name: 'Alpha', paired_at: NOW_S, last_seen: NOW_S - 10 };
    const beta = { id: 'b', name: 'Beta', paired_at: NOW_S, last_seen: NOW_S - 20 };
    const w = await open(baseStatus({ devices: [alpha, beta] }));
    w.bridge.answers.revoke = ({ id }) => {
      w.state.status = { ...w.state.status, devices: w.state.status.devices.filter((d) => d.id !== id) };
      return true;
    };
    await waitText(w.page, '#devices .device:first-child .name', 'Alpha');

    await deviceRow(w.page, 'Alpha').locator('button').click();
    await waitText(w.page, '#devices .device:first-child button', 'Click again');
    assert.equal(w.bridge.count('revoke'), 0);

    // Beta's last-seen changes: the list is drawn again, Alpha stays armed.
    await w.page.evaluate(() => { document.querySelector('#devices .device').dataset.drawn = 'first'; });
    w.state.status = { ...w.state.status, devices: [alpha, { ...beta, last_seen: NOW_S - 5 }] };
    await nextPoll(w);
    assert.equal(await w.page.locator('#devices .device[data-drawn="first"]').count(), 0);
    assert.deepEqual(await texts(w.page, '#devices button'), ['Click again', 'Revoke']);

    const polls = w.bridge.count('status');
    await deviceRow(w.page, 'Alpha').locator('button').click();
    await waitText(w.page, '#devices', 'BetaLast seen just nowRevoke');
    assert.deepEqual(w.bridge.calls.filter((c) => c.name === 'revoke').map((c) => c.args), [{ id: 'a' }]);
    assert.equal(w.bridge.count('status'), polls + 1, 'the status is asked at once, without waiting for the poll');

    // A failed revoke leaves the list and disarms the device.
    w.bridge.answers.revoke = failWith('saving the device store failed');
    await deviceRow(w.page, 'Beta').locator('button').click();
    await deviceRow(w.page, 'Beta').locator('button').click();
    await waitText(w.page, '#devices .device:first-child button', 'Revoke');
    assert.equal(w.bridge.count('revoke'), 2);
    assert.equal(await isHidden(w.page, '#pair-result'), true);
    await nextPoll(w);
    assert.deepEqual(await texts(w.page, '#devices .name'), ['Beta']);

    w.bridge.answers.revoke = ({ id }) => {
      w.state.status = { ...w.state.status, devices: w.state.status.devices.filter((d) => d.id !== id) };
      return true;
    };
    await deviceRow(w.page, 'Beta').locator('button').click();
    await deviceRow(w.page, 'Beta').locator('button').click();
    await waitText(w.page, '#devices', 'None yet.');
    await finish(w);
  });

  test('follows a pairing from the code through a device pairing to paired', async () => {
    const w = await open(baseStatus(), { start_pairing: pairingAnswer('123456', 120) });
    await waitText(w.page, '#league', 'League: not running');

    await w.page.click('#pair');
    await waitText(w.page, '#code', '123456');
    await waitText(w.page, '#countdown', 'Expires in 120s');
    assert.equal(await isHidden(w.page, '#pair-live'), false);
    assert.equal(await isHidden(w.page, '#pair'), true);
    assert.equal(await isHidden(w.page, '#pair-result'), true);
    assert.equal(await w.page.locator('#qr > svg').count(), 1);
    assert.equal(await w.page.locator('#qr > svg path').getAttribute('d'), 'M28 28h7v7H28V28');

    w.state.status = baseStatus({ pairing: { kind: 'waiting', code: '123456', seconds_left: 118 } });
    await nextPoll(w);
    await waitText(w.page, '#countdown', 'Expires in 118s');

    await emit(w.page, 'pairing', { kind: 'in_progress' });
    await waitText(w.page, '#countdown', 'A device is pairing…');
    // From here the page does not expire the code; a live pairing keeps the panel.
    w.state.status = { ...w.state.status, pairing: { kind: 'in_progress' } };
    await w.page.clock.runFor(150000);
    await nextPoll(w);
    await waitText(w.page, '#countdown', 'A device is pairing…');
    assert.equal(await isHidden(w.page, '#pair-live'), false);

    const polls = w.bridge.count('status');
    w.state.status = { ...w.state.status, pairing: { kind: 'paired', name: 'Pixel 8' } };
    await emit(w.page, 'pairing', { kind: 'paired', name: 'Pixel 8' });
    await waitText(w.page, '#pair-result', 'Paired with Pixel 8.', 'result ok');
    assert.equal(await isHidden(w.page, '#pair-live'), true);
    assert.equal(await isHidden(w.page, '#pair'), false);
    await waitCalls(w.bridge, 'status', polls + 1);
    await finish(w);
  });

  test('reports failed and expired pairings, cancels, and restarts on request', async () => {
    const w = await open(baseStatus({ pairing: { kind: 'waiting', code: '123456', seconds_left: 100 } }),
      { start_pairing: pairingAnswer('123456', 120), cancel_pairing: null });
    await waitText(w.page, '#league', 'League: not running');

    await w.page.click('#pair');
    await waitText(w.page, '#countdown', 'Expires in 120s');
    await emit(w.page, 'pairing', { kind: 'failed', reason: 'the code was wrong' });
    await waitText(w.page, '#pair-result', 'Pairing failed: the code was wrong', 'result bad');
    assert.equal(await isHidden(w.page, '#pair-live'), true);

    await w.page.click('#pair');
    await waitText(w.page, '#pair-result', '', 'result');
    assert.equal(await isHidden(w.page, '#pair-result'), true);
    await emit(w.page, 'pairing', { kind: 'expired' });
    await waitText(w.page, '#pair-result', EXPIRED, 'result');
    assert.equal(await isHidden(w.page, '#pair-live'), true);
    // "idle" and "waiting" events change nothing.
    await emit(w.page, 'pairing', { kind: 'idle' });
    await emit(w.page, 'pairing', { kind: 'waiting', code: '999999', seconds_left: 5 });
    await waitText(w.page, '#pair-result', EXPIRED, 'result');

    // Cancel waits for the answer; a failed cancel leaves the code showing.
    await w.page.click('#pair');
    await waitText(w.page, '#countdown', 'Expires in 120s');
    w.bridge.answers.cancel_pairing = failWith('no code is shown');
    await w.page.click('#cancel');
    await waitCalls(w.bridge, 'cancel_pairing', 1);
    await nextPoll(w);
    assert.equal(await isHidden(w.page, '#pair-live'), false);

    const cancelled = new Deferred();
    w.bridge.answers.cancel_pairing = cancelled;
    await w.page.click('#cancel');
    await waitCalls(w.bridge, 'cancel_pairing', 2);
    assert.equal(await isHidden(w.page, '#pair-live'), false);
    cancelled.resolve(null);
    await w.page.waitForFunction(() => document.getElementById('pair-live').hidden, null, { polling: 20 });
    assert.equal(await isHidden(w.page, '#pair-result'), true);

    // "pair-requested" while a code shows: the new code, one countdown from its time.
    await w.page.click('#pair');
    await w.page.clock.runFor(5000);
    await waitText(w.page, '#countdown', 'Expires in 115s');
    w.bridge.answers.start_pairing = pairingAnswer('222222', 90);
    await emit(w.page, 'pair-requested');
    await waitText(w.page, '#code', '222222');
    await waitText(w.page, '#countdown', 'Expires in 90s');
    await w.page.clock.runFor(1000);
    await waitText(w.page, '#countdown', 'Expires in 89s');

    w.bridge.answers.start_pairing = failWith('randomness unavailable: no entropy');
    await emit(w.page, 'pair-requested');
    await waitText(w.page, '#pair-result', "Couldn't start pairing: randomness unavailable: no entropy", 'result bad');
    await finish(w);
  });

  test('closes a code whose pairing ended when only the status says so', async () => {
    const w = await open(baseStatus(), { start_pairing: pairingAnswer('123456', 120) });
    await waitText(w.page, '#league', 'League: not running');
    w.state.status = baseStatus({ pairing: { kind: 'waiting', code: '123456', seconds_left: 120 } });

    await w.page.click('#pair');
    await waitText(w.page, '#countdown', 'Expires in 120s');
    w.state.status = { ...w.state.status, pairing: { kind: 'failed', reason: 'gone' } };
    await nextPoll(w);
    assert.equal(await isHidden(w.page, '#pair-live'), true);
    assert.equal(await isHidden(w.page, '#pair-result'), true);

    w.state.status = { ...w.state.status, pairing: { kind: 'in_progress' } };
    await w.page.click('#pair');
    await waitText(w.page, '#countdown', 'Expires in 120s');
    w.state.status = { ...w.state.status, pairing: { kind: 'paired', name: 'Tab' } };
    await nextPoll(w);
    await waitText(w.page, '#pair-result', 'Paired with Tab.', 'result ok');
    assert.equal(await isHidden(w.page, '#pair-live'), true);

    // With the panel closed a "paired" status changes nothing.
    w.state.status = { ...w.state.status, pairing: { kind: 'paired', name: 'Other' } };
    await nextPoll(w);
    await waitText(w.page, '#pair-result', 'Paired with Tab.', 'result ok');
    await finish(w);
  });

  test('counts a code down from 120 s and closes it when it runs out', async () => {
    const w = await open(baseStatus({ pairing: { kind: 'waiting', code: '123456', seconds_left: 0 } }),
      { start_pairing: pairingAnswer('123456', 0) });
    await waitText(w.page, '#league', 'League: not running');

    await w.page.click('#pair');
    await waitText(w.page, '#pair-result', EXPIRED, 'result');
    assert.equal(await isHidden(w.page, '#pair-live'), true);

    w.bridge.answers.start_pairing = pairingAnswer('654321', 120);
    await w.page.click('#pair');
    await waitText(w.page, '#countdown', 'Expires in 120s');
    assert.equal(await isHidden(w.page, '#pair-result'), true);
    await w.page.clock.runFor(1000);
    await waitText(w.page, '#countdown', 'Expires in 119s');
    await w.page.clock.runFor(118000);
    await waitText(w.page, '#countdown', 'Expires in 1s');
    assert.equal(await isHidden(w.page, '#pair-live'), false);
    await w.page.clock.runFor(1000);
    await waitText(w.page, '#pair-result', EXPIRED, 'result');
    assert.equal(await isHidden(w.page, '#pair-live'), true);
    assert.equal(await isHidden(w.page, '#pair'), false);
    await finish(w);
  });

  test('checks for updates quietly once the feed is live, and on request', async () => {
    const quiet = new Deferred();
    const w = await open(baseStatus({ updates_live: true }), { check_update: quiet });
    await waitCalls(w.bridge, 'check_update', 1);
    assert.equal(await isHidden(w.page, '#check-update'), false);
    assert.equal(await isHidden(w.page, '#install-update'), true);
    quiet.resolve(null);
    await waitText(w.page, '#update-note', 'Tarn is up to date.');
    await nextPoll(w);
    await nextPoll(w);
    assert.equal(w.bridge.count('check_update'), 1, 'the quiet check runs once');

    const asked = new Deferred();
    w.bridge.answers.check_update = asked;
    await w.page.click('#check-update');
    await waitText(w.page, '#update-note', 'Checking…');
    asked.resolve({ version: '0.2.0', notes: 'Faster pairing.', date: '2026-01-10 9:00:00.5 +00:00:00' });
    await waitText(w.page, '#update-note', 'Version 0.2.0 is available. Faster pairing.');
    assert.equal(await isHidden(w.page, '#install-update'), false);

    w.bridge.answers.check_update = failWith('the release feed could not be reached');
    await w.page.click('#check-update');
    await waitText(w.page, '#update-note', 'the release feed could not be reached');

    const install = new Deferred();
    w.bridge.answers.install_update = install;
    await w.page.click('#install-update');
    await waitText(w.page, '#update-note', 'Downloading the update…');
    assert.equal(await w.page.locator('#install-update').isDisabled(), true);
    install.reject({ err: 'the signature did not verify' });
    await waitText(w.page, '#update-note', 'the signature did not verify');
    assert.equal(await w.page.locator('#install-update').isDisabled(), false);

    await emit(w.page, 'update', { version: '0.3.0', notes: null, date: null });
    await waitText(w.page, '#update-note', 'Version 0.3.0 is available.');
    await emit(w.page, 'update-postponed');
    await waitText(w.page, '#update-note', "Tarn will update once you're out of the game.");
    await emit(w.page, 'update', null);
    await waitText(w.page, '#update-note', 'Tarn is up to date.');
    assert.equal(await isHidden(w.page, '#install-update'), true);
    await finish(w);
  });

  test('keeps quiet about a failed quiet check, and shows update news while the feed is not live', async () => {
    const live = await open(baseStatus({ updates_live: true }), { check_update: failWith('feed unreachable') });
    await waitCalls(live.bridge, 'check_update', 1);
    await nextPoll(live);
    await waitText(live.page, '#update-note', '');
    await finish(live);

    const w = await open(baseStatus({ updates_live: false }), { check_update: null });
    await waitText(w.page, '#update-note', 'Automatic updates start with the first public release.');
    assert.equal(await isHidden(w.page, '#check-update'), true);
    await emit(w.page, 'update-failed', 'the download was cut short');
    await waitText(w.page, '#update-note', 'the download was cut short');
    assert.equal(await isHidden(w.page, '#install-update'), true);
    await emit(w.page, 'update', { version: '0.2.0', notes: 'Fixes.', date: null });
    await waitText(w.page, '#update-note', 'Version 0.2.0 is available. Fixes.');
    assert.equal(await isHidden(w.page, '#install-update'), false);
    await nextPoll(w);
    await nextPoll(w);
    assert.equal(w.bridge.count('check_update'), 0);
    await finish(w);
  });

  test('offers the phone card only with a link, and hides the window from the footer', async () => {
    const w = await open(baseStatus(), {
      open_ios_page: failWith("the iPhone app isn't out yet"),
      hide_window: null,
    });
    await waitText(w.page, '#league', 'League: not running');
    assert.equal(await isHidden(w.page, '#ios-open'), true);

    w.state.status = { ...w.state.status, ios_url: 'https://apps.example/tarn' };
    await nextPoll(w);
    await waitText(w.page, '#ios-note', 'Pair it the same way: scan the code from this window.');
    assert.equal(await isHidden(w.page, '#ios-open'), false);
    await w.page.click('#ios-open');
    await waitText(w.page, '#ios-note', "the iPhone app isn't out yet");

    await w.page.click('#hide');
    await waitCalls(w.bridge, 'hide_window', 1);
    await finish(w);
  });

  test('is served with a policy that admits its own script by hash and blocks inline scripts', async () => {
    const w = await open(baseStatus());
    const script = await w.page.request.get(`${server.base}/app.js`);
    const style = await w.page.request.get(`${server.base}/style.css`);
    const digest = createHash('sha256').update((await script.text()).replace(/\r\n/g, '\n')).digest('base64');
    assert.equal(w.response.headers()['content-type'], 'text/html');
    assert.equal(w.response.headers()['content-security-policy'], `${POLICY} 'sha256-${digest}'`);
    assert.equal(script.headers()['content-type'], 'text/javascript');
    assert.equal(style.headers()['content-type'], 'text/css');
    assert.equal(script.headers()['content-security-policy'], undefined);
    assert.equal(style.headers()['content-security-policy'], undefined);

    await waitText(w.page, '#league', 'League: not running');  // the page's own script runs
    const outcome = await w.page.evaluate(() => new Promise((resolve) => {
      document.addEventListener('securitypolicyviolation',
        (event) => resolve({ directive: event.effectiveDirective, ran: window.__inlineRan === true }), { once: true });
      const inline = document.createElement('script');
      inline.textContent = 'window.__inlineRan = true;';
      document.body.append(inline);
    }));
    assert.deepEqual(outcome, { directive: 'script-src-elem', ran: false });
    assert.equal(await w.page.evaluate(() => window.__inlineRan), undefined);
    await finish(w);
  });
});
