// Start page of the desktop program: shows the product and version and drives the window frame.
const ipc = window.__WEFT_IPC__;

async function call(family, command, args = {}) {
  if (!ipc) return undefined;
  return ipc.invoke(family, command, args);
}

async function showVersion() {
  try {
    const [name, version] = await Promise.all([call('app', 'name'), call('app', 'version')]);
    if (name) document.getElementById('product').textContent = name;
    if (version) document.getElementById('version').textContent = `Version ${version}`;
  } catch (error) {
    console.error('[start] cannot read the version:', error);
  }
}

function onClick(id, action) {
  document.getElementById(id).addEventListener('click', () => action().catch((e) => console.error(`[start] ${id}:`, e)));
}

// The maximise button turns into a restore button while the window is maximised.
async function showMaximized() {
  const maximized = await call('window', 'is_maximized');
  const button = document.getElementById('maximize');
  button.title = maximized ? 'Restore' : 'Maximise';
  button.textContent = maximized ? '\u2750' : '\u25A1';
}

let zoom = 1;
const setZoom = (level) => {
  zoom = Math.round(Math.min(3, Math.max(0.5, level)) * 10) / 10;
  return call('webview', 'set_webview_zoom', { value: zoom });
};

onClick('minimize', () => call('window', 'minimize'));
onClick('maximize', () => call('window', 'toggle_maximize'));
// Closing hides the window: the program keeps running in the tray.
onClick('close', () => call('window', 'hide'));
onClick('fullscreen', async () => call('window', 'set_fullscreen', { value: !(await call('window', 'is_fullscreen')) }));
onClick('zoom-in', () => setZoom(zoom + 0.1));
onClick('zoom-out', () => setZoom(zoom - 0.1));
onClick('zoom-reset', () => setZoom(1));

if (ipc) {
  ipc.listen('weft://close-requested', () => call('window', 'hide')).catch((e) => console.error('[start] close:', e));
  ipc.listen('weft://resize', () => showMaximized().catch(() => {})).catch((e) => console.error('[start] resize:', e));
}
showVersion();
