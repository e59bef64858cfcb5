// A local frame for the bridge tests: listens to the events named in its address ("?listen=a,b"),
// tells its parent window what it heard, and hides its window when asked to close it.
const names = (new URLSearchParams(location.search).get('listen') || '').split(',').filter(Boolean);
const tell = (what) => parent.postMessage(JSON.stringify(what), '*');
Promise.all(names.map((name) => window.__WEFT_IPC__.listen(name, (event) => {
  tell({ event: event.event, payload: event.payload });
  if (event.event === 'weft://close-requested') window.__WEFT_IPC__.invoke('window', 'hide');
}))).then(() => tell({ ready: true }), (error) => tell({ error: error.message }));
