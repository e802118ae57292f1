#include "InboxPage.h"

#include "PelloroCore/ReplyHTML.h"

namespace pelloro::devservice {

namespace {

constexpr std::string_view page = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="pelloro-version" content="@VERSION@">
<title>Inbox · Pelloro (stand-in)</title>
<style>
  :root { --ink: #2b2620; --muted: #7a7064; --line: #e4ddd0; --paper: #f1ece2; --card: #fffdf8; --accent: #c2552d; }
  * { box-sizing: border-box; }
  body { margin: 0; font: 14px/1.45 system-ui, "Cantarell", "DejaVu Sans", sans-serif; color: var(--ink);
         background: var(--paper); }
  .app-header { position: sticky; top: 0; z-index: 2; display: flex; align-items: center; gap: 10px;
                padding: 10px 14px; background: var(--card); border-bottom: 1px solid var(--line); }
  .app-header h1 { font-size: 16px; margin: 0; flex: 1; }
  .app-header a, .button { color: var(--card); background: var(--accent); border: 0; border-radius: 6px;
                          padding: 6px 10px; text-decoration: none; font: inherit; cursor: pointer; }
  .ghost { background: transparent !important; color: var(--accent) !important; padding: 0 !important; }
  .banner { margin: 12px 14px 0; padding: 10px 12px; border-radius: 8px; background: #fbe9d9; }
  main { padding: 12px 14px 90px; }
  .card { background: var(--card); border: 1px solid var(--line); border-radius: 10px; overflow: hidden; }
  .thread { display: block; padding: 10px 12px; border-bottom: 1px solid var(--line); color: inherit;
            text-decoration: none; }
  .thread:last-child { border-bottom: 0; }
  .thread:hover { background: #faf5ec; }
  .thread .from { font-weight: 600; }
  .thread.unread .from::before { content: "●"; color: var(--accent); margin-right: 6px; font-size: 10px; }
  .thread .subject { display: block; }
  .thread .snippet, .meta { color: var(--muted); }
  .message { padding: 12px; border-bottom: 1px solid var(--line); }
  .notice { margin-top: 12px; padding: 10px 12px; display: flex; gap: 10px; align-items: center; }
  .notice span { flex: 1; }
  .compose { position: fixed; left: 0; right: 0; bottom: 0; display: flex; gap: 8px; padding: 10px 14px;
             background: var(--card); border-top: 1px solid var(--line); }
  .compose textarea { flex: 1; height: 40px; resize: none; border: 1px solid var(--line); border-radius: 6px;
                      padding: 8px; font: inherit; }
  footer { margin-top: 14px; color: var(--muted); font-size: 12px; }
  .signin { text-align: center; padding: 40px 16px; }
  .message a { color: var(--accent); }
  [hidden] { display: none !important; }
</style>
</head>
<body>
<header class="app-header" data-sticky-top>
  <h1 id="title">Inbox</h1>
  <a id="compose-link" href="/inbox/compose">Compose</a>
</header>
<div class="banner" data-hide-in-mac-app>Get Pelloro for your desktop: your inbox one shortcut away.</div>
<main id="main"></main>
<form class="compose" id="compose" onsubmit="return false">
  <textarea id="draft" placeholder="Write a quick reply…"></textarea>
  <button class="button" id="send" type="button">Send</button>
</form>
<script>
(() => {
  const signedIn = @SIGNED_IN@;
  const version = document.querySelector('meta[name="pelloro-version"]').content;
  const threads = [
    { id: "1", from: "Ada Lovelace", subject: "Engine notes for Tuesday", snippet: "I've annotated the figures you sent…", time: "09:12", unread: true },
    { id: "2", from: "Grace Hopper", subject: "Compiler demo", snippet: "The demo runs at three; bring the tapes.", time: "08:40", unread: true },
    { id: "3", from: "Alan Turing", subject: "Re: the imitation game", snippet: "A fair question, and I think the answer is…", time: "Yesterday", unread: false },
    { id: "4", from: "Katherine Johnson", subject: "Trajectory check", snippet: "Numbers attached, all within tolerance.", time: "Mon", unread: false },
    { id: "5", from: "Edsger Dijkstra", subject: "On go to", snippet: "A short letter to the editor, for your comments.", time: "Sun", unread: false },
  ];
  const rows = @ROWS@;
  if (rows) {
    threads.length = Math.min(threads.length, rows);
    for (let n = threads.length + 1; n <= rows; ++n)
      threads.push({ id: String(n), from: `Sender ${n}`, subject: `Message ${n} of a long inbox`,
                     snippet: 'A line or two of the message, as a list shows it…', time: 'Jan 1', unread: n % 3 === 0 });
  }
  const byId = (id) => threads.find((thread) => thread.id === id);
  const main = document.getElementById('main');
  const title = document.getElementById('title');
  const draft = document.getElementById('draft');
  let notifications = null;
  const escape = (text) => String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

  const bridge = async (command) => {
    const handlers = window.webkit && window.webkit.messageHandlers;
    if (!handlers || !handlers.pelloroMac) return null;
    try { return await handlers.pelloroMac.postMessage({ do: command }); } catch (error) { return null; }
  };
  const noticeCard = () => {
    if (!notifications) return '';
    const on = notifications.permission === 'allowed';
    return `<div class="card notice" id="notifications"><span>Desktop notifications: <b>${escape(notifications.permission)}</b>,
      delivery ${escape(notifications.delivery)}</span>${on ? '' : '<button class="button" id="allow" type="button">Allow</button>'}</div>`;
  };
  const list = () => `<div class="card" id="threads">${threads.map((thread) => `
      <a class="thread${thread.unread ? ' unread' : ''}" href="/inbox/thread/${thread.id}" data-thread="${thread.id}">
        <span class="from">${escape(thread.from)}</span> <span class="meta">· ${escape(thread.time)}</span>
        <span class="subject">${escape(thread.subject)}</span>
        <span class="snippet">${escape(thread.snippet)}</span></a>`).join('')}</div>`;
  const thread = (item) => `<p><a class="ghost" href="/inbox" data-in-place>← Inbox</a></p>
      <div class="card" id="thread" data-thread="${item.id}"><div class="message"><b>${escape(item.from)}</b>
      <span class="meta">· ${escape(item.time)}</span><h2 style="font-size:15px;margin:6px 0">${escape(item.subject)}</h2>
      <p>${escape(item.snippet)}</p><p class="meta">Attachment: <a href="/attachments/report.pdf">report.pdf</a></p></div></div>`;

  const render = () => {
    document.getElementById('compose').hidden = !signedIn;
    document.getElementById('compose-link').hidden = !signedIn;
    if (!signedIn) {
      title.textContent = 'Pelloro';
      main.innerHTML = `<div class="card signin"><h2>Sign in to your inbox</h2>
        <p><a class="button" id="google" href="https://accounts.google.com/o/oauth2/v2/auth?client_id=pelloro-dev">Sign in with Google</a></p>
        <p class="meta">Stand-in service: the sign-in goes through your browser and comes back here.</p></div>
        <footer>Web app version ${escape(version)}</footer>`;
      return;
    }
    const path = location.pathname;
    const match = path.match(/^\/inbox\/thread\/([^/]+)$/);
    const item = match && byId(match[1]);
    if (item) {
      item.unread = false;
      title.textContent = item.subject;
      main.innerHTML = thread(item) + noticeCard();
    } else {
      title.textContent = 'Inbox';
      main.innerHTML = list() + noticeCard() + `<footer>Web app version ${escape(version)}</footer>`;
    }
    if (path === '/inbox/compose') draft.focus();
  };
  const go = (path) => { history.pushState({}, '', path); render(); };

  document.addEventListener('click', async (event) => {
    const link = event.target.closest('a[data-thread], a[data-in-place], #compose-link');
    if (link) { event.preventDefault(); go(link.getAttribute('href')); return; }
    if (event.target.id === 'allow') { notifications = await bridge('allow') || notifications; render(); }
  });
  window.addEventListener('popstate', render);
  window.addEventListener('pelloro-mac', (event) => { notifications = event.detail; render(); });
  document.getElementById('send').addEventListener('click', () => { draft.value = ''; });

  window.pelloroInbox = {
    version,
    busy: () => draft.value.trim() !== '',
    opened: 0,
    async tell(news) {
      let done = false;
      for (const piece of news) {
        let item = byId(piece.threadId);
        if (piece.kind === 'mail') {
          if (!item) {
            item = { id: piece.threadId, from: 'New sender', subject: 'New message', snippet: '', time: 'now', unread: true };
            threads.unshift(item);
          }
          item.unread = true;
          done = true;
        } else if (piece.kind === 'read' && item) {
          item.unread = false;
          done = true;
        } else if (piece.kind === 'open' && item) {
          this.opened += 1;
          go(`/inbox/thread/${item.id}`);
          return { done: true, instant: true };
        }
      }
      render();
      return { done, instant: done };
    },
  };
  render();
  // Two animation frames after the load event the first frame with the page in has been painted.
  if (rows)
    addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(
      () => fetch('/dev/painted', { cache: 'no-store' }))));
  if (signedIn) bridge('notifications').then((state) => { if (state) { notifications = state; render(); } });
})();
</script>
</body>
</html>
)html";

std::string replaced(std::string text, std::string_view mark, std::string_view value) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    return text;
}

} // namespace

std::string inboxPage(std::string_view version, bool signedIn, unsigned benchRows) {
    auto html = replaced(std::string(page), "@VERSION@", ReplyHTML::escaped(version));
    html = replaced(std::move(html), "@ROWS@", std::to_string(benchRows));
    return replaced(std::move(html), "@SIGNED_IN@", signedIn ? "true" : "false");
}

} // namespace pelloro::devservice
