// The two scripts the web view puts into every frame of every page, so that what WebKitGTK does not
// say (which frame asks, from which origin) comes from a place the page cannot reach.
//
// `pageWorld` runs in the page's own script world. It gives the page the bridge it expects,
// `window.webkit.messageHandlers.pelloroMac.postMessage(body)` with a promise of the reply, by relaying
// each message as text ("id body", the body as JSON) in a DOM event to the app's world. In frames other than
// the main frame it also takes away what only the main frame may do: page dialogs (alert, confirm and prompt
// answer as cancelled), new windows and the file picker; each refusal is announced to the app's world.
//
// `appWorld` runs in the app's own script world ("pelloro-mac"), where page scripts cannot reach. It
// posts each relayed message to the app's handler with the frame's own origin and whether it is the
// main frame (a body longer than BridgeCommand::mostBytes characters is left out and marked
// `oversized`, unread), and relays the reply back; in the main frame it reports each link the user activates
// (trusted clicks only) and each form sent, before the navigation they start; in other frames it keeps
// file inputs from opening the file chooser and passes refusals on.
//
// Both run at document start, before any script of the page. Plain text; any thread.
#pragma once

#include <string>
#include <string_view>

namespace pelloro::WebKitPageScripts {

// The app's script world, where its message handler is registered.
inline constexpr const char* world = "pelloro-mac";
// The handler in that world; the page's own handler name is the same.
inline constexpr const char* handler = "pelloroMac";

inline constexpr std::string_view pageWorld = R"js((() => {
  const addListener = EventTarget.prototype.addEventListener;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Custom = CustomEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const send = (type, detail) => dispatch.call(window, new Custom(type, { detail }));
  const waiting = new Map();
  let next = 0;
  addListener.call(window, 'pelloro-mac-reply', (event) => {
    let reply;
    try { reply = parse(event.detail); } catch (_) { return; }
    const entry = reply && waiting.get(reply.id);
    if (!entry) return;
    waiting.delete(reply.id);
    if (typeof reply.error === 'string') entry.reject(new Error(reply.error));
    else entry.resolve(reply.value);
  });
  const postMessage = (body) => new Promise((resolve, reject) => {
    let text;
    try { text = stringify(body === undefined ? null : body); } catch (error) { reject(error); return; }
    const id = ++next;
    waiting.set(id, { resolve, reject });
    send('pelloro-mac-relay', id + ' ' + (text === undefined ? 'null' : text));
  });
  if (!('webkit' in window)) {
    const handlers = Object.freeze({ pelloroMac: Object.freeze({ postMessage }) });
    Object.defineProperty(window, 'webkit', { value: Object.freeze({ messageHandlers: handlers }) });
  }
  if (window === window.top) return;
  const refuse = (what, answer) => function () { send('pelloro-mac-refused', what); return answer; };
  for (const [name, answer] of [['alert', undefined], ['confirm', false], ['prompt', null], ['open', null],
                                ['print', undefined]])
    Object.defineProperty(window, name, { value: refuse(name === 'open' ? 'window' : name, answer) });
  const input = HTMLInputElement.prototype;
  const showPicker = input.showPicker;
  if (showPicker)
    Object.defineProperty(input, 'showPicker', {
      value: function () {
        if (this.type === 'file') { send('pelloro-mac-refused', 'file chooser'); return; }
        return showPicker.call(this);
      },
    });
})();)js";

inline constexpr std::string_view appWorld = R"js((() => {
  const handler = window.webkit.messageHandlers.pelloroMac;
  const mainFrame = window === window.top;
  // BridgeCommand::mostBytes, in characters.
  const mostBody = 65536;
  const origin = () => ({
    mainFrame,
    scheme: location.protocol.replace(/:$/, ''),
    host: location.hostname,
    port: Number(location.port) || 0,
  });
  // "id body": the body is never parsed here, and one too long never leaves the page.
  window.addEventListener('pelloro-mac-relay', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const space = detail.slice(0, 20).indexOf(' ');
    const id = Number(detail.slice(0, space));
    if (space < 1 || !Number.isSafeInteger(id)) return;
    const message = { kind: 'bridge', frame: origin(), oversized: detail.length - space - 1 > mostBody };
    if (!message.oversized) message.body = detail.slice(space + 1);
    const answer = (reply) =>
      window.dispatchEvent(new CustomEvent('pelloro-mac-reply', { detail: JSON.stringify(reply) }));
    handler.postMessage(message).then(
      (value) => answer({ id, value }),
      (error) => answer({ id, error: String((error && error.message) || error) }));
  }, true);
  const refused = (what) =>
    handler.postMessage({ kind: 'refused', what: String(what).slice(0, 32), frame: origin() });
  if (!mainFrame) {
    window.addEventListener('pelloro-mac-refused', (event) => refused(event.detail), true);
    const isFileInput = (node) => node instanceof HTMLInputElement && node.type === 'file';
    window.addEventListener('click', (event) => {
      for (const node of event.composedPath()) {
        const control = node instanceof HTMLLabelElement ? node.control : node;
        if (isFileInput(control)) {
          event.preventDefault();
          refused('file chooser');
          return;
        }
      }
    }, true);
    return;
  }
  const elsewhere = (target) => {
    const name = (target || '').toLowerCase();
    return name !== '' && name !== '_self' && name !== '_top' && name !== '_parent';
  };
  const clicked = (event) => {
    if (!event.isTrusted || (event.type === 'auxclick' && event.button !== 1)) return;
    for (const node of event.composedPath()) {
      if (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) {
        if (node.href)
          handler.postMessage({ kind: 'link', url: node.href, targetsElsewhere: elsewhere(node.target),
                                download: node.hasAttribute('download'), form: false });
        return;
      }
    }
  };
  window.addEventListener('click', clicked, true);
  window.addEventListener('auxclick', clicked, true);
  window.addEventListener('submit', (event) => {
    const form = event.target;
    if (!event.isTrusted || !(form instanceof HTMLFormElement)) return;
    const submitter = event.submitter;
    const action = (submitter && submitter.formAction) || form.action;
    const target = (submitter && submitter.formTarget) || form.target;
    handler.postMessage({ kind: 'link', url: action, targetsElsewhere: elsewhere(target), download: false,
                          form: true });
  }, true);
})();)js";

// Runs in the page's own world of the main frame only. WebKit does not say which frame a dialog comes
// from, and frames it puts no script into (a frame running a `javascript:` address, an empty one
// made by script) have the browser's own dialogs; so the main frame's dialogs carry `mark`, a secret
// of the view's that no other frame has, before their message, and a dialog without it is refused.
inline std::string mainFrameDialogs(std::string_view mark) {
    std::string script = R"js((() => {
  const mark = '@MARK@';
  for (const name of ['alert', 'confirm', 'prompt']) {
    const ask = window[name];
    Object.defineProperty(window, name, {
      value: function (message, ...rest) {
        return ask.call(window, mark + (message === undefined ? '' : String(message)), ...rest);
      },
      writable: true, enumerable: true, configurable: true,
    });
  }
})();)js";
    script.replace(script.find("@MARK@"), 6, mark);
    return script;
}

} // namespace pelloro::WebKitPageScripts
