// A stand-in for the image-hosting service, for tests only. It listens on the
// loopback address, keeps everything in memory and records every request so
// a test can look at what the pages sent.
//
//   POST   /upload     multipart form: `file` (+ optional `expires_in`);
//                      answers { url, delete_token }
//   POST   /register   JSON { device_id }; answers { token }
//   DELETE /i/{id}     needs "Bearer <delete token of id>"
//   GET    /i/{id}     the uploaded bytes
//
// Switches (`set()` in-process, or POST /__control with the same JSON):
//   upload, register, delete: { status, body } answer every such request
//                             with that status and body; { network: true }
//                             drops the connection instead
//   omit: ["url", "delete_token"]   leave fields out of the upload reply
//   uploadToken: "..."              the secret the service was given
//   anonymous: true                 accept uploads without Authorization
//
// Run alone:  node tests/upload_double/server.mjs [--port N] [--origin O]...
// prints "upload double listening on http://127.0.0.1:PORT" on one line.
import http from "node:http";
import crypto from "node:crypto";

const PROGRAM_ORIGIN = "tavimor://localhost";

export async function startUploadDouble({ port = 0, origins = [], uploadToken = "" } = {}) {
  const allowed = new Set([PROGRAM_ORIGIN, ...origins]);
  const requests = [];
  const images = new Map(); // id -> { bytes, type, deleteToken }
  const deviceTokens = new Set();
  let sw = {};
  let secret = uploadToken;

  function set(switches) {
    if (switches.reset) {
      sw = {};
      requests.length = 0;
      images.clear();
      deviceTokens.clear();
      secret = uploadToken;
    }
    if ("uploadToken" in switches) secret = switches.uploadToken;
    for (const k of ["upload", "register", "delete", "omit", "anonymous"]) {
      if (k in switches) sw[k] = switches[k];
    }
  }

  function cors(req, res) {
    const origin = req.headers.origin;
    if (origin && allowed.has(origin)) {
      res.setHeader("Access-Control-Allow-Origin", origin);
      res.setHeader("Vary", "Origin");
      res.setHeader("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
      res.setHeader("Access-Control-Allow-Headers", "Authorization, Content-Type");
    }
  }

  function send(res, status, body, type = "text/plain; charset=utf-8") {
    res.statusCode = status;
    if (body !== undefined && body !== null) {
      res.setHeader("Content-Type", type);
      res.end(typeof body === "string" || Buffer.isBuffer(body) ? body : JSON.stringify(body));
    } else {
      res.end();
    }
  }

  // Answers true when a switch decided the reply.
  function switched(name, req, res) {
    const s = sw[name];
    if (!s) return false;
    if (s.network) {
      req.socket.destroy();
      return true;
    }
    send(res, s.status ?? 500, s.body ?? "");
    return true;
  }

  function bearer(req) {
    const h = req.headers.authorization;
    return h && h.startsWith("Bearer ") ? h.slice(7) : null;
  }

  async function handle(req, res, body, baseUrl) {
    const url = new URL(req.url, baseUrl);
    const record = {
      method: req.method,
      path: url.pathname,
      target: req.url,
      headers: { ...req.headers },
      body: body.toString("utf8"),
      fields: null,
    };
    if (req.method !== "OPTIONS" && !url.pathname.startsWith("/__")) requests.push(record);
    cors(req, res);

    if (req.method === "OPTIONS") return send(res, 204);

    if (url.pathname === "/__control" && req.method === "POST") {
      set(JSON.parse(body.toString("utf8") || "{}"));
      return send(res, 200, "ok");
    }
    if (url.pathname === "/__requests" && req.method === "GET") {
      return send(res, 200, requests, "application/json");
    }

    if (url.pathname === "/upload" && req.method === "POST") {
      if (switched("upload", req, res)) return;
      const token = bearer(req);
      const known = token !== null && ((secret && token === secret) || deviceTokens.has(token));
      if (!(known || (token === null && sw.anonymous))) return send(res, 401, "unauthorized");
      let form;
      try {
        form = await new Response(body, { headers: { "content-type": req.headers["content-type"] || "" } }).formData();
      } catch {
        return send(res, 400, "expected multipart form data");
      }
      record.fields = [];
      for (const [name, value] of form.entries()) {
        if (typeof value === "string") {
          record.fields.push({ name, value });
        } else {
          const bytes = Buffer.from(await value.arrayBuffer());
          record.fields.push({ name, filename: value.name, type: value.type, size: bytes.length, bytes: bytes.toString("base64") });
        }
      }
      const file = form.get("file");
      if (!file || typeof file === "string") return send(res, 400, "missing file");
      const id = crypto.randomBytes(6).toString("hex");
      const deleteToken = crypto.randomBytes(12).toString("hex");
      images.set(id, { bytes: Buffer.from(await file.arrayBuffer()), type: file.type, deleteToken });
      const reply = { url: `${baseUrl}/i/${id}`, delete_token: deleteToken };
      for (const k of sw.omit || []) delete reply[k];
      return send(res, 200, reply, "application/json");
    }

    if (url.pathname === "/register" && req.method === "POST") {
      if (switched("register", req, res)) return;
      let deviceId;
      try {
        deviceId = JSON.parse(body.toString("utf8")).device_id;
      } catch {
        deviceId = null;
      }
      if (typeof deviceId !== "string" || !deviceId) return send(res, 400, "missing device_id");
      const token = crypto.randomBytes(24).toString("base64url");
      deviceTokens.add(token);
      return send(res, 200, { token }, "application/json");
    }

    const m = /^\/i\/([^/]+)$/.exec(url.pathname);
    if (m && req.method === "DELETE") {
      if (switched("delete", req, res)) return;
      const img = images.get(m[1]);
      if (!img) return send(res, 404, "not found");
      if (bearer(req) !== img.deleteToken) return send(res, 403, "bad delete token");
      images.delete(m[1]);
      return send(res, 200, "deleted");
    }
    if (m && req.method === "GET") {
      const img = images.get(m[1]);
      if (!img) return send(res, 404, "not found");
      return send(res, 200, img.bytes, img.type);
    }
    return send(res, 404, "not found");
  }

  let baseUrl = "";
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      handle(req, res, Buffer.concat(chunks), baseUrl).catch((e) => send(res, 500, String(e)));
    });
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", resolve);
  });
  baseUrl = `http://127.0.0.1:${server.address().port}`;

  return {
    url: baseUrl,
    uploadUrl: `${baseUrl}/upload`,
    requests,
    images,
    deviceTokens,
    set,
    allowOrigin: (o) => allowed.add(o),
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  const opts = { origins: [] };
  for (let i = 0; i < args.length; i += 2) {
    if (args[i] === "--port") opts.port = Number(args[i + 1]);
    else if (args[i] === "--origin") opts.origins.push(args[i + 1]);
    else if (args[i] === "--token") opts.uploadToken = args[i + 1];
  }
  const d = await startUploadDouble(opts);
  console.log(`upload double listening on ${d.url}`);
  const stop = () => d.close().then(() => process.exit(0));
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
}
