importScripts("/test/client/lib/classic-helper.js");

self.onmessage = (event) => self.postMessage(triple(event.data));
