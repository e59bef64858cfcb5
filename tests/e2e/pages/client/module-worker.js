import { double } from "./lib/double.js";

self.onmessage = (event) => self.postMessage(double(event.data));
