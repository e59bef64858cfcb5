// The drag region of frameless windows, in the top frame of local pages. A press of the main mouse
// button on an element marked data-weft-drag-region (or inside one) moves the window; a double
// press maximises or restores it. Controls inside a region (buttons, fields, links) keep their
// clicks.
(() => {
  if (window.top !== window || window.__weftDragRegion) return;
  Object.defineProperty(window, '__weftDragRegion', { value: true });
  const CONTROLS = 'button, input, select, textarea, a[href], label, summary, [contenteditable=""], [contenteditable="true"]';
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || event.detail > 2 || !(event.target instanceof Element)) return;
    const region = event.target.closest('[data-weft-drag-region]');
    if (!region) return;
    const control = event.target.closest(CONTROLS);
    if (control && region.contains(control)) return;
    const ipc = window.__WEFT_IPC__;
    if (!ipc) return;
    const command = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging';
    ipc.invoke('window', command).catch(() => {});
  });
})();
