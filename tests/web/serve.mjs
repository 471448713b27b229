// A small static web server for the browser test and the bench: serves a folder on 127.0.0.1.
// Usage as a module: const server = await serve(root, {port, extra: {"/fixtures/": dir}}).
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import path from "node:path";

const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css",
  ".wasm": "application/wasm", ".json": "application/json", ".png": "image/png" };

// The file a request path names inside one of the served folders, or null.
function resolve(mounts, urlPath) {
  let decoded;
  try { decoded = decodeURIComponent(urlPath); } catch { return null; }
  for (const [prefix, folder] of mounts) {
    if (!decoded.startsWith(prefix)) continue;
    const file = path.resolve(folder, "." + path.posix.normalize("/" + decoded.slice(prefix.length)));
    if (file === folder || file.startsWith(folder + path.sep)) return file;
  }
  return null;
}

export async function serve(root, { port = 0, extra = {} } = {}) {
  const mounts = [...Object.entries(extra).map(([p, d]) => [p, path.resolve(d)]),
    ["/", path.resolve(root)]];
  const requests = [];  // every path asked for, in order
  const server = createServer(async (request, response) => {
    requests.push(new URL(request.url, "http://x").pathname);
    let file = resolve(mounts, new URL(request.url, "http://x").pathname);
    try {
      if (file && (await stat(file)).isDirectory()) file = path.join(file, "index.html");
      const body = await readFile(file);
      response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream",
        "Cache-Control": "no-cache" });
      response.end(body);
    } catch {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("not found\n");
    }
  });
  await new Promise((ready) => server.listen(port, "127.0.0.1", ready));
  return { server, requests, url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((done) => server.close(done)) };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const { url } = await serve(process.argv[2] || ".", { port: Number(process.argv[3] || 8080) });
  console.log(`serving ${process.argv[2] || "."} at ${url}`);
}
