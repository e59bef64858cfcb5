// Runs in the bridge's isolated script world of local frames only. Relays the page's calls to the
// native side together with the address of the frame that made them and the frame's id, hands back
// the answers, and asks the native side for the frame's events, one batch after the other.
(() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const native = handlers && handlers.weft;
  if (!native || !handlers.weftEvents) return;
  // Drawn once per document: the native side delivers a listener's events to the frame of this id.
  const frame = Array.from(crypto.getRandomValues(new Uint32Array(4)), (w) => w.toString(16).padStart(8, '0')).join('');
  const answer = (detail) => document.dispatchEvent(new CustomEvent('weft-ipc-response', { detail }));
  // A call whose text the native side cannot read is answered without an id: it is still this call's.
  const NO_ID = '{"id":null,';
  const callId = (text) => {
    // The entry point writes the id first; read it from the head, so a long text is not parsed.
    const head = /^\{"id":(-?\d+(?:\.\d+)?|"(?:[^"\\]|\\.)*"),/.exec(text.slice(0, 256));
    try {
      const id = head ? JSON.parse(head[1]) : JSON.parse(text).id;
      return typeof id === 'number' || typeof id === 'string' ? id : null;
    } catch (_) {
      return null;
    }
  };
  const MAX_CALL = MAX_CALL_CHARS;  // set by the native side
  document.addEventListener('weft-ipc-request', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    if (text.length > MAX_CALL) {
      answer(JSON.stringify({ id: callId(text), ok: false, error: `the call is too large: at most ${MAX_CALL} characters` }));
      return;
    }
    native.postMessage(`${location.href}\n${frame}\n${text}`).then(
      (reply) => answer(reply.startsWith(NO_ID) ? `{"id":${JSON.stringify(callId(text))},${reply.slice(NO_ID.length)}` : reply),
      (error) => answer(JSON.stringify({ id: callId(text), ok: false, error: String(error && error.message || error) })));
  });
  const poll = () => handlers.weftEvents.postMessage(frame).then((batch) => {
    if (typeof batch !== 'string') return;  // the page is being replaced
    document.dispatchEvent(new CustomEvent('weft-ipc-event', { detail: batch }));
    poll();
  }, () => { /* the page is being replaced */ });
  poll();
  // A frame's listeners end with its document (the main frame's also end when the next page commits).
  window.addEventListener('pagehide', () => handlers.weftEvents.postMessage(`${frame}\ngone`));
  // Tell the page's entry point that calls now reach the native side, now and whenever it asks.
  const ready = () => document.dispatchEvent(new CustomEvent('weft-ipc-ready'));
  document.addEventListener('weft-ipc-hello', ready);
  ready();
})();
