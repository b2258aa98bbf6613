// What the page tests stand on: the window-files server (the program's own
// embedded table, served on loopback with the URI scheme's headers), Debian's
// Chromium, and a stand-in for the framework's bridge that answers commands
// from a script and delivers events.
import { spawn } from 'node:child_process';
import { EventEmitter, once } from 'node:events';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

export const T0 = Date.UTC(2026, 0, 15, 12, 0, 0);  // the pages' fake "now"
export const NOW_S = Math.floor(T0 / 1000);

export function baseStatus(overrides = {}) {
  return {
    version: '0.1.1',
    ios_url: null,
    updates_live: false,
    url: 'http://192.168.1.20:53340',
    league: 'waiting',
    game_version: null,
    region: null,
    phase: 'None',
    devices: [],
    sessions: 0,
    pairing: { kind: 'idle' },
    ...overrides,
  };
}

export const QR_SVG =
  '<?xml version="1.0" standalone="yes"?><svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="259" height="259" ' +
  'viewBox="0 0 259 259" shape-rendering="crispEdges"><rect x="0" y="0" width="259" height="259" fill="#fff"/>' +
  '<path fill="#000" d="M28 28h7v7H28V28"/></svg>';

export function pairingAnswer(code = '123456', secondsLeft = 120) {
  return { url: `http://192.168.1.20:53340/#pair=${code}`, qr_svg: QR_SVG, code, seconds_left: secondsLeft };
}

export async function startServer() {
  const program = process.env.TARN_WINDOW_FILES_SERVER;
  if (!program) throw new Error('TARN_WINDOW_FILES_SERVER is not set (run the test through ctest)');
  const child = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const [first] = await Promise.race([
    once(lines, 'line'),
    once(child, 'exit').then(([code]) => { throw new Error(`window-files server ended with ${code}`); }),
  ]);
  const port = /^port (\d+)$/.exec(first)?.[1];
  if (!port) throw new Error(`unexpected first line from the window-files server: ${first}`);
  return {
    base: `http://127.0.0.1:${port}`,
    async stop() {
      child.stdin.end();
      if (child.exitCode === null) await once(child, 'exit');
    },
  };
}

export function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
}

// Defines window.__TARN__ as the framework's bridge does: invoke resolves with
// the answer or rejects with the error's plain text; listeners receive an
// event object whose payload is the emitted value.
const BRIDGE_SCRIPT = `(() => {
  const listeners = new Map();
  window.__tarnTestListened = [];
  window.__TARN__ = {
    core: {
      invoke(name, args) {
        return window.__tarnTestInvoke(name, args === undefined ? {} : args)
          .then((reply) => ('err' in reply ? Promise.reject(reply.err) : reply.ok));
      },
    },
    event: {
      listen(name, handler) {
        window.__tarnTestListened.push(name);
        if (!listeners.has(name)) listeners.set(name, []);
        listeners.get(name).push(handler);
        return Promise.resolve(() => {});
      },
    },
  };
  window.__tarnTestEmit = (name, payload) => {
    for (const handler of listeners.get(name) || []) handler({ event: name, id: 1, payload });
  };
})();`;

// Scripted answers: `answers[name]` is a value, a function of the arguments
// (throw { err } to fail) or a Deferred whose promise is awaited.
export class Bridge extends EventEmitter {
  constructor(answers) {
    super();
    this.answers = answers;
    this.calls = [];
  }

  async answer(name, args) {
    this.calls.push({ name, args });
    this.emit('call');
    if (!(name in this.answers)) return { err: `Command ${name} not found` };
    let answer = this.answers[name];
    try {
      if (typeof answer === 'function') answer = answer(args);
      if (answer instanceof Deferred) answer = await answer.promise;
      return { ok: answer === undefined ? null : answer };
    } catch (error) {
      if (error && 'err' in error) return { err: error.err };
      throw error;
    }
  }

  count(name) {
    return this.calls.filter((call) => call.name === name).length;
  }
}

export class Deferred {
  constructor() {
    this.promise = new Promise((resolve, reject) => {
      this.resolve = resolve;
      this.reject = reject;
    });
  }
}

export function failWith(text) {
  return () => {
    throw { err: text };
  };
}

// A page of the window, its clock stopped at T0 so that every timer fires
// only when a test moves the clock.
export async function openWindow(browser, base, answers) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const bridge = new Bridge(answers);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.exposeBinding('__tarnTestInvoke', (source, name, args) => bridge.answer(name, args));
  await page.addInitScript(BRIDGE_SCRIPT);
  // The fake clock runs from its install until paused; starting it a minute
  // early keeps T0 ahead of it however slowly this machine gets there.
  await page.clock.install({ time: T0 - 60000 });
  await page.clock.pauseAt(T0);
  const response = await page.goto(`${base}/index.html`);
  return { context, page, bridge, response, errors };
}

export function emit(page, name, payload) {
  return page.evaluate(([n, p]) => window.__tarnTestEmit(n, p), [name, payload ?? null]);
}

// Waits until the element's text (and class, when given) is exactly this.
export async function waitText(page, selector, text, className) {
  try {
    await page.waitForFunction(
      ([s, t, c]) => {
        const node = document.querySelector(s);
        return node !== null && node.textContent === t && (c === null || node.className === c);
      },
      [selector, text, className ?? null],
      { polling: 20, timeout: 15000 },
    );
  } catch (error) {
    const seen = await page.evaluate((s) => {
      const node = document.querySelector(s);
      return node === null ? null : { text: node.textContent, className: node.className };
    }, selector);
    throw new Error(`${selector}: wanted ${JSON.stringify({ text, className })}, saw ${JSON.stringify(seen)}`);
  }
}

// Waits until the bridge has taken this many calls of the command.
export async function waitCalls(bridge, name, count) {
  const signal = AbortSignal.timeout(15000);
  while (bridge.count(name) < count) {
    try {
      await once(bridge, 'call', { signal });
    } catch {
      throw new Error(`${name}: wanted ${count} calls, saw ${bridge.count(name)}`);
    }
  }
}

export function texts(page, selector) {
  return page.locator(selector).evaluateAll((nodes) => nodes.map((node) => node.textContent));
}

export function isHidden(page, selector) {
  return page.locator(selector).evaluate((node) => node.hidden);
}
