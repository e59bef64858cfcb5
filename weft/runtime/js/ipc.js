// The bridge's entry point in every local page: window.__WEFT_IPC__.
// Calls travel as DOM events to the bridge's own isolated script world, which alone can reach the
// native side; page script can neither see that world nor forge what it reports about the caller.
(() => {
  if (window.__WEFT_IPC__) return;
  const ORIGIN = location.origin;
  const pending = new Map();
  const handlers = new Map();
  let nextId = 1;

  const isBinary = (v) => v instanceof ArrayBuffer || ArrayBuffer.isView(v);
  const hasBinary = (v) => {
    if (isBinary(v)) return true;
    if (v && typeof v === 'object') return Object.values(v).some(hasBinary);
    return false;
  };

  // Bytes go to the native side in the bodies of requests on our own scheme, in pieces: WebKit copies
  // each body on the program's main thread, which must never be held for longer than a frame. The
  // first piece announces the size and answers the token by which the call names the bytes.
  const PIECE = 4 << 20;
  async function post(path, body) {
    const response = await fetch(`${ORIGIN}/.weft/bytes${path}`, { method: 'POST', body });
    if (!response.ok) {
      const why = await response.text().catch(() => '');
      throw new Error(`cannot hand bytes to the native side: ${why || response.status}`);
    }
    return response.text();
  }

  async function upload(value) {
    const bytes = value instanceof ArrayBuffer
      ? new Uint8Array(value)
      : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    const token = await post(`?size=${bytes.length}`, bytes.subarray(0, PIECE));
    for (let at = PIECE; at < bytes.length; at += PIECE) await post(`/${token}`, bytes.subarray(at, at + PIECE));
    return { $bytes: token };
  }

  async function encode(value) {
    if (isBinary(value)) return upload(value);
    if (Array.isArray(value)) return Promise.all(value.map(encode));
    if (value && typeof value === 'object' && !(value instanceof Date)) {
      const out = {};
      for (const [k, v] of Object.entries(value)) out[k] = await encode(v);
      return out;
    }
    return value;
  }

  document.addEventListener('weft-ipc-response', (event) => {
    const message = JSON.parse(event.detail);
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if (!message.ok) {
      call.reject(new Error(message.error));
    } else if (message.bytes !== undefined) {
      fetch(`${ORIGIN}/.weft/bytes/${message.bytes}`)
        .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(`result bytes lost (${r.status})`))))
        .then(call.resolve, call.reject);
    } else {
      call.resolve(message.value);
    }
  });

  // A batch of deliveries to this frame: [{event, handlers: [listener ids], payload}, ...].
  document.addEventListener('weft-ipc-event', (event) => {
    for (const message of JSON.parse(event.detail)) {
      for (const id of message.handlers) {
        const handler = handlers.get(id);
        if (handler) handler({ event: message.event, id, payload: message.payload });
      }
    }
  });

  // The relay in the bridge's world may start after this script: calls wait until it says it listens.
  let relayReady = false;
  const waiting = [];
  const dispatch = (detail) => document.dispatchEvent(new CustomEvent('weft-ipc-request', { detail }));
  document.addEventListener('weft-ipc-ready', () => {
    relayReady = true;
    waiting.splice(0).forEach(dispatch);
  });
  document.dispatchEvent(new CustomEvent('weft-ipc-hello'));

  function send(family, command, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      const detail = JSON.stringify({ id, family, command, args });
      if (relayReady) dispatch(detail);
      else waiting.push(detail);
    });
  }

  function invoke(family, command, args = {}) {
    if (!hasBinary(args)) return send(family, command, args);
    return encode(args).then((encoded) => send(family, command, encoded));
  }

  async function listen(event, handler, options = {}) {
    const id = nextId++;
    handlers.set(id, handler);
    try {
      await invoke('event', 'listen', { event, handler: id, target: options.target ?? null });
    } catch (error) {
      handlers.delete(id);
      throw error;
    }
    return () => {
      handlers.delete(id);
      return invoke('event', 'unlisten', { event, eventId: id });
    };
  }

  Object.defineProperty(window, '__WEFT_IPC__', {
    value: Object.freeze({
      invoke,
      listen,
      emit: (event, payload = null) => invoke('event', 'emit', { event, payload }),
      emitTo: (target, event, payload = null) => invoke('event', 'emit_to', { target, event, payload }),
    }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
