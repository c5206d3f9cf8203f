// Keeps the served page's files so that it plays offline after a first visit: every answer from
// the network is kept, and when the network fails the kept answer is given. The network comes
// first, so a new version of the page arrives whenever the site can be reached.
"use strict";

const CACHE = "lorvex-page";
const PAGE_FILES = ["./", "index.html", "page.js", "lorvex.js", "lorvex.wasm", "lorvex-jspi.js",
  "lorvex-jspi.wasm", "games.js", "manifest.webmanifest"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(PAGE_FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    fetch(request)
      .then((answer) => {
        if (answer.ok) {
          const kept = answer.clone();
          event.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, kept)));
        }
        return answer;
      })
      // ?game=NAME is the same page.
      .catch(() => caches.match(request, { ignoreSearch: true }).then((kept) => kept || Response.error())));
});
