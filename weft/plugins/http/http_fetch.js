// window.__WEFT_HTTP__.fetch(input, init): like the browser's fetch, but the request goes out from
// the native HTTP client, with its cookie jar and under the address scope of the program. Answers a
// real Response whose body streams from the native side piece by piece.
(() => {
  const ipc = window.__WEFT_IPC__;
  if (!ipc || window.__WEFT_HTTP__) return;
  const invoke = (command, args) => ipc.invoke('http', command, args);
  const ignore = () => {};
  const NULL_BODY_STATUS = [101, 103, 204, 205, 304];
  const REDIRECT_STATUS = [301, 302, 303, 307, 308];

  const abortReason = (signal) => signal.reason ?? new DOMException('The operation was aborted.', 'AbortError');
  // Like the browser's fetch, failures of the request itself reject with a TypeError.
  const requestError = (error) => new TypeError(error && error.message ? error.message : String(error));
  const cancelBody = (rid) => invoke('fetch_cancel_body', { rid }).catch(ignore);

  // The Response constructor turns every kind of body that fetch takes (text, Blob, BufferSource,
  // URLSearchParams, FormData, ReadableStream) into bytes and names its content type.
  async function bodyBytes(body) {
    if (body === undefined || body === null) return { bytes: null, type: null };
    const extracted = new Response(body);
    let bytes;
    try {
      bytes = new Uint8Array(await extracted.arrayBuffer());
    } catch (error) {
      throw new TypeError(`cannot read the request body: ${error.message}`);
    }
    return { bytes: bytes.byteLength ? bytes : null, type: extracted.headers.get('content-type') };
  }

  // The body as a stream that asks the native side for the next piece only when it is read.
  function bodyStream(rid, signal, finished) {
    let done = false;
    const finish = () => {
      if (done) return false;
      done = true;
      finished();
      return true;
    };
    let controller;
    const stream = new ReadableStream({
      start(c) { controller = c; },
      async pull(c) {
        let piece;
        try {
          piece = await invoke('fetch_read_body', { rid });
        } catch (error) {
          if (finish()) c.error(requestError(error));
          return;
        }
        if (done) return;
        if (piece === null) {
          finish();
          c.close();
        } else {
          c.enqueue(new Uint8Array(piece));
        }
      },
      cancel() {
        if (finish()) return cancelBody(rid);
      },
    }, { highWaterMark: 0 });
    const abort = () => {
      if (!finish()) return;
      cancelBody(rid);
      controller.error(abortReason(signal));
    };
    return { stream, abort };
  }

  function responseHeaders(pairs) {
    const headers = new Headers();
    for (const [name, value] of pairs) {
      try { headers.append(name, value); } catch (_) { /* not a header that a page's Headers can hold */ }
    }
    return headers;
  }

  async function fetch(input, init) {
    init = init ?? {};
    const source = input instanceof Request ? input : null;
    const signal = (init.signal !== undefined ? init.signal : source?.signal) ?? null;
    if (signal?.aborted) throw abortReason(signal);

    const url = new URL(source ? source.url : String(input), location.href);
    url.hash = '';
    const method = String(init.method ?? source?.method ?? 'GET');
    const bodyless = ['GET', 'HEAD'].includes(method.toUpperCase());
    const headers = new Headers(init.headers ?? source?.headers);
    let body = init.body;
    if (body === undefined && source?.body) body = await source.arrayBuffer();
    if (body !== undefined && body !== null && bodyless)
      throw new TypeError(`a ${method.toUpperCase()} request cannot have a body`);
    const { bytes, type } = await bodyBytes(body);
    if (type && !headers.has('content-type')) headers.set('content-type', type);
    const redirect = init.redirect ?? source?.redirect ?? 'follow';

    let rid;
    try {
      rid = await invoke('fetch', {
        clientConfig: {
          method,
          url: url.href,
          headers: [...headers],
          data: bytes,
          connectTimeout: init.connectTimeout ?? null,
          maxRedirections: redirect === 'follow' ? (init.maxRedirections ?? null) : 0,
        },
      });
    } catch (error) {
      throw requestError(error);
    }

    let abortBody = null;
    const onAbort = () => (abortBody ? abortBody() : invoke('fetch_cancel', { rid }).catch(ignore));
    const release = () => signal?.removeEventListener('abort', onAbort);
    if (signal?.aborted) {
      invoke('fetch_cancel', { rid }).catch(ignore);
      throw abortReason(signal);
    }
    signal?.addEventListener('abort', onAbort);

    let answer;
    try {
      answer = await invoke('fetch_send', { rid });
    } catch (error) {
      release();
      throw signal?.aborted ? abortReason(signal) : requestError(error);
    }
    const refuse = (error) => {
      cancelBody(answer.rid);
      release();
      throw error;
    };
    if (signal?.aborted) refuse(abortReason(signal));
    const { status } = answer;
    if (status < 200 || status > 599) refuse(new TypeError(`unsupported HTTP status ${status} from ${answer.url}`));
    const responseHeadersList = responseHeaders(answer.headers);
    if (redirect === 'error' && REDIRECT_STATUS.includes(status) && responseHeadersList.has('location'))
      refuse(new TypeError(`redirect from ${answer.url} not allowed (redirect: "error")`));

    let stream = null;
    if (method.toUpperCase() === 'HEAD' || NULL_BODY_STATUS.includes(status)) {
      cancelBody(answer.rid);
      release();
    } else {
      const streamed = bodyStream(answer.rid, signal, release);
      stream = streamed.stream;
      abortBody = streamed.abort;
    }
    const options = { status, statusText: answer.statusText, headers: responseHeadersList };
    let response;
    try {
      response = new Response(stream, options);
    } catch (_) {
      // A status text that the Response constructor does not take.
      response = new Response(stream, { ...options, statusText: '' });
    }
    // The final address in the URL standard's serialisation, as the page's own URL objects write it.
    let finalUrl = answer.url;
    try { finalUrl = new URL(answer.url).href; } catch (_) { /* keep the client's spelling */ }
    Object.defineProperties(response, {
      url: { value: finalUrl, enumerable: true },
      redirected: { value: finalUrl !== url.href, enumerable: true },
    });
    return response;
  }

  Object.defineProperty(window, '__WEFT_HTTP__', {
    value: Object.freeze({ fetch }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
