import { routeTitle } from "./routes.js";

export function render(path) {
  document.getElementById("view").textContent = routeTitle(path);
}
