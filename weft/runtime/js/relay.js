// Runs in the bridge's isolated script world of local frames only. Relays the page's calls to the
// native side together with the address of the frame that made them, and hands back answers and events.
(() => {
  const native = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.weft;
  if (!native) return;
  const answer = (detail) => document.dispatchEvent(new CustomEvent('weft-ipc-response', { detail }));
  document.addEventListener('weft-ipc-request', (event) => {
    if (typeof event.detail !== 'string') return;
    native.postMessage(`${location.href}\n${event.detail}`).then(answer, (error) => {
      let id = null;
      try { id = JSON.parse(event.detail).id; } catch (_) { /* not a call */ }
      answer(JSON.stringify({ id, ok: false, error: String(error && error.message || error) }));
    });
  });
  window.__weftDeliver = (detail) => document.dispatchEvent(new CustomEvent('weft-ipc-event', { detail }));
  // Tell the page's entry point that calls now reach the native side, now and whenever it asks.
  const ready = () => document.dispatchEvent(new CustomEvent('weft-ipc-ready'));
  document.addEventListener('weft-ipc-hello', ready);
  ready();
})();
