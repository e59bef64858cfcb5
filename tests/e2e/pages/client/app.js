// A small client in the shape of a real one: a history-mode router, workers, WebAssembly and Blobs.
// The end-to-end tests drive it through window.client.
import { render } from "./lib/router.js";

const booted = crypto.randomUUID();

function navigate(path) {
  history.pushState({ path }, "", path);
  render(location.pathname);
}

document.addEventListener("click", (event) => {
  const link = event.target.closest("a[href^='/']");
  if (!link || link.hasAttribute("download")) return;
  event.preventDefault();
  navigate(link.getAttribute("href"));
});
window.addEventListener("popstate", () => render(location.pathname));

function ask(worker, value) {
  return new Promise((resolve, reject) => {
    worker.onmessage = (event) => { worker.terminate(); resolve(event.data); };
    worker.onerror = (event) => { worker.terminate(); reject(new Error(event.message || "worker failed")); };
    worker.postMessage(value);
  });
}

window.client = {
  booted,
  navigate,
  moduleWorker: (value) => ask(new Worker("/test/client/module-worker.js", { type: "module" }), value),
  classicWorker: (value) => ask(new Worker("/test/client/classic-worker.js"), value),
  async wasmAdd(a, b) {
    const { instance } = await WebAssembly.instantiateStreaming(fetch("/test/client/add.wasm"));
    return instance.exports.add(a, b);
  },
  download(text, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([text], { type: "text/csv" }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
  },
};

render(location.pathname);
