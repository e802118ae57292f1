// Evaluated by Pelloro in the inbox page; its completion value says which version of the web
// application the page runs, where it is, and whether the user is writing something a reload would
// lose: { version, path, busy }. A page without the inbox's own answer counts as busy when any text
// field or editable area holds text.
(() => {
  const inbox = window.pelloroInbox;
  const meta = document.querySelector('meta[name="pelloro-version"]');
  const writing = () => {
    for (const field of document.querySelectorAll('textarea, input[type="text"], [contenteditable="true"]')) {
      const value = 'value' in field ? field.value : field.textContent;
      if (value && value.trim() !== '') return true;
    }
    return false;
  };
  return {
    version: meta ? meta.content : (inbox && inbox.version) || undefined,
    path: location.pathname,
    busy: inbox && typeof inbox.busy === 'function' ? !!inbox.busy() : writing(),
  };
})();
